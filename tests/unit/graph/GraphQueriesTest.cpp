// Questions about pins, filters, graphs and objects on mocks that count
// their references: stream and renderer kinds, the filter's name and class,
// the filters of a graph, the frame-rate search upstream (bounded in a
// cycle), media times as frame numbers, reference counts and services
// through an object's site. Connection types are freed again (counted by
// the task memory guard).
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <dshow.h>
#include <ocidl.h>
#include <servprov.h>

#include "MockNetwork.h"
#include "PrivateRegistry.h"
#include "RegistryContents.h"
#include "TaskMemoryGuard.h"
#include "TestComObject.h"
#include "common/graph/FrameTiming.h"
#include "common/graph/GraphQueries.h"
#include "common/graph/ObjectQueries.h"
#include "common/graph/PinQueries.h"

namespace {

// The display-name test spells this same class out as registry text,
// {4B565141-0001-4000-8000-000000000011}. Change both together, or the name stored there no longer
// belongs to filter F.
const CLSID kSomeClass = {0x4b565141, 0x0001, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11}};
// Not in the platform's headers.
const CLSID kEnhancedVideoRenderer = {0xfa10746c, 0x9b63, 0x4b6c, {0xbc, 0x49, 0xfc, 0x30, 0x0e, 0xa5, 0xf2, 0x56}};

// Replaces the major type alone and leaves the rest as VideoOf(400000) made it. A query that
// rejects the result as audio or text must therefore have looked at the major type, not at a
// missing format.
CMediaType TypeOfMajor(const GUID& major) {
    CMediaType type = VideoOf(400000);
    type.majortype = major;
    return type;
}

// A source "U" whose output feeds the input of a filter "F".
class PinQueryTest : public ::testing::Test {
protected:
    // Creates the pins but does not link them, so a test starts with both unconnected and links
    // them itself if it needs a connection type.
    void SetUp() override {
        net_.Filter(L"U");
        net_.Filter(L"F", kSomeClass);
        out_ = net_.Output(L"U");
        in_ = net_.Input(L"F");
    }
    MockNetwork net_;
    MockPin* out_ = nullptr;
    MockPin* in_ = nullptr;
};

// ------------------------------------------------------------ stream kinds

TEST_F(PinQueryTest, StreamKindsOfTheConnectionType) {
    // in_ has no connection yet, so there is no type to read; that case and a null pin both answer
    // NONE, while a connected pin with an unlisted major type answers OTHER.
    EXPECT_EQ(GetPinStreamKind(in_), PIN_STREAM_NONE);
    EXPECT_EQ(GetPinStreamKind(nullptr), PIN_STREAM_NONE);
    struct {
        GUID major;
        int kind;
    } const cases[] = {{MEDIATYPE_Video, PIN_STREAM_VIDEO},
                       {MEDIATYPE_Audio, PIN_STREAM_AUDIO},
                       {MEDIATYPE_Stream, PIN_STREAM_OTHER},
                       {MEDIATYPE_Text, PIN_STREAM_OTHER}};
    // One link serves all the cases. The loop then overwrites the type on in_ alone, so out_ still
    // holds video and the answer has to come from the type of the pin that was asked.
    MockNetwork::Link(out_, in_, TypeOfMajor(MEDIATYPE_Video));
    for (const auto& c : cases) {
        in_->type = TypeOfMajor(c.major);
        // Made after the type is assigned, so that the assignment's own allocations stay out of
        // the count. Outstanding() then covers just the copy of the connection type that the query
        // obtains and has to free.
        TaskMemoryGuard guard;
        ASSERT_EQ(guard.Result(), S_OK);
        EXPECT_EQ(GetPinStreamKind(in_), c.kind);
        EXPECT_EQ(guard.Outstanding(), 0);
    }
}

// ---------------------------------------------------------- renderer kinds

