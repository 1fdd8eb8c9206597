// Multi-page output: frames as pages of one TIFF or GIF file, over a file
// of three pages that an earlier sequence or another program wrote, by the
// overwrite and skip policies and by the answers of the page prompt; the
// save flags, page numbers and delays the toolkit is given, and the pages,
// delays and looping mark a reader finds (check_frames.py).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FramesSupport.h"
#include "TestPaths.h"

namespace {

constexpr DWORD kReplacePage = 0x400;
constexpr DWORD kLoop = 0x20;

struct PageType {
    const wchar_t* row;
    const wchar_t* file;
    const char* format;
};
const PageType kTiff = {L"TIF 24-bit", L"pages.tif", "tif"};
const PageType kGif = {L"GIF 8-bit", L"pages.gif", "gif"};

// Multi-page output of the type into out\<file>, prompt off.
void SetUpPages(PushRig& rig, const PageType& type, long policy, bool loop) {
    IKVFrmKeep* keep = rig.keeper.Keep();
    ASSERT_EQ(keep->put_SaveMultipage(VARIANT_TRUE), S_OK);
    ASSERT_EQ(keep->put_LoopOnMultipage(loop ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    ASSERT_EQ(keep->put_HandleExistingFile(static_cast<FileSaveOptions>(policy)), S_OK);
    VARIANT_BOOL supported = VARIANT_FALSE;
    ASSERT_EQ(keep->get_IsMultipageSupported(&supported), S_OK);
    ASSERT_EQ(supported, VARIANT_TRUE) << Narrow(type.row);
}

// Frames first..last-1, 100 ms each.
void Stream(PushRig& rig, int first, int last) {
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    for (int i = first; i < last; ++i) ASSERT_EQ(rig.graph.Deliver(rig.frames[i], i), S_OK) << "frame " << i;
    ASSERT_EQ(rig.graph.Stop(), S_OK);
}

void ExpectSaves(const std::vector<SaveCall>& saves, size_t from, const std::vector<std::pair<DWORD, int>>& wanted) {
    ASSERT_EQ(saves.size(), from + wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
        EXPECT_TRUE(saves[from + i].options) << "save " << from + i;
        EXPECT_EQ(saves[from + i].flags, wanted[i].first) << "save " << from + i;
        EXPECT_EQ(saves[from + i].page, wanted[i].second) << "save " << from + i;
    }
}

struct ExistingCase {
    const char* name;
    PageType type;
    long policy;
    bool loop;
};

const ExistingCase kExistingCases[] = {
    {"TiffOverwrite", kTiff, SAVE_OPTION_OVERWRITE, false},
    {"TiffOverwriteLooping", kTiff, SAVE_OPTION_OVERWRITE, true},
    {"TiffSkip", kTiff, SAVE_OPTION_SKIP, false},
    {"TiffSkipLooping", kTiff, SAVE_OPTION_SKIP, true},
    {"GifOverwrite", kGif, SAVE_OPTION_OVERWRITE, false},
    {"GifOverwriteLooping", kGif, SAVE_OPTION_OVERWRITE, true},
    {"GifSkip", kGif, SAVE_OPTION_SKIP, false},
    {"GifSkipLooping", kGif, SAVE_OPTION_SKIP, true},
};

class ExistingPagesTest : public ::testing::TestWithParam<ExistingCase> {};

// Frames 0-2 make a file of three pages; at the next Run it has three, and
// frames 3-6 replace pages 1-3 and append one, or skip three and append.
TEST_P(ExistingPagesTest, PolicyReplacesOrKeepsThePagesReadAtRun) {
    const ExistingCase& c = GetParam();
    PushRig rig(L"pages", c.type.row, c.type.file);
    ASSERT_EQ(rig.ready, S_OK);
    SetUpPages(rig, c.type, c.policy, c.loop);
    const DWORD loop = c.loop ? kLoop : 0;

    Stream(rig, 0, 3);
    // No file at Run: every frame is appended.
    ExpectSaves(rig.toolkit.Saves(), 0, {{loop, 2}, {loop, 2}, {loop, 2}});
    Stream(rig, 3, 7);

    const std::vector<SaveCall> saves = rig.toolkit.Saves();
    std::vector<CaseFiles::Page> pages;
    if (c.policy == SAVE_OPTION_OVERWRITE) {
        ExpectSaves(saves, 3,
                    {{kReplacePage | loop, 1}, {kReplacePage | loop, 2}, {kReplacePage | loop, 3}, {loop, 2}});
        for (int i : {3, 4, 5, 6}) pages.push_back(CaseFiles::Of(rig.frames[i], 100));
    } else {
        ExpectSaves(saves, 3, {{loop, 2}});
        for (int i : {0, 1, 2, 6}) pages.push_back(CaseFiles::Of(rig.frames[i], 100));
    }
    for (const SaveCall& save : saves) {
        EXPECT_EQ(save.name, rig.files.Out(c.type.file));
        EXPECT_EQ(save.delay, 100);
    }
    rig.files.ExpectImage(c.type.file, c.type.format, pages, "exact",
                          c.type.format == std::string("gif") ? c.loop : -1);
    rig.files.ExpectListing({c.type.file});
}

INSTANTIATE_TEST_SUITE_P(Pages, ExistingPagesTest, ::testing::ValuesIn(kExistingCases),
                         [](const ::testing::TestParamInfo<ExistingCase>& info) { return info.param.name; });

// Files of another writer: the page count that decides replacing comes from
// the file itself, whoever wrote it.
struct ForeignCase {
    const char* name;
    PageType type;
    const wchar_t* source;
    int pages;
};

const ForeignCase kForeignCases[] = {
    {"ThreePageTiff", kTiff, L"pages.tif", 3},
    {"OnePageTiff", kTiff, L"single.tif", 1},
    {"ThreePageGif", kGif, L"pages.gif", 3},
};

class ForeignPagesTest : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignPagesTest, PageCountOfAnotherWritersFile) {
    const ForeignCase& c = GetParam();
    PushRig rig(L"pages", c.type.row, c.type.file);
    ASSERT_EQ(rig.ready, S_OK);
    rig.files.PutExistingFrom(c.type.file, WindowsPathOf(FRAMES_FOREIGN_UNIX_DIR) + L"\\" + c.source);
    SetUpPages(rig, c.type, SAVE_OPTION_OVERWRITE, false);

    Stream(rig, 0, 4);

    std::vector<std::pair<DWORD, int>> wanted;
    std::vector<CaseFiles::Page> pages;
    for (int i = 0; i < 4; ++i) {
        wanted.push_back(i < c.pages ? std::make_pair(kReplacePage, i + 1) : std::make_pair(DWORD(0), 2));
        pages.push_back(CaseFiles::Of(rig.frames[i], 100));
    }
    ExpectSaves(rig.toolkit.Saves(), 0, wanted);
    EXPECT_GE(rig.toolkit.Calls("K_FileInfo"), 1);
    rig.files.ExpectImage(c.type.file, c.type.format, pages);
    rig.files.ExpectListing({c.type.file});
}

INSTANTIATE_TEST_SUITE_P(Pages, ForeignPagesTest, ::testing::ValuesIn(kForeignCases),
                         [](const ::testing::TestParamInfo<ForeignCase>& info) { return info.param.name; });

// The delay of a page is the frame's duration in milliseconds; a frame
// without a stop time, or without any time, has none.
TEST(PageDelays, DurationOfEachFrame) {
    PushRig rig(L"pages", kGif.row, kGif.file);
    ASSERT_EQ(rig.ready, S_OK);
    SetUpPages(rig, kGif, SAVE_OPTION_OVERWRITE, true);
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    ASSERT_EQ(rig.graph.Deliver(rig.frames[0], 0, 1000000), S_OK);
    ASSERT_EQ(rig.graph.Deliver(rig.frames[1], 1000000, -1), S_OK);
    ASSERT_EQ(rig.graph.Deliver(rig.frames[2], -1, -1), S_OK);
    ASSERT_EQ(rig.graph.Deliver(rig.frames[3], 2000000, 4500000), S_OK);
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    const int delays[] = {100, 0, 0, 250};
    const std::vector<SaveCall> saves = rig.toolkit.Saves();
    ASSERT_EQ(saves.size(), 4u);
    std::vector<CaseFiles::Page> pages;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(saves[i].delay, delays[i]) << "frame " << i;
        pages.push_back(CaseFiles::Of(rig.frames[i], delays[i]));
    }
    rig.files.ExpectImage(kGif.file, "gif", pages, "exact", 1);
    rig.files.ExpectListing({kGif.file});
}

// The page prompt over an existing file of three pages: it names the page,
// offers no next name, and its answers become the policy.
struct PagePromptCase {
    const char* name;
    std::vector<Answer> answers;
    std::vector<int> asked;                    // page numbers in the prompts
    std::vector<std::pair<DWORD, int>> saves;  // of the second sequence
    std::vector<int> pages;                    // frames the file holds at the end
    long finalPolicy;
};

// clang-format off
const PagePromptCase kPagePromptCases[] = {
    {"ReplaceThenSkipAll", {Press(IDC_SAVE_REPLACE), Press(IDC_SAVE_SKIP, true)}, {1, 2}, {{kReplacePage, 1}, {0, 2}}, {3, 1, 2, 6},
     SAVE_OPTION_SKIP},
    {"ReplaceAll", {Press(IDC_SAVE_REPLACE, true)}, {1}, {{kReplacePage, 1}, {kReplacePage, 2}, {kReplacePage, 3}, {0, 2}},
     {3, 4, 5, 6}, SAVE_OPTION_OVERWRITE},
    // The escape key keeps that page and changes no policy; the next page
    // is asked about again.
    {"EscapeEach", {Escape(), Escape(), Escape()}, {1, 2, 3}, {{0, 2}}, {0, 1, 2, 6}, SAVE_OPTION_USE_NEXT_NAME},
};
// clang-format on

class PagePromptTest : public ::testing::TestWithParam<PagePromptCase> {};

TEST_P(PagePromptTest, AnswersDecideEachPage) {
    const PagePromptCase& c = GetParam();
    PushRig rig(L"pages", kTiff.row, kTiff.file);
    ASSERT_EQ(rig.ready, S_OK);
    SetUpPages(rig, kTiff, SAVE_OPTION_USE_NEXT_NAME, false);
    Stream(rig, 0, 3);
    ASSERT_EQ(rig.keeper.Keep()->put_PromptOverwrite(VARIANT_TRUE), S_OK);

    DialogAnswerer watcher(c.answers);
    Stream(rig, 3, 7);

    const std::vector<SeenDialog> seen = watcher.Seen();
    ASSERT_EQ(seen.size(), c.asked.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].text, L"The frame number " + std::to_wstring(c.asked[i]) +
                                    L" exists in the file, do you want to replace the existing frame?");
        EXPECT_FALSE(seen[i].nextNameEnabled) << "prompt " << i;
        EXPECT_EQ(seen[i].name, rig.files.Out(kTiff.file));
    }
    EXPECT_EQ(rig.keeper.HandleExistingFile(), c.finalPolicy);
    ExpectSaves(rig.toolkit.Saves(), 3, c.saves);
    std::vector<CaseFiles::Page> pages;
    for (int i : c.pages) pages.push_back(CaseFiles::Of(rig.frames[i]));
    rig.files.ExpectImage(kTiff.file, "tif", pages);
    rig.files.ExpectListing({kTiff.file});
}

INSTANTIATE_TEST_SUITE_P(Pages, PagePromptTest, ::testing::ValuesIn(kPagePromptCases),
                         [](const ::testing::TestParamInfo<PagePromptCase>& info) { return info.param.name; });

}  // namespace
