// IKMMCommon of the filter object, through its vtable and through IDispatch
// (Wine's ITypeInfo::Invoke over the type library): the filter's name and
// state in Wine's filter graph, its one input pin unconnected and connected
// to bottom-up and top-down RGB24 and to RGB555 video, pin indexes other
// than 0, the output questions it refuses and the members it leaves to the
// base, whose out values stay untouched; the memory commands by vtable.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <comsupport/ComPtr.h>

#include "ComInit.h"
#include "DispatchCalls.h"
#include "InProcessKeeper.h"
#include "PinLookup.h"
#include "SettingsImages.h"
#include "TestPaths.h"
#include "TestPushSource.h"
#include "TextConversion.h"

using comsupport::ComPtr;

namespace {

// The value fits a positive 16-bit number (0x5EED is 24301), so it survives the cast to
// VARIANT_BOOL and back to long. It is also none of the numbers that the questions expect.
constexpr LONG kUntouched = 0x5EED;

enum class Connection { None, Rgb24BottomUp, Rgb24TopDown, Rgb555 };

// What a member answers: its result and, on success, its value.
struct Answer {
    // For a dispatch call this is the member's own code, taken out of the exception information
    // where needed, so both doors can be compared with the same expected value.
    HRESULT hr;
    long number;
    std::wstring text;
    bool untouched;  // the out value kept what it held
};

// A question member of IKMMCommon by its dispatch id, through the vtable,
// its out value holding kUntouched (or a string of that) before the call.
Answer AskVtable(IKMMCommon* common, DISPID id, LONG pin) {
    LONG number = kUntouched;
    VARIANT_BOOL flag = static_cast<VARIANT_BOOL>(kUntouched);
    // This is no real string but a pointer made from the marker number. It may be compared but
    // must never be read or freed.
    BSTR untouched = reinterpret_cast<BSTR>(static_cast<INT_PTR>(kUntouched));
    BSTR text = untouched;
    HRESULT hr = E_NOTIMPL;
    // clang-format off
    switch (id) {
    case 1: hr = common->get_FilterName(&text); break;
    case 8: hr = common->get_FilterState(&number); break;
    case 9: hr = common->get_InputPinsCount(&number); break;
    case 10: hr = common->get_OutputPinsCount(&number); break;
    case 11: hr = common->get_InputPinName(pin, &text); break;
    case 12: hr = common->get_OutputPinName(pin, &text); break;
    // The flag is copied whatever hr says. VARIANT_TRUE becomes -1, and a flag that was not
    // written becomes kUntouched again, so the comparison below works for flags as well as for
    // longs.
    case 13: hr = common->get_IsKOVAInputPinConnected(pin, &flag); number = flag; break;
    case 14: hr = common->get_IsKOVAOutputPinConnected(pin, &flag); number = flag; break;
    case 15: hr = common->get_InputPinStreamType(pin, &number); break;
    case 16: hr = common->get_OutputPinStreamType(pin, &number); break;
    case 17: hr = common->get_InWidth(pin, &number); break;
    case 18: hr = common->get_InHeight(pin, &number); break;
    case 19: hr = common->get_OutWidth(pin, &number); break;
    case 20: hr = common->get_OutHeight(pin, &number); break;
    case 21: hr = common->get_InBits(pin, &number); break;
    case 22: hr = common->get_OutBits(pin, &number); break;
    case 23: hr = common->get_InChannels(pin, &number); break;
    case 24: hr = common->get_OutChannels(pin, &number); break;
    case 25: hr = common->get_InBitsPerSample(pin, &number); break;
    case 26: hr = common->get_OutBitsPerSample(pin, &number); break;
    case 27: hr = common->get_InSamplesPerSec(pin, &number); break;
    case 28: hr = common->get_OutSamplesPerSec(pin, &number); break;
    case 29: hr = common->get_InputAspectRatioX(pin, &number); break;
    case 30: hr = common->get_InputAspectRatioY(pin, &number); break;
    case 31: hr = common->get_InputPinStreamSubType(pin, &text); break;
    default: ADD_FAILURE() << "no question of dispid " << id;
    }
    // clang-format on
    Answer answer{hr, number, L"", false};
    // These are the members that answer with a string; they leave number alone, so the string
    // pointer is what tells whether anything was written.
    if (id == 1 || id == 11 || id == 12 || id == 31) {
        answer.untouched = text == untouched;
        if (!answer.untouched && text) answer.text = text;
        // Only a pointer that the member replaced is a real BSTR and ours to free. Freeing the
        // marker would corrupt the heap or crash.
        if (!answer.untouched) SysFreeString(text);
    } else {
        answer.untouched = number == kUntouched;
    }
    return answer;
}

// The same through IDispatch: the member's code and its value. (What the
// result holds after a failure is the type library's business.)
Answer AskDispatch(IDispatch* dispatch, DISPID id, LONG pin, bool indexed) {
    Variant index = Variant::Long(pin);
    Variant result;
    std::vector<const VARIANT*> arguments;
    // Members without a pin parameter have to be invoked with no arguments at all, since Invoke
    // checks the argument count.
    if (indexed) arguments.push_back(&*index);
    const DispatchOutcome outcome = InvokeMember(dispatch, id, DISPATCH_PROPERTYGET, arguments, result.Get());
    // untouched stays false on this path: Invoke works with a result VARIANT, not with the
    // member's own out value, so only the vtable path can tell.
    Answer answer{outcome.member, 0, L"", false};
    // A NULL BSTR stands for an empty string, and building a wstring from the null pointer would
    // be undefined.
    if (V_VT(result.Get()) == VT_BSTR) answer.text = V_BSTR(result.Get()) ? V_BSTR(result.Get()) : L"";
    if (V_VT(result.Get()) == VT_I4) answer.number = V_I4(result.Get());
    if (V_VT(result.Get()) == VT_BOOL) answer.number = V_BOOL(result.Get());
    return answer;
}

// A row is asked through both doors. indexed matters only to the dispatch call, which must know
// whether to pass the pin; the vtable call passes the pin where the member has one. number and
// text are compared only when hr is a success code.
struct QuestionCase {
    const char* name;
    Connection connection;
    DISPID id;
    bool indexed;
    LONG pin;
    HRESULT hr;
    long number;
    const wchar_t* text;  // the answer of a string member
};

// clang-format off
const QuestionCase kQuestions[] = {
    {"FilterName",                   Connection::None,          1,  false, 0,  S_OK,         0,    L"KOVA Framekeep (2)"},
    {"InputPinsCount",               Connection::None,          9,  false, 0,  S_OK,         1,    nullptr},
    {"InputPinName",                 Connection::None,          11, true,  0,  S_OK,         0,    L"Input"},
    {"InputPinNameOfPin1",           Connection::None,          11, true,  1,  E_INVALIDARG, 0,    nullptr},
    {"InputPinNameOfPinMinus1",      Connection::None,          11, true,  -1, E_INVALIDARG, 0,    nullptr},
    {"NotConnected",                 Connection::None,          13, true,  0,  S_OK,         0,    nullptr},
    {"Connected",                    Connection::Rgb24BottomUp, 13, true,  0,  S_OK,         -1,   nullptr},
    {"ConnectedOfPin1",              Connection::Rgb24BottomUp, 13, true,  1,  E_INVALIDARG, 0,    nullptr},
    {"StreamTypeIsVideo",            Connection::None,          15, true,  0,  S_OK,         1,    nullptr},
    {"StreamTypeOfPin1",             Connection::None,          15, true,  1,  E_INVALIDARG, 0,    nullptr},
    {"StreamTypeOfPinMinus1",        Connection::None,          15, true,  -1, E_INVALIDARG, 0,    nullptr},
    {"WidthUnconnected",             Connection::None,          17, true,  0,  S_OK,         -1,   nullptr},
    {"HeightUnconnected",            Connection::None,          18, true,  0,  S_OK,         -1,   nullptr},
    {"BitsUnconnected",              Connection::None,          21, true,  0,  S_OK,         -1,   nullptr},
    {"WidthBottomUp",                Connection::Rgb24BottomUp, 17, true,  0,  S_OK,         320,  nullptr},
    {"HeightBottomUp",               Connection::Rgb24BottomUp, 18, true,  0,  S_OK,         240,  nullptr},
    {"BitsBottomUp",                 Connection::Rgb24BottomUp, 21, true,  0,  S_OK,         24,   nullptr},
    {"WidthTopDown",                 Connection::Rgb24TopDown,  17, true,  0,  S_OK,         320,  nullptr},
    {"HeightTopDownIsNegative",      Connection::Rgb24TopDown,  18, true,  0,  S_OK,         -240, nullptr},
    {"BitsRgb555",                   Connection::Rgb555,        21, true,  0,  S_OK,         16,   nullptr},
    {"WidthRgb555",                  Connection::Rgb555,        17, true,  0,  S_OK,         32,   nullptr},
    {"WidthOfPin1",                  Connection::Rgb24BottomUp, 17, true,  1,  E_INVALIDARG, 0,    nullptr},
    {"HeightOfPinMinus1",            Connection::Rgb24BottomUp, 18, true,  -1, E_INVALIDARG, 0,    nullptr},
    {"BitsOfPin1",                   Connection::Rgb24BottomUp, 21, true,  1,  E_INVALIDARG, 0,    nullptr},
    // No output pin.
    {"OutputPinsCount",              Connection::None,          10, false, 0,  E_UNEXPECTED, 0,    nullptr},
    {"OutputPinName",                Connection::None,          12, true,  0,  E_UNEXPECTED, 0,    nullptr},
    {"OutputConnected",              Connection::Rgb24BottomUp, 14, true,  0,  E_UNEXPECTED, 0,    nullptr},
    {"OutputStreamType",             Connection::None,          16, true,  0,  E_UNEXPECTED, 0,    nullptr},
    {"OutWidth",                     Connection::Rgb24BottomUp, 19, true,  0,  E_UNEXPECTED, 0,    nullptr},
    {"OutHeight",                    Connection::Rgb24BottomUp, 20, true,  1,  E_UNEXPECTED, 0,    nullptr},
    {"OutBits",                      Connection::Rgb24BottomUp, 22, true,  -1, E_UNEXPECTED, 0,    nullptr},
    // Left to the base.
    {"InChannels",                   Connection::Rgb24BottomUp, 23, true,  0,  E_NOTIMPL,    0,    nullptr},
    {"OutChannels",                  Connection::None,          24, true,  0,  E_NOTIMPL,    0,    nullptr},
    {"InBitsPerSample",              Connection::None,          25, true,  0,  E_NOTIMPL,    0,    nullptr},
    {"OutBitsPerSample",             Connection::None,          26, true,  0,  E_NOTIMPL,    0,    nullptr},
    {"InSamplesPerSec",              Connection::None,          27, true,  0,  E_NOTIMPL,    0,    nullptr},
    {"OutSamplesPerSec",             Connection::None,          28, true,  0,  E_NOTIMPL,    0,    nullptr},
    {"InputAspectRatioX",            Connection::Rgb24BottomUp, 29, true,  0,  E_NOTIMPL,    0,    nullptr},
    {"InputAspectRatioY",            Connection::Rgb24BottomUp, 30, true,  0,  E_NOTIMPL,    0,    nullptr},
    {"InputPinStreamSubType",        Connection::Rgb24BottomUp, 31, true,  0,  E_NOTIMPL,    0,    nullptr},
};
// clang-format on

enum class Door { Vtable, Dispatch };

// The filter object in Wine's filter graph, its pin connected to the push
// source as the case asks.
class FilterCommonFixture {
protected:
    // The ASSERTs return from Build only. As Build is the whole of SetUp in the fixtures that use
    // it, a fatal failure still keeps the test body from running.
    void Build(Connection connection) {
        keeper_ = std::make_unique<InProcessKeeper>();
        ASSERT_TRUE(keeper_->Created() && keeper_->Common());
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   graph_.ReleaseAndGetVoidAddress()),
                  S_OK);
        // The filter's name is the one given to it here, so this text and the FilterName row of
        // the table must stay the same.
        ASSERT_EQ(graph_->AddFilter(keeper_->Filter(), L"KOVA Framekeep (2)"), S_OK);
        if (connection == Connection::None) return;
        PushSourceFormat format;
        format.width = 320;
        // In a bitmap header a negative height means that the rows run from the top down. The sign
        // must come back unchanged, which is why HeightTopDownIsNegative expects -240.
        format.height = connection == Connection::Rgb24TopDown ? -240 : 240;
        // The smaller picture replaces the 320 by 240 set above. RGB555 uses 15 bits for colour
        // but 16 for storage, and BitsRgb555 expects the 16.
        if (connection == Connection::Rgb555) {
            format.subtype = MEDIASUBTYPE_RGB555;
            format.bitCount = 16;
            format.width = 32;
            format.height = 24;
        }
        TestPushSource* source = nullptr;
        ASSERT_EQ(TestPushSource::Create(format, source_.ReleaseAndGetAddressOf(), &source), S_OK);
        ASSERT_EQ(graph_->AddFilter(source_.Get(), L"Source"), S_OK);
        ComPtr<IPin> input = FirstPin(keeper_->Filter(), PINDIR_INPUT);
        // ConnectDirect joins the two pins without inserting filters between them, so the format
        // that the keeper reports is the one the source offers. The null media type leaves the
        // choice to the pins.
        ASSERT_EQ(graph_->ConnectDirect(source->OutputPin(), input.Get(), nullptr), S_OK);
    }

    void Teardown() {
        // Build may have failed before it made the graph, so there may be nothing to stop.
        if (graph_) {
            ComPtr<IMediaControl> control;
            // The graph has to stop before it is released, so that no samples are on their way
            // while the source and the keeper are taken apart.
            if (SUCCEEDED(graph_.As(IID_IMediaControl, &control))) control->Stop();
        }
        // The graph holds references to both filters and goes first; the keeper goes last, after
        // the source that was connected to it.
        graph_.Reset();
        source_.Reset();
        keeper_.reset();
    }

    IKMMCommon* Common() const { return keeper_->Common(); }

    // Declared first and therefore destroyed last, so COM is still initialised if the other
    // members are released by the destructor instead of by Teardown.
    ComInit com_;
    std::unique_ptr<InProcessKeeper> keeper_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IBaseFilter> source_;
};

