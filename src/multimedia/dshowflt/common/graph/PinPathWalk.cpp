#include "common/graph/PinPathWalk.h"

#include <vfwmsgs.h>

#include <comsupport/ComPtr.h>

#include "common/graph/GraphLimits.h"
#include "common/graph/PinQueries.h"

using comsupport::ComPtr;

namespace {

// The records of one walk and why it stopped early, if it did.
struct Walk {
    PinPathRecord* records;
    ULONG capacity;
    ULONG* count;
    HRESULT stopped;
};

// The pin it is connected to, when the pin is a connected output.
ComPtr<IPin> ConnectedOutputPeer(IPin* pin) {
    PIN_DIRECTION direction = PINDIR_INPUT;
    ComPtr<IPin> peer;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) {
        if (FAILED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf()))) peer.Reset();
    }
    return peer;
}

// Records the connections downstream of the filter. False when the filter
// gives no pin enumerator: it adds nothing, and only the walk's bounds end
// the walk.
bool WalkFrom(IBaseFilter* filter, Walk* walk, ULONG depth) {
    if (depth > kMaxGraphDepth) {
        walk->stopped = VFW_E_CIRCULAR_GRAPH;
        return true;
    }
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf())) || !pins) return false;
    for (;;) {
        IPin* next = nullptr;
        ULONG fetched = 0;
        const HRESULT hr = pins->Next(1, &next, &fetched);
        ComPtr<IPin> pin = ComPtr<IPin>::Attach(next);
        if (hr == VFW_E_ENUM_OUT_OF_SYNC) {
            pins->Reset();
            continue;
        }
        if (hr != S_OK || !pin) break;
        ComPtr<IPin> peer = ConnectedOutputPeer(pin.Get());
        if (!peer) continue;
        if (*walk->count >= walk->capacity) {
            walk->stopped = E_OUTOFMEMORY;
            return true;
        }
        PinPathRecord& record = walk->records[(*walk->count)++];
        record = PinPathRecord();
        record.pin = pin.Detach();
        record.pinReferences = 1;
        record.connectedPin = peer.Detach();
        record.connectedPinReferences = 1;
        GetPinOwner(record.connectedPin, &record.connectedFilter);
        record.connectedFilterReferences = record.connectedFilter ? 1 : 0;
        if (record.connectedFilter) WalkFrom(record.connectedFilter, walk, depth + 1);
        if (FAILED(walk->stopped)) return true;
    }
    return true;
}

// S_OK, or the bound that stopped the walk: the records it filled are then
// released and the count is as it was.
HRESULT WalkWithinBounds(IBaseFilter* filter, PinPathRecord* records, ULONG capacity, ULONG* count, bool* enumerated) {
    const ULONG before = *count;
    Walk walk = {records, capacity, count, S_OK};
    *enumerated = WalkFrom(filter, &walk, 0);
    if (SUCCEEDED(walk.stopped)) return S_OK;
    if (*count > before) ReleasePinPathRecords(records + before, *count - before);
    *count = before;
    return walk.stopped;
}

}  // namespace

HRESULT WalkPinPath(IBaseFilter* filter, PinPathRecord* records, ULONG capacity, ULONG* count) {
    if (!filter || !records || !count) return E_POINTER;
    bool enumerated = false;
    const HRESULT hr = WalkWithinBounds(filter, records, capacity, count, &enumerated);
    if (FAILED(hr)) return hr;
    return enumerated ? S_OK : E_OUTOFMEMORY;
}

HRESULT RecordPinPath(IPin* pin, PinPathRecord* records, ULONG capacity, ULONG* count) {
    if (!pin || !records || !count) return E_POINTER;
    if (capacity < 1) return E_OUTOFMEMORY;
    ComPtr<IBaseFilter> owner;
    if (FAILED(GetPinOwner(pin, owner.ReleaseAndGetAddressOf())) || !owner) return E_FAIL;

    PinPathRecord& first = records[0];
    first = PinPathRecord();
    first.filter = owner.Detach();
    first.filterReferences = 1;
    first.pin = pin;  // the caller's: no reference
    if (SUCCEEDED(pin->ConnectedTo(&first.connectedPin)) && first.connectedPin) {
        first.connectedPinReferences = 1;
        GetPinOwner(first.connectedPin, &first.connectedFilter);
    } else {
        first.connectedPin = nullptr;
    }
    if (!first.connectedFilter) {
        // Nothing downstream: the record ends empty.
        *count = 1;
        ReleasePinPathRecords(records, 1);
        return S_OK;
    }
    first.connectedFilterReferences = 1;

    const ULONG before = *count;
    ++*count;
    bool enumerated = false;
    const HRESULT hr = WalkWithinBounds(first.connectedFilter, records, capacity, count, &enumerated);
    if (FAILED(hr)) {
        ReleasePinPathRecords(records, 1);
        *count = before;
        return hr;
    }
    return S_OK;
}
