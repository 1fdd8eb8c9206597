// The text operations of filter help as one table, and the two openers'
// refusals.
#include <string>

#include <gtest/gtest.h>

#include "HelpScenario.h"
#include "common/help/HelpOpeners.h"
#include "common/help/HelpText.h"

namespace {

enum class Operation { RemoveBlank, RemoveMf, RemoveIllegal, ReplaceDot, CountItems, GetItem };

// One call with its expected answer. Numbers that an operation does not use are 0, and a null
// output means that the text is not compared.
struct TextCase {
    const char* label;
    Operation operation;
    const wchar_t* source;
    int index;              // GetItem
    int outputUnits;        // GetItem
    int result;             // the operation's answer, or the count
    const wchar_t* output;  // what it wrote
};

// An MF run needs its blank on both sides. In "A MF MF B" the two runs share the middle blank, so
// taking out the first leaves "A MF B". In lists, a final separator closes the last item and
// starts no new one: "a;b;" counts 2 and ";" counts 1, while the gap in "a;;b" counts as an item.
// "abc" exactly fills 4 units with its terminator; "abcd" does not fit, so it gives -3 and an
// empty output.
const TextCase kTextCases[] = {
    {"RemoveBlanks", Operation::RemoveBlank, L"KOVA Framekeep (2)", 0, 0, 0, L"KOVAFramekeep(2)"},
    {"RemoveBlanksFromEmpty", Operation::RemoveBlank, L"", 0, 0, 0, L""},
    {"MfRun", Operation::RemoveMf, L"X MF Y", 0, 0, 0, L"X Y"},
    {"MfWithoutBlankAfter", Operation::RemoveMf, L"X MFY", 0, 0, 0, L"X MFY"},
    {"MfInLowerCase", Operation::RemoveMf, L"X mf Y", 0, 0, 0, L"X mf Y"},
    {"MfRunsOverlapping", Operation::RemoveMf, L"A MF MF B", 0, 0, 0, L"A MF B"},
    {"MfRunsApart", Operation::RemoveMf, L"A MF B MF C", 0, 0, 0, L"A B C"},
    {"IllegalCharacters", Operation::RemoveIllegal, L"a\\b/c:d*e?f\"g<h>i|j(k)l-m.n[o]", 0, 0, 0,
     L"abcdefghijklm.n[o]"},
    {"ReplaceEveryDot", Operation::ReplaceDot, L"a.b..c", 0, 0, 0, L"a-b--c"},
    {"CountTwo", Operation::CountItems, L"a;b", 0, 0, 2, nullptr},
    {"CountTwoWithFinalSeparator", Operation::CountItems, L"a;b;", 0, 0, 2, nullptr},
    {"CountEmptyList", Operation::CountItems, L"", 0, 0, 1, nullptr},
    {"CountSeparatorOnly", Operation::CountItems, L";", 0, 0, 1, nullptr},
    {"CountEmptyItemInside", Operation::CountItems, L"a;;b", 0, 0, 3, nullptr},
    {"ItemLast", Operation::GetItem, L"a;b;c", 2, 260, 0, L"c"},
    {"ItemFirst", Operation::GetItem, L"E:\\Help;F:\\Docs\\", 0, 260, 0, L"E:\\Help"},
    {"ItemSecond", Operation::GetItem, L"E:\\Help;F:\\Docs\\", 1, 260, 0, L"F:\\Docs\\"},
    {"ItemEmpty", Operation::GetItem, L"a;;b", 1, 260, 0, L""},
    {"ItemPastTheEnd", Operation::GetItem, L"a;b;c", 3, 260, -2, L""},
    {"ItemNegativeIndex", Operation::GetItem, L"a;b;c", -1, 260, -1, nullptr},
    {"ItemExactlyFitting", Operation::GetItem, L"abc;d", 0, 4, 0, L"abc"},
    {"ItemNotFitting", Operation::GetItem, L"abcd;e", 0, 4, -3, L""},
    {"ItemNoRoom", Operation::GetItem, L"a", 0, 0, -1, nullptr},
};

class TextOperationTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextOperationTest, GivesTheTableResult) {
    const TextCase& c = GetParam();
    wchar_t out[300];
    // Fills the output with a mark that occurs in none of the expected texts, so units that an
    // operation left alone can be recognised afterwards.
    std::fill(std::begin(out), std::end(out), L'#');
    // A value that no row expects, so a count that is never written cannot pass for a right one.
    int result = -99;
    switch (c.operation) {
    case Operation::RemoveBlank:
        result = RemoveChar(c.source, L' ', out);
        break;
    case Operation::RemoveMf:
        result = RemoveMfTokens(c.source, out);
        break;
    case Operation::RemoveIllegal:
        result = RemoveIllegalNameChars(c.source, out);
        break;
    case Operation::ReplaceDot:
        // ReplaceChar changes its text in place and returns nothing, so it works on a copy and the
        // answer is set to 0 by hand.
        wcscpy(out, c.source);
        ReplaceChar(out, L'.', L'-');
        result = 0;
        break;
    case Operation::CountItems:
        // The count arrives through the pointer and is then compared with the row's result. The
        // function's own answer is checked here.
        EXPECT_EQ(CountListItems(c.source, L';', &result), 0);
        break;
    case Operation::GetItem:
        result = GetListItem(c.source, c.index, L';', out, c.outputUnits);
        break;
    }
    EXPECT_EQ(result, c.result);
    if (c.output) {
        EXPECT_EQ(std::wstring(out), c.output);
    }
    // Nothing is written past the output's size.
    if (c.operation == Operation::GetItem) {
        // The first unit beyond the size given. In the row with no room this is out[0], so there
        // it shows that nothing at all was written.
        EXPECT_EQ(out[c.outputUnits], L'#');
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, TextOperationTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Source and output are the same buffer, which can work because a removal never makes the text
// longer. The text goes from "A MF (B) MF C" to "A (B) C", then "A(B)C", then "ABC". The MF runs
// have to go first, since they are recognised by the blanks that the second step removes.
TEST(TextOperationsTest, RemovalsMayWriteIntoTheirSource) {
    wchar_t text[] = L"A MF (B) MF C";
    EXPECT_EQ(RemoveMfTokens(text, text), 0);
    EXPECT_EQ(RemoveChar(text, L' ', text), 0);
    EXPECT_EQ(RemoveIllegalNameChars(text, text), 0);
    EXPECT_EQ(std::wstring(text), L"ABC");
}

TEST(TextOperationsTest, NullPointersAnswerMinus1) {
    wchar_t out[8];
    int count = 0;
    EXPECT_EQ(RemoveChar(nullptr, L' ', out), -1);
    EXPECT_EQ(RemoveChar(L"a", L' ', nullptr), -1);
    EXPECT_EQ(RemoveMfTokens(nullptr, out), -1);
    EXPECT_EQ(RemoveMfTokens(L"a", nullptr), -1);
    EXPECT_EQ(RemoveIllegalNameChars(nullptr, out), -1);
    EXPECT_EQ(RemoveIllegalNameChars(L"a", nullptr), -1);
    EXPECT_EQ(CountListItems(nullptr, L';', &count), -1);
    EXPECT_EQ(CountListItems(L"a", L';', nullptr), -1);
    EXPECT_EQ(GetListItem(nullptr, 0, L';', out, 8), -1);
    EXPECT_EQ(GetListItem(L"a", 0, L';', nullptr, 8), -1);
    // A zero separator is refused like a null pointer, as it could not be told from the end of the
    // list.
    EXPECT_EQ(GetListItem(L"a", 0, L'\0', out, 8), -1);
    // Returns nothing, so the check is that a null text is left alone without a crash.
    ReplaceChar(nullptr, L'a', L'b');
}

// Three characters are too short for either opener, and the refusal comes before the viewer is
// called. Beyond that, the answer 0 says that the request was passed on, not that something was
// shown.
TEST(OpenersTest, RefuseNullAndShortPathsAndOpenTheRest) {
    HelpScenario scenario(ShellRecorder::Associations::PagesOnly);
    EXPECT_EQ(ShellOpenFile(nullptr), -1);
    EXPECT_EQ(ShellOpenFile(L"a.h"), -1);
    EXPECT_EQ(OpenCompiledHelp(nullptr), -1);
    EXPECT_EQ(OpenCompiledHelp(L"x.c"), -1);
    EXPECT_TRUE(HelpScenario::ViewerCalls().empty());

    const std::wstring page = scenario.Scratch() + L"\\page.htm";
    HelpScenario::Touch(scenario.Scratch(), L"page.htm");
    EXPECT_EQ(ShellOpenFile(page.c_str()), 0);
    EXPECT_EQ(scenario.Opened(1), std::vector<std::wstring>{page});
    // Whatever the shell answers: a missing file opens nothing.
    EXPECT_EQ(ShellOpenFile(L"C:\\no such\\page.htm"), 0);
    EXPECT_EQ(OpenCompiledHelp(L"a.chm::/b.htm"), 0);
    // The topic reaches the viewer unchanged, and no file of that name was made for it, so the
    // opener itself does not look for one.
    EXPECT_EQ(HelpScenario::ViewerCalls(), std::vector<std::wstring>{L"a.chm::/b.htm"});
}

}  // namespace
