// What reaches a rendered input pin while streaming: the checks before a
// sample, the run-time error, in-stream type changes, end of stream and the
// filter state machine. Driven directly, with a fake graph recording events.
#include <functional>
#include <string>
#include <vector>

#include <evcode.h>
#include <gtest/gtest.h>
#include <vfwmsgs.h>

#include "Chain.h"

using comsupport::ComPtr;

namespace {

// Fill byte that marks a frame as one to fail. It takes effect only in a chain whose sink was told
// so through FailSamplesFilledWith; the other fills used here must differ from it.
constexpr BYTE kFailingFill = 0xEE;

CMediaType TypeOf(const PushSourceFormat& format) {
    CMediaType type;
    BuildPushSourceType(format, &type);
    return type;
}

}  // namespace

// Four frames are sent and three arrive: one filled with times, one filled without, and one given
// as four bytes of data. The oversized one is refused on the source's side.
TEST(BaseStreaming, FramesArriveWithTheirTimesAndLength) {
    Chain chain;
    ASSERT_TRUE(chain.ConnectAndRun());
    EXPECT_EQ(S_OK, chain.source->DeliverFrame(0x11, 0, 400000));
    EXPECT_EQ(S_OK, chain.source->DeliverFrame(0x22));
    const BYTE bytes[] = {0x33, 1, 2, 3};
    EXPECT_EQ(S_OK, chain.source->DeliverFrame(bytes, sizeof(bytes), 800000, 1200000));
    // One byte more than a full image, the smallest length that has to be refused.
    const long tooLong = PushSourceImageSize(chain.source->Format()) + 1;
    std::vector<BYTE> big(static_cast<size_t>(tooLong), 0);
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, chain.source->DeliverFrame(big.data(), tooLong, 0, 1));

    const std::vector<ReceivedSample> samples = chain.sink->Samples();
    ASSERT_EQ(3u, samples.size());
    EXPECT_EQ(0x11, samples[0].first);
    EXPECT_EQ(S_OK, samples[0].timeResult);
    EXPECT_EQ(0, samples[0].start);
    EXPECT_EQ(400000, samples[0].stop);
    // A filled frame reports the whole image, 2304 bytes, while the frame made from an explicit
    // array reports its own 4.
    EXPECT_EQ(96 * 24, samples[0].length);
    EXPECT_EQ(0x22, samples[1].first);
    // A missing time is an answer of its own, not a time of 0.
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, samples[1].timeResult);
    EXPECT_EQ(0x33, samples[2].first);
    EXPECT_EQ(4, samples[2].length);
    EXPECT_EQ(800000, samples[2].start);
    EXPECT_EQ(1200000, samples[2].stop);
    // The refused oversized frame must not raise an event either, because it failed before
    // reaching the sink.
    EXPECT_TRUE(chain.graph->Events().empty());
}

TEST(BaseStreaming, UnconnectedPinsHaveNowhereToDeliver) {
    Chain chain;
    ASSERT_TRUE(chain.Built());
    EXPECT_EQ(VFW_E_NOT_CONNECTED, chain.source->DeliverEndOfStream());
    EXPECT_EQ(VFW_E_NOT_CONNECTED, chain.source->DeliverBeginFlush());
    EXPECT_EQ(VFW_E_NOT_CONNECTED, chain.source->DeliverEndFlush());
    EXPECT_EQ(VFW_E_NOT_CONNECTED, chain.source->DeliverNewSegment(0, 1, 1.0));
    // Checks for failure without naming a code, unlike the calls above.
    EXPECT_TRUE(FAILED(chain.source->DeliverFrame(0x01, 0, 1)));
    // Calls that only an input pin takes.
    IPin* output = chain.source->OutputPin();
    EXPECT_EQ(E_UNEXPECTED, output->EndOfStream());
    EXPECT_EQ(E_UNEXPECTED, output->BeginFlush());
    EXPECT_EQ(E_UNEXPECTED, output->EndFlush());
    // A sink without output pins may block in Receive.
    EXPECT_EQ(S_OK, chain.sink->MemInputPin()->ReceiveCanBlock());
}

