// File extensions registered in private classes and machine roots: the run
// time's extension key, the player's numbered lists (read whole, numbered
// past the highest name, never over an entry), the player's permissions and
// the thumbnail handler, the status of the last record, and the refusal of
// extensions that would name other keys.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>

#include "PrivateRegistry.h"
#include "RegistrationGuids.h"
#include "RegistryContents.h"
#include "common/registration/FileExtensionRegistration.h"

using comsupport::RegKey;

namespace {

const wchar_t kTypes[] = L"SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\Types";
const wchar_t kDescriptions[] = L"SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\Descriptions";
const wchar_t kMuiDescriptions[] = L"SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\MUIDescriptions";
const wchar_t kPermissions[] = L"SOFTWARE\\Microsoft\\Multimedia\\WMPlayer\\Extensions";
// Starts with a backslash so that it can be appended directly to an extension, as in ".kvr5" +
// kThumbnail.
const wchar_t kThumbnail[] = L"\\ShellEx\\{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}";

// The fields are the description, its resource reference, the text for the Types list and the
// extension with its dot.
const FileExtensionRecord kKvr = {L"KOVA raw video", L"@kvmui.dll,-101", L"*.kvr5", L".kvr5"};
const FileExtensionRecord kKvx = {L"KOVA extra video", L"@kvmui.dll,-102", L"*.kvx", L".kvx"};

class FileExtensionRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp and skips the test body, so no case creates or deletes
        // keys when the private registry isn't in place.
        ASSERT_TRUE(registry_.IsActive());
        // Registration passes over player keys that don't exist, so they are made here; without
        // them the list checks would find nothing to compare.
        for (const wchar_t* key : {kTypes, kDescriptions, kMuiDescriptions, kPermissions}) {
            CreateRegistryKey(HKEY_LOCAL_MACHINE, key);
        }
    }
    LONG Register(const std::vector<FileExtensionRecord>& records) {
        return RegisterFileExtensions(records.data(), static_cast<int>(records.size()), kTestMajorType, kTestSubtype,
                                      kTestSource);
    }
    // Everything but the player's lists, which the cases check themselves.
    void ExpectRunTimeAndShellEntries(const FileExtensionRecord& record) {
        const std::wstring extension = record.extension;
        // The dot belongs to the key name: "Media Type\Extensions\.kvr5".
        const std::wstring key = L"Media Type\\Extensions\\" + extension;
        EXPECT_EQ(ReadStoredValue(HKEY_CLASSES_ROOT, key, L"Source Filter"), Text(kTestSourceText));
        EXPECT_EQ(ReadStoredValue(HKEY_CLASSES_ROOT, key, L"Media Type"), Text(kTestMajorTypeText));
        EXPECT_EQ(ReadStoredValue(HKEY_CLASSES_ROOT, key, L"Subtype"), Text(kTestSubtypeText));
        const std::wstring permissions = std::wstring(kPermissions) + L"\\" + extension;
        EXPECT_EQ(ReadStoredValue(HKEY_LOCAL_MACHINE, permissions, L"Runtime"), Dword(7));
        EXPECT_EQ(ReadStoredValue(HKEY_LOCAL_MACHINE, permissions, L"Permissions"), Dword(15));
        EXPECT_EQ(ReadStoredValue(HKEY_CLASSES_ROOT, extension + kThumbnail, nullptr),
                  Text(L"{c5a40261-cd64-4ccf-84cb-c394da41d590}"));
    }
    // Counts on the state SetUp leaves, with the lists and the permissions key present but empty.
    // A case that stores entries of its own first can't use it.
    void ExpectNothingWritten() {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Media Type"));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".kvr5"));
        for (const wchar_t* key : {kTypes, kDescriptions, kMuiDescriptions}) {
            EXPECT_TRUE(ValueNames(HKEY_LOCAL_MACHINE, key).empty());
        }
        RegKey permissions;
        ASSERT_EQ(permissions.Open(HKEY_LOCAL_MACHINE, kPermissions, KEY_READ), ERROR_SUCCESS);
        // Starts at 1 so that a failed query, which leaves it unset, doesn't pass for a key
        // without subkeys.
        DWORD subkeys = 1;
        RegQueryInfoKeyW(permissions.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr);
        EXPECT_EQ(subkeys, 0u);
    }

    // GoogleTest builds a new fixture for each case, so entries written by one case are not seen
    // by the next.
    PrivateRegistry registry_;
};

// ------------------------------------------------------ the player's lists

struct TypesCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    ValueMap types;        // the Types list before
    const wchar_t* added;  // the name of the new entry, or NULL for none
};

// The two long texts differ at the very end, after 1000 filler characters. A reader that stops
// early would miss ".kvr5" in the second and add it again. Both must be defined above the table,
// which copies them while the file's constants are initialised in order.
const std::wstring kLongText = std::wstring(1000, L'y') + L";*.kvy";
const std::wstring kLongTextNamingKvr = std::wstring(1000, L'y') + L";*.kvr5";