TEST_F(PinQueryTest, RendererKindsOfTheFiltersClass) {
    // Version 9 of the video mixing renderer is listed to show that it does not pass for the older
    // one: the class must be one of the four above it exactly, and anything else is NONE.
    struct {
        const CLSID* clsid;
        int kind;
    } const cases[] = {
        {&CLSID_VideoMixingRenderer, PIN_RENDERER_VIDEO_MIXING}, {&kEnhancedVideoRenderer, PIN_RENDERER_ENHANCED_VIDEO},
        {&CLSID_OverlayMixer, PIN_RENDERER_OVERLAY_MIXER},       {&CLSID_VideoRenderer, PIN_RENDERER_VIDEO},
        {&CLSID_VideoMixingRenderer9, PIN_RENDERER_NONE},        {&kSomeClass, PIN_RENDERER_NONE}};
    const std::vector<LONG> baseline = net_.References();
    for (const auto& c : cases) {
        net_[L"F"]->clsid = *c.clsid;
        EXPECT_EQ(GetPinRendererKind(in_), c.kind);
    }
    // The class is set back to one that is recognised before the failures begin. The NONE answers
    // that follow can then come only from the failing call, not from kSomeClass, which the loop
    // left behind.
    net_[L"F"]->clsid = CLSID_VideoRenderer;
    net_[L"F"]->classIdResult = E_FAIL;
    EXPECT_EQ(GetPinRendererKind(in_), PIN_RENDERER_NONE);
    net_[L"F"]->classIdResult = S_OK;
    // Here the pin's information arrives but names no filter, so there is no class to ask for. It
    // is put right again before pinInfoResult fails, to keep the two causes apart.
    in_->namesOwner = false;
    EXPECT_EQ(GetPinRendererKind(in_), PIN_RENDERER_NONE);
    in_->namesOwner = true;
    in_->pinInfoResult = E_FAIL;
    EXPECT_EQ(GetPinRendererKind(in_), PIN_RENDERER_NONE);
    EXPECT_EQ(GetPinRendererKind(nullptr), PIN_RENDERER_NONE);
    // One comparison at the end covers the successes and the failures alike: a filter reference
    // kept on an early return would leave the filter's count above the baseline.
    EXPECT_EQ(net_.References(), baseline);
}

// --------------------------------------------------- the filter's name, class

TEST_F(PinQueryTest, TheFiltersNameAndClass) {
    const std::vector<LONG> baseline = net_.References();
    BSTR name = GetPinFilterName(in_);
    // An assertion that stops the test, because building a std::wstring from a null pointer is
    // undefined. The string belongs to the caller, hence the SysFreeString after the comparison.
    ASSERT_TRUE(name);
    EXPECT_EQ(std::wstring(name), L"F");
    SysFreeString(name);
    EXPECT_TRUE(PinFilterHasName(in_, L"F"));
    // The comparison is exact: neither case nor a trailing blank is forgiven, and a null name
    // matches no filter here rather than being an error.
    EXPECT_FALSE(PinFilterHasName(in_, L"f"));
    EXPECT_FALSE(PinFilterHasName(in_, L"F "));
    EXPECT_FALSE(PinFilterHasName(in_, nullptr));
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(GetPinFilterClassId(in_, &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, kSomeClass));

    // The class query passes on the code of the call that failed: E_ACCESSDENIED from the filter,
    // E_UNEXPECTED from the pin. A pin that names no filter gives E_POINTER. The name queries have
    // no room for a code and answer null or false in these cases.
    net_[L"F"]->classIdResult = E_ACCESSDENIED;
    EXPECT_EQ(GetPinFilterClassId(in_, &clsid), E_ACCESSDENIED);
    in_->namesOwner = false;
    EXPECT_EQ(GetPinFilterName(in_), nullptr);
    EXPECT_FALSE(PinFilterHasName(in_, L"F"));
    EXPECT_EQ(GetPinFilterClassId(in_, &clsid), E_POINTER);
    in_->namesOwner = true;
    in_->pinInfoResult = E_UNEXPECTED;
    EXPECT_EQ(GetPinFilterName(in_), nullptr);
    EXPECT_FALSE(PinFilterHasName(in_, L"F"));
    EXPECT_EQ(GetPinFilterClassId(in_, &clsid), E_UNEXPECTED);
    EXPECT_EQ(GetPinFilterClassId(nullptr, &clsid), E_POINTER);
    EXPECT_EQ(GetPinFilterClassId(in_, nullptr), E_POINTER);
    EXPECT_EQ(net_.References(), baseline);
}