// The base checks, in the order they apply: stopped, flushing, run-time error.
TEST(BaseStreaming, ReceiveChecksTheStreamingState) {
    // clang-format off
    struct Case {
        const char* name;
        // Receives a chain that is connected but stopped, and brings it into the state under test.
        // Results inside the setup are not checked; the frame delivered afterwards shows the
        // outcome.
        std::function<void(Chain&)> setup;
        HRESULT expected;
    } cases[] = {
        {"running", [](Chain& c) { c.Run(); }, S_OK},
        {"paused", [](Chain& c) { c.Pause(); }, S_OK},
        // Only the source runs, so that its allocator hands out buffers.
        {"sink stopped", [](Chain& c) { c.sourceFilter->Run(0); }, VFW_E_WRONG_STATE},
        {"flushing", [](Chain& c) { c.Run(); c.source->DeliverBeginFlush(); }, S_FALSE},
        {"after the flush", [](Chain& c) { c.Run(); c.source->DeliverBeginFlush(); c.source->DeliverEndFlush(); },
         S_OK},
        {"after a failed frame",
         [](Chain& c) {
             c.Run();
             c.source->DeliverFrame(kFailingFill);
         },
         VFW_E_RUNTIME_ERROR},
        {"flushing beats the run-time error",
         [](Chain& c) {
             // Both conditions hold when the test frame comes, so the answer tells which is
             // checked first: S_FALSE means flushing won.
             c.Run();
             c.source->DeliverFrame(kFailingFill);
             c.source->DeliverBeginFlush();
         },
         S_FALSE},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain;
        ASSERT_TRUE(chain.Built());
        // Set up for each row, though only the rows that send the failing fill are affected.
        chain.sink->FailSamplesFilledWith(kFailingFill, E_FAIL);
        ASSERT_EQ(S_OK, chain.Connect());
        c.setup(chain);
        // A setup may already have recorded a sample, since a failing frame is recorded before it
        // is refused. Comparing with this count isolates the test frame: after a failed frame it
        // is 1 and must still be 1.
        const size_t before = chain.sink->Samples().size();
        EXPECT_EQ(c.expected, chain.source->DeliverFrame(0x01, 0, 1));
        EXPECT_EQ(before + (c.expected == S_OK ? 1 : 0), chain.sink->Samples().size());
    }
}

