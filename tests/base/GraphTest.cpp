// Our source and sink inside Wine's filter graph manager: connection, the
// order of the graph's calls, completion and an aborted stream as the
// application sees them.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <evcode.h>
#include <gtest/gtest.h>
#include <vfwmsgs.h>

#include <comsupport/ComPtr.h>

#include "ComInit.h"
#include "FakeGraph.h"
#include "TestPushSource.h"
#include "TestSink.h"

using comsupport::ComPtr;

namespace {

// Upper bound for events a test expects to arrive. The check that no completion follows an abort
// uses a much shorter wait, since it runs to its end when the test passes.
constexpr DWORD kEventWaitMs = 5000;

// The COM guard is declared first and so destroyed last: the interface pointers below are released
// while COM is still initialised. The raw source and sink pointers own nothing; they stay valid
// while sourceFilter and sinkFilter hold their references.
struct WineGraph {
    ComInit com;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ComPtr<IBaseFilter> sourceFilter;
    ComPtr<IBaseFilter> sinkFilter;
    TestPushSource* source = nullptr;
    TestSink* sink = nullptr;

    // A constructor has no result to hand back, so a failed step just leaves its pointer null. Add
    // checks the pointers and turns that into a test failure.
    explicit WineGraph(const PushSourceFormat& format = PushSourceFormat()) {
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    graph.ReleaseAndGetVoidAddress()))) {
            return;
        }
        graph.As(IID_IMediaControl, &control);
        graph.As(IID_IMediaEvent, &events);
        TestPushSource::Create(format, sourceFilter.ReleaseAndGetAddressOf(), &source);
        TestSink::Create(sinkFilter.ReleaseAndGetAddressOf(), &sink);
    }
    ~WineGraph() {
        // Stops the graph before the members go, also when an assertion left the test early. The
        // pointer is null if creation failed or the test released the graph itself.
        if (control) control->Stop();
    }

    ::testing::AssertionResult Add() {
        if (!graph || !control || !events || !source || !sink) return ::testing::AssertionFailure() << "no graph";
        // Compared with S_OK and not tested with FAILED, because AddFilter has success codes too,
        // such as the one for a duplicate name that it had to change.
        HRESULT hr = graph->AddFilter(sourceFilter.Get(), L"Source");
        if (hr != S_OK) return ::testing::AssertionFailure() << "AddFilter(source): 0x" << std::hex << hr;
        hr = graph->AddFilter(sinkFilter.Get(), L"Sink");
        if (hr != S_OK) return ::testing::AssertionFailure() << "AddFilter(sink): 0x" << std::hex << hr;
        return ::testing::AssertionSuccess();
    }
};

// The streaming thread of a test: COM for itself, then the work.
template <class Work>
std::thread Streaming(Work work) {
    // The callable is copied into the thread, but the lambdas passed in capture the test's locals
    // by reference, so the caller must join before those locals go out of scope.
    return std::thread([work] {
        ComInit com;
        work();
    });
}

}  // namespace

TEST(BaseWineGraph, ConnectsDirectlyAndThroughTheBuilder) {
    {
        WineGraph g;
        ASSERT_TRUE(g.Add());
        // The null media type leaves the choice of format to the two pins. The peer is then read
        // from the sink's side, which shows that both ends know of the connection.
        EXPECT_EQ(S_OK, g.graph->ConnectDirect(g.source->OutputPin(), g.sink->InputPin(), nullptr));
        ComPtr<IPin> peer;
        ASSERT_EQ(S_OK, g.sink->InputPin()->ConnectedTo(peer.ReleaseAndGetAddressOf()));
        EXPECT_EQ(g.source->OutputPin(), peer.Get());
    }
    {
        // A pattern: the builder offers no type, the sink proposes a full one
        // and the source takes it because it matches the pattern.
        PushSourceFormat pattern;
        pattern.formatType = GUID_NULL;
        pattern.partial = true;
        WineGraph g(pattern);
        PushSourceFormat full;
        full.width = 320;
        full.height = 240;
        CMediaType proposal;
        BuildPushSourceType(full, &proposal);
        // The proposal has to be in place before Connect, because the pins negotiate their type
        // during that call.
        g.sink->ProposeTypes({proposal});
        ASSERT_TRUE(g.Add());
        EXPECT_EQ(S_OK, g.graph->Connect(g.source->OutputPin(), g.sink->InputPin()));
        CMediaType connected;
        ASSERT_EQ(S_OK, g.source->OutputPin()->ConnectionMediaType(&connected));
        // Equality with the full proposal shows that the source's pin stored the concrete 320 by
        // 240 type and not its own pattern.
        EXPECT_TRUE(connected == proposal);
    }
}

