/*
 * Finds a frame rate by climbing the graph against the flow of data, and converts media times to
 * frame numbers. RateFromPin and RateUpstreamOf call each other: the first reads one connection's
 * type and chooses the next step, the second tries a filter's connected video inputs in turn. The
 * depth they hand on grows by one per filter and is what ends a circular path. The caller's rate
 * is written at each type read, so it can hold a value after a failure too.
 */
#include "common/graph/FrameTiming.h"

#include <dshow.h>

#include <comsupport/ComPtr.h>

#include "common/graph/ConnectionType.h"
#include "common/graph/GraphLimits.h"
#include "common/graph/PinQueries.h"
#include "common/media/MediaTypeAccess.h"

using comsupport::ComPtr;

namespace {

HRESULT RateUpstreamOf(IBaseFilter* filter, double* rate, ULONG depth);

// The search from a pin; `depth` counts the filters passed on the way.
HRESULT RateFromPin(IPin* pin, double* rate, ULONG depth) {
    {
        // The inner scope frees the media type before the search goes on, so a long path does not
        // keep one format block alive per step.
        const CConnectionType connection(pin);
        if (connection.Result() != S_OK) return connection.Result();
        *rate = GetFrameRate(&connection.Type());
    }
    if (*rate > 0.0) return S_OK;

    PIN_DIRECTION direction = PINDIR_INPUT;
    const HRESULT hr = pin->QueryDirection(&direction);
    if (FAILED(hr)) return hr;
    if (direction == PINDIR_INPUT) {
        ComPtr<IPin> peer;
        if (FAILED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf())) || !peer) return VFW_E_NOT_FOUND;
        // An input's peer is an output; a pin that names another input (or
        // itself) would send the search round in a circle that no filter
        // step counts.
        PIN_DIRECTION peerDirection = PINDIR_INPUT;
        const HRESULT peerHr = peer->QueryDirection(&peerDirection);
        if (FAILED(peerHr)) return peerHr;
        if (peerDirection != PINDIR_OUTPUT) return VFW_E_NOT_FOUND;
        // The depth stays the same, since this step crosses a connection and not a filter. From an
        // input at depth 0 the peer is also examined at 0, and the filter that owns the peer is
        // searched at 1.
        return RateFromPin(peer.Get(), rate, depth);
    }
    ComPtr<IBaseFilter> owner;
    if (FAILED(GetPinOwner(pin, owner.ReleaseAndGetAddressOf())) || !owner) return VFW_E_NOT_FOUND;
    return RateUpstreamOf(owner.Get(), rate, depth + 1);
}

bool IsConnectedVideoInput(IPin* pin) {
    // Starts as the direction that is refused, so a pin that answers without writing a direction
    // does not count as an input.
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_INPUT) return false;
    const CConnectionType connection(pin);
    return connection.Result() == S_OK && IsEqualGUID(connection.Type().majortype, MEDIATYPE_Video);
}

HRESULT RateUpstreamOf(IBaseFilter* filter, double* rate, ULONG depth) {
    // Depth 256 is still searched; 257 ends the search.
    if (depth > kMaxGraphDepth) return VFW_E_CIRCULAR_GRAPH;
    ComPtr<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    if (!pins) return E_POINTER;
    HRESULT last = VFW_E_NOT_FOUND;
    for (;;) {
        IPin* next = nullptr;
        ULONG fetched = 0;
        hr = pins->Next(1, &next, &fetched);
        ComPtr<IPin> pin = ComPtr<IPin>::Attach(next);
        if (hr != S_OK || !pin) break;
        if (!IsConnectedVideoInput(pin.Get())) continue;
        last = RateFromPin(pin.Get(), rate, depth);
        // A circular path ends the whole search. Otherwise each filter on the way back would try
        // its remaining inputs, and the work would multiply with every branch. Other failures only
        // move on to the next input.
        if (SUCCEEDED(last) || last == VFW_E_CIRCULAR_GRAPH) break;
    }
    return last;
}

}  // namespace

HRESULT FindFrameRateFromPin(IPin* pin, double* rate) {
    if (!pin || !rate) return E_POINTER;
    return RateFromPin(pin, rate, 0);
}

HRESULT FindUpstreamFrameRate(IBaseFilter* filter, double* rate) {
    if (!filter || !rate) return E_POINTER;
    *rate = 0.0;
    return RateUpstreamOf(filter, rate, 0);
}

HRESULT MediaTimeToFrame(IUnknown* object, REFERENCE_TIME mediaTime, LONG* frame) {
    if (!object) return E_UNEXPECTED;
    if (!frame) return E_POINTER;
    ComPtr<IMediaSeeking> seeking;
    HRESULT hr = object->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    LONGLONG frameNumber = 0;
    hr = seeking->ConvertTimeFormat(&frameNumber, &TIME_FORMAT_FRAME, mediaTime, &TIME_FORMAT_MEDIA_TIME);
    // Written only on success. A frame number of 0x100000005 is stored as 5.
    if (SUCCEEDED(hr)) *frame = static_cast<LONG>(static_cast<ULONGLONG>(frameNumber) & 0xFFFFFFFFu);
    return hr;
}
