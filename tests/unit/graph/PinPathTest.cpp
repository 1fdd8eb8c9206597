// The chain downstream of a pin, recorded, released, disconnected and
// reconnected on mock filters that count their references and a mock graph
// that logs every call: the records of a chain and of two outputs at one
// level, an enumeration out of sync, the type on the first link only,
// Connect after a failed ConnectDirect, running, paused, stopped and stuck
// graphs, and the bounds: full records, a 20,000-filter chain and a cycle.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MockNetwork.h"
#include "common/graph/PinPathReconnection.h"
#include "common/graph/PinPathWalk.h"

namespace {

using Log = std::vector<std::string>;

// P -> A -> B, one output each.
class ChainTest : public ::testing::Test {
protected:
    // The baseline is taken after both links are made, so it includes whatever references the
    // connections hold. A test that adds pins must take it again, because References() then has
    // more entries to compare.
    void SetUp() override {
        net_.Filter(L"P");
        net_.Filter(L"A");
        net_.Filter(L"B");
        p_ = net_.Output(L"P");
        aIn_ = net_.Input(L"A");
        aOut_ = net_.Output(L"A");
        bIn_ = net_.Input(L"B");
        MockNetwork::Link(p_, aIn_, type_);
        MockNetwork::Link(aOut_, bIn_, type_);
        baseline_ = net_.References();
    }
    // Both ends are checked, since each pin is disconnected by a call of its own and a link could
    // otherwise be left half made.
    void ExpectChainConnected() {
        EXPECT_EQ(p_->Peer(), aIn_);
        EXPECT_EQ(aIn_->Peer(), p_);
        EXPECT_EQ(aOut_->Peer(), bIn_);
        EXPECT_EQ(bIn_->Peer(), aOut_);
    }
    // An empty record has null pointers as well as zero counts. The two go together: a pointer
    // left behind without a count would look like a link that can be reconnected.
    void ExpectEmpty(const PinPathRecord& record) {
        EXPECT_FALSE(record.filter);
        EXPECT_FALSE(record.pin);
        EXPECT_FALSE(record.connectedPin);
        EXPECT_FALSE(record.connectedFilter);
        EXPECT_EQ(record.filterReferences + record.pinReferences + record.connectedPinReferences +
                      record.connectedFilterReferences,
                  0);
    }

