// Registered class names: the filter's, once the module is registered, and
// values that a hostile or careless writer of the registry left: without a
// terminator, too long for the buffer, cut to the caller's buffer.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <dshow.h>

#include <comsupport/ComPtr.h>
#include <comsupport/Handle.h>

#include "ComInit.h"
#include "ModuleLoader.h"
#include "common/trace/ClsidNames.h"
#include "common/trace/GraphDescriptions.h"

using comsupport::ComPtr;
using comsupport::RegKey;

namespace {

// StringFromGUID2 writes 38 characters with the braces and a terminator, 39 units in all, so 40
// are enough.
std::wstring ClassString(REFCLSID clsid) {
    wchar_t text[40];
    StringFromGUID2(clsid, text, 40);
    return text;
}

TEST(RegisteredNameTest, FilterIsKnownByItsRegisteredName) {
    ComInit com;
    FilterModule module;
    ASSERT_TRUE(module.Loaded());
    ASSERT_EQ(module.Register(), S_OK);
    wchar_t name[MAX_PATH] = L"";
    // Needs the Register call above: the name is read from the registry, and the same call fails
    // once Unregister has run.
    EXPECT_TRUE(GetClsidFriendlyName(kClsidFilter, name, MAX_PATH));
    EXPECT_STREQ(name, L"KOVA Framekeep (2)");
    // Room for four characters and the terminator. A name that does not fit is cut and still
    // counts as found.
    wchar_t cut[5];
    EXPECT_TRUE(GetClsidFriendlyName(kClsidFilter, cut, 5));
    EXPECT_STREQ(cut, L"KOVA");

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(module.Create(kClsidFilter, IID_IBaseFilter, &filter), S_OK);
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.ReleaseAndGetVoidAddress()),
              S_OK);
    // The graph gives the filter the name F1. The description therefore shows two names: this one
    // as Name, and the registered one as Name2.
    ASSERT_EQ(graph->AddFilter(filter.Get(), L"F1"), S_OK);
    char classText[40];
    snprintf(classText, sizeof(classText), "%ls", ClassString(kClsidFilter).c_str());
    EXPECT_EQ(std::string(FilterDescription(filter.Get())),
              std::string("Filter=(Name=F1, CLSID=") + classText + ", Name2=KOVA Framekeep (2))");
    // The graph holds a reference to the filter it was given, so it goes first. After the next
    // line the test holds no object of the module when it unregisters.
    graph.Reset();
    filter.Reset();
    EXPECT_EQ(module.Unregister(), S_OK);
    EXPECT_FALSE(GetClsidFriendlyName(kClsidFilter, name, MAX_PATH));
    // The buffer still held the full name from the first call, so an empty string here shows that
    // a failed lookup clears it.
    EXPECT_STREQ(name, L"");
}

// {0D9C3B8A-7E21-4F6B-9A35-2C1E8D4F6A7B}: a class of this test alone.
const CLSID kTestClass = {0x0D9C3B8A, 0x7E21, 0x4F6B, {0x9A, 0x35, 0x2C, 0x1E, 0x8D, 0x4F, 0x6A, 0x7B}};

// The class's default value as raw units, terminated or not.
class StoredNameTest : public ::testing::Test {
protected:
    // Runs after each test, even one that an ASSERT ended early, so no stored value reaches the
    // next test. A test that stored nothing has no key to delete, and the result is ignored.
    void TearDown() override { RegDeleteTreeW(HKEY_CLASSES_ROOT, Key().c_str()); }

