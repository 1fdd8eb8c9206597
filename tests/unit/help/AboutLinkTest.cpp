// The About link exactly, its campaign name, the encoding of its query
// values and its length limits.
#include <algorithm>
#include <cwchar>
#include <string>

#include <gtest/gtest.h>

#include "common/help/AboutLink.h"

namespace {

const std::wstring kQueryStart = std::wstring(kAboutSiteAddress) + L"?utm_source=KVFrmKeep2&utm_medium=about_dialog";

// Builds the link in a buffer filled with '#' and checks that the character just past the `units`
// handed over is still '#'. `units` must stay below 512, the size of the array.
std::wstring LinkOf(const wchar_t* name, int units = 260) {
    wchar_t out[512];
    std::fill(std::begin(out), std::end(out), L'#');
    BuildAboutLink(out, units, name);
    EXPECT_EQ(out[units], L'#') << "written past the buffer";
    return out;
}

struct LinkCase {
    const char* label;
    const wchar_t* name;
    const wchar_t* campaign;  // as it stands in the link
};

// In the second case the text is cut at " (x)" first; then dots, slashes and spaces become hyphens
// and square brackets round ones, giving A-B-c-(1), whose brackets are escaped last. A lone
// surrogate is encoded as U+FFFD, EF BF BD in UTF-8.
const LinkCase kLinkCases[] = {
    {"ThisFilter", L"KOVA Framekeep (2)", L"KOVA-Framekeep"},
    {"DotsSlashesBrackets", L"A.B/c [1] (x)", L"A-B-c-%281%29"},
    {"QueryCharacters", L"a&b=c#d?e+f%", L"a%26b%3Dc%23d%3Fe%2Bf%25"},
    {"UnreservedStayAsTheyAre", L"Az09-_~", L"Az09-_~"},
    {"BeyondAscii", L"Caf\u00e9 \u20ac", L"Caf%C3%A9-%E2%82%AC"},
    {"SurrogatePair", L"x\U0001F600", L"x%F0%9F%98%80"},
    {"LoneSurrogate", L"x\xD800y", L"x%EF%BF%BDy"},
    {"BracketFirst", L"(only)", L""},
    {"Empty", L"", L""},
};

class AboutLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(AboutLinkTest, IsTheSiteWithTheCampaignTwice) {
    const LinkCase& c = GetParam();
    EXPECT_EQ(LinkOf(c.name), kQueryStart + L"&utm_campaign=" + c.campaign + L"&SrcOrigin=" + c.campaign);
}

INSTANTIATE_TEST_SUITE_P(Names, AboutLinkTest, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Spells the address out, because the other cases build on kAboutSiteAddress and would follow any
// change to it.
TEST(AboutLinkExactTest, ThisFiltersLink) {
    EXPECT_EQ(LinkOf(L"KOVA Framekeep (2)"),
              L"https://www.kova.example/?utm_source=KVFrmKeep2&utm_medium=about_dialog"
              L"&utm_campaign=KOVA-Framekeep&SrcOrigin=KOVA-Framekeep");
}

TEST(AboutLinkLimitTest, TheCampaignIsCutTo99CharactersAndTheLinkTo259) {
    const std::wstring campaign(99, L'c');
    const std::wstring full = kQueryStart + L"&utm_campaign=" + campaign + L"&SrcOrigin=" + campaign;
    ASSERT_GT(full.size(), 259u);
    // The buffer has room for 400, so the cut at 259 comes from the link's own limit.
    EXPECT_EQ(LinkOf(std::wstring(150, L'c').c_str(), 400), full.substr(0, 259));
}

TEST(AboutLinkLimitTest, CutsWithinTheBufferAtAWholeEscape) {
    std::wstring escapes;
    for (int i = 0; i < 99; ++i) escapes += L"%26";
    const std::wstring full = kQueryStart + L"&utm_campaign=" + escapes + L"&SrcOrigin=" + escapes;
    // 14 is the length of "&utm_campaign=".
    const size_t fixed = kQueryStart.size() + 14;  // up to the campaign
    for (int units : {1, 2, 40, 86, 87, 88, 130, 260, 300}) {
        const size_t limit = static_cast<size_t>(std::min(units, 260) - 1);
        // Past the fixed part only whole three-character escapes count. With 130 units the limit
        // is 129; the fixed part takes 85, and of the 44 left 42 are used, giving 127 characters.
        // With 86, 87 and 88 units no escape fits and the length stays 85.
        const size_t expected = limit <= fixed ? limit : fixed + (limit - fixed) / 3 * 3;
        EXPECT_EQ(LinkOf(std::wstring(99, L'&').c_str(), units), full.substr(0, expected)) << units;
    }
}

struct CampaignCase {
    const wchar_t* text;
    const wchar_t* campaign;
};

TEST(CampaignNameTest, CutsAtTheFirstBracketAndReplaces) {
    const CampaignCase cases[] = {
        {L"A.B [1] (x)", L"A-B-(1)"},
        {L"(x)", L""},
        {L"KOVA Framekeep (2)", L"KOVA-Framekeep"},
        {L"x  (y) (z)", L"x"},
        {L"a/b.c d", L"a-b-c-d"},
        {L"no brackets", L"no-brackets"},
        {L"", L""},
    };
    for (const CampaignCase& c : cases) {
        wchar_t text[64];
        wcscpy(text, c.text);
        // Works in place, so the text is first copied to a writable array.
        MakeCampaignName(text);
        EXPECT_EQ(std::wstring(text), c.campaign);
    }
    // Null must simply be accepted; there is no result to check.
    MakeCampaignName(nullptr);
}

}  // namespace