    MockNetwork net_;
    CMediaType type_ = VideoOf(400000);
    MockPin* p_ = nullptr;
    MockPin* aIn_ = nullptr;
    MockPin* aOut_ = nullptr;
    MockPin* bIn_ = nullptr;
    std::vector<LONG> baseline_;
    // Zeroed at the start, because the tests also hand over records that no walk has filled, and
    // those must read as empty.
    PinPathRecord records_[8] = {};
};

TEST_F(ChainTest, RecordsEveryLinkWithItsReferences) {
    ULONG count = 0;
    ASSERT_EQ(RecordPinPath(p_, records_, 8, &count), S_OK);
    ASSERT_EQ(count, 2u);
    const PinPathRecord& first = records_[0];
    EXPECT_EQ(first.filter, net_[L"P"]);
    EXPECT_EQ(first.filterReferences, 1);
    EXPECT_EQ(first.pin, p_);
    // The count says how many references the record itself must give back, not how many the object
    // has. The starting pin was supplied by the caller, who keeps it alive.
    EXPECT_EQ(first.pinReferences, 0);  // the caller's pin
    EXPECT_EQ(first.connectedPin, aIn_);
    EXPECT_EQ(first.connectedPinReferences, 1);
    EXPECT_EQ(first.connectedFilter, net_[L"A"]);
    EXPECT_EQ(first.connectedFilterReferences, 1);
    const PinPathRecord& second = records_[1];
    // The upstream filter is recorded for the first link alone. For this link it is A, which the
    // first record already holds as its connected filter.
    EXPECT_FALSE(second.filter);
    EXPECT_EQ(second.filterReferences, 0);
    EXPECT_EQ(second.pin, aOut_);
    EXPECT_EQ(second.pinReferences, 1);
    EXPECT_EQ(second.connectedPin, bIn_);
    EXPECT_EQ(second.connectedPinReferences, 1);
    EXPECT_EQ(second.connectedFilter, net_[L"B"]);
    EXPECT_EQ(second.connectedFilterReferences, 1);
    // What the records hold, and nothing else.
    EXPECT_EQ(net_[L"P"]->References(), baseline_[0] + 1);
    // Recording may not add a reference to the starting pin, in line with the 0 in its record.
    EXPECT_EQ(p_->References(), baseline_[1]);

    ReleasePinPathRecords(records_, count);
    // All eight are examined, not just the two released: releasing also clears the records, so a
    // second release or a new walk over them finds no old pointers.
    for (const PinPathRecord& record : records_) ExpectEmpty(record);
    EXPECT_EQ(net_.References(), baseline_);
    // Recording just looks. It makes no call that the graph or the pins would log, and so it can
    // run before anything is disconnected.
    EXPECT_TRUE(net_.log.Entries().empty());
}

TEST_F(ChainTest, AnUnconnectedPinLeavesOneEmptyRecord) {
    MockPin* lone = net_.Output(L"B");
    baseline_ = net_.References();
    ULONG count = 0;
    EXPECT_EQ(RecordPinPath(lone, records_, 8, &count), S_OK);
    // A count of 1 does not promise a link. The single record is empty, and the disconnecting and
    // reconnecting functions pass over it.
    EXPECT_EQ(count, 1u);
    ExpectEmpty(records_[0]);
    EXPECT_EQ(net_.References(), baseline_);
}

TEST_F(ChainTest, PinsThatNameNoFilter) {
    ULONG count = 0;
    p_->namesOwner = false;
    EXPECT_EQ(RecordPinPath(p_, records_, 8, &count), E_FAIL);
    p_->namesOwner = true;
    // Failing to give information and giving it without a filter are one case for the starting
    // pin: both end in E_FAIL, and the pin's own code is not passed on.
    p_->pinInfoResult = E_UNEXPECTED;
    EXPECT_EQ(RecordPinPath(p_, records_, 8, &count), E_FAIL);
    // A connected pin whose own filter is unknown ends the chain there.
    p_->pinInfoResult = S_OK;
    aIn_->namesOwner = false;
    EXPECT_EQ(RecordPinPath(p_, records_, 8, &count), S_OK);
    // The walk had already taken P and A's input when it found no filter behind that input. It
    // lets both go and clears the record, so the result looks like that of an unconnected pin.
    EXPECT_EQ(count, 1u);
    ExpectEmpty(records_[0]);
    EXPECT_EQ(net_.References(), baseline_);

    EXPECT_EQ(RecordPinPath(nullptr, records_, 8, &count), E_POINTER);
    EXPECT_EQ(RecordPinPath(p_, nullptr, 8, &count), E_POINTER);
    EXPECT_EQ(RecordPinPath(p_, records_, 8, nullptr), E_POINTER);
    // Releasing accepts null records and a count of zero and does nothing, so a caller can clean
    // up without checking first.
    ReleasePinPathRecords(nullptr, 3);
    ReleasePinPathRecords(records_, 0);
}

TEST_F(ChainTest, AnEnumerationOutOfSyncStartsOver) {
    // A hands out its input, then answers VFW_E_ENUM_OUT_OF_SYNC once.
    net_[L"A"]->outOfSyncAfter = 1;
    ULONG count = 0;
    // The first pass has already handed out A's input. Starting over must release that pin and
    // still record A's output once, which gives 2 records and not 3.
    ASSERT_EQ(RecordPinPath(p_, records_, 8, &count), S_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(records_[1].pin, aOut_);
    // Minus one means that the interruption has been used up, so the enumeration really was cut
    // short during this walk.
    EXPECT_EQ(net_[L"A"]->outOfSyncAfter, -1);
    ReleasePinPathRecords(records_, count);
    EXPECT_EQ(net_.References(), baseline_);
}

TEST_F(ChainTest, FullRecordsEndTheWalkAndReleaseWhatItTook) {
    MockPin* bOut = net_.Output(L"B");
    net_.Filter(L"C");
    MockNetwork::Link(bOut, net_.Input(L"C"), type_);
    baseline_ = net_.References();
    // Three links need three records. Capacities 0, 1 and 2 stop the walk at the first, the second
    // and the third link, so the clean-up is tried at each depth.
    for (ULONG capacity = 0; capacity < 3; ++capacity) {
        ULONG count = 0;
        EXPECT_EQ(RecordPinPath(p_, records_, capacity, &count), E_OUTOFMEMORY) << capacity;
        // The count goes back to 0, so a caller who releases by count after a failure releases
        // nothing twice.
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(net_.References(), baseline_) << capacity;
    }
    ULONG count = 0;
    EXPECT_EQ(RecordPinPath(p_, records_, 3, &count), S_OK);
    EXPECT_EQ(count, 3u);
    ReleasePinPathRecords(records_, count);

    // The walk alone: its own records go again, the count is as it was.
    count = 5;
    // The count going in is the first free place, and the capacity is the size of the whole array.
    // Two links follow A: starting at 5, a capacity of 6 has room for one of them, while 7 takes
    // both in records 5 and 6.
    EXPECT_EQ(WalkPinPath(net_[L"A"], records_, 6, &count), E_OUTOFMEMORY);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(WalkPinPath(net_[L"A"], records_, 7, &count), S_OK);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(records_[5].pin, aOut_);
    EXPECT_EQ(records_[6].pin, bOut);
    // Only the two records the walk wrote are released; the five before them were skipped over and
    // are not its property.
    ReleasePinPathRecords(records_ + 5, 2);
    EXPECT_EQ(net_.References(), baseline_);
}

TEST_F(ChainTest, AFilterWithoutPinsToEnumerate) {
    ULONG count = 0;
    net_[L"A"]->givesNoEnumerator = true;
    // Called directly, the walk reports both a missing enumerator and a failing EnumPins as
    // E_OUTOFMEMORY, whatever code the filter gave.
    EXPECT_EQ(WalkPinPath(net_[L"A"], records_, 8, &count), E_OUTOFMEMORY);
    net_[L"A"]->givesNoEnumerator = false;
    net_[L"A"]->enumPinsResult = E_FAIL;
    EXPECT_EQ(WalkPinPath(net_[L"A"], records_, 8, &count), E_OUTOFMEMORY);
    EXPECT_EQ(count, 0u);
    // Downstream, such a filter only adds nothing.
    EXPECT_EQ(RecordPinPath(p_, records_, 8, &count), S_OK);
    // The link from P to A is known before A is asked for its pins, so it is recorded even though
    // the chain cannot be followed further.
    EXPECT_EQ(count, 1u);
    ReleasePinPathRecords(records_, count);
    EXPECT_EQ(WalkPinPath(nullptr, records_, 8, &count), E_POINTER);
    EXPECT_EQ(net_.References(), baseline_);
}

// --------------------------------------------- disconnecting, reconnecting

TEST_F(ChainTest, DisconnectsThenReconnectsWithTheTypeOnTheFirstLinkOnly) {
    ULONG count = 0;
    ASSERT_EQ(RecordPinPath(p_, records_, 8, &count), S_OK);
    // Once the pins are apart, the records are the sole note of who was connected to whom, and
    // their references keep the objects alive. They may be released only after reconnecting.
    EXPECT_EQ(DisconnectPinPathRecords(records_, count), S_OK);
    EXPECT_FALSE(p_->Peer());
    EXPECT_FALSE(bIn_->Peer());
    const CMediaType other = VideoOf(333333);
    EXPECT_EQ(ReconnectPinPathRecords(&net_.graph, &other, records_, count), S_OK);
    // Each link is disconnected at both ends, upstream pin first, before the next one;
    // reconnection then runs in the same downstream order once all the links are open.
    EXPECT_EQ(net_.log.Entries(), (Log{"Disconnect P.out", "Disconnect A.in", "Disconnect A.out", "Disconnect B.in",
                                       "ConnectDirect P.out->A.in typed", "ConnectDirect A.out->B.in"}));
    ASSERT_EQ(net_.graph.directTypes.size(), 2u);
    // The caller's own type object is passed on by address. The second link gets null, which
    // leaves the two pins free to agree on a type between them.
    EXPECT_EQ(net_.graph.directTypes[0], &other);
    EXPECT_EQ(net_.graph.directTypes[1], nullptr);
    ExpectChainConnected();
    EXPECT_TRUE(aIn_->type == other);
    ReleasePinPathRecords(records_, count);
    EXPECT_EQ(net_.References(), baseline_);
}

TEST_F(ChainTest, AFailedDirectConnectionTriesIntelligentConnect) {
    ULONG count = 0;
    ASSERT_EQ(RecordPinPath(p_, records_, 8, &count), S_OK);
    DisconnectPinPathRecords(records_, count);
    // Drops the four Disconnect entries, so the log compared below holds the connection attempts
    // alone.
    net_.log.Clear();
    aOut_->refusals = 1;  // the direct attempt only
    p_->refusals = 2;     // both attempts: the link stays broken, unreported
    // S_OK does not mean that all the links are back. P's output refused both attempts, yet the
    // function goes on to the next link and reports success; a caller who needs to know must ask
    // the pins.
    EXPECT_EQ(ReconnectPinPathRecords(&net_.graph, &type_, records_, count), S_OK);
    EXPECT_EQ(net_.log.Entries(), (Log{"ConnectDirect P.out->A.in typed", "Connect P.out->A.in",
                                       "ConnectDirect A.out->B.in", "Connect A.out->B.in"}));
    EXPECT_FALSE(p_->Peer());
    EXPECT_EQ(aOut_->Peer(), bIn_);
    ReleasePinPathRecords(records_, count);
}

TEST_F(ChainTest, RecordOperationsRefuseWhatTheyCannotUse) {
    EXPECT_EQ(DisconnectPinPathRecords(nullptr, 1), E_POINTER);
    // A null pointer and a count of zero are told apart, E_POINTER for the first and E_INVALIDARG
    // for the second.
    EXPECT_EQ(DisconnectPinPathRecords(records_, 0), E_INVALIDARG);
    EXPECT_EQ(ReconnectPinPathRecords(nullptr, &type_, records_, 1), E_POINTER);
    EXPECT_EQ(ReconnectPinPathRecords(&net_.graph, &type_, nullptr, 1), E_POINTER);
    EXPECT_EQ(ReconnectPinPathRecords(&net_.graph, &type_, records_, 0), E_INVALIDARG);
    // Empty records are passed over.
    EXPECT_EQ(DisconnectPinPathRecords(records_, 8), S_OK);
    EXPECT_EQ(ReconnectPinPathRecords(&net_.graph, &type_, records_, 8), S_OK);
    EXPECT_TRUE(net_.log.Entries().empty());
}

// ---------------------------------------------------- the graph's states

struct StateCase {
    const char* name;
    OAFilterState before;
    Log log;
    OAFilterState after;
};

// Must stay above kStateCases, which copies it while it is being initialised. Objects at namespace
// scope are built in the order of their definitions within a source file.
const Log kReconnection = {"Disconnect P.out",
                           "Disconnect A.in",
                           "Disconnect A.out",
                           "Disconnect B.in",
                           "ConnectDirect P.out->A.in typed",
                           "ConnectDirect A.out->B.in"};

// Strings the given logs together in order, so a case can be written as the calls before the
// reconnection, the reconnection and the calls after it.
Log Joined(std::initializer_list<Log> parts) {
    Log all;
    for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// GetState comes twice even for a stopped graph: once to learn the state to go back to, once to
// make sure the graph has stopped before a pin is touched. Stop is sent only if the first answer
// was not already stopped.
const StateCase kStateCases[] = {
    {"Running", State_Running, Joined({{"GetState", "Stop", "GetState"}, kReconnection, {"Run"}}), State_Running},
    // A paused graph is not started again.
    {"Paused", State_Paused, Joined({{"GetState", "Stop", "GetState"}, kReconnection}), State_Stopped},
    {"Stopped", State_Stopped, Joined({{"GetState", "GetState"}, kReconnection}), State_Stopped},
};

class GraphStateTest : public ChainTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(GraphStateTest, LeavesTheGraphAsItWasUnlessPaused) {
    net_.graph.state = GetParam().before;
    // For the running graph this is a full round: state read, stopped, confirmed, two links opened
    // and remade, run again. The paused graph takes the same path without the last step and ends
    // up stopped.
    EXPECT_EQ(ReconnectDownstream(&net_.graph, p_, &type_), S_OK);
    EXPECT_EQ(net_.log.Entries(), GetParam().log);
    EXPECT_EQ(net_.graph.state, GetParam().after);
    ExpectChainConnected();
    EXPECT_EQ(net_.References(), baseline_);
}

INSTANTIATE_TEST_SUITE_P(States, GraphStateTest, ::testing::ValuesIn(kStateCases),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

TEST_F(ChainTest, AGraphStuckInTransitionIsNotTouchedAndRunsAgain) {
    net_.graph.state = State_Running;
    net_.graph.stuck = true;
    // The second GetState does not confirm the stop, so the function gives up before it records or
    // disconnects. As Stop was already sent, Run must follow to put the graph back to work.
    EXPECT_EQ(ReconnectDownstream(&net_.graph, p_, &type_), VFW_E_NOT_STOPPED);
    EXPECT_EQ(net_.log.Entries(), (Log{"GetState", "Stop", "GetState", "Run"}));
    ExpectChainConnected();
    EXPECT_EQ(net_.References(), baseline_);
}

TEST_F(ChainTest, FailuresBeforeTheChainIsTouched) {
    EXPECT_EQ(ReconnectDownstream(nullptr, p_, &type_), E_POINTER);
    EXPECT_EQ(ReconnectDownstream(&net_.graph, nullptr, &type_), E_POINTER);
    net_.graph.answersMediaControl = false;
    // Without IMediaControl the graph can be neither stopped nor restarted, so the function
    // returns before making any logged call.
    EXPECT_EQ(ReconnectDownstream(&net_.graph, p_, &type_), E_NOINTERFACE);
    EXPECT_TRUE(net_.log.Entries().empty());

    // A pin without a filter: the running graph runs again.
    net_.graph.answersMediaControl = true;
    net_.graph.state = State_Running;
    p_->namesOwner = false;
    // The missing filter is noticed when the path is recorded, and by then the graph has been
    // stopped. This error path has to restart it just like the successful one.
    EXPECT_EQ(ReconnectDownstream(&net_.graph, p_, &type_), E_FAIL);
    EXPECT_EQ(net_.log.Entries(), (Log{"GetState", "Stop", "GetState", "Run"}));
    ExpectChainConnected();
    EXPECT_EQ(net_.References(), baseline_);
}

TEST_F(ChainTest, AnUnconnectedPinOnlyStopsAndRunsTheGraph) {
    MockPin* lone = net_.Output(L"B");
    baseline_ = net_.References();
    net_.graph.state = State_Running;
    // The one empty record is passed over and the result is success, but the graph is still
    // stopped and started on the way; an unconnected pin does not spare it the interruption.
    EXPECT_EQ(ReconnectDownstream(&net_.graph, lone, &type_), S_OK);
    EXPECT_EQ(net_.log.Entries(), (Log{"GetState", "Stop", "GetState", "Run"}));
    EXPECT_EQ(net_.References(), baseline_);
}

TEST_F(ChainTest, ThroughTheGraphsOtherInterfaces) {
    EXPECT_EQ(ReconnectDownstreamOf(static_cast<IMediaControl*>(&net_.graph), p_, &type_), S_OK);
    EXPECT_EQ(ReconnectDownstreamWithBuilder(&net_.graph, p_, &type_), S_OK);
    // One entry for each of the two successful calls. The first came in through IMediaControl,
    // which shows that the function asks the object for the interfaces it needs.
    EXPECT_EQ(net_.log.Starting("ConnectDirect P.out").size(), 2u);
    EXPECT_EQ(ReconnectDownstreamOf(net_[L"A"], p_, &type_), E_NOINTERFACE);
    EXPECT_EQ(ReconnectDownstreamOf(nullptr, p_, &type_), E_POINTER);
    ExpectChainConnected();
    EXPECT_EQ(net_.References(), baseline_);
}

TEST_F(ChainTest, ReconnectingAConnectedPin) {
    EXPECT_EQ(ReconnectConnectedPin(net_.graph.Identity(), nullptr), S_OK);
    MockPin* lone = net_.Output(L"B");
    // A null pin and an unconnected one count as done: S_OK with an empty log. The graph is not
    // even asked for its state, unlike when ReconnectDownstream gets an unconnected pin.
    EXPECT_EQ(ReconnectConnectedPin(net_.graph.Identity(), lone), S_OK);
    EXPECT_TRUE(net_.log.Entries().empty());
    // An object that is no graph and a null object both give E_UNEXPECTED here, where
    // ReconnectDownstreamOf answers E_NOINTERFACE and E_POINTER.
    EXPECT_EQ(ReconnectConnectedPin(net_[L"A"], p_), E_UNEXPECTED);
    EXPECT_EQ(ReconnectConnectedPin(nullptr, p_), E_UNEXPECTED);
    EXPECT_TRUE(net_.log.Entries().empty());

    EXPECT_EQ(ReconnectConnectedPin(net_.graph.Identity(), p_), S_OK);
    // Neither link is marked as typed: this function has no type to offer, so even the first link
    // is left to the pins.
    EXPECT_EQ(net_.log.Starting("ConnectDirect"), (Log{"ConnectDirect P.out->A.in", "ConnectDirect A.out->B.in"}));
    ExpectChainConnected();
}

// -------------------------------------------------- two outputs at a level

TEST(PinPathShapeTest, TwoOutputsAtOneLevelEachWithItsOwnChain) {
    // P -> A; A.out1 -> B -> D; A.out2 -> C.
    MockNetwork net;
    for (const wchar_t* name : {L"P", L"A", L"B", L"C", L"D"}) net.Filter(name);
    const CMediaType type = VideoOf(400000);
    MockPin* p = net.Output(L"P");
    MockNetwork::Link(p, net.Input(L"A"), type);
    MockPin* aOut1 = net.Output(L"A", L"out1");
    MockPin* aOut2 = net.Output(L"A", L"out2");
    MockNetwork::Link(aOut1, net.Input(L"B"), type);
    MockNetwork::Link(aOut2, net.Input(L"C"), type);
    MockPin* bOut = net.Output(L"B");
    MockNetwork::Link(bOut, net.Input(L"D"), type);
    const std::vector<LONG> baseline = net.References();

    PinPathRecord records[8] = {};
    ULONG count = 0;
    ASSERT_EQ(RecordPinPath(p, records, 8, &count), S_OK);
    ASSERT_EQ(count, 4u);
    // The walk goes deep first: the link out of B, one level down, stands in record 2, ahead of
    // A's second output in record 3. The reconnection below follows the same order, so a branch is
    // complete before the next begins.
    EXPECT_EQ(records[1].pin, aOut1);
    EXPECT_EQ(records[1].connectedFilter, net[L"B"]);
    EXPECT_EQ(records[2].pin, bOut);
    EXPECT_EQ(records[2].connectedFilter, net[L"D"]);
    EXPECT_EQ(records[3].pin, aOut2);
    EXPECT_EQ(records[3].connectedFilter, net[L"C"]);
    ReleasePinPathRecords(records, count);
    EXPECT_EQ(net.References(), baseline);

    EXPECT_EQ(ReconnectDownstream(&net.graph, p, &type), S_OK);
    EXPECT_EQ(net.log.Starting("ConnectDirect"), (Log{"ConnectDirect P.out->A.in typed", "ConnectDirect A.out1->B.in",
                                                      "ConnectDirect B.out->D.in", "ConnectDirect A.out2->C.in"}));
    EXPECT_EQ(net.References(), baseline);
}

// ------------------------------------------------------------------ bounds

TEST(PinPathBoundsTest, AChainOf20000FiltersEndsWithAnError) {
    constexpr int kFilters = 20000;
    MockNetwork net;
    const CMediaType type = VideoOf(400000);
    MockPin* previous = nullptr;
    MockPin* first = nullptr;
    for (int i = 0; i < kFilters; ++i) {
        const std::wstring name = L"F" + std::to_wstring(i);
        net.Filter(name);
        // The first filter has no predecessor and gets no input. From the second on, an input is
        // linked to the output made in the pass before, giving 19,999 links in a straight line.
        if (previous) MockNetwork::Link(previous, net.Input(name), type);
        previous = net.Output(name);
        if (!first) first = previous;
    }
    const std::vector<LONG> baseline = net.References();
    net.graph.state = State_Running;
    // The chain holds no loop, yet the answer is the circular error. The walk limits its length
    // instead of remembering the filters it has met, so a very long chain and a cycle look the
    // same to it.
    EXPECT_EQ(ReconnectDownstream(&net.graph, first, &type), VFW_E_CIRCULAR_GRAPH);
    EXPECT_EQ(net.log.Entries(), (Log{"GetState", "Stop", "GetState", "Run"}));
    EXPECT_EQ(net.References(), baseline);
}

TEST(PinPathBoundsTest, ACycleEndsWithAnError) {
    // P -> A -> B -> A again.
    MockNetwork net;
    const CMediaType type = VideoOf(400000);
    for (const wchar_t* name : {L"P", L"A", L"B"}) net.Filter(name);
    MockPin* p = net.Output(L"P");
    MockNetwork::Link(p, net.Input(L"A", L"in1"), type);
    MockNetwork::Link(net.Output(L"A"), net.Input(L"B"), type);
    MockNetwork::Link(net.Output(L"B"), net.Input(L"A", L"in2"), type);
    const std::vector<LONG> baseline = net.References();

    // The full capacity is offered, because running out of records gives E_OUTOFMEMORY. The
    // circular error therefore shows that the limit on the chain's length is reached before the
    // records are.
    std::vector<PinPathRecord> records(kPinPathCapacity);
    ULONG count = 0;
    EXPECT_EQ(RecordPinPath(p, records.data(), kPinPathCapacity, &count), VFW_E_CIRCULAR_GRAPH);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ReconnectDownstream(&net.graph, p, &type), VFW_E_CIRCULAR_GRAPH);
    // The path is recorded completely before the first pin is disconnected, so a graph that cannot
    // be recorded keeps its connections.
    EXPECT_TRUE(net.log.Starting("Disconnect").empty());
    EXPECT_EQ(net.References(), baseline);
}

TEST(PinPathBoundsTest, MoreLinksThanRecordsEndWithAnError) {
    // P -> A, and A's outputs to more sinks than one reconnection has records for.
    MockNetwork net;
    const CMediaType type = VideoOf(400000);
    net.Filter(L"P");
    net.Filter(L"A");
    MockPin* p = net.Output(L"P");
    MockNetwork::Link(p, net.Input(L"A"), type);
    // These outputs alone would use up the records. Together with the link from P to A there is
    // one link too many.
    for (ULONG i = 0; i < kPinPathCapacity; ++i) {
        const std::wstring sink = L"S" + std::to_wstring(i);
        net.Filter(sink);
        MockNetwork::Link(net.Output(L"A", L"out" + std::to_wstring(i)), net.Input(sink), type);
    }
    const std::vector<LONG> baseline = net.References();
    net.graph.state = State_Running;
    EXPECT_EQ(ReconnectDownstream(&net.graph, p, &type), E_OUTOFMEMORY);
    EXPECT_EQ(net.log.Entries(), (Log{"GetState", "Stop", "GetState", "Run"}));
    EXPECT_EQ(net.References(), baseline);

    // One sink fewer fits exactly.
    net.log.Clear();
    // Pins are counted from zero and A's input is number 0, so output i has number i + 1 and this
    // is the last output. With P's link, the ones still connected come to kPinPathCapacity.
    net[L"A"]->Pin(kPinPathCapacity)->Disconnect();
    // Disconnecting the pin by hand is logged too; that entry is dropped before the reconnection
    // is measured.
    net.log.Clear();
    EXPECT_EQ(ReconnectDownstream(&net.graph, p, &type), S_OK);
    EXPECT_EQ(net.log.Starting("ConnectDirect").size(), static_cast<size_t>(kPinPathCapacity));
}

}  // namespace
