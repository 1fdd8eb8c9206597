/*
 * Breaks and restores the connections downstream of a pin. ReconnectDownstream goes through fixed
 * steps: stop the graph, record the chain, disconnect the links, connect them again, and run the
 * graph if it ran before. The records carry the pins from one step to the next and keep their
 * references until the end, and two scope objects do the clean-up on every return. The other
 * reconnection entry points either find the graph builder first or work on records the caller
 * already has.
 */
#include "common/graph/PinPathReconnection.h"

#include <memory>
#include <new>

#include <dshow.h>

#include <comsupport/ComPtr.h>
#include <dshowbase/BasePin.h>

#include "common/graph/PinPathWalk.h"

using comsupport::ComPtr;

namespace {

// Milliseconds for one state query. StopGraph asks twice, so these queries wait two seconds at
// most, not counting the Stop between them.
constexpr LONG kStateTimeoutMs = 1000;

// False for the empty record that an unconnected pin leaves behind.
bool IsLink(const PinPathRecord& record) { return record.pin && record.connectedPin; }

void DisconnectLinks(PinPathRecord* records, ULONG count) {
    for (ULONG i = 0; i < count; ++i) {
        if (!IsLink(records[i])) continue;
        // Disconnect breaks only the side it is called on, so both pins of a link need the call.
        records[i].pin->Disconnect();
        records[i].connectedPin->Disconnect();
    }
}

void ReconnectLinks(IGraphBuilder* graph, const AM_MEDIA_TYPE* type, PinPathRecord* records, ULONG count) {
    for (ULONG i = 0; i < count; ++i) {
        if (!IsLink(records[i])) continue;
        // Records run from upstream to downstream, so a link is restored before those behind it,
        // whose formats may depend on it. The type goes with index 0 alone: if that record is no
        // link, no connection gets it.
        if (FAILED(graph->ConnectDirect(records[i].pin, records[i].connectedPin, i == 0 ? type : nullptr))) {
            graph->Connect(records[i].pin, records[i].connectedPin);
        }
    }
}

// A state query that answers S_OK: not one that timed out in a transition.
bool IsStopped(HRESULT hr, OAFilterState state) { return hr == S_OK && state == State_Stopped; }

// Stops the graph unless it is stopped; whether it was running either way.
HRESULT StopGraph(IGraphBuilder* graph, bool* wasRunning) {
    *wasRunning = false;
    ComPtr<IMediaControl> control;
    if (FAILED(graph->QueryInterface(IID_IMediaControl, control.ReleaseAndGetVoidAddress()))) return E_NOINTERFACE;
    OAFilterState state = State_Stopped;
    HRESULT hr = control->GetState(kStateTimeoutMs, &state);
    if (!IsStopped(hr, state)) {
        *wasRunning = SUCCEEDED(hr) && state == State_Running;
        control->Stop();
    }
    state = State_Stopped;
    // Asked again because Stop's own result is not looked at. The preset state alone cannot pass,
    // since IsStopped also wants S_OK.
    hr = control->GetState(kStateTimeoutMs, &state);
    return IsStopped(hr, state) ? S_OK : VFW_E_NOT_STOPPED;
}

// Runs the graph again at the end of the scope when it was running.
class RunAgainWhenRunning {
public:
    RunAgainWhenRunning(IGraphBuilder* graph, bool wasRunning) : m_graph(graph), m_wasRunning(wasRunning) {}
    ~RunAgainWhenRunning() {
        if (!m_wasRunning) return;
        ComPtr<IMediaControl> control;
        if (SUCCEEDED(m_graph->QueryInterface(IID_IMediaControl, control.ReleaseAndGetVoidAddress()))) control->Run();
    }
    RunAgainWhenRunning(const RunAgainWhenRunning&) = delete;
    RunAgainWhenRunning& operator=(const RunAgainWhenRunning&) = delete;

private:
    // Borrowed without a reference, so the graph must outlive this object.
    IGraphBuilder* m_graph;
    bool m_wasRunning;
};

// The records of one reconnection, released and freed at the end.
class PinPathRecords {
public:
    // On the heap because of the size: with 8-byte pointers a record takes 64 bytes, and 16384 of
    // them make 1 MB. A failed allocation leaves a NULL array, which the user of Get() must test.
    PinPathRecords() : m_records(new (std::nothrow) PinPathRecord[kPinPathCapacity]()), m_count(0) {}
    ~PinPathRecords() { ReleasePinPathRecords(m_records.get(), m_count); }
    PinPathRecords(const PinPathRecords&) = delete;
    PinPathRecords& operator=(const PinPathRecords&) = delete;

