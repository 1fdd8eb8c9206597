// The graph traces over stand-ins: a graph's filters, a failing
// enumeration, and each way of finding the graph that holds a pin.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "GraphStubs.h"
#include "TraceFixture.h"
#include "common/trace/TraceGraph.h"

namespace {

// Runs the graph traces against stubs on the stack, whose names, results and links each test
// picks, and compares the exact debugger strings. Usually the filters come first, then the
// enumerator that lists them, then the graph that hands it out; the containing-graph cases form a
// circle, so there the filter joins the enumerator last. Reference counts read after a trace show
// whether it released what it was handed. SetUp switches tracing on, and the last test switches it
// off to check for silence.
class GraphTracesTest : public TraceFixture {
protected:
    void SetUp() override { Switch(kOn); }
    // The leading :: is needed because the plain name would find this member, which takes no
    // argument.
    static std::string ClassText() { return ::ClassText(StubFilter::kClsid); }
    std::string FilterText(const char* name) {
        return "Filter=(Name=" + std::string(name) + ", CLSID=" + ClassText() + ")";
    }
};

TEST_F(GraphTracesTest, GraphTracesEachFilterAndReleasesWhatItGot) {
    StubFilter a(L"A");
    StubFilter b(L"B");
    StubFilterEnum filters({&a, &b});
    StubGraph graph(&filters);
    TraceGraph("G", &graph);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"\r\nTraceGraph: G - Filters:", "\r\nTraceFilterInfo: G - " + FilterText("A"),
                                        "\r\nTraceFilterInfo: G - " + FilterText("B")}));
    // Next added a reference to the filter and EnumFilters one to the enumerator. Back at 1, only
    // the test's own is left.
    EXPECT_EQ(a.References(), 1);
    EXPECT_EQ(filters.References(), 1);
}

TEST_F(GraphTracesTest, FailingEnumerationIsTraced) {
    // The null enumerator is allowed here because the failing result makes EnumFilters return
    // before it touches it.
    StubGraph graph(nullptr, E_OUTOFMEMORY);
    TraceGraph("G", &graph);
    EXPECT_EQ(Output(), "\r\nTraceGraph: G - EnumFilters failed E_OUTOFMEMORY");
}

TEST_F(GraphTracesTest, PinAndFilterLines) {
    StubFilter filter(L"F");
    StubPin pin(L"In", &filter);
    TracePin("P", &pin);
    TraceFilterInfo("N", &filter);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"\r\nP: " + FilterText("F") + " PinName=In",
                                                 "\r\nTraceFilterInfo: N - " + FilterText("F")}));
}

// A row decides where the way from pin to filter to graph ends. The steps are taken in the order
// of the fields, so once one fails the later ones have no effect: PinInfoFails has a filter and a
// graph, yet its line names neither.
struct ContainingCase {
    const char* name;
    HRESULT pinResult;
    bool withFilter;
    HRESULT filterResult;
    bool withGraph;
    std::vector<std::string> calls;
};

// clang-format off
const ContainingCase kContainingCases[] = {
    {"PinInfoFails", E_FAIL, true, S_OK, true, {"\r\nTraceContainingGraph: C. Error E_FAIL calling QueryPinInfo"}},
    {"NoFilter", S_OK, false, S_OK, true, {"\r\nTraceContainingGraph: C: Pin Name=In. pFilter=NULL"}},
    {"FilterInfoFails", S_OK, true, E_UNEXPECTED, true,
     {"\r\nTraceContainingGraph: C. PinName=In, Error E_UNEXPECTED calling pFilter->QueryFilterInfo"}},
    {"NoGraph", S_OK, true, S_OK, false, {"\r\nTraceContainingGraph: C. PinName=In, FilterName=F, pGraph=NULL"}},
    {"Graph", S_OK, true, S_OK, true,
     {"\r\nTraceContainingGraph: C. PinName=In, FilterName=F", "\r\nTraceGraph: TraceContainingGraph - Filters:",
      "\r\nTraceFilterInfo: TraceContainingGraph - Filter=(Name=F, CLSID={6C1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F5})"}},
};
// clang-format on

class ContainingGraphTest : public GraphTracesTest, public ::testing::WithParamInterface<ContainingCase> {};

TEST_P(ContainingGraphTest, TracesWhatCanBeFound) {
    const ContainingCase& c = GetParam();
    // The filter needs the graph, the graph needs the enumerator, and the enumerator must list the
    // filter. Starting with an empty list breaks the circle.
    StubFilterEnum members({});
    StubGraph holding(&members);
    StubFilter filter(L"F", S_OK, c.filterResult, c.withGraph ? &holding : nullptr);
    members.Add(&filter);
    StubPin pin(L"In", c.withFilter ? &filter : nullptr, c.pinResult);
    // In the Graph row this goes through the pin, the filter and its graph, and then traces that
    // graph under the title TraceContainingGraph.
    TraceContainingGraph("C", &pin);
    EXPECT_EQ(Calls(), c.calls);
    // Checked for each row, so the early ends must release too: in NoGraph the pin has already
    // handed out a reference to the filter when the search stops.
    EXPECT_EQ(filter.References(), 1);
    EXPECT_EQ(holding.References(), 1);
}

INSTANTIATE_TEST_SUITE_P(GraphTraces, ContainingGraphTest, ::testing::ValuesIn(kContainingCases),
                         [](const ::testing::TestParamInfo<ContainingCase>& info) { return info.param.name; });

TEST_F(GraphTracesTest, NothingWhileTracingIsOff) {
    // The debugger bit stays set, so the silence comes from the missing switch and not from having
    // nowhere to write.
    Switch(TRACE_DIGIT_GROUPS | TRACE_TO_DEBUGGER);
    StubFilter filter(L"F");
    StubPin pin(L"In", &filter);
    StubFilterEnum filters({&filter});
    StubGraph graph(&filters);
    TraceGraph("G", &graph);
    TracePin("P", &pin);
    TraceFilterInfo("N", &filter);
    TraceContainingGraph("C", &pin);
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(filters.References(), 1);
}

}  // namespace
