// Filter, category and ProgID registration against a mapper of the test's
// own: the calls and their arguments in order, failures that stop what
// follows, flags that make no mapper, the filter's per-user settings
// deleted by the removals; and ProgIDs in a private classes root, unusable
// ones refused.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <dshow.h>

#include <KVFrmKeep_h.h>
#include <dshowbase/ClassFactory.h>

#include "ComInit.h"
#include "MockFilterMapper.h"
#include "PrivateRegistry.h"
#include "RegistryContents.h"
#include "common/graph/ObjectQueries.h"
#include "common/FilterSettingsKey.h"
#include "common/registration/CategoryRegistration.h"
#include "common/registration/FilterRegistration.h"
#include "common/registration/ProgIdRegistration.h"

namespace {

// The text form of CLSID_KVFrmKeep, which the first test confirms before other checks rely on it.
const wchar_t kFilterInstance[] = L"{99CBE1B3-A7EF-4FD4-96F8-C2E9149BFB20}";

std::wstring ClsidText(REFCLSID clsid) {
    // The braced text takes 38 characters and a terminator, so 40 are enough.
    wchar_t text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return text;
}

// Members are destroyed in reverse order: the mapper goes first, then the registry, and com_ last,
// so it outlasts the other two.
class FilterRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failure ends this function and skips the test body, so the settings below are not
        // stored when the private registry isn't in place.
        ASSERT_TRUE(registry_.IsActive());
        // RegisterFilterInCategory is handed its mapper, but the category and setup functions
        // create one themselves. Install is what makes those calls arrive at mapper_.
        mapper_.Install();
        // The settings get a subkey as well as a value, so the removals must delete the whole
        // tree; RegDeleteKey alone refuses a key that still has subkeys.
        StoreValue(HKEY_CURRENT_USER, std::wstring(kFilterSettingsKey) + L"\\Below", L"v", Dword(1));
        StoreValue(HKEY_CURRENT_USER, kFilterSettingsKey, L"FileName", Text(L"C:\\frames\\a.bmp"));
    }

    ComInit com_;
    PrivateRegistry registry_;
    MockFilterMapper mapper_;
};

TEST_F(FilterRegistrationTest, TheFilterInACategory) {
    // Ties the literal to the real CLSID first, as the instance check below compares against the
    // literal.
    ASSERT_EQ(ClsidText(CLSID_KVFrmKeep), kFilterInstance);
    // Taken before the call, so that the comparison at the end shows a reference that was handed
    // out and not given back.
    const ULONG monikerReferences = GetReferenceCount(mapper_.Moniker());
    EXPECT_EQ(
        RegisterFilterInCategory(&mapper_, CLSID_KVMMVideoProcessorCategory, L"KVMM Video Processors", &g_Templates[0]),
        S_OK);
    // Fatal, because the lines below index both calls; with fewer recorded they would read past
    // the end of the vector.
    ASSERT_EQ(mapper_.calls.size(), 2u);
    const MockFilterMapper::Call& category = mapper_.calls[0];
    EXPECT_EQ(category.method, "CreateCategory");
    EXPECT_TRUE(IsEqualGUID(category.category, CLSID_KVMMVideoProcessorCategory));
    EXPECT_EQ(category.merit, 0x200000u);
    EXPECT_EQ(category.name, L"KVMM Video Processors");
    const MockFilterMapper::Call& filter = mapper_.calls[1];
    EXPECT_EQ(filter.method, "RegisterFilter");
    EXPECT_TRUE(IsEqualGUID(filter.filter, CLSID_KVFrmKeep));
    EXPECT_EQ(filter.name, L"KOVA Framekeep (2)");
    EXPECT_TRUE(filter.monikerWanted);
    EXPECT_TRUE(IsEqualGUID(filter.category, CLSID_KVMMVideoProcessorCategory));
    EXPECT_TRUE(filter.instanceGiven);
    // In a category the instance is named by the filter's CLSID text, while registration from a
    // setup record uses the filter's name.
    EXPECT_EQ(filter.instance, kFilterInstance);
    EXPECT_EQ(filter.version, 1u);
    EXPECT_EQ(filter.merit, 0x200000u);
    EXPECT_EQ(filter.pins, 0u);
    // The moniker handed out is released again.
    EXPECT_EQ(GetReferenceCount(mapper_.Moniker()), monikerReferences);
}

