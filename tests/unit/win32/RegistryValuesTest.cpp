// Single registry values: the number readers over value types and sizes,
// the writers and the keys they create, text values, the "Source Filter"
// value and a number moved to a new value name; in the prefix's registry
// with the roots redirected to private keys.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>

#include "PrivateRegistry.h"
#include "RegistryContents.h"
#include "common/win32/RegistryValues.h"

using comsupport::RegKey;

namespace {

// Checks the registry value functions by storing values with the test helpers, calling the
// function, and comparing the answer and the stored bytes and type afterwards. The readers and the
// renaming read run over tables, one test per row; the writers have tests of their own. Everything
// works under HKEY_CURRENT_USER except the "Source Filter" value, which goes to the classes root.
// The fixture's PrivateRegistry must be active before any of these calls, and the parameterized
// suites inherit that check from it.
const wchar_t kKey[] = L"Software\\KV\\Values";
// Neither default equals a number stored in the reader or renaming tables, so an answer of 77 or
// -1.25 can only mean that the value was not taken.
constexpr DWORD kDefaultDword = 77;
constexpr double kDefaultDouble = -1.25;

// Copies the double's memory as it lies, eight bytes in the machine's order, which is the form the
// double reader and writer are expected to use.
std::vector<BYTE> DoubleBytes(double value) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&value);
    return std::vector<BYTE>(bytes, bytes + sizeof(value));
}

class RegistryValuesTest : public ::testing::Test {
protected:
    // When this assertion fails, googletest skips the test body, so the writers never run without
    // the redirection.
    void SetUp() override { ASSERT_TRUE(registry_.IsActive()); }
    PrivateRegistry registry_;
};

// ------------------------------------------------------------------ readers

struct ReaderCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    StoredValue stored;
    // Expected answers of the two readers for the same stored value. No row satisfies both: four
    // bytes give a DWORD and the default double, eight bytes the reverse, and other sizes both
    // defaults.
    DWORD dword;
    double number;
};

class ReaderTest : public RegistryValuesTest, public ::testing::WithParamInterface<ReaderCase> {};

// Any type counts; only the size decides.
// clang-format off
const ReaderCase kReaderCases[] = {
    {"DwordOf4Bytes", Dword(0x12345678), 0x12345678, kDefaultDouble},
    {"BinaryOf4Bytes", Bytes(REG_BINARY, {1, 2, 3, 4}), 0x04030201, kDefaultDouble},
    {"TextOf4Bytes", Text(L"a"), 0x61, kDefaultDouble},
    {"BinaryOf8Bytes", Bytes(REG_BINARY, DoubleBytes(1.5)), kDefaultDword, 1.5},
    {"QwordOf8Bytes", Bytes(REG_QWORD, DoubleBytes(-3.0)), kDefaultDword, -3.0},
    {"BinaryOf3Bytes", Bytes(REG_BINARY, {1, 2, 3}), kDefaultDword, kDefaultDouble},
    {"BinaryOf5Bytes", Bytes(REG_BINARY, {1, 2, 3, 4, 5}), kDefaultDword, kDefaultDouble},
    {"BinaryOf9Bytes", Bytes(REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8, 9}), kDefaultDword, kDefaultDouble},
    {"EmptyBinary", Bytes(REG_BINARY, {}), kDefaultDword, kDefaultDouble},
    {"MissingValue", Missing(), kDefaultDword, kDefaultDouble},
};
// clang-format on