// Runs each row of the table twice, once for each door, with a filter and a graph built anew for
// each run.
class QuestionTest : public FilterCommonFixture, public ::testing::TestWithParam<std::tuple<QuestionCase, Door>> {
protected:
    void SetUp() override { Build(std::get<0>(GetParam()).connection); }
    void TearDown() override { Teardown(); }
};

TEST_P(QuestionTest, AnswersAsTheTableSays) {
    const QuestionCase& c = std::get<0>(GetParam());
    const bool vtable = std::get<1>(GetParam()) == Door::Vtable;
    const Answer answer = vtable ? AskVtable(Common(), c.id, c.pin) : AskDispatch(Common(), c.id, c.pin, c.indexed);
    EXPECT_EQ(answer.hr, c.hr);
    // Only the code is compared after a failure, plus the untouched out value where the vtable
    // call lets the test see it. The number and text of such a row are fillers.
    if (FAILED(c.hr)) {
        if (vtable) {
            EXPECT_TRUE(answer.untouched) << "a refused question writes nothing";
        }
    } else if (c.text) {
        EXPECT_EQ(answer.text, c.text);
    } else {
        EXPECT_EQ(answer.number, c.number);
    }
}

INSTANTIATE_TEST_SUITE_P(Common, QuestionTest,
                         ::testing::Combine(::testing::ValuesIn(kQuestions),
                                            ::testing::Values(Door::Vtable, Door::Dispatch)),
                         [](const ::testing::TestParamInfo<std::tuple<QuestionCase, Door>>& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores, so the door is appended to tell the two runs of a row
                             // apart, as in "WidthBottomUp_Vtable".
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Door::Vtable ? "_Vtable" : "_Dispatch");
                         });