TEST_F(FilterRegistrationTest, AFailedCategoryRegistersNoFilter) {
    // The number counts the calls of that method from 0, so this fails the first CreateCategory
    // and leaves later ones alone.
    mapper_.Fail("CreateCategory", 0, E_ACCESSDENIED);
    EXPECT_EQ(RegisterFilterInCategory(&mapper_, CLSID_KVMMAudioCaptureCategory, L"d", &g_Templates[0]),
              E_ACCESSDENIED);
    // The category call is the single one recorded: its error is returned and the filter isn't
    // registered.
    ASSERT_EQ(mapper_.calls.size(), 1u);
    // RegisterFilter hasn't been called yet, so its first call is still ahead. CreateCategory now
    // succeeds, being on its second call.
    mapper_.Fail("RegisterFilter", 0, VFW_E_BAD_KEY);
    EXPECT_EQ(RegisterFilterInCategory(&mapper_, CLSID_KVMMAudioCaptureCategory, L"d", &g_Templates[0]), VFW_E_BAD_KEY);
    // One call from the first attempt and two from the second; the list isn't cleared between
    // them.
    EXPECT_EQ(mapper_.calls.size(), 3u);
    EXPECT_EQ(RegisterFilterInCategory(nullptr, CLSID_KVMMAudioCaptureCategory, L"d", &g_Templates[0]), E_POINTER);
    EXPECT_EQ(RegisterFilterInCategory(&mapper_, CLSID_KVMMAudioCaptureCategory, L"d", nullptr), E_POINTER);
}

// ------------------------------------------------------------- categories

enum class CategoryOperation { RegisterCapture, RegisterProcessor, UnregisterCapture, UnregisterProcessor };

// The category is a pointer to the shared constant, and the test compares the GUID it points to,
// not the address.
struct ExpectedCall {
    const char* method;
    const CLSID* category;
};

struct CategoryCase {
    const char* name;
    CategoryOperation operation;
    // 1 stands for audio and 2 for video. 0 returns before a mapper is made, while 4 matches
    // neither category but still creates one.
    DWORD flags;
    // What creating the mapper answers. Registration passes an error on, and removal still returns
    // S_OK.
    HRESULT creation;
    const char* failingMethod;  // its first call fails with E_FAIL
    HRESULT result;
    // Counts attempts, so a refused creation is 1 as well.
    int mappersCreated;
    std::vector<ExpectedCall> calls;
    // True for the removals with a flag set, even if the mapper can't be created or its calls
    // fail. With flags of 0 the settings stay.
    bool settingsDeleted;
};

const CLSID* const kAudioCapture = &CLSID_KVMMAudioCaptureCategory;
const CLSID* const kVideoCapture = &CLSID_KVMMVideoCaptureCategory;
const CLSID* const kAudioProcessor = &CLSID_KVMMAudioProcessorCategory;
const CLSID* const kVideoProcessor = &CLSID_KVMMVideoProcessorCategory;
using Op = CategoryOperation;

