// The file-format catalogue: the fixed tables as entered, and the rows that
// a given set of toolkit format modules makes available.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filter/FileTypeList.h"
#include "filter/FormatCatalogue.h"

namespace {

// Answers from a fixed set of module base names, and counts what it probes.
class ModuleSet : public IFormatModuleProbe {
public:
    // The set is taken by value and moved in, so a test can pass a braced list of names or the
    // result of AllModules().
    explicit ModuleSet(std::set<std::wstring> present) : m_present(std::move(present)) {}
    BOOL IsFormatModulePresent(const wchar_t* baseName) override {
        ++probes;
        // The pointer is turned into a std::wstring for the lookup, so the match is by content,
        // exact and case-sensitive.
        return m_present.count(baseName) ? TRUE : FALSE;
    }
    // Counts absent names as well as present ones, so zero means that the catalogue asked this
    // probe nothing.
    int probes = 0;

private:
    std::set<std::wstring> m_present;
};

// Every module base name that the tables name.
std::set<std::wstring> AllModules() {
    // A set, because a module named by several rows or sub-types should be listed once.
    std::set<std::wstring> names;
    for (const FormatModuleRow& row : FormatModuleTable) {
        for (LONG i = 0; i < row.moduleCount; ++i) names.insert(row.modules[i]);
    }
    // Sub-types carry a list of required modules of their own, so this second pass adds what the
    // format rows may not name.
    for (const FileTypeDefinition& type : FileTypeList) {
        for (LONG s = 0; s < type.subTypeCount; ++s) {
            for (LONG m = 0; m < type.subTypes[s].requiredModuleCount; ++m) {
                names.insert(type.subTypes[s].requiredModules[m]);
            }
        }
    }
    return names;
}

// The catalogue for one set of modules, for the life of the object.
class CatalogueUser {
public:
    // Ties AddUser to RemoveUser, so a test that stops early at a failed ASSERT still gives up its
    // use of the shared catalogue. Declare the probe before this object: it is then destroyed
    // after it and outlives the catalogue use.
    explicit CatalogueUser(IFormatModuleProbe* probe) { FormatCatalogue::AddUser(probe); }
    ~CatalogueUser() { FormatCatalogue::RemoveUser(); }
};

std::vector<std::wstring> RowNames() {
    std::vector<std::wstring> names;
    for (LONG i = 0; i < FormatCatalogue::RowCount(); ++i) names.push_back(FormatCatalogue::Row(i)->name);
    return names;
}

LONG IndexOf(const wchar_t* name) {
    for (LONG i = 0; i < FormatCatalogue::RowCount(); ++i) {
        // Wrapping the row's name in a std::wstring compares the text; comparing the two pointers
        // would not. The first match wins, and -1 means that no row has the name.
        if (std::wstring(FormatCatalogue::Row(i)->name) == name) return i;
    }
    return -1;
}

TEST(FileTypeList, HoldsTheEnteredTables) {
    EXPECT_EQ(sizeof(FileTypeList) / sizeof(FileTypeList[0]), 151u);
    EXPECT_EQ(sizeof(FormatModuleTable) / sizeof(FormatModuleTable[0]), 52u);
    EXPECT_EQ(sizeof(AcceptedFileTypeFormats) / sizeof(AcceptedFileTypeFormats[0]), 54u);

    // Keyed by the address of the sub-type array, because several file types may point to the same
    // one.
    std::set<const FileSubTypeRecord*> sets;
    size_t records = 0;
    for (const FileTypeDefinition& type : FileTypeList) {
        // A type without sub-types must have a null pointer. Skipping it here also keeps null out
        // of the set, where it would count as one more array.
        if (type.subTypeCount == 0) {
            EXPECT_EQ(type.subTypes, nullptr);
            continue;
        }
        // insert().second is true only the first time an address is seen, so a shared array adds
        // its records to the total once.
        if (sets.insert(type.subTypes).second) records += static_cast<size_t>(type.subTypeCount);
    }
    EXPECT_EQ(sets.size(), 37u);
    EXPECT_EQ(records, 166u);

    // A set drops repeated ids, so a size equal to the 54 entries of the array proves that they
    // are distinct.
    std::set<ULONG> accepted(std::begin(AcceptedFileTypeFormats), std::end(AcceptedFileTypeFormats));
    EXPECT_EQ(accepted.size(), 54u) << "no id twice";
    for (const FileTypeDefinition& type : FileTypeList) {
        EXPECT_EQ(type.extension[0], L'.') << type.name;
        // The length includes the dot, which leaves at most four characters after it; ".bmp" has
        // length 4.
        EXPECT_LE(wcslen(type.extension), 5u) << type.name;
        EXPECT_LE(wcslen(type.name), 64u);
    }
}

struct AcceptCase {
    ULONG format;
    BOOL accepted;
};

class AcceptedFormatTest : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(AcceptedFormatTest, AcceptsTheListedIdsOnly) {
    // BOOL is an integer, so this asks for exactly TRUE or FALSE; another non-zero answer would
    // fail.
    EXPECT_EQ(IsAcceptedFileTypeFormat(GetParam().format), GetParam().accepted);
}

// Ids with rows that cannot be chosen by id, ids without rows, and others.
INSTANTIATE_TEST_SUITE_P(Catalogue, AcceptedFormatTest,
                         ::testing::Values(AcceptCase{6, TRUE}, AcceptCase{10, TRUE}, AcceptCase{79, TRUE},
                                           AcceptCase{146, TRUE}, AcceptCase{256, TRUE}, AcceptCase{183, FALSE},
                                           AcceptCase{185, FALSE}, AcceptCase{0, FALSE}, AcceptCase{7, FALSE},
                                           AcceptCase{0xFFFFFFFF, FALSE}),
                         [](const ::testing::TestParamInfo<AcceptCase>& info) {
                             // The id becomes part of the test name, and googletest wants those
                             // names unique, so an id may stand in the list only once.
                             return "format" + std::to_string(info.param.format);
                         });

TEST(FormatCatalogue, BitmapModuleAloneOffersTheBitmapRows) {
    ModuleSet modules({L"KFBMP"});
    CatalogueUser user(&modules);
    const std::vector<std::wstring> expected = {
        L"Win BMP 1-bit",  L"Win BMP 4-bit",  L"Win BMP 8-bit",  L"Win BMP 16-bit", L"Win BMP 24-bit",
        L"Win BMP 32-bit", L"OS/2 BMP 1-bit", L"OS/2 BMP 4-bit", L"OS/2 BMP 8-bit", L"OS/2 BMP 24-bit",
        L"Win Cur 1-bit",  L"Win Cur 4-bit",  L"Win Cur 8-bit",  L"Win Cur 24-bit", L"Win Ico 1-bit",
        L"Win Ico 4-bit",  L"Win Ico 8-bit",  L"Win Ico 24-bit"};
    // Compares the order as well as the names, since callers address rows by index.
    EXPECT_EQ(RowNames(), expected);
    EXPECT_EQ(IndexOf(L"Win BMP 8-bit"), 2);
    // The 8-bit row keeps both of its sub-types; their records are copies.
    const FileTypeRecord* row = FormatCatalogue::Row(2);
    // An ASSERT, because the next lines read subTypes[1], which needs at least two sub-types.
    ASSERT_EQ(row->subTypeCount, 2);
    EXPECT_STREQ(row->subTypes[1].name, L"RLE Compressed");
    EXPECT_EQ(row->subTypes[1].formatId, 84u);
    EXPECT_EQ(row->formatId, 6u);
    EXPECT_EQ(row->bitsPerPixel, 8);
    EXPECT_STREQ(row->extension, L".bmp");
}

TEST(FormatCatalogue, TiffNeedsItsFaxModuleToo) {
    {
        // The inner block ends this use before the next one starts. Without it the second AddUser
        // would join the living catalogue, which is not built again, and still see no rows.
        ModuleSet modules({L"KFTIF"});
        CatalogueUser user(&modules);
        EXPECT_EQ(FormatCatalogue::RowCount(), 0);
        EXPECT_EQ(FormatCatalogue::Row(0), nullptr);
    }
    ModuleSet modules({L"KFTIF", L"KFFAX"});
    CatalogueUser user(&modules);
    // 14 TIF rows, EXIF and the raw fax row.
    EXPECT_EQ(FormatCatalogue::RowCount(), 16);
    EXPECT_EQ(IndexOf(L"TIF 1-bit"), 0);
    EXPECT_EQ(FormatCatalogue::Row(IndexOf(L"TIF 1-bit"))->subTypeCount, 7);
    EXPECT_EQ(FormatCatalogue::Row(IndexOf(L"TIF 8-bit"))->subTypeCount, 3);
    EXPECT_EQ(IndexOf(L"EXIF"), 14);
    EXPECT_EQ(IndexOf(L"FAX (Raw)"), 15);
}

TEST(FormatCatalogue, ColourModuleAddsTheLabSubTypes) {
    {
        ModuleSet modules({L"KFCMP"});
        CatalogueUser user(&modules);
        // Without KVCLR the row is still offered, only with fewer sub-types: 7 here against 10
        // below.
        EXPECT_EQ(FormatCatalogue::Row(IndexOf(L"JPEG 24-bit"))->subTypeCount, 7);
    }
    ModuleSet modules({L"KFCMP", L"KVCLR"});
    CatalogueUser user(&modules);
    const FileTypeRecord* jpeg = FormatCatalogue::Row(IndexOf(L"JPEG 24-bit"));
    ASSERT_EQ(jpeg->subTypeCount, 10);
    // Index 9 is the last of the ten, so the sub-types that need KVCLR do not displace this one
    // from the end.
    EXPECT_STREQ(jpeg->subTypes[9].name, L"LAB 4:1:1");
    EXPECT_EQ(jpeg->subTypes[9].formatId, 172u);
}

TEST(FormatCatalogue, EveryModuleOffersAllButTheXwd11Rows) {
    ModuleSet modules(AllModules());
    CatalogueUser user(&modules);
    // FileTypeList has 151 entries, so three of them give no row even when all the named modules
    // are present.
    EXPECT_EQ(FormatCatalogue::RowCount(), 148);
    // The same row has index 2 when KFBMP is the only module. An index holds for one set of
    // modules only.
    EXPECT_EQ(IndexOf(L"Win BMP 8-bit"), 39);
    EXPECT_EQ(IndexOf(L"XWD (11) 1-bit"), -1);
    EXPECT_STREQ(FormatCatalogue::Row(147)->name, L"XWD (10) 8-bit");
    EXPECT_EQ(FormatCatalogue::Row(148), nullptr);
    // Row 39 has two sub-types, indexes 0 and 1, so 2 is the first index past the end and -1 lies
    // before the start.
    EXPECT_EQ(FormatCatalogue::SubType(39, 2), nullptr);
    EXPECT_EQ(FormatCatalogue::SubType(39, -1), nullptr);
    EXPECT_NE(FormatCatalogue::SubType(39, 1), nullptr);
}

TEST(FormatCatalogue, BuiltByTheFirstUserAndFreedByTheLast) {
    ModuleSet first({L"KFBMP"});
    ModuleSet second({L"KFPNG"});
    // Calls AddUser and RemoveUser directly, because the counts have to be checked between the
    // steps.
    FormatCatalogue::AddUser(&first);
    EXPECT_EQ(FormatCatalogue::RowCount(), 18);
    FormatCatalogue::AddUser(&second);
    EXPECT_EQ(second.probes, 0) << "a living catalogue is not built again";
    EXPECT_EQ(FormatCatalogue::Users(), 2);
    FormatCatalogue::RemoveUser();
    // Still the 18 bitmap rows of the first probe, not the five PNG rows that the second would
    // give.
    EXPECT_EQ(FormatCatalogue::RowCount(), 18);
    FormatCatalogue::RemoveUser();
    EXPECT_EQ(FormatCatalogue::RowCount(), 0);
    EXPECT_EQ(FormatCatalogue::Users(), 0);
    // Modules installed meanwhile are seen by the next first user.
    FormatCatalogue::AddUser(&second);
    // The parentheses around the vector keep the macro from splitting its braced list at the
    // commas.
    EXPECT_EQ(RowNames(),
              (std::vector<std::wstring>{L"PNG 1-bit", L"PNG 4-bit", L"PNG 8-bit", L"PNG 24-bit", L"PNG 32-bit"}));
    // Balances the last AddUser; the user count is shared by all tests in the process.
    FormatCatalogue::RemoveUser();
}

}  // namespace
