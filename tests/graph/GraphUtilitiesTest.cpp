// The shared graph operations in Wine's filter graph, on the test push
// source feeding the filter: the chain reconnected while running, paused or
// stopped (a running graph runs on and takes frames), the frame rate and
// stream kind of the connection, the pins' filters, the graph's filters,
// and a base-class pin disconnected on both sides.
#include <string>

#include <gtest/gtest.h>

#include <dshow.h>

#include <comsupport/ComPtr.h>

#include "ComInit.h"
#include "MockFilter.h"
#include "PinLookup.h"
#include "TestPaths.h"
#include "TestPushSource.h"
#include "common/graph/FrameTiming.h"
#include "common/graph/GraphQueries.h"
#include "common/graph/PinPathReconnection.h"
#include "common/graph/PinQueries.h"
#include "filter/KVFrmKeep.h"

using comsupport::ComPtr;

namespace {

// Gives each case a new graph holding the push source and the filter, added but not connected.
// Cases call Connect themselves, so they can also look at the unconnected state.
class GraphUtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph_.ReleaseAndGetVoidAddress()),
                  S_OK);
        ASSERT_EQ(graph_.As(IID_IMediaControl, &control_), S_OK);
        HRESULT hr = S_OK;
        CUnknown* object = CKVFrmKeep::CreateInstance(nullptr, &hr);
        ASSERT_TRUE(object);
        // A CUnknown starts with a reference count of zero, so this query takes the first
        // reference and sink_ owns the object from here on.
        ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IBaseFilter, sink_.ReleaseAndGetVoidAddress()), S_OK);
        static_cast<CKVFrmKeep*>(object)->StoreFileName((ScratchDirectoryForTest() + L"\\frame.bmp").c_str());
        input_ = FirstPin(sink_.Get(), PINDIR_INPUT);
        ASSERT_EQ(TestPushSource::Create(PushSourceFormat(), sourceFilter_.ReleaseAndGetAddressOf(), &source_), S_OK);
        ASSERT_EQ(graph_->AddFilter(sourceFilter_.Get(), L"Source"), S_OK);
        ASSERT_EQ(graph_->AddFilter(sink_.Get(), L"Sink"), S_OK);
        // source_ and output_ are borrowed and not released here; they are good while
        // sourceFilter_ holds the filter.
        output_ = source_->OutputPin();
    }
    void TearDown() override {
        // TearDown runs even when an assertion ended SetUp early, so control_ may still be null.
        if (control_) control_->Stop();
    }
    HRESULT Connect() { return graph_->ConnectDirect(output_, input_.Get(), nullptr); }
    OAFilterState State() {
        // No filter state is -1, while State_Stopped is 0, so a failed GetState cannot pass for a
        // stopped graph. The call waits up to a second for a change under way, and a state still
        // in transition does not answer S_OK.
        OAFilterState state = -1;
        EXPECT_EQ(control_->GetState(1000, &state), S_OK);
        return state;
    }
    // Looks from both ends: the output must name the input as its peer, and the input must hold
    // the type the source offered. An assertion failing here leaves this helper but not the
    // calling test.
    void ExpectConnected() {
        ComPtr<IPin> peer;
        ASSERT_EQ(output_->ConnectedTo(peer.ReleaseAndGetAddressOf()), S_OK);
        EXPECT_EQ(peer.Get(), input_.Get());
        AM_MEDIA_TYPE type = {};
        ASSERT_EQ(input_->ConnectionMediaType(&type), S_OK);
        EXPECT_TRUE(CMediaType(type) == source_->OfferedType());
        // The format block filled in by ConnectionMediaType belongs to the caller.
        FreeMediaType(type);
    }

    // The family's filters that some cases add; they outlive the graph.
    MockFilter family_{L"Family", nullptr, CLSID_KVFamilyFilter1};
    MockFilter udpSource_{kUdpTransportSourceName};
    // Members are destroyed in reverse order, so com_ goes after the COM pointers below it have
    // released their objects.
    ComInit com_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IMediaControl> control_;
    ComPtr<IBaseFilter> sink_;
    ComPtr<IPin> input_;
    ComPtr<IBaseFilter> sourceFilter_;
    TestPushSource* source_ = nullptr;
    IPin* output_ = nullptr;
};