    PinPathRecord* Get() const { return m_records.get(); }
    ULONG* Count() { return &m_count; }

private:
    std::unique_ptr<PinPathRecord[]> m_records;
    // Raised by the walk through Count(); the destructor releases this many records and no more.
    ULONG m_count;
};

}  // namespace

HRESULT DisconnectPinPathRecords(PinPathRecord* records, ULONG count) {
    if (!records) return E_POINTER;
    if (count < 1) return E_INVALIDARG;
    DisconnectLinks(records, count);
    return S_OK;
}

HRESULT ReconnectPinPathRecords(IGraphBuilder* graph, const AM_MEDIA_TYPE* type, PinPathRecord* records, ULONG count) {
    if (!graph || !records) return E_POINTER;
    if (count < 1) return E_INVALIDARG;
    ReconnectLinks(graph, type, records, count);
    return S_OK;
}

HRESULT ReconnectDownstream(IGraphBuilder* graph, IPin* pin, const AM_MEDIA_TYPE* type) {
    if (!graph || !pin) return E_POINTER;
    // Declared first, so that the graph runs again before they are released.
    PinPathRecords records;
    bool wasRunning = false;
    HRESULT hr = StopGraph(graph, &wasRunning);
    // Created before the result is tested, so that a graph which was running gets its Run even
    // when stopping it failed.
    const RunAgainWhenRunning restart(graph, wasRunning);
    if (FAILED(hr)) return hr;
    if (!records.Get()) return E_OUTOFMEMORY;

    // The whole chain is recorded before the first Disconnect, so a failure here leaves every
    // connection as it was.
    hr = RecordPinPath(pin, records.Get(), kPinPathCapacity, records.Count());
    if (FAILED(hr)) return hr;
    DisconnectLinks(records.Get(), *records.Count());
    ReconnectLinks(graph, type, records.Get(), *records.Count());
    return S_OK;
}

HRESULT ReconnectDownstreamOf(IUnknown* graph, IPin* pin, const AM_MEDIA_TYPE* type) {
    if (!graph) return E_POINTER;
    ComPtr<IGraphBuilder> builder;
    const HRESULT hr = graph->QueryInterface(IID_IGraphBuilder, builder.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    return ReconnectDownstream(builder.Get(), pin, type);
}

HRESULT ReconnectDownstreamWithBuilder(IGraphBuilder* graph, IPin* pin, const AM_MEDIA_TYPE* type) {
    return ReconnectDownstream(graph, pin, type);
}

HRESULT ReconnectConnectedPin(IUnknown* graph, IPin* pin) {
    // Looked at before the graph, so a missing graph is an error only for a connected pin.
    if (!pin) return S_OK;
    ComPtr<IPin> peer;
    if (FAILED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf())) || !peer) return S_OK;
    ComPtr<IGraphBuilder> builder;
    if (!graph || FAILED(graph->QueryInterface(IID_IGraphBuilder, builder.ReleaseAndGetVoidAddress()))) {
        return E_UNEXPECTED;
    }
    return ReconnectDownstream(builder.Get(), pin, nullptr);
}

void DisconnectBasePin(CBasePin* pin) {
    if (!pin || !pin->IsConnected()) return;
    // Fetched before the pin's Disconnect, after which the pin no longer knows its peer.
    const ComPtr<IPin> peer(pin->GetConnected());
    pin->Disconnect();
    peer->Disconnect();
}
