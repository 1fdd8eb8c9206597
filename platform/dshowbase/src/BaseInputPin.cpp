/*
 * Receives media samples from a connected output pin and settles with it which allocator supplies
 * them. The allocator is kept from GetAllocator or NotifyAllocator until BreakConnect, and
 * Inactive decommits it when the filter stops. Receive first asks CheckStreaming, which looks at
 * the filter state, m_bFlushing and m_bRunTimeError. EndFlush and Inactive reset both flags, so
 * that samples can flow again.
 */
#include "dshowbase/BaseInputPin.h"

#include <evcode.h>
#include <dshow.h>
#include <vfwmsgs.h>

#include <comsupport/ComPtr.h>

#include "dshowbase/BaseFilter.h"

using comsupport::ComPtr;

CBaseInputPin::CBaseInputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result,
                             LPCWSTR pinName)
    : CBasePin(objectName, filter, lock, result, pinName, PINDIR_INPUT),
      m_pAllocator(nullptr),
      m_bReadOnly(FALSE),
      m_bFlushing(FALSE) {}

CBaseInputPin::~CBaseInputPin() {
    if (m_pAllocator) m_pAllocator->Release();
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IMemInputPin)) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator) return E_POINTER;
    CAutoLock lock(m_pLock);
    // Created on first request and kept, so repeated calls return the same allocator, with one
    // more reference for the caller. After a failure the member is null and the next call tries
    // again.
    if (!m_pAllocator) {
        HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                      reinterpret_cast<void**>(&m_pAllocator));
        if (FAILED(hr)) {
            m_pAllocator = nullptr;
            *allocator = nullptr;
            return hr;
        }
    }
    *allocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    if (!allocator) return E_POINTER;
    CAutoLock lock(m_pLock);
    // The connecting pin may name the allocator that this pin already holds, so the new reference
    // is taken before the old one is dropped.
    allocator->AddRef();
    if (m_pAllocator) m_pAllocator->Release();
    m_pAllocator = allocator;
    m_bReadOnly = readOnly;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* /*props*/) { return E_NOTIMPL; }

HRESULT CBaseInputPin::CheckStreaming() {
    if (IsStopped()) return VFW_E_WRONG_STATE;
    // S_FALSE turns the sample away without being an error. Callers therefore have to compare with
    // S_OK; SUCCEEDED would let samples through during a flush.
    if (m_bFlushing) return S_FALSE;
    if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;

    // A sample may carry a new type; one that the pin does not accept ends
    // the stream with an error.
    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) == S_OK && changed) {
        CMediaType newType;
        HRESULT copied = newType.Set(*changed);
        DeleteMediaType(changed);
        if (FAILED(copied)) return copied;
        if (CheckMediaType(&newType) != S_OK) {
            // Set before the stream is ended, so that later samples fail in CheckStreaming with
            // VFW_E_RUNTIME_ERROR until a flush, a stop or a new segment clears the flag.
            m_bRunTimeError = TRUE;
            EndOfStream();
            m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
            return VFW_E_INVALIDMEDIATYPE;
        }
    }
    return S_OK;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
    if (!samples || !processed) return E_POINTER;
    HRESULT hr = S_OK;
    *processed = 0;
    while (count-- > 0) {
        // The processed count is also the index. With five samples and the third refused, it ends
        // at 2 and the third one's result is returned; a count of zero or less gives S_OK.
        hr = Receive(samples[*processed]);
        if (hr != S_OK) break;
        ++*processed;
    }
    return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock() {
    // Without output pins nothing downstream can decide: assume we block.
    const int count = m_pFilter->GetPinCount();
    int outputs = 0;
    for (int i = 0; i < count; ++i) {
        CBasePin* pin = m_pFilter->GetPin(i);
        if (!pin) break;
        PIN_DIRECTION direction;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) continue;
        ++outputs;
        IPin* connected = pin->GetConnected();
        if (!connected) return S_OK;
        ComPtr<IMemInputPin> downstream;
        if (FAILED(connected->QueryInterface(IID_IMemInputPin, downstream.ReleaseAndGetVoidAddress()))) return S_OK;
        // One doubtful branch is enough for S_OK. With two output pins, S_FALSE needs both to be
        // connected to pins that themselves answer S_FALSE.
        if (downstream->ReceiveCanBlock() != S_FALSE) return S_OK;
    }
    return outputs == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseInputPin::BeginFlush() {
    m_bFlushing = TRUE;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush() {
    m_bFlushing = FALSE;
    m_bRunTimeError = FALSE;
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
    if (m_pAllocator) {
        // Decommit first: it releases a thread that waits in GetBuffer, which dropping our
        // reference alone would not do.
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
    m_bRunTimeError = FALSE;
    m_bFlushing = FALSE;
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}
