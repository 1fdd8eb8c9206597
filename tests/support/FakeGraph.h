// A stand-in for the filter graph: enough IFilterGraph to join and connect
// filters, and an IMediaEventSink that records every event, so a filter's
// notifications can be checked without Wine's graph manager. Also a helper
// that waits for an event on a real graph's queue.
//
//   ComPtr<FakeGraph> graph = FakeGraph::Create();
//   graph->AddFilter(filter, L"Sink");          // or filter->JoinFilterGraph(graph.Get(), L"Sink")
//   ...  graph->CountOf(EC_COMPLETE)
// A filter joined directly must not outlive the graph; AddFilter keeps a
// reference and makes the filter leave when the graph goes.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>
#include <dshow.h>

#include <comsupport/ComPtr.h>

#include "TestComObject.h"

struct RecordedEvent {
    long code;
    LONG_PTR param1;
    LONG_PTR param2;
};

// Its last Release deletes it.
class FakeGraph final : public TestComObject<IFilterGraph, IMediaEventSink> {
public:
    // A new graph with one reference for the caller.
    static comsupport::ComPtr<FakeGraph> Create();

    // IFilterGraph: AddFilter/RemoveFilter join and leave, ConnectDirect and
    // Disconnect call the pins; the rest is not needed here.
    STDMETHODIMP AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* filter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** filters) override;
    STDMETHODIMP FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
    STDMETHODIMP ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP Reconnect(IPin* pin) override;
    STDMETHODIMP Disconnect(IPin* pin) override;
    STDMETHODIMP SetDefaultSyncSource() override;

    // IMediaEventSink: recorded, from any thread.
    STDMETHODIMP Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

    std::vector<RecordedEvent> Events() const;
    std::vector<RecordedEvent> EventsOf(long code) const;
    size_t CountOf(long code) const;
    // Waits until at least `count` events of the code have arrived.
    bool WaitForCount(long code, size_t count, DWORD timeoutMs) const;
    void ClearEvents();

private:
    FakeGraph();
    ~FakeGraph() override;

    struct Member {
        IBaseFilter* filter;  // counted
        std::wstring name;
    };

    mutable std::mutex m_lock;
    mutable std::condition_variable m_arrived;
    std::vector<RecordedEvent> m_events;
    std::vector<Member> m_members;
};

// Reads a real graph's event queue (IMediaEvent::GetEvent, freeing each
// event) until an event of the code arrives or the time is up. Answers S_OK
// with its parameters, or E_ABORT. Every code read on the way is appended
// to `seen` when given.
HRESULT WaitForGraphEvent(IMediaEvent* events, long code, DWORD timeoutMs, LONG_PTR* param1 = nullptr,
                          LONG_PTR* param2 = nullptr, std::vector<long>* seen = nullptr);