    static std::wstring Key() { return L"CLSID\\" + ClassString(kTestClass); }
    // The registry counts a terminator that follows the data given: a unit
    // that is none follows here, so that the value is stored unterminated.
    void Store(const std::wstring& units) {
        RegKey key;
        ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, Key().c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
        const std::wstring followed = units + L'#';
        ASSERT_EQ(RegSetValueExW(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(followed.data()),
                                 static_cast<DWORD>(units.size() * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
};

// One stored value and the buffer it is read into. Sizes count wchar_t units, and the buffer
// includes the terminator.
struct StoredCase {
    const char* name;
    size_t units;  // stored without a terminator
    int buffer;
    BOOL read;
    size_t length;  // of what is read
};

// A value is read only if it fits whole with a terminator added: 259 + 1 fills MAX_PATH (260)
// exactly, while 260 + 1 is one too many. Likewise 3 units fit a buffer of 4 and 5 do not.
const StoredCase kStoredCases[] = {
    {"Short", 5, MAX_PATH, TRUE, 5},
    {"FillsTheBufferButTheTerminator", 259, MAX_PATH, TRUE, 259},
    {"OneUnitTooLong", 260, MAX_PATH, FALSE, 0},
    {"FarTooLong", 1000, MAX_PATH, FALSE, 0},
    {"SmallBuffer", 5, 4, FALSE, 0},
    {"ExactSmallBuffer", 3, 4, TRUE, 3},
};

class StoredValueTest : public StoredNameTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredValueTest, ReadsAtMostTheBufferAndAlwaysTerminates) {
    const StoredCase& c = GetParam();
    Store(std::wstring(c.units, L'N'));
    // The 8 extra units keep buffer[c.buffer] inside the array even when the buffer passed is
    // MAX_PATH long.
    wchar_t buffer[MAX_PATH + 8];
    wmemset(buffer, L'x', MAX_PATH + 8);
    EXPECT_EQ(ReadClsidDefaultValue(ClassString(kTestClass).c_str(), buffer, c.buffer), c.read);
    EXPECT_EQ(std::wstring(buffer), std::wstring(c.length, L'N'));
    // Nothing past the caller's buffer.
    EXPECT_EQ(buffer[c.buffer], L'x');
}

INSTANTIATE_TEST_SUITE_P(ClsidNames, StoredValueTest, ::testing::ValuesIn(kStoredCases),
                         [](const ::testing::TestParamInfo<StoredCase>& info) { return info.param.name; });

// Unlike ReadClsidDefaultValue, which refuses a value that does not fit, this lookup cuts it: of
// the 11 characters, a buffer of 6 keeps "Store". The seventh unit is a guard, and a size of 0
// must leave even the first unit alone.
TEST_F(StoredNameTest, FriendlyNameIsCutToTheCallersBuffer) {
    Store(L"Stored name");
    wchar_t cut[7];
    wmemset(cut, L'x', 7);
    EXPECT_TRUE(GetClsidFriendlyName(kTestClass, cut, 6));
    EXPECT_STREQ(cut, L"Store");
    EXPECT_EQ(cut[6], L'x');
    wchar_t none[1] = {L'x'};
    EXPECT_FALSE(GetClsidFriendlyName(kTestClass, none, 0));
    EXPECT_EQ(none[0], L'x');
}

TEST_F(StoredNameTest, ValueOfAnotherTypeIsNoName) {
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, Key().c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    const DWORD number = 0x00410041;  // "AA" if read as text
    ASSERT_EQ(RegSetValueExW(key.Get(), nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number)),
              ERROR_SUCCESS);
    wchar_t buffer[MAX_PATH] = L"x";
    EXPECT_FALSE(ReadClsidDefaultValue(ClassString(kTestClass).c_str(), buffer, MAX_PATH));
    EXPECT_STREQ(buffer, L"");
}

TEST_F(StoredNameTest, UnknownClassesHaveNoName) {
    EXPECT_EQ(ClsidStringFriendlyName(ClassString(kTestClass).c_str()), nullptr);
    EXPECT_EQ(ClsidStringFriendlyName(L"Unknown CLSID"), nullptr);
    EXPECT_EQ(ClsidStringFriendlyName(std::wstring(400, L'{').c_str()), nullptr);
}

// Four calls give four different buffers and the fifth gives the first again, so a returned name
// holds only until the fourth call after it.
TEST_F(StoredNameTest, NamesComeInARingOfFour) {
    Store(L"Ring");
    const std::wstring classString = ClassString(kTestClass);
    std::set<const wchar_t*> seen;
    const wchar_t* first = ClsidStringFriendlyName(classString.c_str());
    ASSERT_TRUE(first);
    EXPECT_STREQ(first, L"Ring");
    seen.insert(first);
    for (int i = 1; i < 4; ++i) seen.insert(ClsidStringFriendlyName(classString.c_str()));
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(ClsidStringFriendlyName(classString.c_str()), first);
}

}  // namespace