TEST_F(PinQueryTest, ANameThatFillsItsFieldWithoutATerminator) {
    // MockFilter keeps the last character for its terminator; a filter that
    // writes none is read to the field's end and no further.
    class Unterminated : public MockFilter {
    public:
        Unterminated() : MockFilter(L"") {}
        // Fills all MAX_FILTER_NAME characters, 128 of them, and so leaves no place for a zero. A
        // reader that relied on a terminator would not find one inside the array.
        STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
            for (wchar_t& c : info->achName) c = L'n';
            // QueryFilterInfo hands its caller a reference to the graph, which the caller must
            // release. Null says that there is none to release.
            info->pGraph = nullptr;
            return S_OK;
        }
    } filter;
    MockPin* pin = filter.AddPin(L"in", PINDIR_INPUT);
    BSTR name = GetPinFilterName(pin);
    ASSERT_TRUE(name);
    // The whole field comes back, 128 times 'n': the reader has to take the field's size as the
    // limit of the length and may not drop the last character to make room for a terminator.
    EXPECT_EQ(std::wstring(name), std::wstring(MAX_FILTER_NAME, L'n'));
    SysFreeString(name);
    EXPECT_TRUE(PinFilterHasName(pin, std::wstring(MAX_FILTER_NAME, L'n').c_str()));
}

TEST_F(PinQueryTest, TheDisplayNameOfAFilterThroughAnyInterface) {
    PrivateRegistry registry;
    // The StoreValue call below writes under HKEY_CLASSES_ROOT, so the test must not go on unless
    // the private registry is in force.
    ASSERT_TRUE(registry.IsActive());
    const std::vector<LONG> baseline = net_.References();
    wchar_t name[260] = {};
    // Unregistered: its graph name.
    EXPECT_EQ(GetObjectFilterDisplayName(net_[L"F"], name, 260), S_OK);
    EXPECT_EQ(std::wstring(name), L"F");
    // Registered: the class's name comes first.
    StoreValue(HKEY_CLASSES_ROOT, L"CLSID\\{4B565141-0001-4000-8000-000000000011}", nullptr, Text(L"Registered F"));
    EXPECT_EQ(GetObjectFilterDisplayName(net_[L"F"], name, 260), S_OK);
    EXPECT_EQ(std::wstring(name), L"Registered F");
    // Neither: the default name.
    MockFilter unnamed(L"");
    // S_FALSE tells a caller that the text is the default and not a name that was found. It still
    // passes SUCCEEDED, and the buffer is filled in either case, so a caller that cares must
    // compare with S_OK.
    EXPECT_EQ(GetObjectFilterDisplayName(&unnamed, name, 260), S_FALSE);
    EXPECT_EQ(std::wstring(name), L"KOVA Multimedia Component");
    // No filter at all.
    EXPECT_EQ(GetObjectFilterDisplayName(in_, name, 260), E_NOINTERFACE);
    EXPECT_EQ(GetObjectFilterDisplayName(nullptr, name, 260), E_POINTER);
    EXPECT_EQ(net_.References(), baseline);
    // This filter was made outside net_, so the baseline comparison does not cover it. The 1 is
    // the reference it was created with.
    EXPECT_EQ(unnamed.References(), 1);
}

// ------------------------------------------------------ a graph's filters

TEST(GraphFilterQueryTest, FiltersByClassAndName) {
    MockNetwork net;
    net.Filter(L"One", kSomeClass);
    net.Filter(L"Two", CLSID_KVFamilyFilter2);
    // Carries a family class but refuses to tell it. The queries must treat it as no match and
    // carry on with the other filters, not fail and not guess.
    net.Filter(L"Unreadable", CLSID_KVFamilyFilter1)->classIdResult = E_FAIL;
    MockGraph& graph = net.graph;
    // The filters exist in the network by now, but none has been added to the graph; the answer
    // must come from the graph's own list.
    EXPECT_FALSE(GraphHasFilterClass(&graph, kSomeClass));
    EXPECT_FALSE(GraphHasFamilyFilter(&graph));
    graph.AddFilter(net[L"One"], L"One");
    graph.AddFilter(net[L"Unreadable"], L"Unreadable");
    EXPECT_TRUE(GraphHasFilterClass(&graph, kSomeClass));
    EXPECT_FALSE(GraphHasFilterClass(&graph, CLSID_KVFamilyFilter1));
    EXPECT_FALSE(GraphHasFamilyFilter(&graph));
    // With the unreadable filter still in the graph, this second family class is enough to turn
    // the answer to true.
    graph.AddFilter(net[L"Two"], L"Two");
    EXPECT_TRUE(GraphHasFamilyFilter(&graph));

    EXPECT_FALSE(GraphHasUdpTransportSource(&graph));
    // No class is given for this filter. The name under which it is known is what makes the next
    // query answer true, unlike the class comparisons above.
    MockFilter* udp = net.Filter(kUdpTransportSourceName);
    graph.AddFilter(udp, kUdpTransportSourceName);
    EXPECT_TRUE(GraphHasUdpTransportSource(&graph));

    EXPECT_FALSE(GraphHasFilterClass(nullptr, kSomeClass));
    EXPECT_FALSE(GraphHasFamilyFilter(nullptr));
    EXPECT_FALSE(GraphHasUdpTransportSource(nullptr));
    // Every filter handed out is let go of again: the graph's reference remains.
    EXPECT_EQ(net[L"One"]->References(), 2);
    // Two is one reference from the filter's creation and one held by the graph. A query that kept
    // what the enumerator gave it would show up here as three or more.
    EXPECT_EQ(udp->References(), 2);
}