// clang-format off
const TypesCase kTypesCases[] = {
    {"EmptyList",        {}, L"1"},
    {"OneToFive",        {{L"1", Text(L"*.a")}, {L"2", Text(L"*.b")}, {L"3", Text(L"*.c")}, {L"4", Text(L"*.d")},
                          {L"5", Text(L"*.e")}}, L"6"},
    // Wine enumerates "10" before "2": the highest name counts, not the last one read.
    {"OneToTen",         {{L"1", Text(L"*.a")}, {L"2", Text(L"*.b")}, {L"3", Text(L"*.c")}, {L"4", Text(L"*.d")},
                          {L"5", Text(L"*.e")}, {L"6", Text(L"*.f")}, {L"7", Text(L"*.g")}, {L"8", Text(L"*.h")},
                          {L"9", Text(L"*.i")}, {L"10", Text(L"*.j")}}, L"11"},
    {"NamesWithoutNumbers", {{L"x", Text(L"*.a")}, {L"12abc", Text(L"*.b")}, {L"3", Text(L"*.c")}}, L"13"},
    // Values longer than the first buffers are read whole.
    {"LongValue",        {{L"1", Text(L"*.a")}, {L"2", Text(kLongText)}, {L"3", Text(L"*.c")}}, L"4"},
    {"LongName",         {{std::wstring(300, L'7'), Text(L"*.a")}, {L"3", Text(L"*.c")}}, nullptr},
    {"NoNumberLeft",     {{L"4294967295", Text(L"*.a")}}, nullptr},
    // Named already: nothing is added to the lists.
    {"NamedAlready",     {{L"1", Text(L"*.a")}, {L"3", Text(L"*.kvx;*.kvr5")}}, nullptr},
    {"NamedInALongValue", {{L"1", Text(L"*.a")}, {L"2", Text(kLongTextNamingKvr)}}, nullptr},
    {"NamedAsBinary",    {{L"1", Bytes(REG_BINARY, {'.', 0, 'k', 0, 'v', 0, 'r', 0, '5', 0})}}, nullptr},
};
// clang-format on

class PlayerTypesTest : public FileExtensionRegistrationTest, public ::testing::WithParamInterface<TypesCase> {};

// The new name is the highest leading number plus one. In NamesWithoutNumbers "x" counts for
// nothing and "12abc" counts as 12, which gives "13" although "3" is the highest plain number.
// 4294967295 is the largest 32-bit value, so no next number exists and the lists stay as they
// were. An extension that a value already names adds nothing, even where it is the second of two
// in the text or is stored as REG_BINARY.
TEST_P(PlayerTypesTest, AddsPastTheHighestNumber) {
    const TypesCase& c = GetParam();
    StoreValues(HKEY_LOCAL_MACHINE, kTypes, c.types);
    EXPECT_EQ(Register({kKvr}), 0);

    // Starting from the old list makes the comparison also prove that no earlier entry was changed
    // or lost.
    ValueMap expected = c.types;
    if (c.added) expected[c.added] = Text(L"*.kvr5");
    EXPECT_EQ(ReadValues(HKEY_LOCAL_MACHINE, kTypes), expected);
    // The two description lists start empty and must get the number found in Types, not their own
    // next one: after OneToFive their single entry is "6". With no new type they stay empty.
    const ValueMap descriptions = c.added ? ValueMap{{c.added, Text(L"KOVA raw video")}} : ValueMap{};
    const ValueMap muiDescriptions = c.added ? ValueMap{{c.added, Text(L"@kvmui.dll,-101")}} : ValueMap{};
    EXPECT_EQ(ReadValues(HKEY_LOCAL_MACHINE, kDescriptions), descriptions);
    EXPECT_EQ(ReadValues(HKEY_LOCAL_MACHINE, kMuiDescriptions), muiDescriptions);
    // The other entries are written whether the lists got one or not.
    ExpectRunTimeAndShellEntries(kKvr);
}

// The generator replaces GoogleTest's running numbers with the case names, so a failure shows
// which list it was.
INSTANTIATE_TEST_SUITE_P(Lists, PlayerTypesTest, ::testing::ValuesIn(kTypesCases),
                         [](const ::testing::TestParamInfo<TypesCase>& info) { return info.param.name; });

TEST_F(FileExtensionRegistrationTest, MissingPlayerKeysAreSkipped) {
    // Removes the list keys and the permissions key together, as all four made by SetUp lie below
    // this one.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft");
    EXPECT_EQ(Register({kKvr}), 0);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"Media Type\\Extensions\\.kvr5"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L".kvr5") + kThumbnail));
    // Registration must not bring the deleted keys back, while the entries under the classes root
    // are still written.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft"));
}

