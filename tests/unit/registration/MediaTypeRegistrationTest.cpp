// A source filter registered for a major type and subtype, in a private
// classes root: usage counts up and down, keys of other programs with
// unreadable or extreme counts, pairs never registered, and the key handed
// to the caller.
#include <string>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>

#include "PrivateRegistry.h"
#include "RegistrationGuids.h"
#include "RegistryContents.h"
#include "common/registration/MediaTypeRegistration.h"

using comsupport::RegKey;

namespace {

// Spelled out here from the GUID texts, so the path that the registration code builds is compared
// with an independent one.
const std::wstring kKey = std::wstring(L"Media Type\\") + kTestMajorTypeText + L"\\" + kTestSubtypeText;

class MediaTypeRegistrationTest : public ::testing::Test {
protected:
    // If the private classes root is not in place the test body is skipped, which keeps these
    // writes out of the real one.
    void SetUp() override { ASSERT_TRUE(registry_.IsActive()); }

    // A registration whose key the test closes at once.
    HRESULT Register() {
        // Starts as a non-null dummy, so the check in the failure branch shows that the function
        // itself cleared the handle.
        HKEY key = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1));
        const HRESULT hr = RegisterMediaTypeSource(kTestMajorType, kTestSubtype, kTestSource, &key);
        if (SUCCEEDED(hr)) {
            EXPECT_TRUE(key);
            // The caller owns the handle it receives. Closing it here keeps repeated registrations
            // from leaking keys.
            RegCloseKey(key);
        } else {
            EXPECT_FALSE(key);
        }
        return hr;
    }
    StoredValue Count() const { return ReadStoredValue(HKEY_CLASSES_ROOT, kKey, L"Usage Count"); }

    PrivateRegistry registry_;
};

// Three registrations of the same pair share one key and raise its count to 3, so it takes three
// unregistrations, 3 to 2 to 1 to deletion, before the key goes.
TEST_F(MediaTypeRegistrationTest, CountsUpAndDownAndDeletesTheTreeAtTheEnd) {
    for (DWORD expected = 1; expected <= 3; ++expected) {
        ASSERT_EQ(Register(), S_OK);
        EXPECT_EQ(Count(), Dword(expected));
    }
    const StoredValue source = ReadStoredValue(HKEY_CLASSES_ROOT, kKey, L"Source Filter");
    EXPECT_EQ(source, Text(kTestSourceText));
    // The stored size includes the terminator: 38 characters of GUID text plus one, at 2 bytes
    // each, make 78.
    EXPECT_EQ(source.bytes.size(), 78u);
    // RegDeleteKeyW refuses a key that has subkeys, so this one makes the last unregistration
    // prove that it deletes the whole tree.
    StoreValue(HKEY_CLASSES_ROOT, kKey + L"\\Below", L"v", Dword(1));

    EXPECT_EQ(UnregisterMediaTypeSource(kTestMajorType, kTestSubtype), S_OK);
    EXPECT_EQ(Count(), Dword(2));
    EXPECT_EQ(UnregisterMediaTypeSource(kTestMajorType, kTestSubtype), S_OK);
    EXPECT_EQ(Count(), Dword(1));
    EXPECT_EQ(UnregisterMediaTypeSource(kTestMajorType, kTestSubtype), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kKey));
    // Its parent, the major type's key, stays.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"Media Type\\") + kTestMajorTypeText));
}

