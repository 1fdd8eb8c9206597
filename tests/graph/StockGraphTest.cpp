// The filter in Wine's filter graph, fed from AVI files by the stock File
// Source and AVI Splitter: connection, geometry, state changes, completion,
// temporary names and the current directory.
#include <string>

#include <gtest/gtest.h>

#include <dshow.h>

#include <comsupport/ComPtr.h>

#include "ComInit.h"
#include "PinLookup.h"
#include "TestPaths.h"
#include "filter/KVFrmKeep.h"
#include "filter/KVFrmKeepFilter.h"
#include "filter/KVFrmKeepInputPin.h"

using comsupport::ComPtr;

namespace {

// Waits for an event of the graph; other events are skipped. Wine's
// WaitForCompletion does not return on EC_ERRORABORT, so poll.
bool WaitForEvent(IMediaEvent* events, long wanted, DWORD timeoutMs, LONG_PTR* param1 = nullptr) {
    // The unsigned difference from this tick stays right when the counter wraps: a start of
    // 0xFFFFFFF0 and a present count of 0x10 give 32 ms. Each GetEvent call waits at most 50 ms,
    // so the loop can overrun timeoutMs by about one such wait.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (events->GetEvent(&code, &p1, &p2, 50) == S_OK) {
            // Each fetched event is freed, wanted or not. What param1 receives is therefore fit
            // for use as a plain number only, not as a string or interface pointer.
            events->FreeEventParams(code, p1, p2);
            if (code == wanted) {
                if (param1) *param1 = p1;
                return true;
            }
        }
    }
    return false;
}

// Each test starts with a graph that holds only the sink. SplitterOutput adds the source side, and
// the test itself joins the pin it returns to input_, since that last connection is often what is
// being tested.
class StockGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph_.ReleaseAndGetVoidAddress()),
                  S_OK);
        HRESULT hr = S_OK;
        CUnknown* object = CKVFrmKeep::CreateInstance(nullptr, &hr);
        ASSERT_TRUE(object);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IBaseFilter, sink_.ReleaseAndGetVoidAddress()), S_OK);
        // A plain pointer to the object that sink_ owns, used for methods that IBaseFilter does
        // not have. It holds no reference, so it is good only while the filter lives.
        keeper_ = static_cast<CKVFrmKeep*>(object);
        ASSERT_EQ(graph_->AddFilter(sink_.Get(), L"KOVA Framekeep (2)"), S_OK);
        input_ = FirstPin(sink_.Get(), PINDIR_INPUT);
        ASSERT_TRUE(input_);
        ASSERT_EQ(graph_.As(IID_IMediaControl, &control_), S_OK);
        ASSERT_EQ(graph_.As(IID_IMediaEvent, &events_), S_OK);
        output_ = ScratchDirectoryForTest();
        // With a name stored before the first Pause or Run, the filter has no need of a temporary
        // name and no cause to ask the user, which would hold up an unattended test.
        keeper_->StoreFileName((output_ + L"\\frame.bmp").c_str());
    }

    void TearDown() override {
        // gtest calls TearDown even after a failed assertion in SetUp, so control_ may be empty.
        // Some tests end with the graph still running, and this stops it before the members
        // release their interfaces.
        if (control_) control_->Stop();
    }

    // File Source -> AVI Splitter, exactly as a stock graph would hold them.
    ComPtr<IPin> SplitterOutput(const wchar_t* file) {
        // The checks here are EXPECT because ASSERT needs a function that returns void. The local
        // pointers may go at the end: the graph holds its own references to both filters.
        ComPtr<IBaseFilter> source, splitter;
        EXPECT_EQ(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   source.ReleaseAndGetVoidAddress()),
                  S_OK);
        ComPtr<IFileSourceFilter> fileSource;
        EXPECT_EQ(source.As(IID_IFileSourceFilter, &fileSource), S_OK);
        // The reader has an output pin only once a file is loaded, so Load must come before the
        // pin lookup below.
        EXPECT_EQ(fileSource->Load(MediaPath(file).c_str(), nullptr), S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   splitter.ReleaseAndGetVoidAddress()),
                  S_OK);
        EXPECT_EQ(graph_->AddFilter(source.Get(), L"Source"), S_OK);
        EXPECT_EQ(graph_->AddFilter(splitter.Get(), L"Splitter"), S_OK);
        ComPtr<IPin> sourceOut = FirstPin(source.Get(), PINDIR_OUTPUT);
        ComPtr<IPin> splitterIn = FirstPin(splitter.Get(), PINDIR_INPUT);
        EXPECT_EQ(graph_->ConnectDirect(sourceOut.Get(), splitterIn.Get(), nullptr), S_OK);
        // The splitter makes its output pins when its input is connected and the file header has
        // been read. Looked up any earlier, this pin would be null.
        return FirstPin(splitter.Get(), PINDIR_OUTPUT);
    }

    FILTER_STATE SinkState() {
        FILTER_STATE state = State_Stopped;
        // A timeout of 0 reads the state as it is now, without waiting for a change to finish.
        sink_->GetState(0, &state);
        return state;
    }

    // Declared first, so it is built before the interface pointers below and destroyed after them.
    ComInit com_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IBaseFilter> sink_;
    CKVFrmKeep* keeper_ = nullptr;
    ComPtr<IPin> input_;
    ComPtr<IMediaControl> control_;
    ComPtr<IMediaEvent> events_;
    std::wstring output_;
};

