// The readable registry values under a key of HKEY_CURRENT_USER, redirected
// to a private key of this process: the layout a store pass leaves, values
// edited by hand or by other programs, and the value helpers.
#include <comsupport/Bstr.h>
#include <comsupport/Handle.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ModelSettings.h"
#include "PersistenceTesting.h"
#include "PrivateRegistryKey.h"
#include "persistence/KVArchive.h"
#include "persistence/KVPersistenceImpl.h"
#include "persistence/KVRegReadablePersistence.h"
#include "persistence/RegistryValues.h"

using comsupport::RegKey;

namespace {

// Checks the registry store from both sides: a front end saves and loads a whole ModelSettings,
// while small helpers read and write the same key directly through the registry API. Most tests
// commit a good set of values, spoil or remove one behind the store's back, load, and compare the
// object with what it held before. The later tests call the value helpers and the store itself
// without a model. All of them share the subkey below, and the fixture redirects HKEY_CURRENT_USER
// before any of them touches it.
const wchar_t kSubKey[] = L"SOFTWARE\\KOVA\\DShow\\Filters\\KVFrmKeep2";

// What the registry holds under one name, with its type and raw bytes. A value may exist with no
// bytes at all, so only the exists flag tells it from a missing one.
struct StoredValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    bool exists = false;
};

StoredValue Stored(const wchar_t* name) {
    StoredValue value;
    RegKey key;
    if (key.Open(HKEY_CURRENT_USER, kSubKey, KEY_READ) != ERROR_SUCCESS) return value;
    DWORD size = 0;
    // The first query asks for the size alone and the second fetches the data. The exists flag is
    // set only after both succeed, so an early return reads as a missing value.
    if (RegQueryValueExW(key.Get(), name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS) return value;
    value.bytes.resize(size);
    if (RegQueryValueExW(key.Get(), name, nullptr, &value.type, value.bytes.data(), &size) != ERROR_SUCCESS) {
        return value;
    }
    value.exists = true;
    return value;
}

// The size is in bytes and counts the terminator unless told otherwise: L"12" gives 6 bytes, or 4
// without it. c_str guarantees the terminator, so copying one unit past the text is allowed.
std::vector<BYTE> TextBytes(const std::wstring& text, bool terminated = true) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(bytes, bytes + (text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
}

// Goes around the store, so a test can plant types and sizes that a store pass does not write. A
// failed ASSERT here leaves only this helper; the calling test goes on.
void SetRaw(const wchar_t* name, DWORD type, const std::vector<BYTE>& bytes) {
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kSubKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.Get(), name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())), ERROR_SUCCESS);
}

class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the redirection the tests would write to the user's real settings, so nothing
        // runs until it is known to be in place.
        ASSERT_TRUE(userKey_.IsActive());
        frontEnd_.SetVersion(1);
    }

    // A key as a store pass of these values leaves it.
    void Commit(const ModelValues& values) {
        ModelSettings model;
        model.values = values;
        ASSERT_EQ(frontEnd_.SaveToRegistry(HKEY_CURRENT_USER, kSubKey, &model), S_OK);
    }

    // Declared first and so destroyed last: the redirection outlasts the other members.
    PrivateRegistryKey userKey_{HKEY_CURRENT_USER};
    VersioningScope versioning_{true};
    CKVPersistenceImpl frontEnd_;
    ModelSettings model_;
};

