// The filter fed by the test push source: connection geometry and palettes
// from chosen formats, refused formats, the failure path and resumption,
// completion, the position pass-through, and Stop racing a held frame.
#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <dshow.h>

#include <comsupport/ComPtr.h>

#include "ComInit.h"
#include "FakeGraph.h"
#include "GuardedBuffer.h"
#include "MockFilter.h"
#include "MockPin.h"
#include "ScriptedSample.h"
#include "TestPaths.h"
#include "TestPushSource.h"
#include "filter/KVFrmKeep.h"
#include "filter/KVFrmKeepFilter.h"
#include "filter/KVFrmKeepInputPin.h"

using comsupport::ComPtr;

namespace {

RGBQUAD Entry(int i) { return RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0}; }

std::vector<RGBQUAD> Palette(int entries) {
    std::vector<RGBQUAD> palette;
    for (int i = 0; i < entries; ++i) palette.push_back(Entry(i));
    return palette;
}

// One filter object fed by one push source, joined to a graph that records
// the events.
class PushSourceFixture : public ::testing::Test {
protected:
    void MakeSink() {
        HRESULT hr = S_OK;
        CUnknown* object = CKVFrmKeep::CreateInstance(nullptr, &hr);
        ASSERT_TRUE(object);
        ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IBaseFilter, sink_.ReleaseAndGetVoidAddress()), S_OK);
        keeper_ = static_cast<CKVFrmKeep*>(object);
        output_ = ScratchDirectoryForTest();
        keeper_->StoreFileName((output_ + L"\\frame.bmp").c_str());
        ASSERT_EQ(sink_->FindPin(L"Input", input_.ReleaseAndGetAddressOf()), S_OK);
    }

    HRESULT Connect(const PushSourceFormat& format) {
        graph_ = FakeGraph::Create();
        MakeSink();
        HRESULT hr = TestPushSource::Create(format, sourceFilter_.ReleaseAndGetAddressOf(), &source_);
        if (FAILED(hr)) return hr;
        graph_->AddFilter(sourceFilter_.Get(), L"Source");
        graph_->AddFilter(sink_.Get(), L"Sink");
        return graph_->ConnectDirect(source_->OutputPin(), input_.Get(), nullptr);
    }

    HRESULT RunBoth() {
        HRESULT hr = sink_->Run(0);
        if (FAILED(hr)) return hr;
        return sourceFilter_->Run(0);
    }
    HRESULT PauseBoth() {
        HRESULT hr = sink_->Pause();
        if (FAILED(hr)) return hr;
        return sourceFilter_->Pause();
    }
    void StopBoth() {
        if (sourceFilter_) sourceFilter_->Stop();
        if (sink_) sink_->Stop();
    }

    void TearDown() override { StopBoth(); }

    ComInit com_;
    ComPtr<FakeGraph> graph_;
    ComPtr<IBaseFilter> sink_;
    CKVFrmKeep* keeper_ = nullptr;
    ComPtr<IPin> input_;
    ComPtr<IBaseFilter> sourceFilter_;
    TestPushSource* source_ = nullptr;
    std::wstring output_;
};

struct GeometryCase {
    const char* name;
    GUID subtype;
    LONG width;
    LONG height;
    WORD bits;
    int paletteEntries;
    LONG formatSizeAdjust;
    bool connects;
    LONG expectedHeight;
    LONG expectedFrameSize;
    ULONG expectedPaletteEntries;
};

