// The error extension of the base filter and output pin: a filter remembers
// an error raised downstream or an abort of its own, hands its caller a
// distinct code for it, and reports an abort to the graph when consumed.
#include <cwchar>

#include <evcode.h>

#include <dshowbase/BaseFilter.h>
#include <dshowbase/BaseOutputPin.h>

#include "Trace.h"

HRESULT PendingErrors::SetError(HRESULT hr) {
    error = hr;
    return hr != S_OK ? E_ABORTED_BY_DOWNSTREAM_FILTER : S_OK;
}

HRESULT PendingErrors::SetAbort(HRESULT hr) {
    abort = hr;
    return hr != S_OK ? E_ABORTED_BY_THIS_FILTER : S_OK;
}

HRESULT PendingErrors::Consume(HRESULT hr, bool* aborted) {
    *aborted = false;
    if (error != S_OK) {
        hr = error;
    } else if (abort != S_OK) {
        hr = abort;
        *aborted = true;
    } else {
        return hr;
    }
    Clear();
    return hr;
}

HRESULT CBaseFilter::SetPendingError(HRESULT hr) { return m_pending.SetError(hr); }

HRESULT CBaseFilter::SetPendingAbort(HRESULT hr) { return m_pending.SetAbort(hr); }

HRESULT CBaseFilter::OnError(HRESULT hr) {
    bool aborted = false;
    hr = m_pending.Consume(hr, &aborted);
    return aborted ? NotifyGraphOfError(hr) : hr;
}

HRESULT CBaseFilter::NotifyGraphOfError(HRESULT hr) {
    if (!m_errorNotification) return hr;
    Trace("\n\n### NotifyGraphOfError(%p, %S): hr=%s\n", static_cast<void*>(this), m_pName ? m_pName : L"NULL",
          GetErrorName(hr));
    if (m_pGraph) NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
}

void CBaseFilter::ClearPendingErrors() { m_pending.Clear(); }

BOOL CBaseFilter::EnableErrorNotification(BOOL enable) {
    m_errorNotification = enable;
    return enable;
}

HRESULT CBaseOutputPin::SetPendingError(HRESULT hr) { return m_pending.SetError(hr); }

HRESULT CBaseOutputPin::SetPendingAbort(HRESULT hr) { return m_pending.SetAbort(hr); }

HRESULT CBaseOutputPin::OnError(HRESULT hr) {
    bool aborted = false;
    hr = m_pending.Consume(hr, &aborted);
    if (aborted && m_pFilter) {
        OutputDebugStringW(L"\nCBaseOutputPin::OnError - calling NotifyGraphOnError");
        m_pFilter->NotifyGraphOfError(hr);
    }
    return hr;
}

void CBaseOutputPin::ClearPendingErrors() { m_pending.Clear(); }

void GetFilterDescription(IBaseFilter* filter, WCHAR* buffer, size_t capacity) {
    if (!buffer || capacity == 0 || capacity > 0x7FFFFFFF) return;
    FILTER_INFO info = {};
    const bool named = filter && SUCCEEDED(filter->QueryFilterInfo(&info));
    // Only a successful answer hands us a graph reference.
    if (named && info.pGraph) info.pGraph->Release();
    // Another filter's name: its field may hold no terminator.
    info.achName[MAX_FILTER_NAME - 1] = L'\0';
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