TEST_F(StockGraphTest, Rgb24AviConnectsRunsAndCompletes) {
    ComPtr<IPin> video = SplitterOutput(L"rgb24-320x240.avi");
    ASSERT_TRUE(video);
    ASSERT_EQ(graph_->ConnectDirect(video.Get(), input_.Get(), nullptr), S_OK);

    AM_MEDIA_TYPE type = {};
    ASSERT_EQ(input_->ConnectionMediaType(&type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type.subtype, MEDIASUBTYPE_RGB24));
    FreeMediaType(type);
    EXPECT_EQ(keeper_->Width(), 320);
    EXPECT_EQ(keeper_->Height(), 240);
    EXPECT_EQ(keeper_->BitCount(), 24);
    EXPECT_FALSE(keeper_->HasPalette());
    // The unit is 100 ns, so 1000000 is 0.1 s a frame, or 10 frames a second.
    EXPECT_EQ(keeper_->AvgTimePerFrame(), 1000000);

    ASSERT_EQ(control_->Run(), S_OK);
    EXPECT_EQ(SinkState(), State_Running);
    EXPECT_TRUE(keeper_->IsWritingActive());
    // A row is 320 * 3 = 960 bytes, already a multiple of 4, so no padding enters: 230400 bytes in
    // all.
    EXPECT_EQ(keeper_->GetExpectedFrameSize(), 320 * 240 * 3);
    // The graph passes on EC_COMPLETE only when its renderers have reported the end of the stream,
    // so this also shows that the sink reports it.
    EXPECT_TRUE(WaitForEvent(events_.Get(), EC_COMPLETE, 20000));

    ASSERT_EQ(control_->Stop(), S_OK);
    EXPECT_EQ(SinkState(), State_Stopped);
    EXPECT_FALSE(keeper_->IsWritingActive());
}

