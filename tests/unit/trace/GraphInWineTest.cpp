// The graph traces and descriptions of our filter and the push source in
// Wine's filter graph, with tracing switched on in this module.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include <dshow.h>

#include <comsupport/ComPtr.h>

#include "ComInit.h"
#include "GraphStubs.h"
#include "PinLookup.h"
#include "TestPushSource.h"
#include "TraceFixture.h"
#include "common/trace/GraphDescriptions.h"
#include "common/trace/TraceGraph.h"
#include "filter/KVFrmKeep.h"

using comsupport::ComPtr;

namespace {

// A filter's text; the registered name is there when some test has the
// filter registered at the time.
std::string FilterPattern(const char* name, REFCLSID clsid) {
    std::string classText = ClassText(clsid);
    // Braces are repeat counts in a regular expression. A dot matches any one character, so it
    // accepts the brace, and the digits and hyphens can stay as they are.
    for (char& c : classText) {
        if (c == '{' || c == '}') c = '.';
    }
    // The name goes into the pattern unescaped, so it must hold no characters that are special
    // there.
    return "Filter=\\(Name=" + std::string(name) + ", CLSID=" + classText + "(, Name2=.*)?\\)";
}

// Each test gets a fresh graph in which the source is already connected to the filter's input pin,
// so the descriptions have real names, class identifiers and a containing graph to show.
class GraphInWineTest : public TraceFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph_.ReleaseAndGetVoidAddress()),
                  S_OK);
        HRESULT hr = S_OK;
        CUnknown* object = CKVFrmKeep::CreateInstance(nullptr, &hr);
        ASSERT_TRUE(object);
        // In the DirectShow base classes a new object starts with no references. This query adds
        // the first one, which sink_ then owns and releases.
        ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IBaseFilter, sink_.ReleaseAndGetVoidAddress()), S_OK);
        // A plain pointer for reaching OutputPin; source_ holds the reference that keeps the
        // filter alive.
        TestPushSource* source = nullptr;
        ASSERT_EQ(TestPushSource::Create(PushSourceFormat(), source_.ReleaseAndGetAddressOf(), &source), S_OK);
        ASSERT_EQ(graph_->AddFilter(sink_.Get(), L"Sink"), S_OK);
        ASSERT_EQ(graph_->AddFilter(source_.Get(), L"Source"), S_OK);
        input_ = FirstPin(sink_.Get(), PINDIR_INPUT);
        ASSERT_TRUE(input_);
        // Both filters have to be in the graph before their pins can be connected. The null media
        // type leaves the format to the pins.
        ASSERT_EQ(graph_->ConnectDirect(source->OutputPin(), input_.Get(), nullptr), S_OK);
        // Switched on last, so whatever building and connecting the graph might trace does not mix
        // with the lines the tests count.
        Switch(kOn);
    }

    // The calls that match, in the order made.
    std::vector<std::string> CallsStarting(const std::string& start) const {
        std::vector<std::string> found;
        for (const std::string& call : Calls()) {
            // Comparing only the first start.size() characters makes this a prefix test; a call
            // shorter than that simply differs.
            if (call.compare(0, start.size(), start) == 0) found.push_back(call);
        }
        return found;
    }

    // Declared before the interface pointers because members are destroyed in reverse order: the
    // pointers are released first, and COM ends after them.
    ComInit com_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IBaseFilter> sink_;
    ComPtr<IBaseFilter> source_;
    ComPtr<IPin> input_;
};

TEST_F(GraphInWineTest, GraphTraceNamesEachFilter) {
    TraceGraph("G", graph_.Get());
    const std::vector<std::string> heads = CallsStarting("\r\nTraceGraph: G");
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0], "\r\nTraceGraph: G - Filters:");
    std::vector<std::string> filters = CallsStarting("\r\nTraceFilterInfo: G - ");
    ASSERT_EQ(filters.size(), 2u);
    const std::regex sink("\r\nTraceFilterInfo: G - " + FilterPattern("Sink", CLSID_KVFrmKeep));
    const std::regex source("\r\nTraceFilterInfo: G - " + FilterPattern("Source", TestPushSource::kClsid));
    // The tests do not rely on the order in which the graph lists its filters. If the first line
    // is not the sink's, the indexes swap and the sink is expected second.
    const bool sinkFirst = std::regex_match(filters[0], sink);
    EXPECT_TRUE(std::regex_match(filters[sinkFirst ? 0 : 1], sink)) << filters[0];
    EXPECT_TRUE(std::regex_match(filters[sinkFirst ? 1 : 0], source)) << filters[1];
}

TEST_F(GraphInWineTest, ContainingGraphOfTheInputPin) {
    TraceContainingGraph("C", input_.Get());
    const std::vector<std::string> lines = CallsStarting("\r\nTrace");
    // One line for the pin, one heading for the graph and one line for each of the two filters.
    // Only the first two have a fixed place and text.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "\r\nTraceContainingGraph: C. PinName=Input, FilterName=Sink");
    EXPECT_EQ(lines[1], "\r\nTraceGraph: TraceContainingGraph - Filters:");
}

TEST_F(GraphInWineTest, PinAndObjectDescriptions) {
    const std::string filter = FilterPattern("Sink", CLSID_KVFrmKeep);
    EXPECT_TRUE(std::regex_match(PinDescription(input_.Get()), std::regex(filter + " PinName=Input")))
        << PinDescription(input_.Get());
    EXPECT_TRUE(std::regex_match(ObjectDescription(sink_.Get()), std::regex(filter))) << ObjectDescription(sink_.Get());
    // A graph is neither a pin nor a filter, so this takes the fallback text.
    EXPECT_STREQ(ObjectDescription(graph_.Get()), "Unknown");
}

}  // namespace
