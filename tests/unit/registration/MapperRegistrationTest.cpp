// The family's categories and setup records registered through Wine's own
// filter mapper, read back from the prefix's classes root (not redirected:
// the mapper's keys are what is checked) and removed again; the filter's
// settings live in a private user key.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <dshow.h>

#include <KVFrmKeep_h.h>
#include <dshowbase/ClassFactory.h>

#include "ComInit.h"
#include "PrivateRegistryKey.h"
#include "RegistryContents.h"
#include "common/FilterSettingsKey.h"
#include "common/registration/CategoryRegistration.h"
#include "common/registration/FilterRegistration.h"

namespace {

// The filter's CLSID as registry text. It ends the path of the filter's instance keys and is also
// the value expected under "CLSID" there, so both uses must agree to the letter.
const wchar_t kFilter[] = L"{99CBE1B3-A7EF-4FD4-96F8-C2E9149BFB20}";
// Instance key of the DirectShow category that lists the other categories. A category's CLSID text
// is appended directly, so the trailing backslash has to stay.
const wchar_t kCategories[] = L"CLSID\\{DA4E3DA0-D07D-11D0-BD50-00A0C911CE86}\\Instance\\";
// Instance key of the general DirectShow filter category, where the setup record lands under its
// friendly name.
const wchar_t kLegacyFilters[] = L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\";

// One expected category. The capture field decides which pair of register and unregister functions
// covers it, and flag is the bit that selects it within that pair.
struct Category {
    const CLSID* clsid;
    const wchar_t* description;
    bool capture;
    DWORD flag;
};

// The audio and video flags occur once in the capture half and once in the processor half, so a
// row is identified only by capture and flag together.
const Category kFamily[] = {
    {&CLSID_KVMMAudioCaptureCategory, L"KVMM Audio Capture Device", true, KVMM_CATEGORY_AUDIO},
    {&CLSID_KVMMVideoCaptureCategory, L"KVMM Video Capture Device", true, KVMM_CATEGORY_VIDEO},
    {&CLSID_KVMMAudioProcessorCategory, L"KVMM Audio Processors", false, KVMM_CATEGORY_AUDIO},
    {&CLSID_KVMMVideoProcessorCategory, L"KVMM Video Processors", false, KVMM_CATEGORY_VIDEO},
};

std::wstring ClsidText(REFCLSID clsid) {
    // Braced GUID text has 38 characters, 39 with its terminator, so 40 is enough for any CLSID.
    wchar_t text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return text;
}

std::wstring CategoryKey(const Category& category) { return kCategories + ClsidText(*category.clsid); }
// The filter's entry inside the category itself, as opposed to CategoryKey, which is the
// category's entry in the list of categories.
std::wstring FilterInCategoryKey(const Category& category) {
    return L"CLSID\\" + ClsidText(*category.clsid) + L"\\Instance\\" + kFilter;
}

// Everything the mapper writes for the family, removed before and after.
void RemoveFamilyKeys() {
    // Results are ignored throughout, because before a first run, or after a test that
    // unregistered properly, some of these keys do not exist.
    for (const Category& category : kFamily) {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, CategoryKey(category).c_str());
        RegDeleteKeyW(HKEY_CLASSES_ROOT, CategoryKey(category).c_str());
        // The category's own CLSID key holds the Instance branch, so deleting its tree takes the
        // filter's entry along.
        const std::wstring own = L"CLSID\\" + ClsidText(*category.clsid);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, own.c_str());
        RegDeleteKeyW(HKEY_CLASSES_ROOT, own.c_str());
    }
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(kLegacyFilters) + L"KOVA Framekeep (2)").c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, (std::wstring(kLegacyFilters) + L"KOVA Framekeep (2)").c_str());
}

class MapperRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body and the StoreValue below, so nothing is written
        // to the real user key. TearDown still runs.
        ASSERT_TRUE(user_.IsActive());
        // The classes root is the prefix's real one, so keys left by an interrupted run would
        // otherwise make the absence checks fail.
        RemoveFamilyKeys();
        // Gives unregistration something to remove. Without it, the later check that the settings
        // key is gone would pass trivially.
        StoreValue(HKEY_CURRENT_USER, kFilterSettingsKey, L"FileName", Text(L"C:\\frames\\a.bmp"));
    }
    void TearDown() override { RemoveFamilyKeys(); }

    // Constructed before user_ and destroyed after it, so COM is initialised for SetUp, the test
    // body and TearDown.
    ComInit com_;
    PrivateRegistryKey user_{HKEY_CURRENT_USER};
};

struct CategoryCase {
    const char* name;
    bool capture;
    // A combination of category bits: 3 asks for audio and video at once.
    DWORD flags;
};