TEST_F(StockGraphTest, OddWidthGivesPaddedRows) {
    ComPtr<IPin> video = SplitterOutput(L"rgb24-33x16.avi");
    ASSERT_EQ(graph_->ConnectDirect(video.Get(), input_.Get(), nullptr), S_OK);
    ASSERT_EQ(control_->Pause(), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    // 33 pixels of 3 bytes is 99 bytes, padded to 100.
    EXPECT_EQ(keeper_->GetExpectedFrameSize(), 100 * 16);
    EXPECT_TRUE(WaitForEvent(events_.Get(), EC_COMPLETE, 20000));
}

TEST_F(StockGraphTest, Rgb555ThroughTheDecodingParser) {
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(
        graph_->AddSourceFilter(MediaPath(L"rgb24-320x240.avi").c_str(), L"Source", source.ReleaseAndGetAddressOf()),
        S_OK);
    // Intelligent connection puts the decoding parser between them.
    ASSERT_EQ(graph_->Connect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(), input_.Get()), S_OK);
    // The peer of the sink's pin is now the parser's output. Disconnect frees one pin only, so it
    // is called for both ends; the parser's input stays connected and its decoded types stay on
    // offer.
    ComPtr<IPin> video;
    ASSERT_EQ(input_->ConnectedTo(video.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(graph_->Disconnect(video.Get()), S_OK);
    ASSERT_EQ(graph_->Disconnect(input_.Get()), S_OK);

    // Of the parser's decoded types, ask for 5-5-5.
    AM_MEDIA_TYPE wanted = {};
    wanted.majortype = MEDIATYPE_Video;
    wanted.subtype = MEDIASUBTYPE_RGB555;
    // The format type is left as GUID_NULL, which makes this a partial type: the pins fill in the
    // rest, such as size and format block.
    ASSERT_EQ(graph_->ConnectDirect(video.Get(), input_.Get(), &wanted), S_OK);
    AM_MEDIA_TYPE type = {};
    ASSERT_EQ(input_->ConnectionMediaType(&type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type.subtype, MEDIASUBTYPE_RGB555));
    FreeMediaType(type);
    EXPECT_EQ(keeper_->Width(), 320);
    EXPECT_EQ(keeper_->BitCount(), 16);

    ASSERT_EQ(control_->Run(), S_OK);
    // 5-5-5 takes two bytes a pixel: 320 * 2 = 640 bytes a row, with no padding.
    EXPECT_EQ(keeper_->GetExpectedFrameSize(), 640 * 240);
    EXPECT_TRUE(WaitForEvent(events_.Get(), EC_COMPLETE, 20000));
}

class RefusedSourceTest : public StockGraphTest, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(RefusedSourceTest, OtherFormatsDoNotConnect) {
    ComPtr<IPin> video = SplitterOutput(GetParam());
    ASSERT_TRUE(video);
    EXPECT_NE(graph_->ConnectDirect(video.Get(), input_.Get(), nullptr), S_OK);
    ComPtr<IPin> peer;
    // The refused attempt must also leave the pin free, not half connected.
    EXPECT_EQ(input_->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
}

INSTANTIATE_TEST_SUITE_P(Graph, RefusedSourceTest, ::testing::Values(L"rgb32-64x48.avi", L"yuy2-64x48.avi"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                             // The name follows the order of the values above, so a new file needs
                             // a branch of its own here: gtest wants unique names.
                             return info.index == 0 ? "Rgb32" : "Yuy2";
                         });

class ActiveStateTest : public StockGraphTest, public ::testing::WithParamInterface<FILTER_STATE> {};

TEST_P(ActiveStateTest, NoConnectionUnlessStopped) {
    ComPtr<IPin> video = SplitterOutput(L"rgb24-320x240.avi");
    ASSERT_TRUE(video);
    // Only the sink changes state; the splitter stays stopped and free.
    if (GetParam() == State_Paused) {
        ASSERT_EQ(sink_->Pause(), S_OK);
    } else {
        ASSERT_EQ(sink_->Run(0), S_OK);
    }
    AM_MEDIA_TYPE type = {};
    // The splitter's pin is shown to be free first, so the failure that follows comes from the
    // sink's state.
    ASSERT_EQ(video->ConnectionMediaType(&type), VFW_E_NOT_CONNECTED);
    EXPECT_TRUE(FAILED(graph_->ConnectDirect(video.Get(), input_.Get(), nullptr)));
    ComPtr<IPin> peer;
    EXPECT_EQ(input_->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(sink_->Stop(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Graph, ActiveStateTest, ::testing::Values(State_Paused, State_Running),
                         [](const ::testing::TestParamInfo<FILTER_STATE>& info) {
                             return info.param == State_Paused ? "Paused" : "Running";
                         });

TEST_F(StockGraphTest, CurrentDirectoryComesBackAfterStop) {
    ComPtr<IPin> video = SplitterOutput(L"rgb24-33x16.avi");
    ASSERT_EQ(graph_->ConnectDirect(video.Get(), input_.Get(), nullptr), S_OK);
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_EQ(control_->Run(), S_OK);
    // Pausing and running again without a Stop enters the running state twice, yet the one Stop
    // must still bring back the first directory.
    ASSERT_EQ(control_->Pause(), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    ASSERT_EQ(control_->Stop(), S_OK);
    wchar_t after[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, after);
    EXPECT_STREQ(after, before);
}

}  // namespace