class FilterCommonTest : public FilterCommonFixture, public ::testing::Test {
protected:
    // The connected graph lets the state test pause and run with a source that delivers samples.
    void SetUp() override { Build(Connection::Rgb24BottomUp); }
    void TearDown() override { Teardown(); }
};

TEST_F(FilterCommonTest, TheStateFollowsWineGraph) {
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph_.As(IID_IMediaControl, &control), S_OK);
    // The numbers are those of FILTER_STATE: 0 stopped, 1 paused, 2 running. The steps go up
    // through paused to running and back to stopped, and each starts from the state that the one
    // before reached.
    const struct {
        HRESULT (STDMETHODCALLTYPE IMediaControl::*change)();
        long state;
    } steps[] = {{&IMediaControl::Pause, 1}, {&IMediaControl::Run, 2}, {&IMediaControl::Stop, 0}};
    EXPECT_EQ(AskVtable(Common(), 8, 0).number, 0);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.state);
        // SUCCEEDED instead of S_OK, because a graph may answer S_FALSE when the change of state
        // is not complete yet.
        ASSERT_TRUE(SUCCEEDED((control.Get()->*step.change)()));
        const Answer byVtable = AskVtable(Common(), 8, 0);
        EXPECT_EQ(byVtable.hr, S_OK);
        EXPECT_EQ(byVtable.number, step.state);
        const Answer byDispatch = AskDispatch(Common(), 8, 0, false);
        EXPECT_EQ(byDispatch.hr, S_OK);
        EXPECT_EQ(byDispatch.number, step.state);
    }
}

