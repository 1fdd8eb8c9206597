// Enumerates a filter's pins; answers out of sync when the pins change.
#pragma once

#include <windows.h>
#include <strmif.h>

// Walks a filter's pins by position, keeping the filter counted and a pin count and version beside
// the position.
class CBaseFilter;

class CEnumPins : public IEnumPins {
public:
    CEnumPins(CBaseFilter* filter, const CEnumPins* toCopy);
    virtual ~CEnumPins();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // Each pin returned carries a reference that the caller must release.
    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** clone) override;

private:
    BOOL AreWeOutOfSync() const;

    CBaseFilter* m_pFilter;  // counted
    int m_Position;
    int m_PinCount;
    LONG m_Version;
    volatile LONG m_cRef;
};
