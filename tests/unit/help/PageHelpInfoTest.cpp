// The help fields of a page's information and the loose page names.
#include <string>

#include <gtest/gtest.h>

#include <objbase.h>

#include "TaskMemoryGuard.h"
#include "common/help/PageHelpInfo.h"

namespace {

struct PageInfoCase {
    const char* label;
    std::wstring name;
    std::wstring helpFile;  // empty: none handed out
};

// The limit is 259 characters plus the terminator. 255 letters and ".htm" make 259 and pass; 256
// make 260 and hand out nothing. Blanks are dropped before the result is measured, so 256 of them
// and "nnn" still give nnn.htm, but a source of 260 characters is refused even though its blanks
// would all go.
const PageInfoCase kPageInfoCases[] = {
    {"ThisFilter", L"KOVA Framekeep (2)", L"KOVAFramekeep2.htm"},
    {"IllegalCharactersDropped", L"a\\b/c:d*e?f\"g<h>i|j-k l", L"abcdefghijkl.htm"},
    {"ResultOf259", std::wstring(255, L'n'), std::wstring(255, L'n') + L".htm"},
    {"ResultOf260", std::wstring(256, L'n'), L""},
    {"BlanksMakeRoom", std::wstring(256, L' ') + L"nnn", L"nnn.htm"},
    {"NameOf260", std::wstring(260, L' '), L""},
};

class PageInfoTest : public ::testing::TestWithParam<PageInfoCase> {};

TEST_P(PageInfoTest, GivesTheLoosePageNameInTaskMemory) {
    const PageInfoCase& c = GetParam();
    TaskMemoryGuard guard;
    ASSERT_EQ(guard.Result(), S_OK);
    PROPPAGEINFO info = {};
    // Junk values show that both fields are really reset. The pointer is not a valid address, so
    // it must be overwritten without being read or freed.
    info.pszDocString = reinterpret_cast<LPOLESTR>(1);
    info.dwHelpContext = 9;
    FillPageHelpInfo(&info, c.name.c_str());
    EXPECT_EQ(info.pszDocString, nullptr);
    EXPECT_EQ(info.dwHelpContext, 0u);
    if (c.helpFile.empty()) {
        EXPECT_EQ(info.pszHelpFile, nullptr);
        // When no name is handed out, no task memory may be left behind either.
        EXPECT_EQ(guard.Outstanding(), 0);
        return;
    }
    ASSERT_NE(info.pszHelpFile, nullptr);
    EXPECT_EQ(std::wstring(info.pszHelpFile), c.helpFile);
    EXPECT_EQ(guard.Outstanding(), 1);
    // The string belongs to the caller, who frees it with CoTaskMemFree.
    CoTaskMemFree(info.pszHelpFile);
    EXPECT_EQ(guard.Outstanding(), 0);
}

INSTANTIATE_TEST_SUITE_P(Names, PageInfoTest, ::testing::ValuesIn(kPageInfoCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(HelpPageNameTest, AddsTheInterfaceMarkOnRequestAndKeepsToTheOutput) {
    wchar_t out[32];
    EXPECT_EQ(MakeHelpPageName(L"KOVA Framekeep (2)", out, 1, 32), 0);
    EXPECT_EQ(std::wstring(out), L"KOVAFramekeep2_UI.htm");
    EXPECT_EQ(MakeHelpPageName(L"KOVA Framekeep (2)", out, 0, 32), 0);
    EXPECT_EQ(std::wstring(out), L"KOVAFramekeep2.htm");
    // Only 1 asks for the mark; 2 gives the plain name, just as 0 does.
    EXPECT_EQ(MakeHelpPageName(L"KOVA Framekeep (2)", out, 2, 32), 0);
    EXPECT_EQ(std::wstring(out), L"KOVAFramekeep2.htm");
    // KOVAFramekeep2_UI.htm has 21 characters and needs 22 units with its terminator. One unit
    // short gives -1 and an empty output, not a cut name.
    EXPECT_EQ(MakeHelpPageName(L"KOVA Framekeep (2)", out, 1, 21), -1);
    EXPECT_EQ(std::wstring(out), L"");
    EXPECT_EQ(MakeHelpPageName(std::wstring(260, L'n').c_str(), out, 0, 32), -1);
    EXPECT_EQ(MakeHelpPageName(nullptr, out, 0, 32), -2);
    // Has no answer to compare; the call just has to return.
    FillPageHelpInfo(nullptr, L"x");
}

}  // namespace