const GeometryCase kGeometryCases[] = {
    {"BottomUp320x240", MEDIASUBTYPE_RGB24, 320, 240, 24, 0, 0, true, 240, 230400, 0},
    {"TopDown320x240", MEDIASUBTYPE_RGB24, 320, -240, 24, 0, 0, true, 240, 230400, 0},
    {"Width33", MEDIASUBTYPE_RGB24, 33, 10, 24, 0, 0, true, 10, 1000, 0},
    {"Rgb555", MEDIASUBTYPE_RGB555, 64, 48, 16, 0, 0, true, 48, 6144, 0},
    {"Palette16", MEDIASUBTYPE_RGB8, 64, 48, 8, 16, 0, true, 48, 3072, 16},
    {"Palette256", MEDIASUBTYPE_RGB8, 30, 20, 8, 256, 0, true, 20, 640, 256},
    // Entries beyond 256 are never copied, however large the block.
    {"PaletteBlockLongerThan256", MEDIASUBTYPE_RGB8, 30, 20, 8, 256, 400, true, 20, 640, 256},
    {"PaletteWithoutEntries", MEDIASUBTYPE_RGB8, 16, 16, 8, 0, 0, true, 16, 256, 0},
    // Bad geometry is refused at connection time.
    {"WidthZero", MEDIASUBTYPE_RGB24, 0, 240, 24, 0, 0, false, 0, 0, 0},
    {"WidthNegative", MEDIASUBTYPE_RGB24, -320, 240, 24, 0, 0, false, 0, 0, 0},
    {"HeightZero", MEDIASUBTYPE_RGB24, 320, 0, 24, 0, 0, false, 0, 0, 0},
    {"FrameOver31Bits", MEDIASUBTYPE_RGB24, 40000, 20000, 24, 0, 0, false, 0, 0, 0},
    {"FrameOver31BitsTopDown", MEDIASUBTYPE_RGB24, 40000, -20000, 24, 0, 0, false, 0, 0, 0},
    {"BlockShorterThanTheHeader", MEDIASUBTYPE_RGB24, 320, 240, 24, 0, -1, false, 0, 0, 0},
    // No bits make no frame; a height without a magnitude neither.
    {"BitCountZero", MEDIASUBTYPE_RGB24, 32, 24, 0, 0, 0, false, 0, 0, 0},
    {"BitCountZeroHeightMinimum", MEDIASUBTYPE_RGB24, 32, INT_MIN, 0, 0, 0, false, 0, 0, 0},
};