// before is the state the case sets up, after the one expected once the chain is connected again.
// They differ for a paused graph, which ends stopped.
struct StateCase {
    const char* name;
    OAFilterState before;
    OAFilterState after;
};

const StateCase kStateCases[] = {
    {"Running", State_Running, State_Running},
    {"Paused", State_Paused, State_Stopped},
    {"Stopped", State_Stopped, State_Stopped},
};

class ReconnectionTest : public GraphUtilitiesTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(ReconnectionTest, TheChainIsConnectedAgainInTheStateItShouldBe) {
    ASSERT_EQ(Connect(), S_OK);
    if (GetParam().before == State_Running) {
        ASSERT_EQ(control_->Run(), S_OK);
    } else if (GetParam().before == State_Paused) {
        ASSERT_EQ(control_->Pause(), S_OK);
    }
    // The starting state must be reached first, or the check after the reconnection would prove
    // nothing.
    ASSERT_EQ(State(), GetParam().before);

    EXPECT_EQ(ReconnectDownstream(graph_.Get(), output_, &source_->OfferedType()), S_OK);
    EXPECT_EQ(State(), GetParam().after);
    ExpectConnected();
    // Pins can look connected while no data passes, so a running graph must also take a frame. Its
    // times, 0 to 400000 in units of 100 ns, span 40 ms.
    if (GetParam().after == State_Running) {
        EXPECT_EQ(source_->DeliverFrame(0x40, 0, 400000), S_OK);
    }
}

// The name becomes part of the test's name, so names in the table must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(States, ReconnectionTest, ::testing::ValuesIn(kStateCases),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

// Tries two more ways in on one running graph, first from its media control, then from the pin
// alone. State and connection are checked after each, so a failure points to the call that caused
// it.
TEST_F(GraphUtilitiesTest, ReconnectionThroughTheGraphsControlAndThePin) {
    ASSERT_EQ(Connect(), S_OK);
    ASSERT_EQ(control_->Run(), S_OK);
    EXPECT_EQ(ReconnectDownstreamOf(control_.Get(), output_, nullptr), S_OK);
    EXPECT_EQ(State(), State_Running);
    ExpectConnected();
    EXPECT_EQ(ReconnectConnectedPin(graph_.Get(), output_), S_OK);
    EXPECT_EQ(State(), State_Running);
    ExpectConnected();
    EXPECT_EQ(source_->DeliverFrame(0x40, 0, 400000), S_OK);
}