TEST_F(RegistryStoreTest, AStorePassLeavesOneReadableTextPerValue) {
    ModelValues values = DistinctModelValues(L"C:\\frames\\shot.bmp");
    // A single digit and a negative number replace two of the generated values, to show that
    // numbers are stored as plain signed decimal text.
    values.numbers[0] = 5;
    values.numbers[1] = -39;
    Commit(values);

    const StoredValue version = Stored(kVersionValueName);
    EXPECT_EQ(version.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(version.bytes, TextBytes(L"1"));
    // The digit and its terminator, two UTF-16 units of 2 bytes each.
    EXPECT_EQ(version.bytes.size(), 4u);
    EXPECT_EQ(Stored(L"FileTypeFormat").bytes, TextBytes(L"5"));
    EXPECT_EQ(Stored(L"FileTypeIndex").bytes, TextBytes(L"-39"));
    for (int i = 2; i < kModelNumbers; ++i) {
        const StoredValue stored = Stored(kModelNumberNames[i]);
        EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ)) << kModelNumberNames[i];
        // DistinctModelValues numbers its settings 1000 + i, so two values stored under each
        // other's names would show here.
        EXPECT_EQ(stored.bytes, TextBytes(std::to_wstring(1000 + i))) << kModelNumberNames[i];
    }
    EXPECT_EQ(Stored(kModelNameValue).bytes, TextBytes(L"C:\\frames\\shot.bmp"));
    EXPECT_EQ(Stored(kModelLoopValue).bytes, TextBytes(L"0"));

    // A fresh object is loaded, so equal values can only have come from the key.
    ModelSettings loaded;
    ASSERT_EQ(frontEnd_.LoadFromRegistry(HKEY_CURRENT_USER, kSubKey, &loaded), S_OK);
    EXPECT_TRUE(loaded.values == values);

    values.SetName(L"");
    Commit(values);
    EXPECT_EQ(Stored(kModelNameValue).bytes.size(), 2u) << "the empty name with its terminator";
}

// A user without the key: the load makes the empty key, finds no version
// and fails at the first value, and the object keeps what it had.
TEST_F(RegistryStoreTest, NoKeyYet) {
    model_.values = DistinctModelValues();
    EXPECT_EQ(frontEnd_.LoadFromRegistry(HKEY_CURRENT_USER, kSubKey, &model_), E_FAIL);
    RegKey key;
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, kSubKey, KEY_READ), ERROR_SUCCESS);
    EXPECT_TRUE(model_.values == DistinctModelValues());
    EXPECT_EQ(frontEnd_.Version(), 1);
}

// A key of a newer build: its version is taken and nothing else is read,
// and later stores write the version alone, so the key stays as it was.
TEST_F(RegistryStoreTest, ANewerBuildsKeyIsNeverOverwritten) {
    Commit(DistinctModelValues(L"newer"));
    // Only the version changes; the values under it are still good, so the load leaves them out
    // because of the version and not because they cannot be read.
    SetRaw(kVersionValueName, REG_SZ, TextBytes(L"2"));
    model_.values = DistinctModelValues(L"mine");
    EXPECT_EQ(frontEnd_.LoadFromRegistry(HKEY_CURRENT_USER, kSubKey, &model_), S_OK);
    EXPECT_EQ(frontEnd_.Version(), 2);
    EXPECT_TRUE(model_.values == DistinctModelValues(L"mine"));
    // The front end now carries version 2 from the load, and this pass runs with it. That is why
    // the name stays "newer" and the version text stays "2".
    ASSERT_EQ(frontEnd_.SaveToRegistry(HKEY_CURRENT_USER, kSubKey, &model_), S_OK);
    EXPECT_EQ(Stored(kModelNameValue).bytes, TextBytes(L"newer"));
    EXPECT_EQ(Stored(kVersionValueName).bytes, TextBytes(L"2"));
}

// Values written by a version-1 pass stay when a version-0 pass follows.
TEST_F(RegistryStoreTest, TheStoreNeverDeletesAValue) {
    Commit(DistinctModelValues());
    // The version set on the front end decides how the next Commit stores, so the same helper
    // makes both passes.
    frontEnd_.SetVersion(0);
    Commit(DistinctModelValues(L"zero"));
    EXPECT_EQ(Stored(kVersionValueName).bytes, TextBytes(L"0"));
    EXPECT_TRUE(Stored(kModelLoopValue).exists);
}

// ------------------------------------------------------- values edited by hand

struct HostileValue {
    // One raw value and what a load should make of it, both as a number setting and as the name.
    // When a flag is false the load is expected to fail, and the field after it is not looked at.
    const char* label;
    DWORD type;
    std::vector<BYTE> bytes;
    bool numberLoads;   // a number setting reads it
    LONG number;        // as this
    bool nameLoads;     // the name reads it
    std::wstring name;  // as this
};