// A failed frame stops the pin until the upstream filter starts a new
// segment, flushes, or the graph stops. Meanwhile end of stream is refused.
TEST(BaseStreaming, RunTimeErrorHoldsUntilClearedAndRefusesEndOfStream) {
    // clang-format off
    struct Case {
        const char* name;
        // The action that should lift the error. The Stop row also runs the chain again, because
        // the checks that follow need it streaming.
        std::function<void(Chain&)> clear;
    } cases[] = {
        {"NewSegment", [](Chain& c) { c.source->DeliverNewSegment(5000, 90000, 2.0); }},
        {"EndFlush", [](Chain& c) { c.source->DeliverBeginFlush(); c.source->DeliverEndFlush(); }},
        {"Stop", [](Chain& c) { c.Stop(); c.Run(); }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain;
        ASSERT_TRUE(chain.Built());
        chain.sink->FailSamplesFilledWith(kFailingFill, E_FAIL);
        ASSERT_TRUE(chain.ConnectAndRun());

        // The first failure returns the sink's own code to the source, and the same code goes to
        // the graph in EC_ERRORABORT. Frames after it get the generic run-time error instead.
        EXPECT_EQ(E_FAIL, chain.source->DeliverFrame(kFailingFill, 0, 1));
        const std::vector<RecordedEvent> aborts = chain.graph->EventsOf(EC_ERRORABORT);
        ASSERT_EQ(1u, aborts.size());
        EXPECT_EQ(E_FAIL, static_cast<HRESULT>(aborts[0].param1));
        EXPECT_EQ(0, aborts[0].param2);

        EXPECT_EQ(VFW_E_RUNTIME_ERROR, chain.source->DeliverFrame(0x01, 1, 2));
        // A refused end of stream must not clear the error, so the next frame is sent to see that
        // it still holds.
        EXPECT_EQ(VFW_E_RUNTIME_ERROR, chain.source->DeliverEndOfStream());
        EXPECT_EQ(VFW_E_RUNTIME_ERROR, chain.source->DeliverFrame(0x01, 2, 3));
        EXPECT_EQ(0u, chain.graph->CountOf(EC_COMPLETE));

        c.clear(chain);
        EXPECT_EQ(S_OK, chain.source->DeliverFrame(0x02, 3, 4));
        EXPECT_EQ(S_OK, chain.source->DeliverEndOfStream());
        EXPECT_EQ(1u, chain.graph->CountOf(EC_COMPLETE));
        // Still one abort for the whole case: the frames and the end of stream refused in between
        // raised no further events.
        EXPECT_EQ(1u, chain.graph->CountOf(EC_ERRORABORT));
    }
}

TEST(BaseStreaming, NewSegmentIsStoredForTheDerivedPin) {
    Chain chain;
    ASSERT_TRUE(chain.ConnectAndRun());
    CBasePin* pin = chain.sink->InputPinObject();
    // Before a segment arrives the pin reports an open range, from 0 to the largest time, at
    // normal speed.
    EXPECT_EQ(0, pin->CurrentStartTime());
    EXPECT_EQ(MAXLONGLONG, pin->CurrentStopTime());
    EXPECT_EQ(1.0, pin->CurrentRate());
    EXPECT_EQ(S_OK, chain.source->DeliverNewSegment(5000, 90000, 2.0));
    EXPECT_EQ(5000, pin->CurrentStartTime());
    EXPECT_EQ(90000, pin->CurrentStopTime());
    EXPECT_EQ(2.0, pin->CurrentRate());
}

TEST(BaseStreaming, SampleWithAChangedTypeIsCheckedByThePin) {
    PushSourceFormat rgb555Format;
    rgb555Format.subtype = MEDIASUBTYPE_RGB555;
    rgb555Format.bitCount = 16;
    PushSourceFormat yuy2Format;
    yuy2Format.subtype = MEDIASUBTYPE_YUY2;
    yuy2Format.bitCount = 16;
    PushSourceFormat shortFormat;
    // Shortens the format block by 40 bytes while the rest of the format keeps its defaults, so
    // the length is what gets this type refused.
    shortFormat.formatSizeAdjust = -40;
    // The cases below keep pointers to these three objects, so they must live as long as the loop.
    const CMediaType rgb555 = TypeOf(rgb555Format);
    const CMediaType yuy2 = TypeOf(yuy2Format);
    const CMediaType shortBlock = TypeOf(shortFormat);

    struct Case {
        const char* name;
        const CMediaType* type;
        HRESULT expected;
    } cases[] = {
        {"accepted type", &rgb555, S_OK},
        {"refused subtype", &yuy2, VFW_E_INVALIDMEDIATYPE},
        {"block too short", &shortBlock, VFW_E_INVALIDMEDIATYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh chain per row, since a refused type leaves the pin in its run-time error state.
        Chain chain;
        ASSERT_TRUE(chain.ConnectAndRun());
        // The type is attached to the next sample only and is judged when that sample is received.
        // The connection itself is not renegotiated.
        ASSERT_EQ(S_OK, chain.source->SetNextSampleMediaType(c.type));
        EXPECT_EQ(c.expected, chain.source->DeliverFrame(0x01, 0, 1));
        if (c.expected == S_OK) {
            const std::vector<ReceivedSample> samples = chain.sink->Samples();
            ASSERT_EQ(1u, samples.size());
            EXPECT_TRUE(samples[0].typeChanged);
            EXPECT_TRUE(chain.graph->Events().empty());
            // The type went with that sample only.
            EXPECT_EQ(S_OK, chain.source->DeliverFrame(0x02, 1, 2));
            EXPECT_FALSE(chain.sink->Samples().back().typeChanged);
        } else {
            // A refused type stops the sample before the sink's processing, unlike a frame that
            // fails inside it, which is recorded.
            EXPECT_TRUE(chain.sink->Samples().empty());
            const std::vector<RecordedEvent> aborts = chain.graph->EventsOf(EC_ERRORABORT);
            ASSERT_EQ(1u, aborts.size());
            // The code in the event differs from the one Receive returned: the source sees
            // VFW_E_INVALIDMEDIATYPE, the graph VFW_E_TYPE_NOT_ACCEPTED.
            EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, static_cast<HRESULT>(aborts[0].param1));
            // The pin's own end of stream was refused by the run-time error.
            EXPECT_EQ(1u, chain.sink->CountOfCalls("EndOfStream"));
            EXPECT_EQ(0u, chain.graph->CountOf(EC_COMPLETE));
            EXPECT_EQ(VFW_E_RUNTIME_ERROR, chain.source->DeliverFrame(0x02, 1, 2));
        }
    }
}

TEST(BaseStreaming, ReceiveMultipleStopsAtTheFirstSampleNotTaken) {
    struct Case {
        const char* name;
        std::vector<BYTE> fills;
        HRESULT expected;
        // Counts the samples taken, without the failing one, while reached includes it. With fills
        // 1, failing, 3 the processed count is 1 and reached is 2, because the third sample is not
        // tried.
        long processed;
        size_t reached;  // samples that got to the sink's processing
    } cases[] = {
        {"all taken", {1, 2, 3}, S_OK, 3, 3},
        {"second fails", {1, kFailingFill, 3}, E_FAIL, 1, 2},
        {"first fails", {kFailingFill, 2, 3}, E_FAIL, 0, 1},
        {"none", {}, S_OK, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain;
        ASSERT_TRUE(chain.Built());
        chain.sink->FailSamplesFilledWith(kFailingFill, E_FAIL);
        ASSERT_TRUE(chain.ConnectAndRun());
        // Owns the samples during the call; the samples vector holds bare pointers into it. All
        // are fetched before any is delivered, so the allocator has to lend up to three buffers at
        // once.
        std::vector<ComPtr<IMediaSample>> held(c.fills.size());
        std::vector<IMediaSample*> samples;
        for (size_t i = 0; i < c.fills.size(); ++i) {
            ASSERT_EQ(S_OK,
                      chain.source->GetFilledSample(c.fills[i], nullptr, nullptr, held[i].ReleaseAndGetAddressOf()));
            samples.push_back(held[i].Get());
        }
        // Starts at -1 so that the rows expecting 0 prove the count was written.
        long processed = -1;
        // data() of an empty vector may be null, which would test the null check instead of a
        // count of 0. The address of this dummy gives a valid array pointer.
        IMediaSample* none = nullptr;
        EXPECT_EQ(c.expected,
                  chain.sink->MemInputPin()->ReceiveMultiple(samples.empty() ? &none : samples.data(),
                                                             static_cast<long>(samples.size()), &processed));
        EXPECT_EQ(c.processed, processed);
        EXPECT_EQ(c.reached, chain.sink->Samples().size());
    }
    Chain chain;
    ASSERT_TRUE(chain.ConnectAndRun());
    long processed = 0;
    // A null array with a count of 1, in contrast to the empty batch above, which succeeds.
    EXPECT_EQ(E_POINTER, chain.sink->MemInputPin()->ReceiveMultiple(nullptr, 1, &processed));
    EXPECT_EQ(E_POINTER, chain.sink->MemInputPin()->Receive(nullptr));
}

// End of stream, step by step: each step's answer and the number of
// EC_COMPLETE events sent so far.
TEST(BaseEndOfStream, CompletesOncePerRun) {
    // The actions a script can contain. Pause, Run and Stop act on the whole chain, the others on
    // the source's output.
    enum Op { Pause, Run, Stop, Eos, BeginFlush, EndFlush, FailFrame, Frame };
    struct Step {
        Op op;
        HRESULT expected;
        // A running total since the chain was built, not the number sent by this step. A second
        // Eos in the same run therefore repeats the 1 of the first.
        size_t completes;
    };
    struct Case {
        const char* name;
        // Scripts start from a connected, stopped chain. For example, Pause then Eos keeps the
        // total at 0, because the end is only remembered; Run then sends it and the total becomes
        // 1. With a Stop or a flush in between, Run leaves it at 0.
        std::vector<Step> steps;
    } cases[] = {
        {"once while running", {{Run, S_OK, 0}, {Eos, S_OK, 1}, {Eos, S_OK, 1}, {Frame, S_OK, 1}, {Eos, S_OK, 1}}},
        {"ended while paused completes at Run", {{Pause, S_OK, 0}, {Eos, S_OK, 0}, {Run, S_OK, 1}, {Eos, S_OK, 1}}},
        {"Run after Pause after the end sends it again",
         {{Run, S_OK, 0}, {Eos, S_OK, 1}, {Pause, S_OK, 1}, {Run, S_OK, 2}, {Pause, S_OK, 2}, {Run, S_OK, 3}}},
        {"refused after a failed frame", {{Run, S_OK, 0}, {FailFrame, E_FAIL, 0}, {Eos, VFW_E_RUNTIME_ERROR, 0}}},
        {"a new end after EndFlush",
         {{Run, S_OK, 0}, {Eos, S_OK, 1}, {BeginFlush, S_OK, 1}, {EndFlush, S_OK, 1}, {Eos, S_OK, 2}}},
        {"a flush while paused forgets the end",
         {{Pause, S_OK, 0}, {Eos, S_OK, 0}, {BeginFlush, S_OK, 0}, {EndFlush, S_OK, 0}, {Run, S_OK, 0}}},
        {"refused while flushing",
         {{Run, S_OK, 0}, {BeginFlush, S_OK, 0}, {Eos, S_FALSE, 0}, {EndFlush, S_OK, 0}, {Eos, S_OK, 1}}},
        {"refused while stopped", {{Eos, VFW_E_WRONG_STATE, 0}, {Run, S_OK, 0}}},
        {"a restart forgets the end",
         {{Pause, S_OK, 0}, {Eos, S_OK, 0}, {Stop, S_OK, 0}, {Run, S_OK, 0}, {Eos, S_OK, 1}}},
        {"again after Stop and Run", {{Run, S_OK, 0}, {Eos, S_OK, 1}, {Stop, S_OK, 1}, {Run, S_OK, 1}, {Eos, S_OK, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain;
        ASSERT_TRUE(chain.Built());
        chain.sink->FailSamplesFilledWith(kFailingFill, E_FAIL);
        // Connects without running, so that each script chooses its own first state and can also
        // test an end of stream while stopped.
        ASSERT_EQ(S_OK, chain.Connect());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            const Step& step = c.steps[i];
            // A value that no step expects, so an operation missing from the switch would fail the
            // check.
            HRESULT hr = E_UNEXPECTED;
            // clang-format off
            switch (step.op) {
                case Pause: hr = chain.Pause(); break;
                case Run: hr = chain.Run(); break;
                case Stop: hr = chain.Stop(); break;
                case Eos: hr = chain.source->DeliverEndOfStream(); break;
                case BeginFlush: hr = chain.source->DeliverBeginFlush(); break;
                case EndFlush: hr = chain.source->DeliverEndFlush(); break;
                case FailFrame: hr = chain.source->DeliverFrame(kFailingFill, 0, 1); break;
                case Frame: hr = chain.source->DeliverFrame(0x01, 0, 1); break;
            }
            // clang-format on
            EXPECT_EQ(step.expected, hr);
            EXPECT_EQ(step.completes, chain.graph->CountOf(EC_COMPLETE));
        }
        // The number of events was checked step by step; this looks at their contents. Each must
        // report success and name the sink filter as its sender.
        for (const RecordedEvent& event : chain.graph->EventsOf(EC_COMPLETE)) {
            EXPECT_EQ(S_OK, static_cast<HRESULT>(event.param1));
            EXPECT_EQ(chain.SinkIdentity(), event.param2);
        }
    }
}

TEST(BaseEndOfStream, WithoutAGraphNothingIsSent) {
    Chain chain;
    ASSERT_TRUE(chain.ConnectAndRun());
    // Takes the sink out of the graph while it is running. The end of stream is still accepted,
    // but there is nobody to notify.
    ASSERT_EQ(S_OK, chain.sinkFilter->JoinFilterGraph(nullptr, nullptr));
    EXPECT_EQ(S_OK, chain.source->DeliverEndOfStream());
    EXPECT_EQ(E_NOTIMPL, chain.sink->NotifyEvent(EC_COMPLETE, S_OK, 0));
    EXPECT_TRUE(chain.graph->Events().empty());
    // Back in the graph, EC_COMPLETE carries the filter whatever is passed.
    ASSERT_EQ(S_OK, chain.sinkFilter->JoinFilterGraph(chain.graph.Get(), L"Sink"));
    // The made-up 0x1234 must be replaced by the filter's identity.
    EXPECT_EQ(S_OK, chain.sink->NotifyEvent(EC_COMPLETE, S_OK, 0x1234));
    // Exactly one event, so the end of stream reached outside the graph was not sent late on
    // rejoining. The size is asserted because the next line indexes the list.
    ASSERT_EQ(1u, chain.graph->Events().size());
    EXPECT_EQ(chain.SinkIdentity(), chain.graph->Events()[0].param2);
}

TEST(BaseStateMachine, DirectRunFromStoppedPausesFirst) {
    Chain chain;
    ASSERT_TRUE(chain.Built());
    ASSERT_EQ(S_OK, chain.Connect());
    // Drops whatever connecting recorded, so the list that follows belongs to Run alone.
    chain.sink->ClearRecords();
    ASSERT_EQ(S_OK, chain.sinkFilter->Run(0));
    // Run on a stopped filter goes through Pause, which activates the pin, and only then tells the
    // pin to run. Code that prepares resources in Active can therefore count on being called
    // before the pin's Run.
    const std::vector<std::string> expected = {"Run", "Pause", "Active", "PinRun"};
    EXPECT_EQ(expected, chain.sink->Calls());
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(S_OK, chain.sinkFilter->GetState(0, &state));
    EXPECT_EQ(State_Running, state);

    // The source's Pause, reached the same way, committed the allocator.
    ASSERT_EQ(S_OK, chain.sourceFilter->Run(0));
    // A frame needs a buffer, so this delivery succeeds only if the allocator was committed on the
    // way to running.
    EXPECT_EQ(S_OK, chain.source->DeliverFrame(0x01, 0, 1));
    // Running again changes nothing.
    chain.sink->ClearRecords();
    ASSERT_EQ(S_OK, chain.sinkFilter->Run(0));
    // The call itself is recorded, but no Pause, Active or PinRun follows it.
    EXPECT_EQ(std::vector<std::string>{"Run"}, chain.sink->Calls());
}

TEST(BaseStateMachine, StateFollowsEachCall) {
    Chain chain;
    ASSERT_TRUE(chain.Built());
    ASSERT_EQ(S_OK, chain.Connect());
    IBaseFilter* sink = chain.sinkFilter.Get();
    struct Step {
        const char* call;
        FILTER_STATE state;
        // Both counts are totals over the whole script. They move only when the filter leaves or
        // enters the stopped state: Run to Pause keeps 1 and 0, Stop makes it 1 and 1, a second
        // Stop changes nothing, and Run from stopped makes it 2 and 1.
        size_t actives;    // the pin's Active calls so far
        size_t inactives;  // and Inactive calls
    } steps[] = {
        {"Pause", State_Paused, 1, 0}, {"Run", State_Running, 1, 0},  {"Pause", State_Paused, 1, 0},
        {"Pause", State_Paused, 1, 0}, {"Stop", State_Stopped, 1, 1}, {"Stop", State_Stopped, 1, 1},
        {"Run", State_Running, 2, 1},  {"Stop", State_Stopped, 2, 2},
    };
    // Starts as a wrong value, so GetState has to write the stopped state for the check to pass.
    FILTER_STATE state = State_Running;
    EXPECT_EQ(S_OK, sink->GetState(0, &state));
    EXPECT_EQ(State_Stopped, state);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.call);
        const std::string call = step.call;
        // Anything other than Pause or Run is treated as Stop, so a misspelled name in the table
        // would stop the filter.
        HRESULT hr = call == "Pause" ? sink->Pause() : call == "Run" ? sink->Run(0) : sink->Stop();
        EXPECT_EQ(S_OK, hr);
        EXPECT_EQ(S_OK, sink->GetState(INFINITE, &state));
        EXPECT_EQ(step.state, state);
        EXPECT_EQ(step.actives, chain.sink->CountOfCalls("Active"));
        EXPECT_EQ(step.inactives, chain.sink->CountOfCalls("Inactive"));
    }
    EXPECT_EQ(E_POINTER, sink->GetState(0, nullptr));
}

TEST(BaseStateMachine, StopMakesConnectedPinsInactive) {
    Chain chain;
    ASSERT_TRUE(chain.ConnectAndRun());
    // The flush is deliberately left open: the source does not send EndFlush, so only the sink's
    // own stop can end it.
    chain.source->DeliverBeginFlush();
    // Only the sink stops; the allocator it shares with the source goes.
    ASSERT_EQ(S_OK, chain.sinkFilter->Stop());
    EXPECT_EQ(1u, chain.sink->CountOfCalls("Inactive"));
    ComPtr<IMediaSample> sample;
    // The source is still running and asks for a buffer, but the sink's stop has decommitted the
    // allocator they share.
    EXPECT_EQ(VFW_E_NOT_COMMITTED,
              chain.source->GetFilledSample(0x01, nullptr, nullptr, sample.ReleaseAndGetAddressOf()));
    // Inactive also ended the flush: after a restart, samples are taken.
    ASSERT_EQ(S_OK, chain.Stop());
    ASSERT_EQ(S_OK, chain.Run());
    EXPECT_EQ(S_OK, chain.source->DeliverFrame(0x01, 0, 1));

    // An unconnected pin is left alone.
    Chain lone;
    // Built but not connected: the filter changes state successfully while its pin sees neither
    // Active nor Inactive.
    ASSERT_TRUE(lone.Built());
    ASSERT_EQ(S_OK, lone.sinkFilter->Run(0));
    ASSERT_EQ(S_OK, lone.sinkFilter->Stop());
    EXPECT_EQ(0u, lone.sink->CountOfCalls("Active"));
    EXPECT_EQ(0u, lone.sink->CountOfCalls("Inactive"));
}

TEST(BaseStateMachine, ClockAndIdentity) {
    Chain chain;
    ASSERT_TRUE(chain.Built());
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                                     clock.ReleaseAndGetVoidAddress()));
    ComPtr<IReferenceClock> got;
    // A filter starts with no clock, and asking for it succeeds with a null pointer instead of
    // failing.
    EXPECT_EQ(S_OK, chain.sinkFilter->GetSyncSource(got.ReleaseAndGetAddressOf()));
    EXPECT_EQ(nullptr, got.Get());
    EXPECT_EQ(S_OK, chain.sinkFilter->SetSyncSource(clock.Get()));
    EXPECT_EQ(S_OK, chain.sinkFilter->GetSyncSource(got.ReleaseAndGetAddressOf()));
    EXPECT_EQ(clock.Get(), got.Get());
    // Null is a valid argument and removes the clock.
    EXPECT_EQ(S_OK, chain.sinkFilter->SetSyncSource(nullptr));
    EXPECT_EQ(S_OK, chain.sinkFilter->GetSyncSource(got.ReleaseAndGetAddressOf()));
    EXPECT_EQ(nullptr, got.Get());

    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, chain.sinkFilter->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(TestSink::kClsid, clsid));
    EXPECT_EQ(E_POINTER, chain.sinkFilter->GetClassID(nullptr));

    // The filter answers only its own interfaces; the pin counts on it.
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(S_OK, chain.sinkFilter->QueryInterface(IID_IMediaFilter, unknown.ReleaseAndGetVoidAddress()));
    EXPECT_EQ(S_OK, chain.sinkFilter->QueryInterface(IID_IPersist, unknown.ReleaseAndGetVoidAddress()));
    EXPECT_EQ(E_NOINTERFACE, chain.sinkFilter->QueryInterface(IID_IMediaEventSink, unknown.ReleaseAndGetVoidAddress()));
    EXPECT_EQ(nullptr, unknown.Get());
    // AddRef returns the new count, so with n references filterRefs is n + 1. After the Release
    // and the pin's AddRef the filter is at n + 1 again, and the next AddRef gives n + 2, which is
    // filterRefs + 1. The pin's reference was thus counted on the filter. The two releases that
    // follow restore n.
    const ULONG filterRefs = chain.sinkFilter->AddRef();
    chain.sinkFilter->Release();
    chain.sink->InputPin()->AddRef();
    EXPECT_EQ(filterRefs + 1, chain.sinkFilter->AddRef());
    chain.sinkFilter->Release();
    chain.sink->InputPin()->Release();

    FILTER_INFO info = {};
    ASSERT_EQ(S_OK, chain.sinkFilter->QueryFilterInfo(&info));
    EXPECT_STREQ(L"Sink", info.achName);
    EXPECT_EQ(static_cast<IFilterGraph*>(chain.graph.Get()), info.pGraph);
    // QueryFilterInfo hands out the graph with a reference that the caller has to give back.
    info.pGraph->Release();
}