// With no peer to reconnect, both calls still succeed and make no connection.
TEST_F(GraphUtilitiesTest, AnUnconnectedPinIsLeftAlone) {
    EXPECT_EQ(ReconnectConnectedPin(graph_.Get(), output_), S_OK);
    ASSERT_EQ(control_->Pause(), S_OK);
    // Paused, it ends stopped.
    EXPECT_EQ(ReconnectDownstream(graph_.Get(), output_, nullptr), S_OK);
    EXPECT_EQ(State(), State_Stopped);
    ComPtr<IPin> peer;
    EXPECT_EQ(output_->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
}

TEST_F(GraphUtilitiesTest, TheConnectionsRateAndKind) {
    // Before a connection there is no media type to judge by, so the kind is none.
    EXPECT_EQ(GetPinStreamKind(input_.Get()), PIN_STREAM_NONE);
    ASSERT_EQ(Connect(), S_OK);
    EXPECT_EQ(GetPinStreamKind(input_.Get()), PIN_STREAM_VIDEO);
    EXPECT_EQ(GetPinStreamKind(output_), PIN_STREAM_VIDEO);
    double rate = 0.0;
    EXPECT_EQ(FindUpstreamFrameRate(sink_.Get(), &rate), S_OK);
    // A frame time of 400000 units gives 10000000 / 400000 = 25 frames a second.
    EXPECT_DOUBLE_EQ(rate, 25.0);
    // Cleared so that the second search cannot pass on the first one's result.
    rate = 0.0;
    EXPECT_EQ(FindFrameRateFromPin(input_.Get(), &rate), S_OK);
    EXPECT_DOUBLE_EQ(rate, 25.0);
    // The source has no input to search.
    EXPECT_EQ(FindUpstreamFrameRate(sourceFilter_.Get(), &rate), VFW_E_NOT_FOUND);
    // rate still held 25 from the search before, so this shows that a failed search writes zero.
    EXPECT_EQ(rate, 0.0);
}

TEST_F(GraphUtilitiesTest, ThePinsFilters) {
    BSTR name = GetPinFilterName(output_);
    ASSERT_TRUE(name);
    EXPECT_EQ(std::wstring(name), L"Source");
    // The caller owns the returned string and must free it.
    SysFreeString(name);
    EXPECT_TRUE(PinFilterHasName(input_.Get(), L"Sink"));
    // The comparison is case-sensitive, against the name given to AddFilter.
    EXPECT_FALSE(PinFilterHasName(input_.Get(), L"sink"));
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(GetPinFilterClassId(output_, &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, TestPushSource::kClsid));
    EXPECT_EQ(GetPinRendererKind(input_.Get()), PIN_RENDERER_NONE);
    wchar_t display[260] = {};
    // A pin is refused here, although its filter answers on the next line. The name that comes
    // back is the filter's own, not the "Sink" it has in the graph.
    EXPECT_EQ(GetObjectFilterDisplayName(input_.Get(), display, 260), E_NOINTERFACE);
    EXPECT_EQ(GetObjectFilterDisplayName(sink_.Get(), display, 260), S_OK);
    EXPECT_EQ(std::wstring(display), L"KOVA Framekeep (2)");
}

// Asks the same questions before and after two filters join, so each query is seen to answer both
// ways on one graph. The source and sink alone must not count as family or UDP filters.
TEST_F(GraphUtilitiesTest, TheGraphsFilters) {
    ComPtr<IFilterGraph> graph;
    ASSERT_EQ(graph_.As(IID_IFilterGraph, &graph), S_OK);
    EXPECT_TRUE(GraphHasFilterClass(graph.Get(), TestPushSource::kClsid));
    EXPECT_FALSE(GraphHasFilterClass(graph.Get(), CLSID_KVFamilyFilter1));
    EXPECT_FALSE(GraphHasFamilyFilter(graph.Get()));
    EXPECT_FALSE(GraphHasUdpTransportSource(graph.Get()));
    ASSERT_EQ(graph_->AddFilter(&family_, L"Family"), S_OK);
    ASSERT_EQ(graph_->AddFilter(&udpSource_, kUdpTransportSourceName), S_OK);
    EXPECT_TRUE(GraphHasFamilyFilter(graph.Get()));
    EXPECT_TRUE(GraphHasUdpTransportSource(graph.Get()));
}

// IPin::Disconnect acts on one pin only, so the helper has to clear the peer as well. A side left
// connected would refuse the Connect at the end.
TEST_F(GraphUtilitiesTest, ABasePinIsDisconnectedOnBothSides) {
    ASSERT_EQ(Connect(), S_OK);
    DisconnectBasePin(source_->OutputPinObject());
    ComPtr<IPin> peer;
    EXPECT_EQ(output_->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(input_->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
    // Nothing to do for a pin that is not connected, or none.
    DisconnectBasePin(source_->OutputPinObject());
    DisconnectBasePin(nullptr);
    // And it connects again.
    EXPECT_EQ(Connect(), S_OK);
}

}  // namespace
