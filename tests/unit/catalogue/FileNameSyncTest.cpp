// The output name and the selected file type kept in step: a filter object
// made while a catalogue of known rows is alive uses that catalogue.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "filter/FormatCatalogue.h"
#include "filter/KVFrmKeep.h"

namespace {

class ModuleSet final : public IFormatModuleProbe {
public:
    explicit ModuleSet(std::set<std::wstring> present) : m_present(std::move(present)) {}
    virtual ~ModuleSet() = default;
    // Exact, case-sensitive lookup: a case has to spell a module name as the catalogue asks for
    // it, as in KFJ2k.
    BOOL IsFormatModulePresent(const wchar_t* baseName) override { return m_present.count(baseName) ? TRUE : FALSE; }

private:
    std::set<std::wstring> m_present;
};

// Finds a row by name so that the cases don't depend on its position. A name with no row gives -1,
// which is not a usable row index.
LONG IndexOf(const wchar_t* name) {
    for (LONG i = 0; i < FormatCatalogue::RowCount(); ++i) {
        if (std::wstring(FormatCatalogue::Row(i)->name) == name) return i;
    }
    return -1;
}

struct SyncCase {
    const char* name;
    const wchar_t* modules;   // space-separated
    const wchar_t* selected;  // row name, or nullptr for the default
    LONG subType;
    const wchar_t* fileName;
    const wchar_t* expectedName;
    const wchar_t* expectedRow;
    ULONG expectedFormat;
    LONG expectedSubType;
    LONG expectedBpp;
};

// clang-format off
const SyncCase kSyncCases[] = {
    {"NoExtensionGetsTheSelected", L"KFBMP", nullptr, 0, L"D:\\out\\frame", L"D:\\out\\frame.bmp", L"Win BMP 8-bit",
     6, 0, 8},
    {"KnownExtensionSelectsItsFirstRow", L"KFBMP KFPNG", nullptr, 0, L"D:\\out\\frame.PNG", L"D:\\out\\frame.PNG",
     L"PNG 1-bit", 75, 0, 1},
    {"UnknownExtensionKeepsItsOwnInFront", L"KFBMP", nullptr, 0, L"D:\\out\\frame.png", L"D:\\out\\frame.png.bmp",
     L"Win BMP 8-bit", 6, 0, 8},
    {"SameExtensionChangesNothing", L"KFBMP", nullptr, 1, L"D:\\out\\frame.bmp", L"D:\\out\\frame.bmp",
     L"Win BMP 8-bit", 6, 1, 8},
    {"Jp2SelectionIsWrittenUnderJp2", L"KFBMP KFJ2k", L"JPEG 2000 24-bit", 1, L"D:\\out\\frame.j2k",
     L"D:\\out\\frame.jp2", L"JPEG 2000 24-bit", 164, 1, 24},
    {"Jp2NameSelectsAJpeg2000Row", L"KFBMP KFJ2k", nullptr, 0, L"D:\\out\\frame.JP2", L"D:\\out\\frame.JP2",
     L"JPEG 2000 8-bit (Gray)", 164, 1, 8},
    {"Jp2NameWithoutJpeg2000IsUnknown", L"KFBMP", nullptr, 0, L"D:\\out\\frame.jp2", L"D:\\out\\frame.jp2.bmp",
     L"Win BMP 8-bit", 6, 0, 8},
};
// clang-format on

class FileNameSyncTest : public ::testing::TestWithParam<SyncCase> {
protected:
    void SetUp() override {
        std::set<std::wstring> present;
        std::wstring list = GetParam().modules;
        size_t start = 0;
        // Cuts the list at single spaces. For "KFBMP KFPNG" start goes 0, 6, 12: the last part
        // ends at size 11, and 12 ends the loop.
        while (start < list.size()) {
            size_t end = list.find(L' ', start);
            if (end == std::wstring::npos) end = list.size();
            present.insert(list.substr(start, end - start));
            start = end + 1;
        }
        modules_ = new ModuleSet(present);
        // The catalogue must have its modules before the filter is created, as the filter picks
        // its default type from it. TearDown goes the reverse way: release the filter, leave the
        // catalogue, then delete the probe it was given.
        FormatCatalogue::AddUser(modules_);
        HRESULT hr = S_OK;
        object_ = CKVFrmKeep::CreateInstance(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        // A new CUnknown object starts with a count of zero; this reference is the one that
        // TearDown releases.
        object_->NonDelegatingAddRef();
        keeper_ = static_cast<CKVFrmKeep*>(object_);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed, so there may be no object, while
        // the catalogue user has to be removed in either case.
        if (object_) object_->NonDelegatingRelease();
        FormatCatalogue::RemoveUser();
        delete modules_;
    }

    ModuleSet* modules_ = nullptr;
    CUnknown* object_ = nullptr;
    CKVFrmKeep* keeper_ = nullptr;
};

// The extension decides which side gives way. One with a present row selects that row and the name
// stays: frame.PNG moves the type from BMP to PNG 1-bit, whatever the letter case. One without a
// row is kept and the selected extension goes behind it: frame.png becomes frame.png.bmp. With a
// JPEG 2000 row and sub-type 1 selected, .j2k is replaced by .jp2 instead.
TEST_P(FileNameSyncTest, NameAndTypeInStep) {
    const SyncCase& c = GetParam();
    WriterSettings& settings = keeper_->Settings();
    EXPECT_EQ(settings.fileTypeIndex, IndexOf(L"Win BMP 8-bit")) << "the default type";
    if (c.selected) {
        settings.fileTypeIndex = IndexOf(c.selected);
        ASSERT_GE(settings.fileTypeIndex, 0);
        // Setting the index alone changes no other field; this call brings the format and bit
        // depth in line with the row.
        keeper_->SelectFormatByIndex();
    }
    // Comes after the selection, because selecting a row without sub-types sets this index back to
    // 0.
    settings.fileSubTypeIndex = c.subType;

    ASSERT_EQ(keeper_->StoreFileName(c.fileName), S_OK);
    EXPECT_STREQ(keeper_->GetBaseName(), c.expectedName);
    EXPECT_EQ(settings.fileTypeIndex, IndexOf(c.expectedRow));
    EXPECT_EQ(settings.fileTypeFormat, c.expectedFormat);
    EXPECT_EQ(settings.fileSubTypeIndex, c.expectedSubType);
    EXPECT_EQ(settings.savedBpp, c.expectedBpp);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, FileNameSyncTest, ::testing::ValuesIn(kSyncCases),
                         [](const ::testing::TestParamInfo<SyncCase>& info) { return info.param.name; });

class FormatSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        FormatCatalogue::AddUser(&modules_);
        HRESULT hr = S_OK;
        object_ = CKVFrmKeep::CreateInstance(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        object_->NonDelegatingAddRef();
        keeper_ = static_cast<CKVFrmKeep*>(object_);
    }
    void TearDown() override {
        if (object_) object_->NonDelegatingRelease();
        FormatCatalogue::RemoveUser();
    }