// ------------------------------------------------------ frame-rate search

// V -> U -> F: the search starts at F.
class FrameRateTest : public ::testing::Test {
protected:
    // Makes the pins without linking them. Tests that call Connect get both links; the others link
    // only what they examine.
    void SetUp() override {
        for (const wchar_t* name : {L"V", L"U", L"F"}) net_.Filter(name);
        vOut_ = net_.Output(L"V");
        uIn_ = net_.Input(L"U");
        uOut_ = net_.Output(L"U");
        fIn_ = net_.Input(L"F");
    }
    // The arguments run downstream: the first duration belongs to the link V to U, the second to
    // the link U to F, which the search reads first.
    void Connect(REFERENCE_TIME upstream, REFERENCE_TIME first) {
        MockNetwork::Link(vOut_, uIn_, VideoOf(upstream));
        MockNetwork::Link(uOut_, fIn_, VideoOf(first));
    }
    // The search from F, with the connection types it reads freed again.
    HRESULT Search(double* rate) {
        TaskMemoryGuard guard;
        // An EXPECT and not an ASSERT, since the fatal kind returns without a value and so cannot
        // be used in a function that returns an HRESULT.
        EXPECT_EQ(guard.Result(), S_OK);
        // Taken for each search and not once for the fixture, because tests add pins and links
        // between searches and so change what the counts should be.
        const std::vector<LONG> before = net_.References();
        const HRESULT hr = FindUpstreamFrameRate(net_[L"F"], rate);
        EXPECT_EQ(guard.Outstanding(), 0);
        EXPECT_EQ(net_.References(), before);
        return hr;
    }

    MockNetwork net_;
    MockPin* vOut_ = nullptr;
    MockPin* uIn_ = nullptr;
    MockPin* uOut_ = nullptr;
    MockPin* fIn_ = nullptr;
};

struct RateCase {
    const char* name;
    REFERENCE_TIME upstream;
    REFERENCE_TIME first;
    HRESULT result;
    // What the out parameter must hold afterwards, also where the result is a failure. The rate is
    // 10,000,000 divided by the duration: 400000 gives 25, 333333 gives about 30.00003, and -5
    // gives -2,000,000.
    double rate;
};

// The division for a duration of zero is done in floating point, which yields infinity instead of
// a fault. The search accepts that as a found rate and does not go on upstream.
const double kInfinity = std::numeric_limits<double>::infinity();

// clang-format off
const RateCase kRateCases[] = {
    {"FirstLink25",          400000, 400000,  S_OK, 25.0},
    {"FirstLinkNtsc",        400000, 333333,  S_OK, 10000000.0 / 333333.0},
    {"ZeroIsInfinite",       400000, 0,       S_OK, kInfinity},
    // Only an unusable duration sends the search upstream.
    {"NegativeGoesUpstream", 400000, -1,      S_OK, 25.0},
    {"NegativeEverywhere",   -5,     -1,      VFW_E_NOT_FOUND, -10000000.0 / 5.0},
};
// clang-format on

class RateSearchTest : public FrameRateTest, public ::testing::WithParamInterface<RateCase> {};

