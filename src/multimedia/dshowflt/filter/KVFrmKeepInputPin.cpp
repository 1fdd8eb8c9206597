#include "filter/KVFrmKeepInputPin.h"

#include <evcode.h>
#include <dshow.h>

#include <comsupport/ComPtr.h>

#include "common/Trace.h"
#include "filter/KVFrmKeep.h"
#include "filter/KVFrmKeepFilter.h"
#include "filter/MuxPosPassThru.h"

using comsupport::ComPtr;

namespace {

bool IsAcceptedSubtype(REFGUID subtype) {
    return IsEqualGUID(subtype, MEDIASUBTYPE_RGB24) || IsEqualGUID(subtype, MEDIASUBTYPE_RGB555) ||
           IsEqualGUID(subtype, MEDIASUBTYPE_RGB8);
}

// Where the palette starts in a VIDEOINFOHEADER block, and how many entries
// the block really holds behind the bitmap header.
ULONG PaletteEntriesInBlock(const AM_MEDIA_TYPE& type, const RGBQUAD** palette) {
    const VIDEOINFOHEADER* format = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    const ULONG headerBytes = format->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)
                                  ? static_cast<ULONG>(sizeof(BITMAPINFOHEADER))
                                  : format->bmiHeader.biSize;
    const ULONG paletteOffset = static_cast<ULONG>(offsetof(VIDEOINFOHEADER, bmiHeader));
    if (headerBytes > type.cbFormat - paletteOffset) {
        *palette = nullptr;
        return 0;
    }
    const ULONG start = paletteOffset + headerBytes;
    *palette = reinterpret_cast<const RGBQUAD*>(type.pbFormat + start);
    const ULONG entries = (type.cbFormat - start) / sizeof(RGBQUAD);
    return entries > 256 ? 256 : entries;
}

// Whether two video types describe frames of one shape: the type whose
// size the frames are measured by must also give their geometry.
bool SameFrameShape(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    if (!IsEqualGUID(a.subtype, b.subtype) || !IsEqualGUID(a.formattype, FORMAT_VideoInfo) ||
        !IsEqualGUID(b.formattype, FORMAT_VideoInfo) || !a.pbFormat || !b.pbFormat ||
        a.cbFormat < sizeof(VIDEOINFOHEADER) || b.cbFormat < sizeof(VIDEOINFOHEADER)) {
        return false;
    }
    const BITMAPINFOHEADER& x = reinterpret_cast<const VIDEOINFOHEADER*>(a.pbFormat)->bmiHeader;
    const BITMAPINFOHEADER& y = reinterpret_cast<const VIDEOINFOHEADER*>(b.pbFormat)->bmiHeader;
    return x.biWidth == y.biWidth && x.biHeight == y.biHeight && x.biBitCount == y.biBitCount &&
           x.biCompression == y.biCompression;
}

bool UpstreamStopPosition(IPin* connected, LONGLONG* stop) {
    ComPtr<IMediaSeeking> seeking;
    if (FAILED(ComPtr<IPin>(connected).As(IID_IMediaSeeking, &seeking)) || !seeking) return false;
    return SUCCEEDED(seeking->GetStopPosition(stop));
}

}  // namespace

CKVFrmKeepInputPin::CKVFrmKeepInputPin(CKVFrmKeep* owner, CKVFrmKeepFilter* filter, CCritSec* lock,
                                       CCritSec* receiveLock, HRESULT* result)
    : CRenderedInputPin(L"CKVFrmKeepInputPin", filter, lock, result, L"Input"),
      m_owner(owner),
      m_receiveLock(receiveLock) {}