TEST_F(MediaTypeRegistrationTest, TheCallerWritesThroughTheKeyHandedOut) {
    HKEY key = nullptr;
    ASSERT_EQ(RegisterMediaTypeSource(kTestMajorType, kTestSubtype, kTestSource, &key), S_OK);
    const DWORD extra = 5;
    // Succeeds only if the key was handed out with the right to set values.
    EXPECT_EQ(RegSetValueExW(key, L"Extra", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&extra), sizeof(extra)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(ReadStoredValue(HKEY_CLASSES_ROOT, kKey, L"Extra"), Dword(5));

    // Opening the existing key must also grant write access, since the value is deleted through
    // this handle.
    ASSERT_EQ(OpenMediaTypeKey(kTestMajorType, kTestSubtype, &key), S_OK);
    EXPECT_EQ(RegDeleteValueW(key, L"Extra"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(ReadStoredValue(HKEY_CLASSES_ROOT, kKey, L"Extra"), Missing());

    // With nowhere to return the key, both functions report E_POINTER even though the pair is
    // registered at this point.
    EXPECT_EQ(RegisterMediaTypeSource(kTestMajorType, kTestSubtype, kTestSource, nullptr), E_POINTER);
    EXPECT_EQ(OpenMediaTypeKey(kTestMajorType, kTestSubtype, nullptr), E_POINTER);
}

TEST_F(MediaTypeRegistrationTest, APairNeverRegistered) {
    EXPECT_EQ(UnregisterMediaTypeSource(kTestMajorType, kTestSubtype), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // A non-null dummy again: a failed open has to reset it to null.
    HKEY key = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1));
    EXPECT_EQ(OpenMediaTypeKey(kTestMajorType, kTestSubtype, &key), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(key);
    // Neither failing call may create any part of the path on its way, not even the top key.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Media Type"));
}

// Keys that another program left: the count they hold, and what the next
// registration and unregistration make of it.
struct ForeignCountCase {
    const char* name;
    // The value found under "Usage Count". One that is absent or is not 4 bytes long is taken as
    // 1, so {5, 0} leads to 2 after registering, not 6. Four bytes of REG_BINARY are read like a
    // DWORD: {3, 0, 0, 0} is 3.
    StoredValue stored;
    // The count read plus one, so a stored 0 becomes 1.
    StoredValue afterRegistering;
    // The count read minus one, with the key deleted once nothing remains. A stored 0 also ends in
    // deletion instead of wrapping round to 0xFFFFFFFF.
    StoredValue afterUnregistering;  // Missing(): the key is deleted
};

// clang-format off
const ForeignCountCase kForeignCountCases[] = {
    {"NoCount",          Missing(),                        Dword(2),          Missing()},
    {"CountOf2Bytes",    Bytes(REG_BINARY, {5, 0}),        Dword(2),          Missing()},
    {"BinaryCountOf3",   Bytes(REG_BINARY, {3, 0, 0, 0}),  Dword(4),          Dword(2)},
    {"CountOfZero",      Dword(0),                         Dword(1),          Missing()},
    {"CountOfOne",       Dword(1),                         Dword(2),          Missing()},
};
// clang-format on

class ForeignCountTest : public MediaTypeRegistrationTest, public ::testing::WithParamInterface<ForeignCountCase> {
protected:
    void Leave(const StoredValue& count) {
        // Creates the key even in the case without a count, so that the test meets an existing key
        // lacking the value and not a pair never registered.
        StoreValue(HKEY_CLASSES_ROOT, kKey, L"Source Filter", Text(kTestSourceText));
        StoreValue(HKEY_CLASSES_ROOT, kKey, L"Usage Count", count);
    }
};

TEST_P(ForeignCountTest, TheNextRegistrationCountsOnFromIt) {
    Leave(GetParam().stored);
    ASSERT_EQ(Register(), S_OK);
    EXPECT_EQ(Count(), GetParam().afterRegistering);
}

TEST_P(ForeignCountTest, TheNextUnregistrationCountsDownFromIt) {
    Leave(GetParam().stored);
    // Succeeds for each stored form, since an unreadable count is not treated as an error.
    EXPECT_EQ(UnregisterMediaTypeSource(kTestMajorType, kTestSubtype), S_OK);
    // Where no count is expected, the whole key must be gone, not just its "Usage Count" value.
    if (GetParam().afterUnregistering.exists) {
        EXPECT_EQ(Count(), GetParam().afterUnregistering);
    } else {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kKey));
    }
}

// Read as a signed number, 0xFFFFFFFF would be -1 and look like a count already used up, and the
// key would be deleted. Read unsigned, it goes down by one to 0xFFFFFFFE.
TEST_F(MediaTypeRegistrationTest, TheHighestCountIsCountedDownUnsigned) {
    StoreValue(HKEY_CLASSES_ROOT, kKey, L"Usage Count", Dword(0xFFFFFFFF));
    EXPECT_EQ(UnregisterMediaTypeSource(kTestMajorType, kTestSubtype), S_OK);
    EXPECT_EQ(Count(), Dword(0xFFFFFFFE));
}

// Each row runs through both ForeignCountTest tests, and its name is the suffix that tells them
// apart in the output.
INSTANTIATE_TEST_SUITE_P(Counts, ForeignCountTest, ::testing::ValuesIn(kForeignCountCases),
                         [](const ::testing::TestParamInfo<ForeignCountCase>& info) { return info.param.name; });

}  // namespace