class GeometryTest : public PushSourceFixture, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(GeometryTest, KeepsTheConnectionGeometry) {
    const GeometryCase& c = GetParam();
    PushSourceFormat format;
    format.subtype = c.subtype;
    format.width = c.width;
    format.height = c.height;
    format.bitCount = c.bits;
    format.palette = Palette(c.paletteEntries);
    format.formatSizeAdjust = c.formatSizeAdjust;
    format.bufferSize = 1024;  // geometry only: no frame is sent
    const HRESULT hr = Connect(format);
    if (!c.connects) {
        EXPECT_TRUE(FAILED(hr));
        ComPtr<IPin> peer;
        EXPECT_EQ(input_->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
        return;
    }
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(keeper_->Width(), c.width);
    EXPECT_EQ(keeper_->Height(), c.expectedHeight);
    EXPECT_EQ(keeper_->BitCount(), c.bits);
    EXPECT_EQ(keeper_->HasPalette(), c.bits == 8);
    for (ULONG i = 0; i < 256; ++i) {
        const RGBQUAD expected = i < c.expectedPaletteEntries ? Entry(static_cast<int>(i)) : RGBQUAD{0, 0, 0, 0};
        const RGBQUAD& kept = keeper_->Palette()[i];
        ASSERT_TRUE(memcmp(&kept, &expected, sizeof(RGBQUAD)) == 0) << "entry " << i;
    }
    ASSERT_EQ(sink_->Run(0), S_OK);
    EXPECT_EQ(keeper_->GetExpectedFrameSize(), c.expectedFrameSize);
}

INSTANTIATE_TEST_SUITE_P(PushSource, GeometryTest, ::testing::ValuesIn(kGeometryCases),
                         [](const ::testing::TestParamInfo<GeometryCase>& info) { return info.param.name; });

// An upstream pin that answers ConnectionMediaType with a type of another
// shape than it connected with: the geometry is the connected type's, the
// one every frame is measured by.
TEST_F(PushSourceFixture, AnUpstreamAnswerOfAnotherShapeIsNotTaken) {
    MakeSink();
    MockFilter source(L"Source");
    MockPin* output = source.AddPin(L"Out", PINDIR_OUTPUT);
    PushSourceFormat offered;
    offered.width = 32;
    offered.height = 24;
    CMediaType offeredType;
    BuildPushSourceType(offered, &offeredType);
    PushSourceFormat answered;
    answered.width = 640;
    answered.height = 480;
    answered.bitCount = 32;
    answered.subtype = MEDIASUBTYPE_RGB32;
    CMediaType answeredType;
    BuildPushSourceType(answered, &answeredType);
    ASSERT_EQ(output->ReceiveConnection(input_.Get(), &answeredType), S_OK);
    ASSERT_EQ(input_->ReceiveConnection(output, &offeredType), S_OK);
    EXPECT_EQ(keeper_->Width(), 32);
    EXPECT_EQ(keeper_->Height(), 24);
    EXPECT_EQ(keeper_->BitCount(), 24);
    ASSERT_EQ(sink_->Run(0), S_OK);
    EXPECT_EQ(keeper_->GetExpectedFrameSize(), 32 * 24 * 3);
    sink_->Stop();
    input_->Disconnect();
}

// The same source inside Wine's filter graph manager: an 8-bit palettised
// stream connects, runs and completes.
TEST(PushSourceInWineGraph, PalettisedStreamCompletes) {
    ComInit com;
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.ReleaseAndGetVoidAddress()),
              S_OK);
    HRESULT hr = S_OK;
    CUnknown* object = CKVFrmKeep::CreateInstance(nullptr, &hr);
    ASSERT_TRUE(object);
    ComPtr<IBaseFilter> sink;
    ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IBaseFilter, sink.ReleaseAndGetVoidAddress()), S_OK);
    CKVFrmKeep* keeper = static_cast<CKVFrmKeep*>(object);
    keeper->StoreFileName((ScratchDirectoryForTest() + L"\\frame.bmp").c_str());

    PushSourceFormat format;
    format.subtype = MEDIASUBTYPE_RGB8;
    format.width = 40;
    format.height = -30;
    format.bitCount = 8;
    format.palette = Palette(16);
    ComPtr<IBaseFilter> sourceFilter;
    TestPushSource* source = nullptr;
    ASSERT_EQ(TestPushSource::Create(format, sourceFilter.ReleaseAndGetAddressOf(), &source), S_OK);
    ASSERT_EQ(graph->AddFilter(sourceFilter.Get(), L"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.Get(), L"Sink"), S_OK);
    ComPtr<IPin> input;
    ASSERT_EQ(sink->FindPin(L"Input", input.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(graph->ConnectDirect(source->OutputPin(), input.Get(), nullptr), S_OK);
    EXPECT_EQ(keeper->Height(), 30);
    EXPECT_EQ(keeper->Palette()[15].rgbRed, Entry(15).rgbRed);

    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(graph.As(IID_IMediaControl, &control), S_OK);
    ASSERT_EQ(graph.As(IID_IMediaEvent, &events), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_EQ(keeper->GetExpectedFrameSize(), 40 * 30);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(source->DeliverFrame(static_cast<BYTE>(i), i * 400000, (i + 1) * 400000), S_OK);
    }
    EXPECT_EQ(source->DeliverEndOfStream(), S_OK);
    EXPECT_EQ(WaitForGraphEvent(events.Get(), EC_COMPLETE, 10000), S_OK);
    EXPECT_EQ(control->Stop(), S_OK);
}

// A sample whose buffer cannot be had: the per-frame step fails with it.
class UnreadableSample : public ScriptedSample {
public:
    UnreadableSample() {
        pointerResult = E_FAIL;
        preroll = S_FALSE;
        discontinuity = S_FALSE;
        data.assign(100, 0);
        length = 100;
    }
};

// A sample that claims more data than its buffer holds, the buffer ending
// where a page that may not be touched begins.
class OverlongSample : public ScriptedSample {
public:
    explicit OverlongSample(long claimed) : m_buffer(20), m_claimed(claimed) {
        preroll = S_FALSE;
        discontinuity = S_FALSE;
    }
    STDMETHODIMP GetPointer(BYTE** buffer) override {
        if (!buffer) return E_POINTER;
        *buffer = m_buffer.Data();
        return S_OK;
    }
    STDMETHODIMP_(long) GetSize() override { return static_cast<long>(m_buffer.Size()); }
    STDMETHODIMP_(long) GetActualDataLength() override { return m_claimed; }

private:
    GuardedBuffer m_buffer;
    long m_claimed;
};

PushSourceFormat SmallRgb24() {
    PushSourceFormat format;
    format.width = 32;
    format.height = 24;
    return format;
}

class StreamingTest : public PushSourceFixture {};

TEST_F(StreamingTest, FailedFrameAbortsUntilANewSegment) {
    ASSERT_EQ(Connect(SmallRgb24()), S_OK);
    ASSERT_EQ(RunBoth(), S_OK);
    ASSERT_EQ(source_->DeliverFrame(0x10, 0, 400000), S_OK);

    ComPtr<IMemInputPin> memInput;
    ASSERT_EQ(input_.As(IID_IMemInputPin, &memInput), S_OK);
    UnreadableSample broken;
    EXPECT_EQ(memInput->Receive(&broken), E_FAIL);
    const std::vector<RecordedEvent> aborts = graph_->EventsOf(EC_ERRORABORT);
    ASSERT_EQ(aborts.size(), 1u);
    EXPECT_EQ(aborts[0].param1, E_FAIL);
    EXPECT_EQ(aborts[0].param2, 0);
    EXPECT_EQ(graph_->CountOf(EC_COMPLETE), 0u);

    // The end of stream of the failure reset the gate: a later frame waits
    // its full time, then is refused.
    DWORD start = GetTickCount();
    EXPECT_EQ(source_->DeliverFrame(0x20, 400000, 800000), VFW_E_RUNTIME_ERROR);
    EXPECT_GE(GetTickCount() - start, 4900u);
    EXPECT_EQ(source_->DeliverEndOfStream(), VFW_E_RUNTIME_ERROR);
    EXPECT_EQ(graph_->CountOf(EC_COMPLETE), 0u);

    ASSERT_EQ(source_->DeliverNewSegment(0, 10000000, 1.0), S_OK);
    start = GetTickCount();
    EXPECT_EQ(source_->DeliverFrame(0x30, 800000, 1200000), S_OK);
    EXPECT_GE(GetTickCount() - start, 4900u);
    EXPECT_EQ(graph_->CountOf(EC_ERRORABORT), 1u);
}

// A length beyond the sample's buffer is cut to the buffer: nothing past it
// is read, and the frame is saved from what the buffer holds.
TEST_F(StreamingTest, ALengthBeyondTheBufferIsCutToTheBuffer) {
    ASSERT_EQ(Connect(SmallRgb24()), S_OK);
    ASSERT_EQ(RunBoth(), S_OK);
    ComPtr<IMemInputPin> memInput;
    ASSERT_EQ(input_.As(IID_IMemInputPin, &memInput), S_OK);
    OverlongSample sample(32 * 24 * 3);
    EXPECT_EQ(memInput->Receive(&sample), S_OK);
    EXPECT_EQ(graph_->CountOf(EC_ERRORABORT), 0u);
}

TEST_F(StreamingTest, FrameFailingWhileStopWaitsLeavesTheNextRunClean) {
    ASSERT_EQ(Connect(SmallRgb24()), S_OK);
    ASSERT_EQ(PauseBoth(), S_OK);
    ComPtr<IMemInputPin> memInput;
    ASSERT_EQ(input_.As(IID_IMemInputPin, &memInput), S_OK);
    UnreadableSample broken;
    HRESULT failed = S_OK;
    // The frame waits at the gate until Stop opens it, then fails.
    std::thread streaming([&] { failed = memInput->Receive(&broken); });
    Sleep(100);
    StopBoth();
    streaming.join();
    EXPECT_EQ(failed, E_FAIL);

    ASSERT_EQ(RunBoth(), S_OK);
    EXPECT_EQ(source_->DeliverFrame(0x10, 0, 400000), S_OK);
}

TEST_F(StreamingTest, EndFlushClearsTheFailureToo) {
    ASSERT_EQ(Connect(SmallRgb24()), S_OK);
    ASSERT_EQ(RunBoth(), S_OK);
    ComPtr<IMemInputPin> memInput;
    ASSERT_EQ(input_.As(IID_IMemInputPin, &memInput), S_OK);
    UnreadableSample broken;
    EXPECT_EQ(memInput->Receive(&broken), E_FAIL);
    ASSERT_EQ(source_->DeliverBeginFlush(), S_OK);
    ASSERT_EQ(source_->DeliverEndFlush(), S_OK);
    // Run sets the gate again, so nothing waits.
    ASSERT_EQ(PauseBoth(), S_OK);
    ASSERT_EQ(RunBoth(), S_OK);
    const DWORD start = GetTickCount();
    EXPECT_EQ(source_->DeliverFrame(0x30, 0, 400000), S_OK);
    EXPECT_LT(GetTickCount() - start, 2000u);
}

TEST_F(StreamingTest, EndOfStreamCompletesOncePerRun) {
    ASSERT_EQ(Connect(SmallRgb24()), S_OK);
    ASSERT_EQ(RunBoth(), S_OK);
    ASSERT_EQ(source_->DeliverFrame(0x10, 0, 400000), S_OK);
    ASSERT_EQ(source_->DeliverEndOfStream(), S_OK);
    EXPECT_EQ(source_->DeliverEndOfStream(), S_OK);
    const std::vector<RecordedEvent> completes = graph_->EventsOf(EC_COMPLETE);
    ASSERT_EQ(completes.size(), 1u);
    EXPECT_EQ(completes[0].param1, S_OK);
    EXPECT_EQ(reinterpret_cast<IBaseFilter*>(completes[0].param2), sink_.Get());
}

TEST_F(StreamingTest, EndOfStreamWhilePausedCompletesAtRun) {
    ASSERT_EQ(Connect(SmallRgb24()), S_OK);
    ASSERT_EQ(PauseBoth(), S_OK);
    ASSERT_EQ(source_->DeliverEndOfStream(), S_OK);
    EXPECT_EQ(graph_->CountOf(EC_COMPLETE), 0u);
    ASSERT_EQ(RunBoth(), S_OK);
    EXPECT_EQ(graph_->CountOf(EC_COMPLETE), 1u);
}

TEST_F(StreamingTest, FramesBeforeRunWaitAtTheGateAndAreNotWritten) {
    ASSERT_EQ(Connect(SmallRgb24()), S_OK);
    ASSERT_EQ(PauseBoth(), S_OK);
    EXPECT_FALSE(keeper_->IsWritingActive());
    DWORD start = GetTickCount();
    // Run from another thread lets the waiting frame go on.
    std::thread runner([this] {
        Sleep(300);
        RunBoth();
    });
    EXPECT_EQ(source_->DeliverFrame(0x10, 0, 400000), S_OK);
    const DWORD waited = GetTickCount() - start;
    runner.join();
    EXPECT_GE(waited, 250u);
    EXPECT_LT(waited, 4000u);
    EXPECT_TRUE(keeper_->IsWritingActive());
}

TEST_F(StreamingTest, CurrentPositionIsTheLastFrameSeen) {
    ASSERT_EQ(Connect(SmallRgb24()), S_OK);
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(sink_.As(IID_IMediaSeeking, &seeking), S_OK);
    LONGLONG position = 0;
    // The source has no seeking of its own to ask.
    EXPECT_EQ(seeking->GetCurrentPosition(&position), E_NOTIMPL);
    ASSERT_EQ(RunBoth(), S_OK);
    ASSERT_EQ(source_->DeliverFrame(0x10, 1234567, 1634567), S_OK);
    ASSERT_EQ(seeking->GetCurrentPosition(&position), S_OK);
    EXPECT_EQ(position, 1234567);
    ComPtr<IMediaPosition> mediaPosition;
    ASSERT_EQ(sink_.As(IID_IMediaPosition, &mediaPosition), S_OK);
    REFTIME seconds = 0;
    ASSERT_EQ(mediaPosition->get_CurrentPosition(&seconds), S_OK);
    EXPECT_DOUBLE_EQ(seconds, 0.1234567);

    ASSERT_EQ(source_->DeliverBeginFlush(), S_OK);
    ASSERT_EQ(source_->DeliverEndFlush(), S_OK);
    EXPECT_EQ(seeking->GetCurrentPosition(&position), E_NOTIMPL);
}

// Stop from the application while a frame is held at the gate, then an end
// of stream from the streaming thread: every call returns, many times over.
TEST_F(StreamingTest, StopWhileAFrameIsHeldNeverDeadlocks) {
    ASSERT_EQ(Connect(SmallRgb24()), S_OK);
    int held = 0;
    for (int iteration = 0; iteration < 20; ++iteration) {
        ASSERT_EQ(PauseBoth(), S_OK);
        std::atomic<int> finished{0};
        HRESULT frame = E_UNEXPECTED;
        HRESULT end = E_UNEXPECTED;
        std::thread streaming([&] {
            frame = source_->DeliverFrame(0x10, 0, 400000);
            end = source_->DeliverEndOfStream();
            ++finished;
        });
        Sleep(100);  // the frame now (nearly always) waits at the gate, holding the receive lock
        const DWORD start = GetTickCount();
        EXPECT_EQ(sink_->Stop(), S_OK);
        const DWORD stopTook = GetTickCount() - start;
        sourceFilter_->Stop();
        streaming.join();
        ASSERT_EQ(finished, 1);
        EXPECT_LT(stopTook, 4000u) << "iteration " << iteration;
        // A held frame ends unsaved; one that came after Stop is refused.
        EXPECT_TRUE(frame == S_OK || frame == VFW_E_WRONG_STATE) << "iteration " << iteration;
        if (frame == S_OK) ++held;
        // The end of stream may take the receive lock just before the filter
        // calls itself stopped: either answer is right, and nothing completes.
        EXPECT_TRUE(end == S_OK || end == VFW_E_WRONG_STATE) << "iteration " << iteration;
        EXPECT_EQ(graph_->CountOf(EC_COMPLETE), 0u);
        EXPECT_FALSE(keeper_->IsWritingActive());
    }
    EXPECT_GT(held, 0);
}

}  // namespace
