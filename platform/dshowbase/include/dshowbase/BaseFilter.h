// The filter half of the base classes: state, pins, clock, graph and events.
#pragma once

#include <atomic>

#include <windows.h>
#include <strmif.h>

#include "CritSec.h"
#include "Setup.h"
#include "Unknown.h"

class CBasePin;

// Answers of the error extension, distinct from any system HRESULT.
constexpr HRESULT E_ABORTED_BY_DOWNSTREAM_FILTER = static_cast<HRESULT>(0xFEDCBA98);
constexpr HRESULT E_ABORTED_BY_THIS_FILTER = static_cast<HRESULT>(0xFEDCBA97);

// An error raised downstream and an abort of the filter's own, kept until
// the next OnError consumes them. Defined, with the error extension of the
// filter and the output pin, by the common library
// (common/FilterErrorExtension.cpp).
struct PendingErrors {
    HRESULT error = S_OK;
    HRESULT abort = S_OK;

    HRESULT SetError(HRESULT hr);
    HRESULT SetAbort(HRESULT hr);
    void Clear() { error = abort = S_OK; }
    // The pending error, else the pending abort (aborted set), else hr.
    HRESULT Consume(HRESULT hr, bool* aborted);
};

class CBaseFilter : public CUnknown, public IBaseFilter {
    friend class CBasePin;
    friend class CRenderedInputPin;

public:
    CBaseFilter(const wchar_t* name, IUnknown* owner, CCritSec* lock, REFCLSID clsid);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* clsid) override;

    // IMediaFilter
    STDMETHODIMP GetState(DWORD milliseconds, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** pins) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* vendorInfo) override;

    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;
    virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

    // Error extension: remember an error or an abort and turn it into a
    // distinct answer; an abort is reported to the graph when consumed.
    // Defined by the common library (common/FilterErrorExtension.cpp).
    virtual HRESULT SetPendingError(HRESULT hr);
    virtual HRESULT SetPendingAbort(HRESULT hr);
    virtual HRESULT OnError(HRESULT hr);
    virtual HRESULT NotifyGraphOfError(HRESULT hr);
    void ClearPendingErrors();
    BOOL EnableErrorNotification(BOOL enable);

    // Sends an event to the graph; EC_COMPLETE carries this filter.
    HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);

    BOOL IsStopped() const { return m_State == State_Stopped; }
    BOOL IsActive() const { return m_State != State_Stopped; }
    BOOL IsRunning() const { return m_State == State_Running; }
    LONG GetPinVersion() const { return m_PinVersion; }
    void IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }
    IFilterGraph* GetFilterGraph() const { return m_pGraph; }
    const wchar_t* GetFilterName() const { return m_pName; }

protected:
    void SetState(FILTER_STATE state);

    std::atomic<FILTER_STATE> m_State;
    IReferenceClock* m_pClock;
    REFERENCE_TIME m_tStart;
    CLSID m_clsid;
    CCritSec* m_pLock;
    WCHAR* m_pName;            // the name given by the graph, NULL before joining
    IFilterGraph* m_pGraph;    // not counted: the graph owns the filter
    IMediaEventSink* m_pSink;  // not counted, likewise
    volatile LONG m_PinVersion;

private:
    // The state as streaming threads see it changes under it, so an end of
    // stream and a Run never miss each other. A leaf: only the pins' state
    // callbacks run under it, and they take no other lock (the filter
    // object's lock table: filter/KVFrmKeep.h).
    CCritSec m_streamStateLock;

    PendingErrors m_pending;
    BOOL m_errorNotification;
};

// Describes a filter for messages: its name and class identifier in braces.
// Defined by the common library (common/FilterErrorExtension.cpp).
void GetFilterDescription(IBaseFilter* filter, WCHAR* buffer, size_t capacity);