TEST_F(FilterCommonTest, MissingOutPointers) {
    // Here the pin index is valid and the pin is connected where an index is asked for, so the
    // missing pointer is the only reason to refuse.
    EXPECT_EQ(Common()->get_FilterName(nullptr), E_POINTER);
    EXPECT_EQ(Common()->get_FilterState(nullptr), E_POINTER);
    EXPECT_EQ(Common()->get_InputPinsCount(nullptr), E_POINTER);
    EXPECT_EQ(Common()->get_InputPinName(0, nullptr), E_POINTER);
    EXPECT_EQ(Common()->get_IsKOVAInputPinConnected(0, nullptr), E_POINTER);
    EXPECT_EQ(Common()->get_InWidth(0, nullptr), E_POINTER);
    EXPECT_EQ(Common()->get_InHeight(0, nullptr), E_POINTER);
    EXPECT_EQ(Common()->get_InBits(0, nullptr), E_POINTER);
    // Its pointer is tested for writing, as for any other unusable one.
    EXPECT_EQ(Common()->get_InputPinStreamType(0, nullptr), E_INVALIDARG);
}

// The pin name's filter reference is given back.
TEST_F(FilterCommonTest, ThePinNameKeepsTheFilterReferences) {
    IBaseFilter* filter = keeper_->Filter();
    // Both counts are the return value of an AddRef that is undone at once. Each therefore
    // includes one extra reference, and the two can be compared directly.
    const ULONG before = filter->AddRef();
    filter->Release();
    BSTR name = nullptr;
    ASSERT_EQ(Common()->get_InputPinName(0, &name), S_OK);
    EXPECT_STREQ(name, L"Input");
    SysFreeString(name);
    const ULONG after = filter->AddRef();
    filter->Release();
    EXPECT_EQ(after, before);
}

