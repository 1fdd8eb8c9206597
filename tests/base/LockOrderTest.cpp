// The lock order under stress: a frame held on the streaming thread inside
// the sink's receive lock, Stop from the application thread (the filter lock
// held while the pin's Inactive waits for the receive lock), and an end of
// stream from the streaming thread right after the frame. A deadlock ends
// the process through a watchdog instead of hanging the run.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <evcode.h>
#include <gtest/gtest.h>
#include <vfwmsgs.h>

#include <comsupport/Handle.h>

#include "Chain.h"

using comsupport::ComPtr;

namespace {

constexpr int kIterations = 50;
constexpr DWORD kIterationLimitMs = 5000;
constexpr DWORD kFrameWaitMs = 2000;
constexpr BYTE kFailingFill = 0xEE;

// Ends the process when an iteration does not finish in time: a deadlocked
// thread can be neither joined nor failed.
class Watchdog {
public:
    Watchdog() : m_thread([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    void Arm(int iteration) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_iteration = iteration;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIterationLimitMs);
        m_armed = true;
        m_changed.notify_all();
    }
    void Disarm() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_armed = false;
        m_changed.notify_all();
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> guard(m_lock);
        while (!m_done) {
            if (!m_armed) {
                m_changed.wait(guard);
                continue;
            }
            const auto deadline = m_deadline;
            if (m_changed.wait_until(guard, deadline) == std::cv_status::timeout && m_armed && !m_done &&
                m_deadline == deadline) {
                fprintf(stderr, "Deadlock: iteration %d did not finish within %lu ms\n", m_iteration,
                        static_cast<unsigned long>(kIterationLimitMs));
                fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 99);
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::chrono::steady_clock::time_point m_deadline;
    int m_iteration = 0;
    bool m_armed = false;
    bool m_done = false;
    std::thread m_thread;
};

struct Delivery {
    HRESULT frame = E_UNEXPECTED;
    HRESULT endOfStream = E_UNEXPECTED;
};

// The streaming thread of one iteration: a new segment, as a source sends at
// each start, the frame the sink holds, then at once the end of stream.
std::thread Stream(TestPushSource* source, BYTE fill, Delivery* result) {
    return std::thread([=] {
        ComInit com;
        source->DeliverNewSegment(0, MAXLONGLONG, 1.0);
        result->frame = source->DeliverFrame(fill, 0, 400000);
        result->endOfStream = source->DeliverEndOfStream();
    });
}

}  // namespace

// Half of the held frames fail, so that the pin's own failure path (end of
// stream under the receive lock) meets the waiting Stop as well.
TEST(BaseLockOrder, StopWhileAFrameIsHeldThenEndOfStream) {
    Chain chain;
    ASSERT_TRUE(chain.Built());
    chain.sink->FailSamplesFilledWith(kFailingFill, E_FAIL);
    ASSERT_EQ(S_OK, chain.Connect());
    Watchdog watchdog;
    size_t completes = 0;

    for (int i = 0; i < kIterations; ++i) {
        SCOPED_TRACE(testing::Message() << "iteration " << i);
        const bool failing = i % 2 == 1;
        chain.sink->HoldSamples(5 + static_cast<DWORD>(i % 4) * 5);
        chain.graph->ClearEvents();
        watchdog.Arm(i);

        ASSERT_EQ(S_OK, chain.Run());
        Delivery delivery;
        std::thread streaming = Stream(chain.source, failing ? kFailingFill : 0x01, &delivery);
        const DWORD entered = WaitForSingleObject(chain.sink->FrameEntered(), kFrameWaitMs);
        // The sink first: its Inactive waits for the frame in progress.
        EXPECT_EQ(S_OK, chain.sinkFilter->Stop());
        EXPECT_EQ(S_OK, chain.sourceFilter->Stop());
        streaming.join();
        watchdog.Disarm();
        ASSERT_EQ(WAIT_OBJECT_0, entered) << "the frame never reached the sink";

        EXPECT_EQ(failing ? E_FAIL : S_OK, delivery.frame);
        if (failing) {
            // Refused by the run-time error or by the stopped state.
            EXPECT_TRUE(delivery.endOfStream == VFW_E_RUNTIME_ERROR || delivery.endOfStream == VFW_E_WRONG_STATE)
                << std::hex << delivery.endOfStream;
            EXPECT_EQ(1u, chain.graph->CountOf(EC_ERRORABORT));
            EXPECT_EQ(0u, chain.graph->CountOf(EC_COMPLETE));
        } else {
            // Before or after the stop took effect.
            EXPECT_TRUE(delivery.endOfStream == S_OK || delivery.endOfStream == VFW_E_WRONG_STATE)
                << std::hex << delivery.endOfStream;
            EXPECT_LE(chain.graph->CountOf(EC_COMPLETE), 1u);
            EXPECT_EQ(0u, chain.graph->CountOf(EC_ERRORABORT));
            completes += chain.graph->CountOf(EC_COMPLETE);
        }
        FILTER_STATE state = State_Running;
        EXPECT_EQ(S_OK, chain.sinkFilter->GetState(0, &state));
        EXPECT_EQ(State_Stopped, state);
    }
    RecordProperty("completes", static_cast<int>(completes));
}

// The same meeting inside Wine's graph: its Stop reaches the sink as Pause
// then Stop, while the streaming thread finishes the frame and ends.
TEST(BaseLockOrder, GraphStopWhileAFrameIsHeld) {
    ComInit com;
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     graph.ReleaseAndGetVoidAddress()));
    ComPtr<IMediaControl> control;
    ASSERT_EQ(S_OK, graph.As(IID_IMediaControl, &control));
    ComPtr<IBaseFilter> sourceFilter;
    ComPtr<IBaseFilter> sinkFilter;
    TestPushSource* source = nullptr;
    TestSink* sink = nullptr;
    ASSERT_EQ(S_OK, TestPushSource::Create(PushSourceFormat(), sourceFilter.ReleaseAndGetAddressOf(), &source));
    ASSERT_EQ(S_OK, TestSink::Create(sinkFilter.ReleaseAndGetAddressOf(), &sink));
    ASSERT_EQ(S_OK, graph->AddFilter(sourceFilter.Get(), L"Source"));
    ASSERT_EQ(S_OK, graph->AddFilter(sinkFilter.Get(), L"Sink"));
    ASSERT_EQ(S_OK, graph->ConnectDirect(source->OutputPin(), sink->InputPin(), nullptr));
    sink->FailSamplesFilledWith(kFailingFill, E_FAIL);
    Watchdog watchdog;

    for (int i = 0; i < kIterations / 2; ++i) {
        SCOPED_TRACE(testing::Message() << "iteration " << i);
        const bool failing = i % 2 == 1;
        sink->HoldSamples(5 + static_cast<DWORD>(i % 3) * 5);
        watchdog.Arm(i);
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        Delivery delivery;
        std::thread streaming = Stream(source, failing ? kFailingFill : 0x01, &delivery);
        const DWORD entered = WaitForSingleObject(sink->FrameEntered(), kFrameWaitMs);
        EXPECT_EQ(S_OK, control->Stop());
        streaming.join();
        watchdog.Disarm();
        ASSERT_EQ(WAIT_OBJECT_0, entered) << "the frame never reached the sink";
        EXPECT_EQ(failing ? E_FAIL : S_OK, delivery.frame);
    }
}

