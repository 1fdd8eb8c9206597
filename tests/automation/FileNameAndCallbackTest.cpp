// The two doors of "FileName" (IFileSinkFilter::SetFileName and
// put_FileName) share one setter that reads a plain string; and the
// callback that put_SaveOptionsCallback holds, counted reference by
// reference.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <comsupport/Bstr.h>
#include <comsupport/TaskMem.h>

#include "CallbackProbes.h"
#include "ComInit.h"
#include "DispatchCalls.h"
#include "InProcessKeeper.h"

using comsupport::TaskMem;

namespace {

// Sink is IFileSinkFilter::SetFileName, Vtable calls put_FileName directly, and Dispatch reaches
// the same put through IDispatch::Invoke.
enum class NameDoor { Sink, Vtable, Dispatch };

enum class NameFixture {
    Null,
    // A plain 259-character buffer, not a BSTR: the four bytes before it
    // would read as a length of far more than 259 characters.
    PlainBuffer259,
    Bstr260,
    // "D:\out\cut", NUL, "tail.png": a plain string ends at the NUL.
    EmbeddedNul,
    // A BSTR that claims 300 characters and whose text ends after
    // "D:\out\short".
    LongBstrShortText,
};

// One call through one door. result is the code of the member itself; stored is the name that both
// doors must read afterwards, which after a refusal is the name set beforehand.
struct NameCase {
    const char* name;
    NameDoor door;
    NameFixture fixture;
    bool running;
    HRESULT result;
    const wchar_t* stored;  // nullptr: the 259-character name
};

const wchar_t kKept[] = L"D:\\out\\kept.bmp";
const wchar_t kRunning[] = L"D:\\out\\run.bmp";

// The same refusal of 260 characters has two codes: the sink reports the Win32 error, while
// put_FileName answers S_FALSE, which is a success code. In the accepted rows the stored name ends
// in .bmp although the argument carries no extension, except for the plain buffer, which brings
// its own.
const NameCase kNameCases[] = {
    {"SinkTakesAPlainBuffer", NameDoor::Sink, NameFixture::PlainBuffer259, false, S_OK, nullptr},
    {"SinkRefuses260", NameDoor::Sink, NameFixture::Bstr260, false, HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE),
     kKept},
    {"VtableRefuses260", NameDoor::Vtable, NameFixture::Bstr260, false, S_FALSE, kKept},
    {"DispatchRefuses260", NameDoor::Dispatch, NameFixture::Bstr260, false, S_FALSE, kKept},
    {"SinkStopsAtTheNul", NameDoor::Sink, NameFixture::EmbeddedNul, false, S_OK, L"D:\\out\\cut.bmp"},
    {"VtableStopsAtTheNul", NameDoor::Vtable, NameFixture::EmbeddedNul, false, S_OK, L"D:\\out\\cut.bmp"},
    {"DispatchStopsAtTheNul", NameDoor::Dispatch, NameFixture::EmbeddedNul, false, S_OK, L"D:\\out\\cut.bmp"},
    {"VtableReadsTheTextNotTheLength", NameDoor::Vtable, NameFixture::LongBstrShortText, false, S_OK,
     L"D:\\out\\short.bmp"},
    {"DispatchReadsTheTextNotTheLength", NameDoor::Dispatch, NameFixture::LongBstrShortText, false, S_OK,
     L"D:\\out\\short.bmp"},
    {"SinkRefusedWhileWriting", NameDoor::Sink, NameFixture::EmbeddedNul, true, S_FALSE, kRunning},
    {"SinkRefusesNull", NameDoor::Sink, NameFixture::Null, false, E_POINTER, kKept},
};

// misleadingLength lies directly before text, where a BSTR keeps its length in bytes. A setter
// that called SysStringLen on text would read 0x7FFFFFF0 bytes, or 1073741816 characters, instead
// of stopping at the NUL after 259.
struct PlainName {
    DWORD misleadingLength;
    wchar_t text[260];
};

class FileNameDoorTest : public ::testing::TestWithParam<NameCase> {
protected:
    // Reads the name through both doors and expects them to agree, so each case checks the getters
    // too. The automation text is taken by its BSTR length, so characters kept after an embedded
    // NUL would show up as a difference.
    std::wstring Stored() {
        std::wstring fromAutomation;
        BSTR name = nullptr;
        EXPECT_EQ(keeper_.Automation()->get_FileName(&name), S_OK);
        if (name) fromAutomation.assign(name, SysStringLen(name));
        SysFreeString(name);
        LPOLESTR current = nullptr;
        EXPECT_EQ(keeper_.Sink()->GetCurFile(&current, nullptr), S_OK);
        // GetCurFile allocates the string with the COM task allocator; TaskMem takes it over and
        // frees it on return.
        TaskMem<wchar_t> fromSink(current);
        EXPECT_EQ(fromAutomation, std::wstring(current ? current : L"")) << "both doors read one name";
        return fromAutomation;
    }