// Asked of the memory manager: a page that cannot be written, or that is
// guarded, is refused without writing to it (the guard stays armed).
TEST_F(FilterCommonTest, TheStreamTypeIsWrittenOnlyWhereMemoryIsWritable) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const SIZE_T page = system.dwPageSize;
    // Three pages with different protection lie side by side: the first writable, the second
    // read-only, the third writable but guarded. Their borders allow an address that is only
    // partly writable.
    BYTE* pages = static_cast<BYTE*>(VirtualAlloc(nullptr, 3 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_TRUE(pages);
    DWORD previous = 0;
    ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_READONLY, &previous));
    // PAGE_GUARD works once: the first access raises an exception and removes the flag. A probe
    // that simply tried the memory would therefore leave a trace.
    ASSERT_TRUE(VirtualProtect(pages + 2 * page, page, PAGE_READWRITE | PAGE_GUARD, &previous));
    // With pages of 4096 bytes this LONG covers bytes 4088 to 4091, wholly inside the writable
    // page.
    LONG* writable = reinterpret_cast<LONG*>(pages + page - 8);
    // This LONG covers bytes 4094 to 4097, so its first two bytes are writable and the last two
    // are not. A check of the first byte alone would accept it.
    LONG* straddling = reinterpret_cast<LONG*>(pages + page - 2);
    LONG* readOnly = reinterpret_cast<LONG*>(pages + page);
    LONG* guarded = reinterpret_cast<LONG*>(pages + 2 * page);
    EXPECT_EQ(Common()->get_InputPinStreamType(0, writable), S_OK);
    EXPECT_EQ(*writable, 1);
    EXPECT_EQ(Common()->get_InputPinStreamType(0, straddling), E_INVALIDARG);
    EXPECT_EQ(Common()->get_InputPinStreamType(0, readOnly), E_INVALIDARG);
    // Newly committed pages hold zeros, and the page can still be read, so a 0 here shows that the
    // refused call wrote nothing.
    EXPECT_EQ(*readOnly, 0);
    EXPECT_EQ(Common()->get_InputPinStreamType(0, guarded), E_INVALIDARG);
    // VirtualQuery reads the protection without touching the page. Reading *guarded instead would
    // set off the guard that this check is about.
    MEMORY_BASIC_INFORMATION region = {};
    ASSERT_EQ(VirtualQuery(guarded, &region, sizeof(region)), sizeof(region));
    EXPECT_TRUE(region.Protect & PAGE_GUARD) << "the guard page was not touched";
    // MEM_RELEASE requires a size of 0 and frees the whole reservation, whatever protection its
    // pages have.
    VirtualFree(pages, 0, MEM_RELEASE);
}