// In NegativeEverywhere the -1 on F's input sends the search to U, whose input has -5. V has no
// input to go on with, so the result is VFW_E_NOT_FOUND, yet the rate still holds -2,000,000 from
// the last link read. Callers must go by the result, not by the rate.
TEST_P(RateSearchTest, FromTheFiltersVideoInput) {
    const RateCase& c = GetParam();
    Connect(c.upstream, c.first);
    double rate = 0.0;
    EXPECT_EQ(Search(&rate), c.result);
    EXPECT_DOUBLE_EQ(rate, c.rate);
    // The same from the pin itself.
    rate = 0.0;
    EXPECT_EQ(FindFrameRateFromPin(fIn_, &rate), c.result);
    EXPECT_DOUBLE_EQ(rate, c.rate);
}

// The names become part of the test names, so they must be unique within the table and hold
// nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Durations, RateSearchTest, ::testing::ValuesIn(kRateCases),
                         [](const ::testing::TestParamInfo<RateCase>& info) { return info.param.name; });

TEST_F(FrameRateTest, AFilterWithoutAConnectedVideoInputFindsNothing) {
    // Seven is a mark that no search here could produce. Finding 0.0 afterwards proves that the
    // search clears the rate itself when it reads no link at all.
    double rate = 7.0;
    EXPECT_EQ(Search(&rate), VFW_E_NOT_FOUND);
    EXPECT_EQ(rate, 0.0);
    // Audio is no video.
    MockNetwork::Link(uOut_, fIn_, TypeOfMajor(MEDIATYPE_Audio));
    rate = 7.0;
    EXPECT_EQ(Search(&rate), VFW_E_NOT_FOUND);
    EXPECT_EQ(rate, 0.0);
    // An unconnected pin answers its own ConnectionMediaType.
    EXPECT_EQ(FindFrameRateFromPin(uIn_, &rate), VFW_E_NOT_CONNECTED);
}

// A missing format is not treated like an unusable duration: the search stops at this link with
// S_OK and the rate of 333333 units, about 30.00003, instead of going upstream.
TEST_F(FrameRateTest, ATypeWithoutAVideoBlockCountsAsThirtyFrames) {
    CMediaType type;
    testtypes::FillType(testtypes::NoFormat(MEDIATYPE_Video, MEDIASUBTYPE_RGB24), &type);
    MockNetwork::Link(uOut_, fIn_, type);
    double rate = 0.0;
    EXPECT_EQ(Search(&rate), S_OK);
    EXPECT_DOUBLE_EQ(rate, 10000000.0 / 333333.0);
}

TEST_F(FrameRateTest, FailuresOfThePins) {
    // The -1 on the first link forces the search past F. Without it the failures set on U's output
    // pin would not be reached.
    Connect(400000, -1);
    double rate = 0.0;
    net_[L"F"]->enumPinsResult = E_ACCESSDENIED;
    EXPECT_EQ(FindUpstreamFrameRate(net_[L"F"], &rate), E_ACCESSDENIED);
    net_[L"F"]->enumPinsResult = S_OK;
    // Upstream of an output pin that names no filter there is nothing.
    uOut_->namesOwner = false;
    EXPECT_EQ(Search(&rate), VFW_E_NOT_FOUND);
    // The pin names its filter again before its direction fails. The two differ in outcome: a
    // missing filter simply ends the search with VFW_E_NOT_FOUND, while a failing QueryDirection
    // comes back to the caller as its own code.
    uOut_->namesOwner = true;
    uOut_->directionResult = E_UNEXPECTED;
    EXPECT_EQ(Search(&rate), E_UNEXPECTED);
    EXPECT_EQ(FindUpstreamFrameRate(nullptr, &rate), E_POINTER);
    EXPECT_EQ(FindUpstreamFrameRate(net_[L"F"], nullptr), E_POINTER);
    EXPECT_EQ(FindFrameRateFromPin(nullptr, &rate), E_POINTER);
    EXPECT_EQ(FindFrameRateFromPin(fIn_, nullptr), E_POINTER);
}

TEST_F(FrameRateTest, ACycleOfUnusableDurationsEndsWithAnError) {
    // F's output feeds U's second input: F <- U <- F <- ...
    MockNetwork::Link(uOut_, fIn_, VideoOf(-1));
    // U already has the unconnected input from SetUp, so this second one closes the loop. With -1
    // on both links no duration ever stops the search, and a bound has to; the code it returns
    // differs from the VFW_E_NOT_FOUND of a search that ran out of inputs.
    MockNetwork::Link(net_.Output(L"F"), net_.Input(L"U", L"in2"), VideoOf(-1));
    double rate = 0.0;
    EXPECT_EQ(Search(&rate), VFW_E_CIRCULAR_GRAPH);
}

