// Enumerates the media types that a pin proposes (its GetMediaType list).
#pragma once

#include <windows.h>
#include <strmif.h>

// Walks a pin's proposed media types by position, keeping a counted pin so that it outlives the
// enumerator's last use of it.
class CBasePin;

class CEnumMediaTypes : public IEnumMediaTypes {
public:
    CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* toCopy);
    virtual ~CEnumMediaTypes();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // Each type returned belongs to the caller, who frees both the structure and its format block.
    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** clone) override;

private:
    BOOL AreWeOutOfSync() const;

    CBasePin* m_pPin;  // counted
    int m_Position;
    LONG m_Version;
    volatile LONG m_cRef;
};