// ----------------------------------------------------- the memory commands

struct MemoryCase {
    // buffer and size say which of the two pointers are passed; written says whether the image
    // must be found in the buffer afterwards.
    const char* label;
    bool buffer;
    bool size;
    LONG room;  // *size on entry, from the image's size
    HRESULT hr;
    bool written;
};

// A size without a buffer only measures, and a buffer without a size is written in full on the
// caller's word. With both, the size is the room that the caller has, and one byte too few refuses
// the whole write instead of cutting the image short.
const MemoryCase kMemoryCases[] = {
    {"NoBufferNoSize", false, false, 0, E_INVALIDARG, false},
    {"Measures", false, true, 0, S_OK, false},
    {"WritesWhole", true, false, 0, S_OK, true},
    {"ExactRoom", true, true, 0, S_OK, true},
    {"MoreRoom", true, true, 16, S_OK, true},
    {"OneByteShort", true, true, -1, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), false},
};

TEST_F(FilterCommonTest, WriteToMemoryTakesTheSizeAsTheRoom) {
    ASSERT_EQ(keeper_->Sink()->SetFileName(L"C:\\frames\\a.bmp", nullptr), S_OK);
    const std::vector<BYTE> image = ImageOf(Common());
    // "C:\frames\a.bmp" has 15 characters of two bytes each, so 65 of the 95 bytes are left for
    // everything else. A setting added to the image changes the 65.
    ASSERT_EQ(image.size(), 65u + 2 * 15);
    for (const MemoryCase& c : kMemoryCases) {
        SCOPED_TRACE(c.label);
        // The buffer is 16 bytes longer than the image and filled with a pattern, so a write past
        // the image's end shows up. The MoreRoom row offers exactly these 16 bytes, so a larger
        // room there would need a larger buffer.
        std::vector<char> buffer(image.size() + 16, '\x5A');
        // Starts from the image's 95 bytes: OneByteShort offers 94 and MoreRoom 111.
        LONG size = static_cast<LONG>(image.size()) + c.room;
        EXPECT_EQ(Common()->WriteToMemory(c.buffer ? buffer.data() : nullptr, c.size ? &size : nullptr), c.hr);
        // On return the size is the image's own, also after the refusal for lack of room:
        // OneByteShort goes in with 94 and comes back with 95, which tells the caller what to
        // allocate. NoBufferNoSize passes no size to look at.
        if (c.size && c.hr != E_INVALIDARG) {
            EXPECT_EQ(size, static_cast<LONG>(image.size())) << "what was written, or what is needed";
        }
        // The whole buffer is compared, not just the image: a refused or measuring call must leave
        // the pattern complete, and a successful one must leave the 16 bytes behind the image
        // alone.
        std::vector<char> expected(image.size() + 16, '\x5A');
        if (c.written) std::memcpy(expected.data(), image.data(), image.size());
        EXPECT_EQ(buffer, expected);
    }
    EXPECT_EQ(Common()->LoadFromMemory(nullptr), E_INVALIDARG);
}