// clang-format off
const CategoryCase kCategoryCases[] = {
    {"CaptureAudio", Op::RegisterCapture, 1, S_OK, nullptr, S_OK, 1,
     {{"CreateCategory", kAudioCapture}, {"RegisterFilter", kAudioCapture}}, false},
    {"CaptureVideo", Op::RegisterCapture, 2, S_OK, nullptr, S_OK, 1,
     {{"CreateCategory", kVideoCapture}, {"RegisterFilter", kVideoCapture}}, false},
    {"CaptureBoth", Op::RegisterCapture, 3, S_OK, nullptr, S_OK, 1,
     {{"CreateCategory", kAudioCapture}, {"RegisterFilter", kAudioCapture},
      {"CreateCategory", kVideoCapture}, {"RegisterFilter", kVideoCapture}}, false},
    {"ProcessorBoth", Op::RegisterProcessor, 3, S_OK, nullptr, S_OK, 1,
     {{"CreateCategory", kAudioProcessor}, {"RegisterFilter", kAudioProcessor},
      {"CreateCategory", kVideoProcessor}, {"RegisterFilter", kVideoProcessor}}, false},
    // A failed audio registration is answered; video is not tried.
    {"CaptureAudioFails", Op::RegisterCapture, 3, S_OK, "RegisterFilter", E_FAIL, 1,
     {{"CreateCategory", kAudioCapture}, {"RegisterFilter", kAudioCapture}}, false},
    {"ProcessorAudioCategoryFails", Op::RegisterProcessor, 3, S_OK, "CreateCategory", E_FAIL, 1,
     {{"CreateCategory", kAudioProcessor}}, false},
    {"RegisterNoFlags", Op::RegisterCapture, 0, S_OK, nullptr, S_OK, 0, {}, false},
    {"RegisterUnknownFlag", Op::RegisterProcessor, 4, S_OK, nullptr, S_OK, 1, {}, false},
    {"RegisterWithoutMapper", Op::RegisterCapture, 1, REGDB_E_CLASSNOTREG, nullptr, REGDB_E_CLASSNOTREG, 1, {}, false},
    // The removals report nothing and delete the filter's settings.
    {"UnregisterCaptureBoth", Op::UnregisterCapture, 3, S_OK, nullptr, S_OK, 1,
     {{"UnregisterFilter", kAudioCapture}, {"UnregisterFilter", kVideoCapture}}, true},
    {"UnregisterProcessorVideo", Op::UnregisterProcessor, 2, S_OK, nullptr, S_OK, 1,
     {{"UnregisterFilter", kVideoProcessor}}, true},
    {"UnregisterFailing", Op::UnregisterProcessor, 3, S_OK, "UnregisterFilter", S_OK, 1,
     {{"UnregisterFilter", kAudioProcessor}, {"UnregisterFilter", kVideoProcessor}}, true},
    {"UnregisterWithoutMapper", Op::UnregisterProcessor, 2, E_OUTOFMEMORY, nullptr, S_OK, 1, {}, true},
    {"UnregisterNoFlags", Op::UnregisterCapture, 0, S_OK, nullptr, S_OK, 0, {}, false},
};
// clang-format on

HRESULT RunCategoryOperation(CategoryOperation operation, DWORD flags) {
    switch (operation) {
    case CategoryOperation::RegisterCapture:
        return RegisterInCaptureCategories(flags);
    case CategoryOperation::RegisterProcessor:
        return RegisterInProcessorCategories(flags);
    case CategoryOperation::UnregisterCapture:
        return UnregisterFromCaptureCategories(flags);
    case CategoryOperation::UnregisterProcessor:
        return UnregisterFromProcessorCategories(flags);
    }
    // Reached only with a value outside the enum. No case expects this code, so such a value fails
    // the test.
    return E_UNEXPECTED;
}

class CategoryTest : public FilterRegistrationTest, public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(CategoryTest, CallsTheMapperInOrder) {
    const CategoryCase& c = GetParam();
    // Set before the operation runs, because the mapper is created inside it.
    mapper_.creation = c.creation;
    if (c.failingMethod) mapper_.Fail(c.failingMethod, 0, E_FAIL);

    EXPECT_EQ(RunCategoryOperation(c.operation, c.flags), c.result);
    EXPECT_EQ(mapper_.Created(), c.mappersCreated);
    // Fatal, so the loop never indexes a call that wasn't recorded.
    ASSERT_EQ(mapper_.calls.size(), c.calls.size());
    for (size_t i = 0; i < c.calls.size(); ++i) {
        const MockFilterMapper::Call& call = mapper_.calls[i];
        // The index is printed with a failure to show which call in the sequence was wrong.
        EXPECT_EQ(call.method, c.calls[i].method) << i;
        EXPECT_TRUE(IsEqualGUID(call.category, *c.calls[i].category)) << i;
        // A removal names the filter by CLSID and category and passes no instance name, so these
        // fields are checked for it alone.
        if (call.method == "UnregisterFilter") {
            EXPECT_FALSE(call.instanceGiven);
            EXPECT_TRUE(IsEqualGUID(call.filter, CLSID_KVFrmKeep));
        }
    }
    // The key stored by SetUp is still there after a registration, and gone with its subkey after
    // a removal that had a flag set.
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, kFilterSettingsKey), !c.settingsDeleted);
    // The mapper is let go of every time.
    EXPECT_EQ(mapper_.References(), 1);
}

INSTANTIATE_TEST_SUITE_P(Flags, CategoryTest, ::testing::ValuesIn(kCategoryCases),
                         [](const ::testing::TestParamInfo<CategoryCase>& info) { return info.param.name; });