TEST_P(ReaderTest, TakesValuesOfExactlyTheirSize) {
    const ReaderCase& c = GetParam();
    // Creates the key on its own, so that the Open below succeeds for the row without a value too.
    CreateRegistryKey(HKEY_CURRENT_USER, kKey);
    StoreValue(HKEY_CURRENT_USER, kKey, L"v", c.stored);

    // Bytes are taken in little-endian order: {1, 2, 3, 4} reads as 0x04030201. The text "a" is
    // the units 0x0061 and 0x0000, four bytes with its terminator, and reads as 0x61.
    EXPECT_EQ(ReadRegistryDword(HKEY_CURRENT_USER, kKey, L"v", kDefaultDword), c.dword);
    EXPECT_EQ(ReadRegistryDouble(HKEY_CURRENT_USER, kKey, L"v", kDefaultDouble), c.number);

    // The readers of an open key leave it open.
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kKey, KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(ReadKeyDword(key.Get(), L"v", kDefaultDword), c.dword);
    EXPECT_EQ(ReadKeyDouble(key.Get(), L"v", kDefaultDouble), c.number);
    // A second read through the same handle, after both readers have used it, would give the
    // default if either had closed it.
    EXPECT_EQ(ReadKeyDword(key.Get(), L"v", kDefaultDword), c.dword);
    DWORD values = 0;
    // Only the return code matters here; a closed handle would make the query fail even in rows
    // where the reads answer defaults anyway.
    EXPECT_EQ(RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Values, ReaderTest, ::testing::ValuesIn(kReaderCases),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

TEST_F(RegistryValuesTest, ReadersAnswerTheDefaultForAMissingKey) {
    EXPECT_EQ(ReadRegistryDword(HKEY_CURRENT_USER, L"Software\\KV\\Nowhere", L"v", kDefaultDword), kDefaultDword);
    EXPECT_EQ(ReadRegistryDouble(HKEY_CURRENT_USER, L"Software\\KV\\Nowhere", L"v", kDefaultDouble), kDefaultDouble);
    // Reading must not create the key it looks for.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\KV\\Nowhere"));
}

// ------------------------------------------------------------------ writers

TEST_F(RegistryValuesTest, NumberWritersCreateTheirKeysWithTheWritersClass) {
    EXPECT_TRUE(WriteRegistryDword(HKEY_CURRENT_USER, L"Software\\KV\\New\\Dword", L"d", 0xCAFE));
    EXPECT_TRUE(WriteRegistryDouble(HKEY_CURRENT_USER, L"Software\\KV\\New\\Double", L"f", 2.75));

    EXPECT_EQ(ReadStoredValue(HKEY_CURRENT_USER, L"Software\\KV\\New\\Dword", L"d"), Dword(0xCAFE));
    // The double is stored as eight raw bytes of REG_BINARY, not as text or REG_QWORD.
    EXPECT_EQ(ReadStoredValue(HKEY_CURRENT_USER, L"Software\\KV\\New\\Double", L"f"),
              Bytes(REG_BINARY, DoubleBytes(2.75)));
    // A key's class is set only when the key is created, so each writer is given a path that does
    // not exist yet.
    EXPECT_EQ(KeyClass(HKEY_CURRENT_USER, L"Software\\KV\\New\\Dword"), L"lpClass");
    EXPECT_EQ(KeyClass(HKEY_CURRENT_USER, L"Software\\KV\\New\\Double"), L"lpClass");
    // And read back by their readers.
    EXPECT_EQ(ReadRegistryDouble(HKEY_CURRENT_USER, L"Software\\KV\\New\\Double", L"f", 0.0), 2.75);
}

TEST_F(RegistryValuesTest, NumberWritersReportTheKeyOnly) {
    // A handle value that was never opened, used to make opening the key fail.
    HKEY invalid = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234));
    EXPECT_FALSE(WriteRegistryDword(invalid, kKey, L"d", 1));
    EXPECT_FALSE(WriteRegistryDouble(invalid, kKey, L"f", 1.0));
    // A value name the registry refuses: the key opened, so TRUE.
    const std::wstring tooLong(16384, L'n');
    // Value names may have at most 16383 characters, so this one is a single character too long.
    // The result stays TRUE although nothing is stored, so callers cannot take TRUE as proof of a
    // written number.
    EXPECT_TRUE(WriteRegistryDword(HKEY_CURRENT_USER, kKey, tooLong.c_str(), 1));
    EXPECT_TRUE(ValueNames(HKEY_CURRENT_USER, kKey).empty());
}

TEST_F(RegistryValuesTest, TextWriterCountsTheTerminator) {
    EXPECT_TRUE(WriteRegistrySz(HKEY_CURRENT_USER, L"Software\\KV\\Text", L"v", L"abc"));
    EXPECT_EQ(ReadStoredValue(HKEY_CURRENT_USER, L"Software\\KV\\Text", L"v"), Text(L"abc"));
    // Three characters and the terminator are four units of two bytes, hence 8.
    EXPECT_EQ(ReadStoredValue(HKEY_CURRENT_USER, L"Software\\KV\\Text", L"v").bytes.size(), 8u);
    // Unlike the number writers, the text writer gives a new key no class.
    EXPECT_EQ(KeyClass(HKEY_CURRENT_USER, L"Software\\KV\\Text"), L"");
    EXPECT_TRUE(WriteRegistrySz(HKEY_CURRENT_USER, L"Software\\KV\\Text", L"empty", L""));
    EXPECT_EQ(ReadStoredValue(HKEY_CURRENT_USER, L"Software\\KV\\Text", L"empty"), Text(L""));

    EXPECT_FALSE(WriteRegistrySz(HKEY_CURRENT_USER, L"Software\\KV\\Text", L"none", nullptr));
    EXPECT_FALSE(WriteRegistrySz(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234)), kKey, L"v", L"abc"));
    // The text writer does report a failed value: the same overlong name that leaves
    // WriteRegistryDword at TRUE gives FALSE here.
    EXPECT_FALSE(WriteRegistrySz(HKEY_CURRENT_USER, kKey, std::wstring(16384, L'n').c_str(), L"abc"));
}