// The settings commands through the type library as well; settings files
// come with a later build.
TEST_F(FilterCommonTest, TheCommandsThroughDispatch) {
    DISPID id = DISPID_UNKNOWN;
    // The id is looked up by name before each call, so the test depends on the names in the type
    // library and not on the numbers behind them.
    ASSERT_EQ(IdOfName(Common(), L"CommitSettings", &id), S_OK);
    Variant result;
    ExpectDispatchResult(InvokeMember(Common(), id, DISPATCH_METHOD, {}, result.Get()), S_OK);
    ASSERT_EQ(IdOfName(Common(), L"LoadSettings", &id), S_OK);
    ExpectDispatchResult(InvokeMember(Common(), id, DISPATCH_METHOD, {}, result.Get()), S_OK);
    // The settings file travels out and back in through the same commands.
    const std::wstring path = ScratchDirectoryForTest() + L"\\settings.xml";
    // The order matters: the export writes the file that the import then reads. Swapped, the
    // import would look for a file that this test has not written yet.
    for (const wchar_t* name : {L"ExportSettings", L"ImportSettings"}) {
        SCOPED_TRACE(Narrow(name));
        ASSERT_EQ(IdOfName(Common(), name, &id), S_OK);
        // A new string for each command; the Variant frees it at the end of the round, after the
        // call has returned.
        Variant file = Variant::String(SysAllocString(path.c_str()));
        ExpectDispatchResult(InvokeMember(Common(), id, DISPATCH_METHOD, {&*file}, result.Get()), S_OK);
    }
}

// IKMMCommon and IKMMCommon1 are the same part; IDispatch stays IKVFrmKeep's.
TEST_F(FilterCommonTest, InterfacesOfTheCommonPart) {
    ComPtr<IKMMCommon1> first;
    ASSERT_EQ(Common()->QueryInterface(IID_IKMMCommon1, first.ReleaseAndGetVoidAddress()), S_OK);
    // Both pointers are brought to IUnknown so that the comparison is between two addresses of the
    // same type; equal addresses mean that one part of the object serves both interfaces.
    EXPECT_EQ(static_cast<IUnknown*>(first.Get()), static_cast<IUnknown*>(Common()));
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(Common()->QueryInterface(IID_IDispatch, dispatch.ReleaseAndGetVoidAddress()), S_OK);
    // Common's interface is itself derived from IDispatch, yet asking it for IID_IDispatch leads
    // to the other part of the object. A caller that wants the common members by dispatch must
    // therefore use the IKMMCommon pointer itself, as AskDispatch does.
    EXPECT_EQ(dispatch.Get(), keeper_->Dispatch());
    EXPECT_NE(static_cast<IDispatch*>(Common()), keeper_->Dispatch());
}

}  // namespace