// Two input pins that name each other as peers: no rate, and no endless
// search between them.
TEST_F(FrameRateTest, InputPinsThatNameEachOtherEndTheSearch) {
    MockNetwork::Link(uIn_, fIn_, VideoOf(-1));
    double rate = 0.0;
    // The result is VFW_E_NOT_FOUND and not the circular error: the search gives up at a peer that
    // is no output instead of going round until its bound.
    EXPECT_EQ(FindFrameRateFromPin(fIn_, &rate), VFW_E_NOT_FOUND);
    EXPECT_EQ(Search(&rate), VFW_E_NOT_FOUND);
}

// ------------------------------------------------------ media time, frames

class Seeking : public TestComObject<IMediaSeeking> {
public:
    // Records what it was asked, then writes the target on success alone. A failing conversion
    // leaves the caller's variable as it was, so the test can see what MediaTimeToFrame itself
    // does with the result. A null format is recorded as GUID_NULL.
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override {
        targetFormatSeen = targetFormat ? *targetFormat : GUID_NULL;
        sourceFormatSeen = sourceFormat ? *sourceFormat : GUID_NULL;
        sourceSeen = source;
        if (SUCCEEDED(result)) *target = answer;
        return result;
    }
    // This method and the rest of the interface refuse, so a conversion that leaned on the current
    // time format or on the duration would end in an error here.
    STDMETHODIMP GetCapabilities(DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP CheckCapabilities(DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP IsFormatSupported(const GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryPreferredFormat(GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTimeFormat(GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP IsUsingTimeFormat(const GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP SetTimeFormat(const GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetDuration(LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetStopPosition(LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentPosition(LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetPositions(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SetRate(double) override { return E_NOTIMPL; }
    STDMETHODIMP GetRate(double*) override { return E_NOTIMPL; }
    STDMETHODIMP GetPreroll(LONGLONG*) override { return E_NOTIMPL; }

    // Deliberately wider than 32 bits: 0x100000005 is 4,294,967,301, and its low half is 5.
    LONGLONG answer = 0x100000005LL;
    HRESULT result = S_OK;
    GUID targetFormatSeen = GUID_NULL;
    GUID sourceFormatSeen = GUID_NULL;
    LONGLONG sourceSeen = 0;
};

TEST(MediaTimeToFrameTest, KeepsTheLow32BitsOfTheFrameNumber) {
    Seeking seeking;
    LONG frame = 0;
    EXPECT_EQ(MediaTimeToFrame(seeking.Identity(), 12345678, &frame), S_OK);
    EXPECT_EQ(frame, 5);
    EXPECT_TRUE(IsEqualGUID(seeking.targetFormatSeen, TIME_FORMAT_FRAME));
    EXPECT_TRUE(IsEqualGUID(seeking.sourceFormatSeen, TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(seeking.sourceSeen, 12345678);
    // A negative number has its upper 32 bits set. Keeping the lower half as a signed LONG gives
    // -2 again, so small negative frames survive.
    seeking.answer = -2;
    EXPECT_EQ(MediaTimeToFrame(seeking.Identity(), 0, &frame), S_OK);
    EXPECT_EQ(frame, -2);

    seeking.result = E_NOTIMPL;
    // A mark to show that a failed conversion leaves the caller's frame alone: 77 must still be
    // there, not 0 and not the earlier -2.
    frame = 77;
    EXPECT_EQ(MediaTimeToFrame(seeking.Identity(), 0, &frame), E_NOTIMPL);
    EXPECT_EQ(frame, 77);
    EXPECT_EQ(seeking.References(), 1);

    MockFilter notSeeking(L"x");
    EXPECT_EQ(MediaTimeToFrame(&notSeeking, 0, &frame), E_NOINTERFACE);
    // A null object is E_UNEXPECTED, whereas a null result pointer is E_POINTER. The two codes are
    // not interchangeable for callers.
    EXPECT_EQ(MediaTimeToFrame(nullptr, 0, &frame), E_UNEXPECTED);
    EXPECT_EQ(MediaTimeToFrame(seeking.Identity(), 0, nullptr), E_POINTER);
}

// ---------------------------------------------------- references, services

TEST(ReferenceCountTest, OneMoreThanHeldAndUnchanged) {
    MockFilter filter(L"x");
    // The filter is created with one reference and the query counts its own on top, so it says 2.
    // After two more it says 4, while References() shows that 3 remain once the query is done.
    EXPECT_EQ(GetReferenceCount(&filter), 2u);
    filter.AddRef();
    filter.AddRef();
    EXPECT_EQ(GetReferenceCount(&filter), 4u);
    EXPECT_EQ(filter.References(), 3);
    filter.Release();
    filter.Release();
    EXPECT_EQ(GetReferenceCount(nullptr), 0u);
}

const GUID kService = {0x4b565356, 0x0001, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21}};

class Provider : public TestComObject<IServiceProvider> {
public:
    STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** ppv) override {
        // Counted before the service is checked, so refused requests count as well.
        ++calls;
        if (!IsEqualGUID(service, kService)) return E_NOINTERFACE;
        return QueryInterface(riid, ppv);
    }
    int calls = 0;
};

// An object with a site, or with its own provider, or both.
class SitedObject : public TestComObject<IObjectWithSite, IServiceProvider> {
public:
    // Keeps the pointer without adding a reference. The site must therefore outlive this object or
    // be taken away first; in the test the site is declared first and so is destroyed last.
    STDMETHODIMP SetSite(IUnknown* site) override {
        site_ = site;
        return S_OK;
    }
    STDMETHODIMP GetSite(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!site_) return E_FAIL;
        return site_->QueryInterface(riid, ppv);
    }
    // Grants whatever service is asked for and counts the request. If the object's own provider
    // were consulted by mistake, it would succeed and ownCalls would show it.
    STDMETHODIMP QueryService(REFGUID, REFIID riid, void** ppv) override {
        ++ownCalls;
        return TestComObject::QueryInterface(riid, ppv);
    }
    bool ownProvider = true;
    int ownCalls = 0;

protected:
    // The class derives from IServiceProvider in any case, so the interface has to be hidden here
    // to play an object that has a site but no provider.
    bool Answers(REFIID riid) const override { return ownProvider || !IsEqualIID(riid, IID_IServiceProvider); }

private:
    IUnknown* site_ = nullptr;
};

TEST(QueryServiceFromSiteTest, TheSitesProviderFirstThenTheObjectsOwn) {
    Provider site;
    SitedObject object;
    object.SetSite(site.Identity());
    void* service = nullptr;
    EXPECT_EQ(QueryServiceFromSite(object.Identity(), kService, IID_IServiceProvider, &service), S_OK);
    EXPECT_EQ(service, static_cast<IServiceProvider*>(&site));
    // The service arrives with a reference that the caller owns. Without this release the site's
    // count at the end would be 2.
    static_cast<IUnknown*>(service)->Release();
    EXPECT_EQ(site.calls, 1);
    EXPECT_EQ(object.ownCalls, 0);
    // A site that has a provider but refuses the service settles the matter: the object's own
    // provider would have granted it, yet ownCalls is still just 1 after the next step. The stale
    // pointer from the first request is replaced by null.
    EXPECT_EQ(QueryServiceFromSite(object.Identity(), GUID_NULL, IID_IServiceProvider, &service), E_NOINTERFACE);
    EXPECT_EQ(service, nullptr);

    // Without a site: the object's own provider.
    object.SetSite(nullptr);
    EXPECT_EQ(QueryServiceFromSite(object.Identity(), kService, IID_IObjectWithSite, &service), S_OK);
    EXPECT_EQ(service, static_cast<IObjectWithSite*>(&object));
    static_cast<IUnknown*>(service)->Release();
    EXPECT_EQ(object.ownCalls, 1);

    // Neither.
    object.ownProvider = false;
    EXPECT_EQ(QueryServiceFromSite(object.Identity(), kService, IID_IUnknown, &service), E_NOINTERFACE);
    // This object has neither a site interface nor a provider, and that gives the same
    // E_NOINTERFACE as an object whose site is empty and whose provider is hidden.
    MockFilter noSite(L"x");
    EXPECT_EQ(QueryServiceFromSite(&noSite, kService, IID_IUnknown, &service), E_NOINTERFACE);
    EXPECT_EQ(QueryServiceFromSite(nullptr, kService, IID_IUnknown, &service), E_POINTER);
    EXPECT_EQ(site.References(), 1);
    EXPECT_EQ(object.References(), 1);
}

}  // namespace