// An end of stream that meets Run: whichever comes first, the run completes
// exactly once. The pin lingers in its Run so that the end of stream often
// arrives between the pin's Run and the filter's new state.
TEST(BaseLockOrder, EndOfStreamMeetingRunCompletesOnce) {
    constexpr int kRaces = 100;
    Chain chain;
    ASSERT_TRUE(chain.Built());
    ASSERT_EQ(S_OK, chain.Connect());
    Watchdog watchdog;
    comsupport::UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(go.IsValid());

    for (int i = 0; i < kRaces; ++i) {
        SCOPED_TRACE(testing::Message() << "race " << i);
        chain.sink->LingerInRun(static_cast<DWORD>(i % 3));
        watchdog.Arm(i);
        ASSERT_EQ(S_OK, chain.Pause());
        chain.graph->ClearEvents();
        ResetEvent(go.Get());
        HRESULT endOfStream = E_UNEXPECTED;
        std::thread streaming([&] {
            ComInit com;
            WaitForSingleObject(go.Get(), INFINITE);
            endOfStream = chain.source->DeliverEndOfStream();
        });
        SetEvent(go.Get());
        EXPECT_EQ(S_OK, chain.sinkFilter->Run(0));
        streaming.join();
        watchdog.Disarm();
        EXPECT_EQ(S_OK, endOfStream);
        EXPECT_EQ(1u, chain.graph->CountOf(EC_COMPLETE));
        ASSERT_EQ(S_OK, chain.Stop());
    }
}
