// The error extension of the base filter and output pin: a filter remembers
// an error raised downstream or an abort of its own, hands its caller a
// distinct code for it, and reports an abort to the graph when consumed.
#include <cwchar>

#include <evcode.h>

#include <dshowbase/BaseFilter.h>
#include <dshowbase/BaseOutputPin.h>

#include "Trace.h"

HRESULT CBaseFilter::SetPendingError(HRESULT hr) {
    m_pendingError = hr;
    return hr != S_OK ? E_ABORTED_BY_DOWNSTREAM_FILTER : S_OK;
}

HRESULT CBaseFilter::SetPendingAbort(HRESULT hr) {
    m_pendingAbort = hr;
    return hr != S_OK ? E_ABORTED_BY_THIS_FILTER : S_OK;
}

HRESULT CBaseFilter::OnError(HRESULT hr) {
    if (m_pendingError != S_OK) {
        const HRESULT pending = m_pendingError;
        ClearPendingErrors();
        return pending;
    }
    if (m_pendingAbort != S_OK) {
        const HRESULT abort = m_pendingAbort;
        ClearPendingErrors();
        return NotifyGraphOfError(abort);
    }
    return hr;
}

HRESULT CBaseFilter::NotifyGraphOfError(HRESULT hr) {
    if (!m_errorNotification) return hr;
    Trace("\n\n### NotifyGraphOfError(%p, %S): hr=%s\n", static_cast<void*>(this), m_pName ? m_pName : L"NULL",
          GetErrorName(hr));
    if (m_pGraph) NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
}

void CBaseFilter::ClearPendingErrors() {
    m_pendingError = S_OK;
    m_pendingAbort = S_OK;
}

BOOL CBaseFilter::EnableErrorNotification(BOOL enable) {
    m_errorNotification = enable;
    return enable;
}

HRESULT CBaseOutputPin::SetPendingError(HRESULT hr) {
    m_pendingError = hr;
    return hr != S_OK ? E_ABORTED_BY_DOWNSTREAM_FILTER : S_OK;
}

HRESULT CBaseOutputPin::SetPendingAbort(HRESULT hr) {
    m_pendingAbort = hr;
    return hr != S_OK ? E_ABORTED_BY_THIS_FILTER : S_OK;
}

HRESULT CBaseOutputPin::OnError(HRESULT hr) {
    if (m_pendingError != S_OK) {
        const HRESULT pending = m_pendingError;
        ClearPendingErrors();
        return pending;
    }
    if (m_pendingAbort != S_OK) {
        const HRESULT abort = m_pendingAbort;
        ClearPendingErrors();
        if (m_pFilter) {
            OutputDebugStringW(L"\nCBaseOutputPin::OnError - calling NotifyGraphOnError");
            m_pFilter->NotifyGraphOfError(abort);
        }
        return abort;
    }
    return hr;
}

void CBaseOutputPin::ClearPendingErrors() {
    m_pendingError = S_OK;
    m_pendingAbort = S_OK;
}

void GetFilterDescription(IBaseFilter* filter, WCHAR* buffer, size_t capacity) {
    if (!buffer || capacity == 0 || capacity > 0x7FFFFFFF) return;
    FILTER_INFO info = {};
    const bool named = filter && SUCCEEDED(filter->QueryFilterInfo(&info));
    // Only a successful answer hands us a graph reference.
    if (named && info.pGraph) info.pGraph->Release();
    lstrcpynW(buffer, named ? info.achName : L"Bad Filter", static_cast<int>(capacity));

    CLSID clsid;
    if (!filter || FAILED(filter->GetClassID(&clsid))) return;
    WCHAR text[40];
    if (StringFromGUID2(clsid, text, 40) == 0) return;
    const size_t used = wcslen(buffer);
    if (used + 1 < capacity) {
        buffer[used] = L' ';
        lstrcpynW(buffer + used + 1, text, static_cast<int>(capacity - used - 1));
    }
}