// Copies the four bytes as they lie in memory, which is the little-endian order of a REG_DWORD on
// Windows.
std::vector<BYTE> Dword(DWORD value) {
    return std::vector<BYTE>(reinterpret_cast<const BYTE*>(&value), reinterpret_cast<const BYTE*>(&value) + 4);
}

std::vector<BYTE> Joined(std::vector<BYTE> first, const std::vector<BYTE>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Leaves out the terminator and adds half a unit: L"12" becomes 5 bytes. The table expects 12 from
// it, so the stray byte must be ignored.
std::vector<BYTE> OddSized(const std::wstring& text) {
    std::vector<BYTE> bytes = TextBytes(text, false);
    bytes.push_back('x');
    return bytes;
}

std::vector<HostileValue> HostileValues() {
    const std::wstring long300(300, L'7');
    // With its terminator this fills 260 units and still loads as a name, while the 300 characters
    // above do not.
    const std::wstring long259(259, L'n');
    // 512 * 1024 units of 2 bytes each make the megabyte.
    const std::wstring megabyte(512 * 1024, L'9');
    // The first four rows hold a 12 that would be good but for its type, since only REG_SZ is
    // accepted. An empty text is a valid name but no number. In the row after a NUL, the explicit
    // length 5 keeps the NUL and the 99 behind it in the string; a load must stop at the NUL and
    // give 12.
    return {
        {"dword", REG_DWORD, Dword(12), false, 0, false, L""},
        {"expandable", REG_EXPAND_SZ, TextBytes(L"12"), false, 0, false, L""},
        {"multi", REG_MULTI_SZ, Joined(TextBytes(L"12"), {0, 0}), false, 0, false, L""},
        {"binary", REG_BINARY, TextBytes(L"12"), false, 0, false, L""},
        {"empty", REG_SZ, TextBytes(L""), false, 0, true, L""},
        {"no bytes", REG_SZ, {}, false, 0, true, L""},
        {"letters", REG_SZ, TextBytes(L"abc"), false, 0, true, L"abc"},
        {"too large", REG_SZ, TextBytes(L"99999999999"), false, 0, true, L"99999999999"},
        {"negative", REG_SZ, TextBytes(L"-12"), true, -12, true, L"-12"},
        {"odd size", REG_SZ, OddSized(L"12"), true, 12, true, L"12"},
        {"no terminator", REG_SZ, TextBytes(L"12", false), true, 12, true, L"12"},
        {"after a NUL", REG_SZ,
         TextBytes(std::wstring(L"12\0"
                                L"99",
                                5)),
         true, 12, true, L"12"},
        {"259 characters", REG_SZ, TextBytes(long259), false, 0, true, long259},
        {"300 characters", REG_SZ, TextBytes(long300), false, 0, false, L""},
        {"1 MB", REG_SZ, TextBytes(megabyte), false, 0, false, L""},
    };
}

// Every setting in turn holds the value; a load either takes it or fails
// there and changes nothing at all.
TEST_F(RegistryStoreTest, ValuesEditedByHand) {
    const ModelValues committed = DistinctModelValues(L"C:\\committed.bmp");
    const ModelValues before = DistinctModelValues(L"C:\\before.bmp");
    for (const HostileValue& value : HostileValues()) {
        // Indexes below kModelNumbers are the numbers, kModelNumbers itself is the name, and the
        // one after it is the loop setting.
        for (int setting = 0; setting <= kModelNumbers + 1; ++setting) {
            const bool isName = setting == kModelNumbers;
            const wchar_t* name = setting < kModelNumbers ? kModelNumberNames[setting]
                                  : isName                ? kModelNameValue
                                                          : kModelLoopValue;
            SCOPED_TRACE(testing::Message() << value.label << " as setting " << setting);
            // Writes every value anew, which also repairs the one that the round before spoiled;
            // each load therefore meets a single edited value.
            Commit(committed);
            SetRaw(name, value.type, value.bytes);
            model_.values = before;
            // The loop setting is stored as a number too, so it follows the same flag as the
            // numbers.
            const bool loads = isName ? value.nameLoads : value.numberLoads;
            const HRESULT hr = frontEnd_.LoadFromRegistry(HKEY_CURRENT_USER, kSubKey, &model_);
            if (!loads) {
                EXPECT_EQ(hr, E_FAIL);
                // Values ahead of the edited one were good and could be read, yet none of them may
                // reach the object.
                EXPECT_TRUE(model_.values == before);
                continue;
            }
            EXPECT_EQ(hr, S_OK);
            // A load that succeeds takes the committed values for all settings but the edited one.
            ModelValues expected = committed;
            if (isName) {
                expected.SetName(value.name);
            } else if (setting < kModelNumbers) {
                expected.numbers[setting] = value.number;
            } else {
                expected.loop = value.number;
            }
            EXPECT_TRUE(model_.values == expected);
            // Stops at the first combination that fails, as the rest would mostly repeat the same
            // message.
            if (HasFailure()) return;
        }
    }
}

// A missing name is not the same as an empty one: a REG_SZ without any bytes loads as "", but with
// no value there the whole load fails.
TEST_F(RegistryStoreTest, AMissingNameFails) {
    Commit(DistinctModelValues(L"present"));
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSubKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(key.Get(), kModelNameValue), ERROR_SUCCESS);
    EXPECT_EQ(frontEnd_.LoadFromRegistry(HKEY_CURRENT_USER, kSubKey, &model_), E_FAIL);
}

