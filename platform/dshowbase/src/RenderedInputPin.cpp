#include "dshowbase/RenderedInputPin.h"

#include <evcode.h>

#include "dshowbase/BaseFilter.h"

CRenderedInputPin::CRenderedInputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result,
                                     LPCWSTR pinName)
    : CBaseInputPin(objectName, filter, lock, result, pinName), m_bAtEndOfStream(FALSE), m_bCompleteNotified(FALSE) {}

STDMETHODIMP CRenderedInputPin::EndOfStream() {
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    // The filter's Run sets its state under this lock, so an end of stream
    // either sees the filter running or is seen by the pin's Run.
    CAutoLock streamState(&m_pFilter->m_streamStateLock);
    if (!m_bAtEndOfStream) {
        m_bAtEndOfStream = TRUE;
        if (m_pFilter->IsRunning()) DoCompleteHandling();
    }
    return S_OK;
}

STDMETHODIMP CRenderedInputPin::EndFlush() {
    {
        CAutoLock streamState(&m_pFilter->m_streamStateLock);
        m_bAtEndOfStream = FALSE;
        m_bCompleteNotified = FALSE;
    }
    return CBaseInputPin::EndFlush();
}

HRESULT CRenderedInputPin::Run(REFERENCE_TIME /*start*/) {
    // Called by the filter with the stream-state lock held. A stream that
    // ended while paused completes now.
    m_bCompleteNotified = FALSE;
    if (m_bAtEndOfStream) DoCompleteHandling();
    return S_OK;
}

HRESULT CRenderedInputPin::Active() {
    CAutoLock streamState(&m_pFilter->m_streamStateLock);
    m_bAtEndOfStream = FALSE;
    m_bCompleteNotified = FALSE;
    return CBaseInputPin::Active();
}

void CRenderedInputPin::DoCompleteHandling() {
    if (m_bCompleteNotified) return;
    m_bCompleteNotified = TRUE;
    m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(m_pFilter)));
}