TEST(BaseWineGraph, RunsFramesToCompletion) {
    // Taken before the first filter exists, so the last check compares a difference and does not
    // depend on objects that were alive earlier.
    const LONG objectsBefore = CBaseObject::ObjectsActive();
    WineGraph g;
    ASSERT_TRUE(g.Add());
    ASSERT_EQ(S_OK, g.graph->ConnectDirect(g.source->OutputPin(), g.sink->InputPin(), nullptr));
    // Drops what was recorded while adding and connecting; the searches below then see the calls
    // that belong to Run.
    g.sink->ClearRecords();
    // Run may answer S_FALSE while the filters are still changing state, which is a success here.
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));

    // The graph sets the clock before the first Pause, and starts with Pause.
    std::vector<std::string> calls = g.sink->Calls();
    const auto clock = std::find(calls.begin(), calls.end(), "SetSyncSource");
    const auto pause = std::find(calls.begin(), calls.end(), "Pause");
    const auto run = std::find(calls.begin(), calls.end(), "Run");
    // A missing call gives end(), which compares greater than any found position and could let the
    // order checks pass, so presence is asserted first.
    ASSERT_NE(calls.end(), clock);
    ASSERT_NE(calls.end(), pause);
    ASSERT_NE(calls.end(), run);
    EXPECT_LT(clock, pause);
    EXPECT_LT(pause, run);

    constexpr int kFrames = 5;
    // One slot for each frame and a last one for the end of stream.
    HRESULT results[kFrames + 1] = {};
    std::thread streaming = Streaming([&] {
        for (int i = 0; i < kFrames; ++i) {
            // Times are in units of 100 ns, so a frame lasts 40 ms. With i = 2 the fill is 3 and
            // the frame runs from 800000 to 1200000.
            results[i] = g.source->DeliverFrame(static_cast<BYTE>(i + 1), i * 400000LL, (i + 1) * 400000LL);
        }
        results[kFrames] = g.source->DeliverEndOfStream();
    });
    // The join also makes the results written by the other thread visible here.
    streaming.join();
    for (HRESULT hr : results) EXPECT_EQ(S_OK, hr);

    // Starts at a value other than S_OK, so the check below proves that the event delivered its
    // status.
    LONG_PTR param1 = -1;
    EXPECT_EQ(S_OK, WaitForGraphEvent(g.events.Get(), EC_COMPLETE, kEventWaitMs, &param1));
    EXPECT_EQ(S_OK, static_cast<HRESULT>(param1));
    const std::vector<ReceivedSample> samples = g.sink->Samples();
    ASSERT_EQ(static_cast<size_t>(kFrames), samples.size());
    for (int i = 0; i < kFrames; ++i) {
        EXPECT_EQ(i + 1, samples[i].first);
        EXPECT_EQ(i * 400000LL, samples[i].start);
    }

    // From here the record covers both the stop and the release of the graph, which are counted
    // separately below.
    g.sink->ClearRecords();
    EXPECT_EQ(S_OK, g.control->Stop());
    EXPECT_EQ(1u, g.sink->CountOfCalls("Inactive"));
    FILTER_STATE state = State_Running;
    EXPECT_EQ(S_OK, g.sinkFilter->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);

    // Leaving the graph: disconnected, and told so.
    g.control.Reset();
    g.events.Reset();
    // The last of the three references to the graph. Its destruction removes the filters, while
    // sinkFilter still keeps the sink alive for the checks that follow.
    g.graph.Reset();
    EXPECT_EQ(1u, g.sink->CountOfCalls("JoinFilterGraph(null)"));
    ComPtr<IPin> peer;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, g.sink->InputPin()->ConnectedTo(peer.ReleaseAndGetAddressOf()));
    // And nothing of ours outlives the last reference.
    g.sourceFilter.Reset();
    // After this the raw source and sink pointers are dangling, so nothing may use them; the
    // object count is the last check.
    g.sinkFilter.Reset();
    EXPECT_EQ(objectsBefore, CBaseObject::ObjectsActive());
}

TEST(BaseWineGraph, FailedFrameAbortsTheStream) {
    WineGraph g;
    g.sink->FailSamplesFilledWith(0xEE, E_FAIL);
    ASSERT_TRUE(g.Add());
    ASSERT_EQ(S_OK, g.graph->ConnectDirect(g.source->OutputPin(), g.sink->InputPin(), nullptr));
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));

    HRESULT results[3] = {};
    std::thread streaming = Streaming([&] {
        results[0] = g.source->DeliverFrame(0xEE, 0, 400000);
        // The sink would accept this fill, so the error comes from the state the first failure
        // left behind, not from the frame itself.
        results[1] = g.source->DeliverFrame(0x01, 400000, 800000);
        results[2] = g.source->DeliverEndOfStream();
    });
    streaming.join();
    EXPECT_EQ(E_FAIL, results[0]);
    EXPECT_EQ(VFW_E_RUNTIME_ERROR, results[1]);
    EXPECT_EQ(VFW_E_RUNTIME_ERROR, results[2]);

    LONG_PTR param1 = 0;
    std::vector<long> seen;
    // The same list is passed to both waits, so a completion that came before the abort would be
    // found as well as a later one.
    EXPECT_EQ(S_OK, WaitForGraphEvent(g.events.Get(), EC_ERRORABORT, kEventWaitMs, &param1, nullptr, &seen));
    EXPECT_EQ(E_FAIL, static_cast<HRESULT>(param1));
    // E_ABORT is the answer when the time runs out without the event.
    EXPECT_EQ(E_ABORT, WaitForGraphEvent(g.events.Get(), EC_COMPLETE, 300, nullptr, nullptr, &seen));
    EXPECT_EQ(seen.end(), std::find(seen.begin(), seen.end(), EC_COMPLETE));
    EXPECT_EQ(S_OK, g.control->Stop());
}