TEST_F(RegistryValuesTest, SourceFilterValueIsTheClassText) {
    const CLSID clsid = {0x12345678, 0x9abc, 0xdef0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
    EXPECT_TRUE(SetSourceFilterValue(L"KV.Source\\Sub", clsid));
    const StoredValue stored = ReadStoredValue(HKEY_CLASSES_ROOT, L"KV.Source\\Sub", L"Source Filter");
    // The first three fields print as numbers in uppercase hex; the eight trailing bytes print in
    // array order, split after the second.
    EXPECT_EQ(stored, Text(L"{12345678-9ABC-DEF0-0123-456789ABCDEF}"));
    // The braced text has 38 characters; with the terminator that is 39 units, or 78 bytes.
    EXPECT_EQ(stored.bytes.size(), 78u);
    // Only in the private classes root.
    EXPECT_TRUE(KeyExists(registry_.classes.Root(), L"KV.Source\\Sub"));
}

// ------------------------------------------------------- the renamed number

struct RenamingCase {
    const char* name;
    StoredValue oldValue;
    StoredValue newValue;
    // Chooses the target path: the key that holds the values, or one that does not exist.
    bool targetOpens;
    DWORD answer;
    // What must be stored under each name after the call, type included, so a row can tell a value
    // left alone from one rewritten as REG_DWORD.
    StoredValue oldAfter;
    StoredValue newAfter;
};

// clang-format off
const RenamingCase kRenamingCases[] = {
    // Moved: afterwards only the new name, as REG_DWORD.
    {"OnlyOld", Bytes(REG_BINARY, {7, 0, 0, 0}), Missing(), true, 7, Missing(), Dword(7)},
    {"Both", Dword(7), Dword(9), true, 9, Missing(), Dword(9)},
    {"Neither", Missing(), Missing(), true, kDefaultDword, Missing(), Missing()},
    {"OnlyNew", Missing(), Dword(9), true, 9, Missing(), Dword(9)},
    // Nothing moves when the target key does not open.
    {"OnlyOldTargetMissing", Dword(7), Missing(), false, 7, Dword(7), Missing()},
    {"BothTargetMissing", Dword(7), Dword(9), false, 9, Dword(7), Dword(9)},
    // A value that is not 4 bytes is absent.
    {"OldOf2Bytes", Bytes(REG_BINARY, {7, 0}), Missing(), true, kDefaultDword, Bytes(REG_BINARY, {7, 0}), Missing()},
    {"NewOf8Bytes", Dword(7), Bytes(REG_BINARY, DoubleBytes(1.0)), true, 7, Missing(), Dword(7)},
    {"OldOf5Bytes", Bytes(REG_BINARY, {7, 0, 0, 0, 1}), Missing(), true, kDefaultDword,
     Bytes(REG_BINARY, {7, 0, 0, 0, 1}), Missing()},
    // The type is not looked at.
    {"NewIsText", Dword(7), Text(L"a"), true, 0x61, Missing(), Text(L"a")},
};
// clang-format on

class RenamingTest : public RegistryValuesTest, public ::testing::WithParamInterface<RenamingCase> {};

// A usable new value wins over the old one: with 7 under "old" and 9 under "new" the answer is 9,
// and "old" is removed. If "new" has the wrong size, 7 is answered and replaces it. An old value
// of the wrong size is neither moved nor deleted, and a usable new value keeps its type.
TEST_P(RenamingTest, MovesTheOldNameToTheNewOne) {
    const RenamingCase& c = GetParam();
    CreateRegistryKey(HKEY_CURRENT_USER, kKey);
    StoreValue(HKEY_CURRENT_USER, kKey, L"old", c.oldValue);
    StoreValue(HKEY_CURRENT_USER, kKey, L"new", c.newValue);
    RegKey key;
    // The handle is opened for reading only, so changing the values depends on the target key,
    // which the function is given separately as root and path.
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kKey, KEY_READ), ERROR_SUCCESS);

    const wchar_t* target = c.targetOpens ? kKey : L"Software\\KV\\Missing";
    EXPECT_EQ(ReadDwordRenamingValue(key.Get(), L"old", L"new", HKEY_CURRENT_USER, target, kDefaultDword), c.answer);
    EXPECT_EQ(ReadStoredValue(HKEY_CURRENT_USER, kKey, L"old"), c.oldAfter);
    EXPECT_EQ(ReadStoredValue(HKEY_CURRENT_USER, kKey, L"new"), c.newAfter);
    // Failing to open the target must not create it; in the other rows this path is never used.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\KV\\Missing"));
}

INSTANTIATE_TEST_SUITE_P(Values, RenamingTest, ::testing::ValuesIn(kRenamingCases),
                         [](const ::testing::TestParamInfo<RenamingCase>& info) { return info.param.name; });

}  // namespace