    ModuleSet modules_{{L"KFBMP", L"KFGIF", L"KFTIF", L"KFFAX"}};
    CUnknown* object_ = nullptr;
    CKVFrmKeep* keeper_ = nullptr;
};

TEST_F(FormatSelectionTest, SupportFlagsFollowTheRowOrItsSubType) {
    WriterSettings& settings = keeper_->Settings();
    settings.fileTypeIndex = IndexOf(L"TIF 24-bit");
    settings.fileSubTypeIndex = 0;
    keeper_->SelectFormatByIndex();
    EXPECT_EQ(settings.fileTypeFormat, 3u);
    EXPECT_EQ(settings.savedBpp, 24);
    EXPECT_EQ(settings.isMultipageSupported, 1);
    EXPECT_EQ(settings.isQFactorSupported, 0);

    // A stale sub-type index counts as the first sub-type.
    settings.fileSubTypeIndex = 99;
    keeper_->UpdateMultipageSupport();
    EXPECT_EQ(settings.isMultipageSupported, 1);
    EXPECT_EQ(keeper_->SelectedSaveFormat(), 3u);

    // This row has no sub-types, so the 99 left from above is replaced by 0, and the multipage
    // flag from the TIF row is cleared.
    settings.fileTypeIndex = IndexOf(L"Win BMP 24-bit");
    keeper_->SelectFormatByIndex();
    EXPECT_EQ(settings.fileSubTypeIndex, 0) << "a row without sub-types resets the index";
    EXPECT_EQ(settings.isMultipageSupported, 0);
    EXPECT_TRUE(keeper_->SelectedTypeHasSubtypeFormat(84) == FALSE);

    settings.fileTypeIndex = IndexOf(L"Win BMP 8-bit");
    keeper_->SelectFormatByIndex();
    EXPECT_TRUE(keeper_->SelectedTypeHasSubtypeFormat(84));
}

TEST_F(FormatSelectionTest, IndexesOutsideTheCatalogueReadNothing) {
    WriterSettings& settings = keeper_->Settings();
    const WriterSettings before = settings;
    // The first index past the end. The format of the earlier selection stays, and the extension
    // is an empty string.
    settings.fileTypeIndex = FormatCatalogue::RowCount();
    keeper_->SelectFormatByIndex();
    EXPECT_EQ(settings.fileTypeFormat, before.fileTypeFormat);
    EXPECT_STREQ(keeper_->SelectedExtension(), L"");
    settings.fileTypeIndex = -5;
    keeper_->UpdateQFactorSupport();
    EXPECT_EQ(settings.isQFactorSupported, 0);
    // With no valid row the stored file type format is given instead.
    EXPECT_EQ(keeper_->SelectedSaveFormat(), before.fileTypeFormat);
}

TEST_F(FormatSelectionTest, LongestNameKeepsItsOwnExtensionWhenTheOtherWouldNotFit) {
    const std::wstring longest = L"D:\\" + std::wstring(252, L'n') + L".xyz";  // 259 characters
    // Adding ".bmp" would make 263 characters. The call still succeeds and stores the name without
    // it.
    ASSERT_EQ(keeper_->StoreFileName(longest.c_str()), S_OK);
    EXPECT_EQ(std::wstring(keeper_->GetBaseName()), longest);
    // 3 + 248 + 4 is 255 characters, and ".bmp" brings it to 259, the same length as the longest
    // name above.
    const std::wstring fits = L"D:\\" + std::wstring(248, L'n') + L".xyz";  // room for ".bmp"
    ASSERT_EQ(keeper_->StoreFileName(fits.c_str()), S_OK);
    EXPECT_EQ(std::wstring(keeper_->GetBaseName()), fits + L".bmp");
}

}  // namespace