const CategoryCase kCategoryCases[] = {
    {"CaptureAudio", true, 1},    {"CaptureVideo", true, 2},    {"CaptureBoth", true, 3},
    {"ProcessorAudio", false, 1}, {"ProcessorVideo", false, 2}, {"ProcessorBoth", false, 3},
};

class CategoryRegistrationTest : public MapperRegistrationTest, public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(CategoryRegistrationTest, WritesTheCategoriesOfTheFlagsAndRemovesThem) {
    const CategoryCase& c = GetParam();
    // Must succeed before the loop, whose expectations all assume a completed registration.
    ASSERT_EQ(c.capture ? RegisterInCaptureCategories(c.flags) : RegisterInProcessorCategories(c.flags), S_OK);
    for (const Category& category : kFamily) {
        // For CaptureBoth, capture is true and flags is 3, so both capture rows are expected,
        // while the processor rows drop out on capture although their flag bits match.
        const bool chosen = category.capture == c.capture && (c.flags & category.flag);
        // Compared with chosen rather than just expected to be true, so a category written without
        // being asked for fails the test as well.
        EXPECT_EQ(KeyExists(HKEY_CLASSES_ROOT, CategoryKey(category)), chosen) << Describe(Text(category.description));
        EXPECT_EQ(KeyExists(HKEY_CLASSES_ROOT, FilterInCategoryKey(category)), chosen);
        // Categories not chosen have no key, so there are no values to compare.
        if (!chosen) continue;
        EXPECT_EQ(ReadStoredValue(HKEY_CLASSES_ROOT, CategoryKey(category), L"FriendlyName"),
                  Text(category.description));
        EXPECT_EQ(ReadStoredValue(HKEY_CLASSES_ROOT, FilterInCategoryKey(category), L"FriendlyName"),
                  Text(L"KOVA Framekeep (2)"));
        EXPECT_EQ(ReadStoredValue(HKEY_CLASSES_ROOT, FilterInCategoryKey(category), L"CLSID"), Text(kFilter));
    }

    EXPECT_EQ(c.capture ? UnregisterFromCaptureCategories(c.flags) : UnregisterFromProcessorCategories(c.flags), S_OK);
    // Goes through all four categories but looks only at the filter's entries. Entries of the
    // categories themselves are left to TearDown.
    for (const Category& category : kFamily) EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, FilterInCategoryKey(category)));
    // Unregistering is expected to delete the settings stored by SetUp too.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kFilterSettingsKey));
    // Removing again finds nothing and says nothing.
    EXPECT_EQ(c.capture ? UnregisterFromCaptureCategories(c.flags) : UnregisterFromProcessorCategories(c.flags), S_OK);
}

// The case name becomes the test's suffix, so it must be unique and made of characters GoogleTest
// accepts in names.
INSTANTIATE_TEST_SUITE_P(Flags, CategoryRegistrationTest, ::testing::ValuesIn(kCategoryCases),
                         [](const ::testing::TestParamInfo<CategoryCase>& info) { return info.param.name; });

// Registers the template's setup record alone, without the categories, and checks the entry made
// under the filter's name instead of its CLSID.
TEST_F(MapperRegistrationTest, SetupRecordUnderItsName) {
    const std::wstring key = std::wstring(kLegacyFilters) + L"KOVA Framekeep (2)";
    ASSERT_EQ(RegisterFilterFromSetup(g_Templates[0].m_pAMovieSetup_Filter), S_OK);
    EXPECT_EQ(ReadStoredValue(HKEY_CLASSES_ROOT, key, L"FriendlyName"), Text(L"KOVA Framekeep (2)"));
    EXPECT_EQ(ReadStoredValue(HKEY_CLASSES_ROOT, key, L"CLSID"), Text(kFilter));
    const StoredValue data = ReadStoredValue(HKEY_CLASSES_ROOT, key, L"FilterData");
    ASSERT_EQ(data.type, static_cast<DWORD>(REG_BINARY));
    // Three DWORDs take 12 bytes. The assertion stops the test before words[2] could read past the
    // end of a shorter value.
    ASSERT_GE(data.bytes.size(), 12u);
    // The mapper's layout: version, merit, pin count.
    const DWORD* words = reinterpret_cast<const DWORD*>(data.bytes.data());
    // Index 1 is the merit. The version at index 0 is not compared.
    EXPECT_EQ(words[1], static_cast<DWORD>(MERIT_DO_NOT_USE));
    EXPECT_EQ(words[2], 1u);

    EXPECT_EQ(UnregisterFilterFromSetup(g_Templates[0].m_pAMovieSetup_Filter), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key));
    // The module's own registration, under its class text, is another key.
    EXPECT_NE(key, std::wstring(kLegacyFilters) + kFilter);
}

}  // namespace