HRESULT CKVFrmKeepInputPin::CheckMediaType(const CMediaType* type) {
    if (!IsStopped() || !type) return E_INVALIDARG;
    if (!IsEqualGUID(type->majortype, MEDIATYPE_Video) || !IsEqualGUID(type->formattype, FORMAT_VideoInfo) ||
        !IsAcceptedSubtype(type->subtype)) {
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT CKVFrmKeepInputPin::CompleteConnect(IPin* receivePin) {
    CMediaType type;
    // The upstream pin may not call itself connected yet, and an answer of
    // another shape than the type accepted (which sizes every frame) is not
    // taken: the type we were offered serves.
    if (!receivePin || FAILED(receivePin->ConnectionMediaType(&type)) || !SameFrameShape(type, m_mt)) {
        if (FAILED(type.Set(m_mt))) return E_OUTOFMEMORY;
    }
    if (!type.Format() || type.FormatLength() < sizeof(VIDEOINFOHEADER)) return E_FAIL;

    const VIDEOINFOHEADER* format = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
    LONG frameSize = 0;
    if (!CKVFrmKeep::ComputeFrameSize(format->bmiHeader, &frameSize)) return E_FAIL;

    const RGBQUAD* palette = nullptr;
    ULONG entries = 0;
    if (IsEqualGUID(type.subtype, MEDIASUBTYPE_RGB8)) {
        entries = PaletteEntriesInBlock(type, &palette);
        // An 8-bit connection is palettised even when its block holds none.
        static const RGBQUAD kNoEntries[1] = {};
        if (!palette) palette = kNoEntries;
    }
    m_owner->SetConnectionGeometry(*format, palette, entries);
    return CRenderedInputPin::CompleteConnect(receivePin);
}

HRESULT CKVFrmKeepInputPin::Inactive() {
    Trace("\nCKVFrmKeepInputPin::Inactive");
    // Lets a frame waiting at the gate go on, then waits until the frame in
    // progress is done.
    SetEvent(m_owner->Filter()->RunEvent());
    HRESULT hr = CRenderedInputPin::Inactive();
    m_owner->WaitForFrameInProgress();
    // A frame that failed while Stop waited must not refuse the next run.
    m_bRunTimeError = FALSE;
    return hr;
}

STDMETHODIMP CKVFrmKeepInputPin::EndOfStream() {
    Trace("\nCKVFrmKeepInputPin::EndOfStream");
    CAutoLock lock(m_receiveLock);
    ResetEvent(m_owner->Filter()->RunEvent());
    CMuxPosPassThru* passThru = m_owner->PassThru();
    // The upstream filter is asked directly: the pass-through would ask for
    // the connection under the filter lock, which Stop holds while it waits
    // for the receive lock held here. Until that wait ends the filter is not
    // stopped, so the connection cannot go.
    if (passThru && passThru->TimesKnown() && !IsStopped()) {
        LONGLONG stop = 0;
        if (UpstreamStopPosition(GetConnected(), &stop)) passThru->SetTimes(stop, stop);
    }
    return CRenderedInputPin::EndOfStream();
}

STDMETHODIMP CKVFrmKeepInputPin::EndFlush() {
    if (CMuxPosPassThru* passThru = m_owner->PassThru()) passThru->ResetTimes();
    return CRenderedInputPin::EndFlush();
}

STDMETHODIMP CKVFrmKeepInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    Trace("\nCKVFrmKeepInputPin::NewSegment");
    return CRenderedInputPin::NewSegment(start, stop, rate);
}

STDMETHODIMP CKVFrmKeepInputPin::Receive(IMediaSample* sample) {
    CAutoLock lock(m_receiveLock);
    // The gate: a frame that arrives before Run, or after an end of stream,
    // waits a while and then goes on.
    WaitForSingleObject(m_owner->Filter()->RunEvent(), kRunEventWaitMs);
    if (!sample) {
        Trace("\nNo sample received");
        return S_OK;
    }
    HRESULT hr = CRenderedInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    if (!m_owner) {
        Trace("\nFrame Dropped");
        return S_OK;
    }
    hr = m_owner->ProcessSample(sample);
    if (FAILED(hr)) {
        m_bRunTimeError = TRUE;
        EndOfStream();
        m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
    }
    return hr;
}