// A version has to fit a byte: 256 is one too many, -1 is below zero, and the other two are no
// numbers. Unlike a bad setting, a bad version does not fail the load; the front end goes on with
// the version it had and reads all the values.
TEST_F(RegistryStoreTest, AVersionThatIsNoByteKeepsTheVersion) {
    for (const wchar_t* text : {L"256", L"-1", L"one", L""}) {
        Commit(DistinctModelValues(L"v"));
        SetRaw(kVersionValueName, REG_SZ, TextBytes(text));
        // Sets the version that the load has to fall back on, so each text is tried from the same
        // start.
        frontEnd_.SetVersion(1);
        EXPECT_EQ(frontEnd_.LoadFromRegistry(HKEY_CURRENT_USER, kSubKey, &model_), S_OK);
        EXPECT_EQ(frontEnd_.Version(), 1);
        EXPECT_TRUE(model_.values == DistinctModelValues(L"v"));
    }
}

// ------------------------------------------------------------------ helpers

TEST_F(RegistryStoreTest, BinaryValuesOfExactlyTheSize) {
    const std::vector<BYTE> three = {1, 2, 3};
    ASSERT_EQ(WriteRegistryBinary(HKEY_CURRENT_USER, kSubKey, L"b", three.data(), 3), S_OK);
    // Twice the size of the value and filled with 9, so a byte written past the requested three
    // would show.
    BYTE buffer[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(ReadRegistryBinaryExact(HKEY_CURRENT_USER, kSubKey, L"b", buffer, 3), S_OK);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 6), (std::vector<BYTE>{1, 2, 3, 9, 9, 9}));
    // One byte less and one byte more than the stored three; neither a part of the value nor a
    // short read is accepted.
    for (DWORD size : {2u, 4u}) {
        BYTE untouched[6] = {9, 9, 9, 9, 9, 9};
        EXPECT_HRESULT_FAILED(ReadRegistryBinaryExact(HKEY_CURRENT_USER, kSubKey, L"b", untouched, size));
        EXPECT_EQ(std::vector<BYTE>(untouched, untouched + 6), std::vector<BYTE>(6, 9));
    }
    ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER, kSubKey, L"s", L"text"), S_OK);
    // L"text" with its terminator is exactly 10 bytes, so the size matches and only the type,
    // REG_SZ, is left as the reason to refuse.
    EXPECT_HRESULT_FAILED(ReadRegistryBinaryExact(HKEY_CURRENT_USER, kSubKey, L"s", buffer, 10));

    // Through the store: a block of another length is E_FAIL, data unchanged.
    comsupport::ComPtr<IKVPersistence> store(new CKVRegReadablePersistence(HKEY_CURRENT_USER, kSubKey));
    BYTE block[4] = {7, 7, 7, 7};
    EXPECT_EQ(store->Read(block, 4, L"b", PERSIST_BINARY, VT_EMPTY), E_FAIL);
    EXPECT_EQ(block[0], 7);
    EXPECT_EQ(store->Read(block, 3, L"b", PERSIST_BINARY, VT_EMPTY), S_OK);
    EXPECT_EQ(block[2], 3);
    // The read before this filled three bytes of the block and left the fourth, so 1, 2, 3, 7 is
    // written.
    EXPECT_EQ(store->Write(block, 4, L"b4", PERSIST_BINARY, VT_EMPTY), S_OK);
    EXPECT_EQ(Stored(L"b4").type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(Stored(L"b4").bytes, (std::vector<BYTE>{1, 2, 3, 7}));
}