    ComInit com_;
    InProcessKeeper keeper_;
};

TEST_P(FileNameDoorTest, OneSetterBehindBothDoors) {
    const NameCase& c = GetParam();
    ASSERT_TRUE(keeper_.Created());
    // 3 characters of "D:\", 252 of n and 4 of ".bmp" make 259, the longest name that fits
    // MAX_PATH with its terminating NUL.
    const std::wstring longest = L"D:\\" + std::wstring(252, L'n') + L".bmp";
    ASSERT_EQ(longest.size(), 259u);
    // The starting name is stored on the object directly, not through the doors under test. It has
    // to be set before Run, since a running filter refuses a new name.
    ASSERT_EQ(keeper_.Object()->StoreFileName(c.running ? kRunning : kKept), S_OK);
    if (c.running) {
        ASSERT_EQ(keeper_.Filter()->Run(0), S_OK);
    }

    PlainName plain = {0x7FFFFFF0u, {}};
    BSTR bstr = nullptr;
    const wchar_t* argument = nullptr;
    // clang-format off
    switch (c.fixture) {
    case NameFixture::Null: break;
    case NameFixture::PlainBuffer259:
        wcscpy(plain.text, longest.c_str());
        argument = plain.text;
        break;
    // One character more makes 260, the shortest name that is too long.
    case NameFixture::Bstr260: bstr = SysAllocString((longest + L"x").c_str()); break;
    // 19 characters are 10 for "D:\out\cut", 1 for the NUL and 8 for "tail.png". SysAllocString
    // would stop at the NUL and lose the tail.
    case NameFixture::EmbeddedNul: bstr = SysAllocStringLen(L"D:\\out\\cut\0tail.png", 19); break;
    case NameFixture::LongBstrShortText: {
        std::wstring text(300, L'\0');
        // Replacing 12 characters with 12 keeps the string at 300, so the BSTR reports 300 while
        // its text ends after 12. A setter that trusted the length would refuse it as too long.
        text.replace(0, 12, L"D:\\out\\short");
        bstr = SysAllocStringLen(text.c_str(), 300);
        break;
    }
    }
    // clang-format on
    if (bstr) argument = bstr;

    // clang-format off
    switch (c.door) {
    case NameDoor::Sink: EXPECT_EQ(keeper_.Sink()->SetFileName(argument, nullptr), c.result); break;
    case NameDoor::Vtable: EXPECT_EQ(keeper_.Automation()->put_FileName(bstr), c.result); break;
    case NameDoor::Dispatch: {
        // The Variant frees its string, and bstr is freed below as well, so it gets a copy.
        // Copying by length keeps the embedded NUL and the false length of 300.
        Variant value = Variant::String(SysAllocStringLen(bstr, SysStringLen(bstr)));
        // Success codes fold into S_OK on this path, so a refusal with S_FALSE looks like a
        // success here. Only the stored name checked at the end tells them apart.
        ExpectDispatchResult(InvokeMember(keeper_.Dispatch(), 2, DISPATCH_PROPERTYPUT, {&*value}, nullptr), c.result);
        break;
    }
    }
    // clang-format on
    SysFreeString(bstr);
    EXPECT_EQ(Stored(), c.stored ? std::wstring(c.stored) : longest);
}

INSTANTIATE_TEST_SUITE_P(Automation, FileNameDoorTest, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; });

// The callback held, step by step: each step hands an object (or nothing)
// and names the references every probe then has; the test holds one each.
enum class Handed { Nothing, First, Second, Plain, TearOff };

// The numbers are whole reference counts, not changes: 1 is the test's own reference and 2 means
// that the filter holds one too.
struct CallbackStep {
    const char* what;
    Handed handed;
    HRESULT result;
    LONG first, second, plain, tearOff, tearOffCallback;
};

// The steps run in this order on one filter, and each starts from what the one before left
// installed. The refused plain object must leave the first callback held, so first stays at 2 in
// that row.
const CallbackStep kCallbackSteps[] = {
    {"removing when none is held", Handed::Nothing, E_POINTER, 1, 1, 1, 1, 1},
    {"installing the first", Handed::First, S_OK, 2, 1, 1, 1, 1},
    {"installing the first again", Handed::First, S_OK, 2, 1, 1, 1, 1},
    {"an object without the callback interface", Handed::Plain, E_NOINTERFACE, 2, 1, 1, 1, 1},
    {"the second replaces the first", Handed::Second, S_OK, 1, 2, 1, 1, 1},
    {"removing the second", Handed::Nothing, S_OK, 1, 1, 1, 1, 1},
    {"removing again", Handed::Nothing, E_POINTER, 1, 1, 1, 1, 1},
    {"an object whose callback is a part of it", Handed::TearOff, S_OK, 1, 1, 1, 1, 2},
};

