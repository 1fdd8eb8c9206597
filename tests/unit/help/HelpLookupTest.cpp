// The help lookup in its order: the online page through the shell first,
// then the help directories of the machine's help path (compiled help file,
// loose page, loose user-interface page), then the module's directory, then
// the message that lists what was looked for.
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HelpScenario.h"
#include "common/help/FilterHelp.h"
#include "common/help/HelpOpeners.h"
#include "common/help/HelpText.h"

namespace {

using Strings = std::vector<std::wstring>;
using Associations = ShellRecorder::Associations;

// Common front of the expected addresses, so a case in the table gives just the part that depends
// on the filter's name and kind.
const std::wstring kOnlinePages = std::wstring(kOnlineHelpBase) + L"help/sdk/v22/multimedia/";

// ShowFilterHelp writes the name it looked up back into the caller's buffer, so the tests need
// writable text instead of a literal. The 40 units beyond kHelpTextUnits leave room for names that
// are too long for the lookup, such as the 280 characters used further down.
struct NameBuffer {
    // wstring::copy adds no terminator. The zero fill of text, done before this body runs,
    // supplies it, so a name has to stay shorter than the array.
    explicit NameBuffer(const std::wstring& name) { name.copy(text, name.size()); }
    wchar_t text[kHelpTextUnits + 40] = {};
};

// One name put through the online step, with the page it must lead to and what the lookup leaves
// in the name buffer.
struct OnlineCase {
    const char* label;
    const wchar_t* name;
    BOOL transform;
    const wchar_t* page;       // below kOnlinePages
    const wchar_t* nameAfter;  // the buffer after the lookup
};

// The first two rows lose the " (2)" and take the listed spelling of the name, both in the page
// and in the buffer. The third keeps its buffer as it was, while its page gets hyphens for the
// blanks and the dot and round brackets for the square ones. The transform's page drops "MF " and
// lies under transforms/, but its buffer keeps the "MF".
const OnlineCase kOnlineCases[] = {
    {"ThisFilter", L"KOVA Framekeep (2)", FALSE, L"filters/KOVA-Framekeep.html", L"KOVA Framekeep"},
    {"OtherLetterCase", L"kova framekeep (2)", FALSE, L"filters/KOVA-Framekeep.html", L"KOVA Framekeep"},
    {"NotInTheTable", L"KOVA Frame.Grabber [x]", FALSE, L"filters/KOVA-Frame-Grabber-(x).html",
     L"KOVA Frame.Grabber [x]"},
    {"Transform", L"KOVA MF Deinterlacer", TRUE, L"transforms/KOVA-Deinterlacer.html", L"KOVA MF Deinterlacer"},
};

class OnlineHelpTest : public ::testing::TestWithParam<OnlineCase> {};

// The recorder association lets the shell accept an address, so the lookup has to end after its
// first step with 0. The viewer and the message boxes are checked too, because a lookup that went
// on after a success would show up there.
TEST_P(OnlineHelpTest, OpensTheFiltersPageAndConsultsNothingLocal) {
    const OnlineCase& c = GetParam();
    HelpScenario scenario(Associations::Recorder);
    // Local help that would be found, were it consulted.
    scenario.SetHelpPath(scenario.Scratch());
    // Both compiled files are laid out, so the filter rows and the transform row alike have a
    // local file that could be taken by mistake.
    HelpScenario::Touch(scenario.Scratch(), L"kvfilters.chm");
    HelpScenario::Touch(scenario.Scratch(), L"KvTransforms.chm");

    NameBuffer name(c.name);
    EXPECT_EQ(ShowFilterHelp(name.text, c.transform), 0);
    EXPECT_EQ(std::wstring(name.text), c.nameAfter);
    // Opened(1) waits for one recorded opening. The whole list is compared, so a second opening
    // fails the test as well.
    EXPECT_EQ(scenario.Opened(1), Strings{kOnlinePages + c.page});
    EXPECT_TRUE(HelpScenario::ViewerCalls().empty());
    EXPECT_EQ(scenario.Boxes().SeenCount(), 0u);
}

// The label becomes part of the test's name. GoogleTest accepts only letters, digits and
// underscores there, and two rows must not share a label.
INSTANTIATE_TEST_SUITE_P(Names, OnlineHelpTest, ::testing::ValuesIn(kOnlineCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Where the help files are, relative to the scenario's scratch directory;
// "Module\..." is the module's own directory.
struct LocalCase {
    const char* label;
    BOOL transform;
    // Touch makes these in turn, but their order in the row has no bearing on the result. What
    // counts is which of them the lookup reaches first.
    std::vector<const wchar_t*> files;
    // Each row of kLocalCases sets exactly one of viewed and opened, since a successful lookup
    // ends with a single thing shown.
    const wchar_t* viewed;  // the topic the viewer gets, or NULL
    const wchar_t* opened;  // the page the shell gets, or NULL
};

// clang-format off
const LocalCase kLocalCases[] = {
    {"CompiledFileFirst",
     FALSE,
     {L"Help\\kvfilters.chm", L"Help\\Filters\\KOVAFramekeep.htm", L"Docs\\kvfilters.chm"},
     L"Help\\kvfilters.chm::/Filters/KOVAFramekeep.htm",
     nullptr},
    {"LoosePageBeforeInterfacePage",
     FALSE,
     {L"Help\\Filters\\KOVAFramekeep_UI.htm", L"Help\\Filters\\KOVAFramekeep.htm"},
     nullptr,
     L"Help\\Filters\\KOVAFramekeep.htm"},
    {"InterfacePage", FALSE, {L"Help\\Filters\\KOVAFramekeep_UI.htm"}, nullptr, L"Help\\Filters\\KOVAFramekeep_UI.htm"},
    {"SecondDirectoryAlreadyEndingInItsSeparator",
     FALSE,
     {L"Docs\\kvfilters.chm", L"Module\\Filters\\KOVAFramekeep.htm"},
     L"Docs\\kvfilters.chm::/Filters/KOVAFramekeep.htm",
     nullptr},
    {"HelpDirectoriesBeforeTheModules",
     FALSE,
     {L"Docs\\Filters\\KOVAFramekeep.htm", L"Module\\Filters\\KOVAFramekeep.htm"},
     nullptr,
     L"Docs\\Filters\\KOVAFramekeep.htm"},
    {"ModulePage", FALSE, {L"Module\\Filters\\KOVAFramekeep.htm"}, nullptr, L"Module\\Filters\\KOVAFramekeep.htm"},
    {"ModuleInterfacePage",
     FALSE,
     {L"Module\\Filters\\KOVAFramekeep_UI.htm"},
     nullptr,
     L"Module\\Filters\\KOVAFramekeep_UI.htm"},
    {"ModuleCompiledFileIsNotLooked",
     FALSE,
     {L"Module\\kvfilters.chm", L"Module\\Filters\\KOVAFramekeep_UI.htm"},
     nullptr,
     L"Module\\Filters\\KOVAFramekeep_UI.htm"},
    {"TransformsFile", TRUE, {L"Help\\kvfilters.chm", L"Help\\KvTransforms.chm"},
     L"Help\\KvTransforms.chm::/Filters/KOVAFramekeep.htm", nullptr},
};
// clang-format on

class LocalHelpTest : public ::testing::TestWithParam<LocalCase> {};

// Each row lays out a few files and expects the one that comes first in the lookup. In
// CompiledFileFirst, for example, Help holds both kvfilters.chm and the loose page, and Docs has a
// compiled file too; the viewer must get the topic inside Help\kvfilters.chm and the shell must
// get nothing.
TEST_P(LocalHelpTest, TakesTheFirstFileInLookupOrder) {
    const LocalCase& c = GetParam();
    // Pages open through the shell; addresses cannot: the online step fails.
    HelpScenario scenario(Associations::PagesOnly);
    const std::wstring root = scenario.Scratch() + L"\\";
    // One directory without its final separator, one with it.
    scenario.SetHelpPath(root + L"Help;" + root + L"Docs\\");
    // Touch makes just the directories its file needs. In the ModulePage row neither Help nor Docs
    // exists, so the lookup also has to pass over listed directories that are missing.
    for (const wchar_t* file : c.files) HelpScenario::Touch(scenario.Scratch(), file);

    // The file names in the table come from this name in two steps: the " (2)" goes, which is what
    // the buffer shows afterwards, and then the blank, which gives KOVAFramekeep.
    NameBuffer name(L"KOVA Framekeep (2)");
    EXPECT_EQ(ShowFilterHelp(name.text, c.transform), 0);
    EXPECT_EQ(std::wstring(name.text), L"KOVA Framekeep");
    // Both routes are compared in each row, so a page opened in addition to the compiled topic, or
    // the other way round, is noticed.
    EXPECT_EQ(HelpScenario::ViewerCalls(), c.viewed ? Strings{root + c.viewed} : Strings{});
    EXPECT_EQ(scenario.Opened(c.opened ? 1 : 0), c.opened ? Strings{root + c.opened} : Strings{});
    EXPECT_EQ(scenario.Boxes().SeenCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, LocalHelpTest, ::testing::ValuesIn(kLocalCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The usable directory is the fifth item, behind an empty one, two that are too long and another
// empty one. An item that cannot be used must be passed over without ending the lookup.
TEST(HelpPathTest, SkipsEmptyItemsAndItemsWhosePathsWouldNotFit) {
    HelpScenario scenario(Associations::PagesOnly);
    const std::wstring root = scenario.Scratch() + L"\\";
    // At 243 characters this item is below MAX_PATH by itself, but \Filters\KOVAFramekeep.htm adds
    // 26 and makes 269. The next item, with 903 characters, is too long even before anything is
    // appended.
    const std::wstring longItem = L"C:\\" + std::wstring(240, L'd');
    const std::wstring hugeItem = L"C:\\" + std::wstring(900, L'e');
    // 1150 characters stand before the last item. The whole list has to stay within the 2600
    // bytes, or 1300 units, that the lookup reads, so longer items here could turn the expected 0
    // into -3.
    scenario.SetHelpPath(L";" + longItem + L";" + hugeItem + L";;" + root + L"Docs");
    HelpScenario::Touch(scenario.Scratch(), L"Docs\\Filters\\KOVAFramekeep.htm");

    NameBuffer name(L"KOVA Framekeep (2)");
    EXPECT_EQ(ShowFilterHelp(name.text, FALSE), 0);
    EXPECT_EQ(scenario.Opened(1), Strings{root + L"Docs\\Filters\\KOVAFramekeep.htm"});
}

// The final semicolon must not spoil the item before it. The interface page is the last file tried
// in a help directory, so the lookup has to go through the whole directory to find it.
TEST(HelpPathTest, OneDirectoryWithATrailingSeparator) {
    HelpScenario scenario(Associations::PagesOnly);
    const std::wstring root = scenario.Scratch() + L"\\";
    scenario.SetHelpPath(root + L"Help;");
    HelpScenario::Touch(scenario.Scratch(), L"Help\\Filters\\KOVAFramekeep_UI.htm");

    NameBuffer name(L"KOVA Framekeep (2)");
    EXPECT_EQ(ShowFilterHelp(name.text, FALSE), 0);
    EXPECT_EQ(scenario.Opened(1), Strings{root + L"Help\\Filters\\KOVAFramekeep_UI.htm"});
}

TEST(HelpPathTest, RealViewerGivenAStandInFileShowsNothingAndTheLookupEnds) {
    HelpScenario scenario(Associations::PagesOnly);
    // Takes out the recorder that the scenario's constructor installed, so this call has to come
    // after the scenario is made.
    SetCompiledHelpViewer(nullptr);
    const std::wstring root = scenario.Scratch() + L"\\";
    scenario.SetHelpPath(root + L"Help");
    // The file is empty, but its being there is enough for the lookup to choose it. The loose page
    // beside it could be opened through the shell, yet it must stay unopened, and the answer is
    // still 0.
    HelpScenario::Touch(scenario.Scratch(), L"Help\\kvfilters.chm");
    HelpScenario::Touch(scenario.Scratch(), L"Help\\Filters\\KOVAFramekeep.htm");

    NameBuffer name(L"KOVA Framekeep (2)");
    EXPECT_EQ(ShowFilterHelp(name.text, FALSE), 0);
    EXPECT_TRUE(scenario.Opened().empty());
    EXPECT_EQ(scenario.Boxes().SeenCount(), 0u);
}

// Without a usable help path the lookup ends at once: no message, and the
// module's own pages are never looked at.
struct NoPathCase {
    const char* label;
    // Runs on a finished scenario, when the machine key is already private. The lambdas of the
    // table capture nothing, so they convert to this plain function pointer.
    void (*arrange)(HelpScenario&);
};

// Each row leaves the help path unusable in a different way. The last one stores more than 1300
// characters, that is more than 2600 bytes, and is refused as a whole although its first item is a
// real directory.
const NoPathCase kNoPathCases[] = {
    {"NoHelpKey", [](HelpScenario&) {}},
    {"NoPathValue", [](HelpScenario& s) { s.CreateHelpKey(); }},
    {"BinaryValue",
     [](HelpScenario& s) {
         // These bytes spell "C:" with its terminator in UTF-16, so the value's type is the only
         // thing that makes it unusable.
         const BYTE bytes[] = {'C', 0, ':', 0, 0, 0};
         s.SetHelpPathRaw(REG_BINARY, bytes, sizeof(bytes));
     }},
    {"NumberValue",
     [](HelpScenario& s) {
         const DWORD number = 7;
         s.SetHelpPathRaw(REG_DWORD, &number, sizeof(number));
     }},
    {"LongerThan2600Bytes", [](HelpScenario& s) { s.SetHelpPath(s.Scratch() + L";" + std::wstring(1300, L'x')); }},
};

class NoHelpPathTest : public ::testing::TestWithParam<NoPathCase> {};

TEST_P(NoHelpPathTest, AnswersMinus3WithoutAMessage) {
    HelpScenario scenario(Associations::PagesOnly);
    GetParam().arrange(scenario);
    // This page would be opened if the lookup went on to the module's directory, so the empty list
    // below shows that it stopped before that.
    HelpScenario::Touch(scenario.Scratch(), L"Module\\Filters\\KOVAFramekeep.htm");

    NameBuffer name(L"KOVA Framekeep (2)");
    EXPECT_EQ(ShowFilterHelp(name.text, FALSE), -3);
    EXPECT_EQ(scenario.Boxes().SeenCount(), 0u);
    EXPECT_TRUE(scenario.Opened().empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, NoHelpPathTest, ::testing::ValuesIn(kNoPathCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The longest value that is still read, next to the refused longer one in the table above. The
// semicolons that fill it up count as empty items, which the lookup skips.
TEST(HelpPathTest, AValueOf2600BytesWithoutTerminatorIsRead) {
    HelpScenario scenario(Associations::PagesOnly);
    std::wstring list = scenario.Scratch() + L"\\Docs;";
    // No terminator in the value, nor right after it (the registry would
    // count one that follows).
    list.resize(1301, L';');
    // 2600 bytes are 1300 units, one fewer than the list holds. The unit right behind the value is
    // therefore a semicolon and not the string's own terminator.
    scenario.SetHelpPathRaw(REG_SZ, list.data(), 2600);
    HelpScenario::Touch(scenario.Scratch(), L"Docs\\Filters\\KOVAFramekeep.htm");

    NameBuffer name(L"KOVA Framekeep (2)");
    EXPECT_EQ(ShowFilterHelp(name.text, FALSE), 0);
    EXPECT_EQ(scenario.Opened(1), Strings{scenario.Scratch() + L"\\Docs\\Filters\\KOVAFramekeep.htm"});
}

// With no association and no help files made, each step fails in turn, which leads to -1 and one
// message. A file is listed once with "..." for its directory, although two directories were
// searched.
TEST(NotFoundTest, ListsTheFilesLookedForUnderTheTopicName) {
    HelpScenario scenario(Associations::None);
    scenario.SetHelpPath(scenario.Scratch() + L"\\Help;" + scenario.Scratch() + L"\\Docs");

    NameBuffer name(L"KOVA Framekeep (2)");
    EXPECT_EQ(ShowFilterHelp(name.text, TRUE), -1);
    // Has to be an ASSERT: calling back() on an empty list below would be undefined.
    ASSERT_EQ(scenario.Boxes().SeenCount(), 1u);
    EXPECT_EQ(scenario.Boxes().Seen().back().caption, L"KOVA Framekeep");
    EXPECT_EQ(scenario.Boxes().Seen().back().text,
              L"The following help files were not found in the help path(s): \n\n"
              L"- ...\\Filters\\KOVAFramekeep.htm\n- ...\\Filters\\KOVAFramekeep_UI.htm\n- ...\\kvfilters.chm\n");
    EXPECT_TRUE(scenario.Opened().empty());
}

// 260 is the first length refused, as the terminator would no longer fit in 260 units. The name
// must also come back unchanged, so the length is checked before the buffer is rewritten.
TEST(NameLengthTest, NamesOf260CharactersOrMoreAreRefusedBeforeAnythingOpens) {
    for (size_t length : {size_t{260}, size_t{280}}) {
        HelpScenario scenario(Associations::Recorder);
        NameBuffer name(std::wstring(length, L'n'));
        EXPECT_EQ(ShowFilterHelp(name.text, FALSE), -2) << length;
        EXPECT_EQ(ShowOnlineHelp(name.text, FALSE), -2) << length;
        EXPECT_EQ(std::wstring(name.text), std::wstring(length, L'n'));
        EXPECT_TRUE(scenario.Opened().empty());
        EXPECT_EQ(scenario.Boxes().SeenCount(), 0u);
    }
}

TEST(NameLengthTest, AddressesOfUpTo259CharactersAreOpened) {
    HelpScenario scenario(Associations::Recorder);
    // The longest name whose address still has 259 characters: what the fixed front, "filters/"
    // and ".html" leave over. A run of the letter n holds nothing that gets replaced, so each
    // character of the name takes one in the address.
    const size_t fits = 259 - (kOnlinePages.size() + wcslen(L"filters/.html"));
    NameBuffer name(std::wstring(fits, L'n'));
    EXPECT_EQ(ShowOnlineHelp(name.text, FALSE), 0);
    const Strings opened = scenario.Opened(1);
    EXPECT_EQ(opened, Strings{kOnlinePages + L"filters/" + std::wstring(fits, L'n') + L".html"});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].size(), 259u);

    // One more and the address would not fit: nothing is opened.
    NameBuffer longer(std::wstring(fits + 1, L'n'));
    EXPECT_EQ(ShowOnlineHelp(longer.text, FALSE), -2);
    // The recorder keeps its list for the life of the scenario, so the count of 1 is the opening
    // made above.
    EXPECT_EQ(scenario.Opened().size(), 1u);
}

// Tells two failures apart: -1 when the shell has nothing to open the address with, -3 when there
// is no name at all.
TEST(OnlineHelpResultTest, WithoutAnAssociationTheShellCannotOpenTheAddress) {
    HelpScenario scenario(Associations::None);
    EXPECT_EQ(ShowOnlineHelp(L"KOVA Framekeep", FALSE), -1);
    EXPECT_EQ(ShowOnlineHelp(nullptr, FALSE), -3);
}

}  // namespace