TEST_F(FilterRegistrationTest, TheCategoriesHaveTheirNames) {
    // Flags of 3 take both categories, audio before video, so the two calls give four category
    // names in a fixed order.
    EXPECT_EQ(RegisterInCaptureCategories(3), S_OK);
    EXPECT_EQ(RegisterInProcessorCategories(3), S_OK);
    std::vector<std::wstring> descriptions;
    for (const MockFilterMapper::Call& call : mapper_.calls) {
        // The mapper also records the RegisterFilter calls, whose name is the filter's and not the
        // category's.
        if (call.method == "CreateCategory") descriptions.push_back(call.name);
    }
    EXPECT_EQ(descriptions, (std::vector<std::wstring>{L"KVMM Audio Capture Device", L"KVMM Video Capture Device",
                                                       L"KVMM Audio Processors", L"KVMM Video Processors"}));
}

// ---------------------------------------------------------- setup records

TEST_F(FilterRegistrationTest, SetupRecordsInTheFilterCategory) {
    // Both operations run before the checks, so calls[0] is the registration and calls[1] the
    // removal.
    EXPECT_EQ(RegisterFilterFromSetup(g_Templates[0].m_pAMovieSetup_Filter), S_OK);
    EXPECT_EQ(UnregisterFilterFromSetup(g_Templates[0].m_pAMovieSetup_Filter), S_OK);
    ASSERT_EQ(mapper_.calls.size(), 2u);
    const MockFilterMapper::Call& registered = mapper_.calls[0];
    EXPECT_EQ(registered.method, "RegisterFilter");
    EXPECT_TRUE(IsEqualGUID(registered.filter, CLSID_KVFrmKeep));
    EXPECT_EQ(registered.name, L"KOVA Framekeep (2)");
    EXPECT_FALSE(registered.monikerWanted);
    EXPECT_TRUE(IsEqualGUID(registered.category, CLSID_LegacyAmFilterCategory));
    // The instance is the filter's name here, and the removal below must pass the same text to
    // find the entry again.
    EXPECT_EQ(registered.instance, L"KOVA Framekeep (2)");
    EXPECT_EQ(registered.version, 1u);
    EXPECT_EQ(registered.merit, static_cast<DWORD>(MERIT_DO_NOT_USE));
    EXPECT_EQ(registered.pins, 1u);
    const MockFilterMapper::Call& unregistered = mapper_.calls[1];
    EXPECT_EQ(unregistered.method, "UnregisterFilter");
    EXPECT_TRUE(IsEqualGUID(unregistered.category, CLSID_LegacyAmFilterCategory));
    EXPECT_EQ(unregistered.instance, L"KOVA Framekeep (2)");
    EXPECT_TRUE(IsEqualGUID(unregistered.filter, CLSID_KVFrmKeep));

    // Index 1 is the next call, as RegisterFilter has already been called once in this test.
    mapper_.Fail("RegisterFilter", 1, VFW_E_BAD_KEY);
    EXPECT_EQ(RegisterFilterFromSetup(g_Templates[0].m_pAMovieSetup_Filter), VFW_E_BAD_KEY);
    // From here on no mapper can be created. Unlike the removals from the categories, the removal
    // from a setup record reports that error.
    mapper_.creation = REGDB_E_CLASSNOTREG;
    EXPECT_EQ(RegisterFilterFromSetup(g_Templates[0].m_pAMovieSetup_Filter), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(UnregisterFilterFromSetup(g_Templates[0].m_pAMovieSetup_Filter), REGDB_E_CLASSNOTREG);
    // Creating the mapper would still fail at this point, so E_POINTER shows that the record is
    // checked before a mapper is asked for.
    EXPECT_EQ(RegisterFilterFromSetup(nullptr), E_POINTER);
    EXPECT_EQ(UnregisterFilterFromSetup(nullptr), E_POINTER);
}

// ---------------------------------------------------------------- ProgIDs

struct ProgIdCase {
    // Used as the test's name, so it has to be unique and free of dots and backslashes, unlike the
    // ProgID itself.
    const char* name;
    const wchar_t* progId;
    LONG result;
    const wchar_t* classText;  // NULL: refused, nothing written
};

// These two lie on either side of the limit: 39 characters are accepted and 40 refused. The table
// stores pointers into the strings, so they must be defined above it and outlive it.
const std::wstring kLongestProgId(39, L'p');
const std::wstring kTooLongProgId(40, L'p');
const std::wstring kLongestClassText = kLongestProgId + L" Class";

// clang-format off
const ProgIdCase kProgIdCases[] = {
    {"Versioned",       L"A.B.1",                  0, L"A Class"},
    {"WithoutDot",      L"Foo",                    0, L"Foo Class"},
    {"DotFirst",        L".kv",                    0, L" Class"},
    {"Longest",         kLongestProgId.c_str(),    0, kLongestClassText.c_str()},
    {"TooLong",         kTooLongProgId.c_str(),    E_INVALIDARG, nullptr},
    {"Empty",           L"",                       E_INVALIDARG, nullptr},
    {"Null",            nullptr,                   E_INVALIDARG, nullptr},
    {"OtherClassesKey", L"CLSID\\{00000000-0000-0000-0000-000000000001}", E_INVALIDARG, nullptr},
    {"Backslash",       L"A\\B",                   E_INVALIDARG, nullptr},
};
// clang-format on

class ProgIdTest : public FilterRegistrationTest, public ::testing::WithParamInterface<ProgIdCase> {
protected:
    void SetUp() override {
        FilterRegistrationTest::SetUp();
        // Keys of other classes, which nothing here may touch.
        StoreValue(HKEY_CLASSES_ROOT, L"CLSID\\{00000000-0000-0000-0000-000000000001}", nullptr, Text(L"other"));
        // The key that "A\B" would lie below. "A.B.1" is a separate key, as a dot doesn't divide
        // key names.
        StoreValue(HKEY_CLASSES_ROOT, L"A", nullptr, Text(L"other"));
    }
    // Called after accepted and refused ProgIDs alike, since a removal given "CLSID\{...}" as a
    // ProgID could otherwise delete the key of another class.
    void ExpectOthersKept() {
        EXPECT_EQ(ReadStoredValue(HKEY_CLASSES_ROOT, L"CLSID\\{00000000-0000-0000-0000-000000000001}", nullptr),
                  Text(L"other"));
        EXPECT_EQ(ReadStoredValue(HKEY_CLASSES_ROOT, L"A", nullptr), Text(L"other"));
        // The default value is listed under an empty name, so a single empty string means that no
        // named value was added.
        EXPECT_EQ(ValueNames(HKEY_CLASSES_ROOT, L"A"), (std::vector<std::wstring>{L""}));
    }
};

// The class text is the ProgID up to its first dot followed by " Class": "A.B.1" gives "A Class",
// "Foo" gives "Foo Class", and ".kv" leaves nothing before the space. Accepted ProgIDs are
// registered, read back, removed and removed once more; refused ones must be refused by the
// removal too.
TEST_P(ProgIdTest, RegistersAndUnregisters) {
    const ProgIdCase& c = GetParam();
    EXPECT_EQ(RegisterProgId(c.progId, CLSID_KVFrmKeep), c.result);
    if (c.classText) {
        const StoredValue classText = ReadStoredValue(HKEY_CLASSES_ROOT, c.progId, nullptr);
        EXPECT_EQ(classText, Text(c.classText));
        const StoredValue clsid = ReadStoredValue(HKEY_CLASSES_ROOT, std::wstring(c.progId) + L"\\CLSID", nullptr);
        EXPECT_EQ(clsid, Text(kFilterInstance));
        // 38 characters and the terminator at two bytes each make 78, so the stored size includes
        // the terminator.
        EXPECT_EQ(clsid.bytes.size(), 78u);
        EXPECT_EQ(UnregisterProgId(c.progId), S_OK);
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, c.progId));
        // A second removal finds no key and says so, rather than reporting success.
        EXPECT_EQ(UnregisterProgId(c.progId), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    } else {
        // The removal applies the same checks as the registration, so a null, an empty text or a
        // path with a backslash is turned away.
        EXPECT_EQ(UnregisterProgId(c.progId), E_INVALIDARG);
    }
    ExpectOthersKept();
}

INSTANTIATE_TEST_SUITE_P(ProgIds, ProgIdTest, ::testing::ValuesIn(kProgIdCases),
                         [](const ::testing::TestParamInfo<ProgIdCase>& info) { return info.param.name; });

TEST_F(FilterRegistrationTest, VersionedClassTextSize) {
    ASSERT_EQ(RegisterProgId(L"A.B.1", CLSID_KVFrmKeep), 0);
    // "A Class" has 7 characters; with the terminator that is 8 * 2 = 16 bytes. The size follows
    // the shortened text, not the length of the ProgID or of a buffer.
    EXPECT_EQ(ReadStoredValue(HKEY_CLASSES_ROOT, L"A.B.1", nullptr).bytes.size(), 16u);
}

}  // namespace
