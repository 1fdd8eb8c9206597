// Deleting the string values that match texts, in a private key: matches
// both ways, adjacent matches, the empty text, foreign types, and a key
// that does not allow deleting, which must end the operation.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>

#include "PrivateRegistry.h"
#include "RegistryContents.h"
#include "Watchdog.h"
#include "common/win32/MatchingStringValues.h"

using comsupport::RegKey;

namespace {

const wchar_t kKey[] = L"Software\\KV\\Strings";

struct MatchCase {
    const char* name;
    std::vector<const wchar_t*> texts;
    ValueMap before;
    std::vector<std::wstring> kept;
};

// Wine enumerates values in the order of their names.
// clang-format off
const ValueMap kMixed = {
    {L"a", Text(L"xabcx")},  {L"b", Text(L"b")},       {L"c", Text(L"abd")},
    {L"d", Text(L"")},       {L"e", Dword(0x636261)},  {L"f", Text(L"abc", REG_EXPAND_SZ)},
    {L"g", Text(L"ab")},     {L"h", TextWithoutTerminator(L"zabc")},
};
// clang-format on

// clang-format off
const MatchCase kMatchCases[] = {
    // "abc" in the value, or the value in "abc"; only REG_SZ values count.
    {"BothWays", {L"abc"}, kMixed, {L"c", L"e", L"f"}},
    {"EveryTextCounts", {L"zzz", L"abd"}, kMixed, {L"a", L"e", L"f", L"h"}},
    {"EmptyTextMatchesEveryString", {L""}, kMixed, {L"e", L"f"}},
    {"NoTexts", {}, kMixed, {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h"}},
    {"LetterCaseCounts", {L"ABC"}, {{L"a", Text(L"abc")}, {L"b", Text(L"xABCx")}}, {L"a"}},
    // Each deletion moves the next value into the same index.
    {"AdjacentMatches",
     {L"abc"},
     {{L"a0", Text(L"zzz")}, {L"m1", Text(L"abc")}, {L"m2", Text(L"1abc")}, {L"m3", Text(L"abc2")},
      {L"z9", Text(L"qqq")}},
     {L"a0", L"z9"}},
    {"EveryValueMatches", {L"abc"}, {{L"m1", Text(L"abc")}, {L"m2", Text(L"abc")}, {L"m3", Text(L"abc")}}, {}},
    {"EmptyKey", {L"abc"}, {}, {}},
};
// clang-format on

class MatchingStringValuesTest : public ::testing::TestWithParam<MatchCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(registry_.IsActive());
        CreateRegistryKey(HKEY_CURRENT_USER, kKey);
    }
    void Store(const ValueMap& values) { StoreValues(HKEY_CURRENT_USER, kKey, values); }
    PrivateRegistry registry_;
};

TEST_P(MatchingStringValuesTest, DeletesTheMatchingStrings) {
    const MatchCase& c = GetParam();
    Store(c.before);
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(DeleteMatchingStringValues(key.Get(), c.texts.data(), static_cast<int>(c.texts.size())), S_OK);
    EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, kKey), c.kept);
    for (const std::wstring& name : c.kept) {
        EXPECT_EQ(ReadStoredValue(HKEY_CURRENT_USER, kKey, name.c_str()), c.before.at(name));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MatchingStringValuesTest, ::testing::ValuesIn(kMatchCases),
                         [](const ::testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

using MatchingStringValuesKeyTest = MatchingStringValuesTest;

TEST_F(MatchingStringValuesKeyTest, AKeyThatAllowsNoDeletingEnds) {
    const ValueMap values = {{L"a", Text(L"abc")}, {L"b", Text(L"abc")}, {L"c", Text(L"x")}};
    Store(values);
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kKey, KEY_READ), ERROR_SUCCESS);
    const wchar_t* texts[] = {L"abc"};
    Watchdog watchdog("deleting through a read-only key", 20000);
    EXPECT_EQ(DeleteMatchingStringValues(key.Get(), texts, 1), S_OK);
    EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, kKey), (std::vector<std::wstring>{L"a", L"b", L"c"}));
}

TEST_F(MatchingStringValuesKeyTest, LongNamesAndLongTextsAreRead) {
    // The longest name a value can have, and a text far beyond any buffer size.
    const std::wstring longName(16383, L'n');
    const std::wstring longText = std::wstring(100000, L'q') + L"abc";
    Store({{longName, Text(L"abc")}, {L"short", Text(longText)}, {L"x", Text(L"keep")}});
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
    const wchar_t* texts[] = {L"abc"};
    EXPECT_EQ(DeleteMatchingStringValues(key.Get(), texts, 1), S_OK);
    EXPECT_EQ(ValueNames(HKEY_CURRENT_USER, kKey), (std::vector<std::wstring>{L"x"}));
}

}  // namespace