TEST_F(FileExtensionRegistrationTest, MissingDescriptionListsAreSkipped) {
    // One list is missing while the others remain: the entry still goes to Types and to the other
    // description list under the same number, and the missing list is not created.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kDescriptions);
    EXPECT_EQ(Register({kKvr}), 0);
    EXPECT_EQ(ReadValues(HKEY_LOCAL_MACHINE, kTypes), (ValueMap{{L"1", Text(L"*.kvr5")}}));
    EXPECT_EQ(ReadValues(HKEY_LOCAL_MACHINE, kMuiDescriptions), (ValueMap{{L"1", Text(L"@kvmui.dll,-101")}}));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kDescriptions));
}

TEST_F(FileExtensionRegistrationTest, EachRecordGetsItsOwnEntries) {
    EXPECT_EQ(Register({kKvr, kKvx}), 0);
    // The second record sees the entry the first one has just written, so it takes 2 and not 1
    // again.
    EXPECT_EQ(ReadValues(HKEY_LOCAL_MACHINE, kTypes), (ValueMap{{L"1", Text(L"*.kvr5")}, {L"2", Text(L"*.kvx")}}));
    ExpectRunTimeAndShellEntries(kKvr);
    ExpectRunTimeAndShellEntries(kKvx);
}

// ---------------------------------------------------------------- statuses

TEST_F(FileExtensionRegistrationTest, TheAnswerIsTheLastRecordsStatus) {
    // A key name the registry refuses: that record ends at its first key.
    const std::wstring tooLong = L"." + std::wstring(300, L'x');
    // The record keeps a pointer into tooLong, which therefore has to live until the last Register
    // call.
    const FileExtensionRecord failing = {L"d", L"m", L"*.x", tooLong.c_str()};
    RegKey probe;
    // The expected error is taken from the registry itself by trying the same key, so the case
    // doesn't depend on a particular error code for a name of 301 characters.
    const LONG refused = probe.Create(HKEY_CLASSES_ROOT, (L"Media Type\\Extensions\\" + tooLong).c_str(), KEY_WRITE);
    ASSERT_NE(refused, ERROR_SUCCESS);

    // The order decides the answer: a failure followed by a success gives 0, and a success
    // followed by a failure gives the error. In both calls the good record is written in full, so
    // a failing one doesn't stop its neighbours.
    EXPECT_EQ(Register({failing, kKvr}), 0);
    ExpectRunTimeAndShellEntries(kKvr);
    EXPECT_EQ(Register({kKvx, failing}), refused);
    ExpectRunTimeAndShellEntries(kKvx);
    // No records is a success, with or without an array pointer; a null array is refused when the
    // count says there are records.
    EXPECT_EQ(Register({}), 0);
    EXPECT_EQ(RegisterFileExtensions(nullptr, 0, kTestMajorType, kTestSubtype, kTestSource), 0);
    // Only the failing record wrote nothing of its own.
    EXPECT_EQ(ReadValues(HKEY_LOCAL_MACHINE, kTypes), (ValueMap{{L"1", Text(L"*.kvr5")}, {L"2", Text(L"*.kvx")}}));
}

// Each case spoils one field and leaves the other three usable, so a refusal can be traced to that
// field. The extension becomes part of key names, which is why a backslash in it is refused:
// ".kvr\ShellEx" would name a key below another one.
struct RefusedCase {
    const char* name;
    FileExtensionRecord record;
};

// clang-format off
const RefusedCase kRefusedCases[] = {
    {"NoDot",            {L"d", L"m", L"*.kvr", L"kvr"}},
    {"Empty",            {L"d", L"m", L"*.kvr", L""}},
    {"Backslash",        {L"d", L"m", L"*.kvr", L".kvr\\ShellEx"}},
    {"OtherClass",       {L"d", L"m", L"*.kvr", L".\\CLSID"}},
    {"NoExtension",      {L"d", L"m", L"*.kvr", nullptr}},
    {"NoDescription",    {nullptr, L"m", L"*.kvr", L".kvr"}},
    {"NoMuiDescription", {L"d", nullptr, L"*.kvr", L".kvr"}},
    {"NoTypeListText",   {L"d", L"m", nullptr, L".kvr"}},
};
// clang-format on

class RefusedRecordTest : public FileExtensionRegistrationTest, public ::testing::WithParamInterface<RefusedCase> {};

// The whole array is checked before the first write. kKvr is accepted on its own in other cases,
// yet a bad record behind it keeps it out of the registry. This differs from a record the registry
// itself refuses, which fails during writing and leaves its neighbours registered.
TEST_P(RefusedRecordTest, NothingIsWritten) {
    // A usable record before it is not written either.
    EXPECT_EQ(Register({kKvr, GetParam().record}), E_INVALIDARG);
    ExpectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(Records, RefusedRecordTest, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST_F(FileExtensionRegistrationTest, RecordsWithoutAnArrayAreRefused) {
    // The count promises one record that the null pointer can't supply, so the call is refused
    // before anything is read or written.
    EXPECT_EQ(RegisterFileExtensions(nullptr, 1, kTestMajorType, kTestSubtype, kTestSource), E_INVALIDARG);
    ExpectNothingWritten();
}

}  // namespace