TEST(SaveOptionsCallbackTest, HoldsWhatTheObjectAnswersForTheCallback) {
    ComInit com;
    // The probes are declared outside the keeper's block so that they outlive the filter, and
    // their counts can still be read once it is gone.
    CallbackProbe first;
    CallbackProbe second;
    PlainProbe plain;
    TearOffProbe tearOff;
    {
        InProcessKeeper keeper;
        ASSERT_TRUE(keeper.Created());
        for (const CallbackStep& step : kCallbackSteps) {
            SCOPED_TRACE(step.what);
            // The pointer stays an IUnknown pointer, so the plain and tear-off probes arrive
            // without being callback interfaces. The filter has to ask them through QueryInterface
            // before it can call them.
            IUnknown* handed = nullptr;
            // clang-format off
            switch (step.handed) {
            case Handed::Nothing: break;
            case Handed::First: handed = &first; break;
            case Handed::Second: handed = &second; break;
            case Handed::Plain: handed = &plain; break;
            case Handed::TearOff: handed = &tearOff; break;
            }
            // clang-format on
            // Handed over as it is, the way a pointer arrives from a script.
            EXPECT_EQ(keeper.Automation()->put_SaveOptionsCallback(reinterpret_cast<IKVFrmKeepUserCallback*>(handed)),
                      step.result);
            EXPECT_EQ(first.References(), step.first);
            EXPECT_EQ(second.References(), step.second);
            EXPECT_EQ(plain.References(), step.plain);
            EXPECT_EQ(tearOff.References(), step.tearOff);
            // In the tear-off step the object itself stays at 1 and its callback part goes to 2. A
            // filter that held the pointer it was handed would show the reverse.
            EXPECT_EQ(tearOff.Callback().References(), step.tearOffCallback);
        }
    }
    // The last step leaves the tear-off callback installed on purpose, so the filter is destroyed
    // while it still holds a reference.
    EXPECT_EQ(tearOff.Callback().References(), 1) << "the filter's end releases the callback it held";
    EXPECT_EQ(first.References(), 1);
    EXPECT_EQ(second.References(), 1);
}

// A name read while another thread sets it is one of the names, never a
// mixture of both.
TEST(FileNameReadTest, ANameReadWhileItIsSetIsOneOfTheNames) {
    ComInit com;
    InProcessKeeper keeper;
    ASSERT_TRUE(keeper.Created());
    const std::wstring shortName = L"D:\\b.bmp";
    // The names have 8 and 207 characters and differ from the fourth on, so a mixture of one
    // name's length or start with the other's text equals neither.
    const std::wstring longName = L"D:\\" + std::wstring(200, L'a') + L".bmp";
    std::atomic<bool> done{false};
    std::thread setter([&] {
        ComInit setterCom;
        comsupport::Bstr names[2] = {comsupport::Bstr::Copy(shortName.c_str()),
                                     comsupport::Bstr::Copy(longName.c_str())};
        // Alternates the two names without a pause until the reader is done, so the reads keep
        // meeting a name that is changing.
        for (int i = 0; !done; ++i) keeper.Automation()->put_FileName(names[i % 2].Get());
    });
    int mixed = 0;
    // The loop stops at the first mixture, since one is enough to fail the test.
    for (int i = 0; i < 20000 && mixed == 0; ++i) {
        comsupport::Bstr read;
        ASSERT_EQ(keeper.Automation()->get_FileName(read.ReleaseAndGetAddressOf()), S_OK);
        const std::wstring text(read.Get() ? read.Get() : L"");
        // An empty name is accepted because the reader may be ahead of the setter's first call.
        if (text != shortName && text != longName && !text.empty()) ++mixed;
    }
    // The setter leaves its loop only when it sees this flag, so it must be set before the join,
    // or the join would never return.
    done = true;
    setter.join();
    EXPECT_EQ(mixed, 0);
}

// IDispatch refuses missing arrays instead of handing them on.
TEST(DispatchArgumentsTest, NamesWithoutTheirArraysAreRefused) {
    ComInit com;
    InProcessKeeper keeper;
    ASSERT_TRUE(keeper.Created());
    // The two pointers lead to separate dispatch implementations in one object, so each needs its
    // own check. The missing arrays must be refused before the name is looked at, because Common's
    // part need not know "FileName".
    for (IDispatch* dispatch : {keeper.Dispatch(), static_cast<IDispatch*>(keeper.Common())}) {
        wchar_t name[] = L"FileName";
        LPOLESTR names[] = {name};
        DISPID id = 0;
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, nullptr, 1, LOCALE_USER_DEFAULT, &id), E_INVALIDARG);
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, nullptr), E_INVALIDARG);
    }
}

}  // namespace