TEST_F(RegistryStoreTest, BinaryValuesOfAnyLength) {
    std::unique_ptr<BYTE[]> buffer;
    // Starts at a value that no call here should leave, so the zero below must have been set by
    // the read.
    DWORD size = 77;
    ASSERT_EQ(WriteRegistryBinary(HKEY_CURRENT_USER, kSubKey, L"none", nullptr, 0), S_OK);
    ASSERT_EQ(ReadRegistryBinary(HKEY_CURRENT_USER, kSubKey, L"none", &buffer, &size), S_OK);
    EXPECT_TRUE(buffer) << "an empty value is no failure";
    EXPECT_EQ(size, 0u);

    ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER, kSubKey, L"s", L"text"), S_OK);
    // The buffer still holds the result of the read before. A failed read must release it and set
    // the size to zero, so a caller cannot take old data for new.
    EXPECT_HRESULT_FAILED(ReadRegistryBinary(HKEY_CURRENT_USER, kSubKey, L"s", &buffer, &size));
    EXPECT_FALSE(buffer);
    EXPECT_EQ(size, 0u);
    EXPECT_HRESULT_FAILED(ReadRegistryBinary(HKEY_CURRENT_USER, kSubKey, L"missing", &buffer, &size));
    EXPECT_FALSE(buffer);
}

TEST_F(RegistryStoreTest, StringValues) {
    // A null text is stored as the empty string, with its terminator, and not refused or left out.
    ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER, kSubKey, L"null", nullptr), S_OK);
    EXPECT_EQ(Stored(L"null").bytes, TextBytes(L""));
    EXPECT_EQ(Stored(L"null").type, static_cast<DWORD>(REG_SZ));

    // The caller's string is in and out: a failed read leaves it, a read
    // that succeeds frees it and hands out the new one.
    BSTR text = SysAllocString(L"kept");
    // An expandable string is refused and not expanded, so the text of an environment variable
    // does not get into a setting.
    SetRaw(L"expand", REG_EXPAND_SZ, TextBytes(L"%PATH%"));
    EXPECT_HRESULT_FAILED(ReadRegistryString(HKEY_CURRENT_USER, kSubKey, L"expand", &text));
    EXPECT_STREQ(text, L"kept");
    EXPECT_HRESULT_FAILED(ReadRegistryString(HKEY_CURRENT_USER, kSubKey, L"missing", &text));
    EXPECT_STREQ(text, L"kept");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, kSubKey, L"null", &text), S_OK);
    // Takes over the string the last read handed out, so it is freed at the end of the test.
    const comsupport::Bstr read(text);
    EXPECT_EQ(read.Length(), 0u);
}

// A key that cannot be opened fails every value with E_FAIL.
TEST_F(RegistryStoreTest, AKeyThatCannotBeOpened) {
    // A made-up number that is no open key, so the subkey cannot be opened beneath it. The store
    // can still be constructed with it; the failure comes from each Write and Read.
    const HKEY invalid = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234));
    comsupport::ComPtr<IKVPersistence> store(new CKVRegReadablePersistence(invalid, kSubKey));
    LONG value = 4;
    EXPECT_EQ(store->Write(&value, 4, L"v", PERSIST_VALUE, VT_I4), E_FAIL);
    EXPECT_EQ(store->Read(&value, 4, L"v", PERSIST_VALUE, VT_I4), E_FAIL);
    EXPECT_EQ(value, 4);
    // The front end gives the same E_FAIL for a whole pass as the store does for one value.
    EXPECT_EQ(frontEnd_.SaveToRegistry(invalid, kSubKey, &model_), E_FAIL);
}

}  // namespace
