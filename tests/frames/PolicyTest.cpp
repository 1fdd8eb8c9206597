// A single-file sequence over files that are already there: each existing-
// file policy with the prompt off, and the "Save options" prompt answered
// with each of its buttons, the escape key and "Apply to all items"; the
// prompt's texts and the tab order that follows the last answer. The files
// are decoded on the Linux side (check_frames.py).
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FramesSupport.h"

namespace {

const wchar_t kFileQuestion[] = L"file already exists, do you want to replace the existing file?";

std::vector<BYTE> Text(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

struct Written {
    int frame;
    const wchar_t* name;
};

struct PolicyCase {
    const char* name;
    long policy;  // before the frames
    bool prompt;
    std::vector<Answer> answers;
    std::vector<const wchar_t*> asked;  // the name each prompt shows, in turn
    long finalPolicy;
    std::vector<Written> written;
    HRESULT put = S_OK;  // of the policy before the frames
};

// Three frames; img.bmp and img00001.bmp are there before them.
const std::vector<Written> kOverwritten = {{0, L"img.bmp"}, {1, L"img00001.bmp"}, {2, L"img00002.bmp"}};
const std::vector<Written> kNextFree = {{0, L"img00002.bmp"}, {1, L"img00003.bmp"}, {2, L"img00004.bmp"}};

// clang-format off
const PolicyCase kPolicyCases[] = {
    {"Overwrite", SAVE_OPTION_OVERWRITE, false, {}, {}, SAVE_OPTION_OVERWRITE, kOverwritten},
    {"Skip", SAVE_OPTION_SKIP, false, {}, {}, SAVE_OPTION_SKIP, {}},
    {"NextName", SAVE_OPTION_USE_NEXT_NAME, false, {}, {}, SAVE_OPTION_USE_NEXT_NAME, kNextFree},
    // Any other value is refused: the policy stays, and no file is written
    // over.
    {"Zero", 0, false, {}, {}, SAVE_OPTION_USE_NEXT_NAME, kNextFree, E_INVALIDARG},
    {"Three", 3, false, {}, {}, SAVE_OPTION_USE_NEXT_NAME, kNextFree, E_INVALIDARG},
    {"ApplyToAllAlone", SAVE_OPTION_APPLYTOALL, false, {}, {}, SAVE_OPTION_USE_NEXT_NAME, kNextFree, E_INVALIDARG},
    {"Negative", -1, false, {}, {}, SAVE_OPTION_USE_NEXT_NAME, kNextFree, E_INVALIDARG},
    {"ReplaceEach", SAVE_OPTION_USE_NEXT_NAME, true, {Press(IDC_SAVE_REPLACE), Press(IDC_SAVE_REPLACE)},
     {L"img.bmp", L"img00001.bmp"}, SAVE_OPTION_OVERWRITE, kOverwritten},
    {"ReplaceAll", SAVE_OPTION_USE_NEXT_NAME, true, {Press(IDC_SAVE_REPLACE, true)}, {L"img.bmp"}, SAVE_OPTION_OVERWRITE,
     kOverwritten},
    // The answer is the policy, whatever was stored before.
    {"ReplaceOverSkip", SAVE_OPTION_SKIP, true, {Press(IDC_SAVE_REPLACE), Press(IDC_SAVE_REPLACE)}, {L"img.bmp", L"img00001.bmp"},
     SAVE_OPTION_OVERWRITE, kOverwritten},
    // A skipped frame moves nothing on: every frame asks about img.bmp.
    {"SkipEach", SAVE_OPTION_USE_NEXT_NAME, true, {Press(IDC_SAVE_SKIP), Press(IDC_SAVE_SKIP), Press(IDC_SAVE_SKIP)},
     {L"img.bmp", L"img.bmp", L"img.bmp"}, SAVE_OPTION_SKIP, {}},
    {"SkipAll", SAVE_OPTION_USE_NEXT_NAME, true, {Press(IDC_SAVE_SKIP, true)}, {L"img.bmp"}, SAVE_OPTION_SKIP, {}},
    {"NextNameAnswer", SAVE_OPTION_OVERWRITE, true, {Press(IDC_SAVE_NEXT_NAME)}, {L"img.bmp"}, SAVE_OPTION_USE_NEXT_NAME,
     kNextFree},
    // The escape key skips that frame and keeps the file; the policy stays
    // and the next frame asks again (the watcher answers a third time with
    // IDCANCEL, as the escape key does).
    {"EscapeEach", SAVE_OPTION_USE_NEXT_NAME, true, {Escape(), Escape()}, {L"img.bmp", L"img.bmp", L"img.bmp"},
     SAVE_OPTION_USE_NEXT_NAME, {}},
    {"EscapeOverOverwrite", SAVE_OPTION_OVERWRITE, true, {Escape(), Press(IDC_SAVE_REPLACE, true)}, {L"img.bmp", L"img.bmp"},
     SAVE_OPTION_OVERWRITE, {{1, L"img.bmp"}, {2, L"img00001.bmp"}}},
};
// clang-format on

class ExistingFileTest : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(ExistingFileTest, PolicyDecidesWhereFramesGo) {
    const PolicyCase& c = GetParam();
    PushRig rig(L"policies");
    ASSERT_EQ(rig.ready, S_OK);
    rig.files.PutExisting(L"img.bmp", Text("img.bmp of another program\n"));
    rig.files.PutExisting(L"img00001.bmp", Text("img00001.bmp of another program\n"));
    IKVFrmKeep* keep = rig.keeper.Keep();
    ASSERT_EQ(keep->put_HandleExistingFile(static_cast<FileSaveOptions>(c.policy)), c.put);
    ASSERT_EQ(keep->put_PromptOverwrite(c.prompt ? VARIANT_TRUE : VARIANT_FALSE), S_OK);

    DialogAnswerer watcher(c.answers);
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.graph.Deliver(rig.frames[i], i), S_OK) << "frame " << i;
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    EXPECT_EQ(rig.keeper.HandleExistingFile(), c.finalPolicy);
    const std::vector<SeenDialog> seen = watcher.Seen();
    ASSERT_EQ(seen.size(), c.asked.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].caption, L"Save options");
        EXPECT_EQ(seen[i].text, kFileQuestion);
        EXPECT_EQ(seen[i].name, rig.files.Out(c.asked[i])) << "prompt " << i;
        EXPECT_TRUE(seen[i].nextNameEnabled);
        EXPECT_FALSE(seen[i].applyChecked);
        EXPECT_FALSE(seen[i].hasCloseBox);
        EXPECT_EQ(seen[i].labels, (std::map<int, std::wstring>{{IDC_SAVE_NEXT_NAME, L"&Use next name"},
                                                               {IDC_SAVE_REPLACE, L"&Replace"},
                                                               {IDC_SAVE_SKIP, L"&Skip"},
                                                               {IDC_SAVE_APPLY_TO_ALL, L"&Apply to all items"}}));
    }

    const std::vector<SaveCall> saves = rig.toolkit.Saves();
    ASSERT_EQ(saves.size(), c.written.size());
    std::set<std::wstring> listing = {L"img.bmp", L"img00001.bmp"};
    for (size_t i = 0; i < c.written.size(); ++i) {
        EXPECT_EQ(saves[i].name, rig.files.Out(c.written[i].name)) << "save " << i;
        rig.files.ExpectImage(c.written[i].name, "bmp", {CaseFiles::Of(rig.frames[c.written[i].frame])});
        listing.insert(c.written[i].name);
    }
    rig.files.ExpectListing(std::vector<std::wstring>(listing.begin(), listing.end()));
}

INSTANTIATE_TEST_SUITE_P(Policies, ExistingFileTest, ::testing::ValuesIn(kPolicyCases),
                         [](const ::testing::TestParamInfo<PolicyCase>& info) { return info.param.name; });

// One sequence through many prompts: the button of the last answer comes
// first in the tab order, the escape key answers nothing (the order stays),
// and "Apply to all items" ends the asking.
TEST(PromptOrder, LastAnswerComesFirst) {
    PushRig rig(L"policies");
    ASSERT_EQ(rig.ready, S_OK);
    for (const wchar_t* name :
         {L"img.bmp", L"img00001.bmp", L"img00002.bmp", L"img00003.bmp", L"img00004.bmp", L"img00007.bmp"}) {
        rig.files.PutExisting(name, Text(Narrow(name) + " of another program\n"));
    }
    ASSERT_EQ(rig.keeper.Keep()->put_PromptOverwrite(VARIANT_TRUE), S_OK);
    DialogAnswerer watcher({Press(IDC_SAVE_SKIP), Escape(), Press(IDC_SAVE_REPLACE), Press(IDC_SAVE_NEXT_NAME),
                            Press(IDC_SAVE_SKIP, true)});

    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    for (int i = 0; i < 7; ++i) ASSERT_EQ(rig.graph.Deliver(rig.frames[i], i), S_OK) << "frame " << i;
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    // frame 0: img.bmp, skipped; 1: img.bmp again, escaped: kept; 2:
    // img.bmp a third time, replaced; 3: img00001.bmp, the next free name
    // is img00005.bmp; 4: img00006.bmp is free; 5: img00007.bmp, skipped
    // for all; 6: img00007.bmp again, skipped without asking.
    const std::vector<std::vector<int>> orders = {
        {IDC_SAVE_REPLACE, IDC_SAVE_NEXT_NAME, IDC_SAVE_SKIP},  // a new object's last answer
        {IDC_SAVE_SKIP, IDC_SAVE_REPLACE, IDC_SAVE_NEXT_NAME},
        {IDC_SAVE_SKIP, IDC_SAVE_REPLACE, IDC_SAVE_NEXT_NAME},  // the escape changed nothing
        {IDC_SAVE_REPLACE, IDC_SAVE_NEXT_NAME, IDC_SAVE_SKIP},
        {IDC_SAVE_NEXT_NAME, IDC_SAVE_SKIP, IDC_SAVE_REPLACE}};
    const std::vector<const wchar_t*> asked = {L"img.bmp", L"img.bmp", L"img.bmp", L"img00001.bmp", L"img00007.bmp"};
    const std::vector<SeenDialog> seen = watcher.Seen();
    ASSERT_EQ(seen.size(), orders.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].buttonOrder, orders[i]) << "prompt " << i;
        EXPECT_EQ(seen[i].name, rig.files.Out(asked[i])) << "prompt " << i;
    }
    EXPECT_EQ(rig.keeper.HandleExistingFile(), SAVE_OPTION_SKIP);

    const std::vector<Written> written = {{2, L"img.bmp"}, {3, L"img00005.bmp"}, {4, L"img00006.bmp"}};
    const std::vector<SaveCall> saves = rig.toolkit.Saves();
    ASSERT_EQ(saves.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(saves[i].name, rig.files.Out(written[i].name)) << "save " << i;
        rig.files.ExpectImage(written[i].name, "bmp", {CaseFiles::Of(rig.frames[written[i].frame])});
    }
    rig.files.ExpectListing({L"img.bmp", L"img00001.bmp", L"img00002.bmp", L"img00003.bmp", L"img00004.bmp",
                             L"img00005.bmp", L"img00006.bmp", L"img00007.bmp"});
}

// The prompt on the AVI Splitter's streaming thread, answered once for all
// frames of the video.
TEST(PromptInStockGraph, NextNameForAllFramesOfTheVideo) {
    ComInit com;
    CaseFiles files(L"policies");
    Framekeep keeper;
    ASSERT_TRUE(keeper.Created());
    Toolkit toolkit(files.Directory() + L"\\kit.log");
    Graph graph(keeper);
    ASSERT_EQ(graph.ConnectAvi(L"rgb24-320x240.avi"), S_OK);
    ASSERT_TRUE(keeper.SelectType(L"Win BMP 24-bit"));
    keeper.PlainSettings(SAVE_OPTION_OVERWRITE);
    ASSERT_EQ(keeper.Keep()->put_PromptOverwrite(VARIANT_TRUE), S_OK);
    ASSERT_EQ(keeper.SetFileName(files.Out(L"img.bmp")), S_OK);
    files.PutExisting(L"img.bmp", Text("img.bmp of another program\n"));

    DialogAnswerer watcher({Press(IDC_SAVE_NEXT_NAME, true)});
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    ASSERT_TRUE(graph.WaitFor(EC_COMPLETE, 30000));
    ASSERT_EQ(graph.Stop(), S_OK);

    ASSERT_EQ(watcher.SeenCount(), 1u);
    EXPECT_EQ(watcher.Seen()[0].name, files.Out(L"img.bmp"));
    EXPECT_EQ(keeper.HandleExistingFile(), SAVE_OPTION_USE_NEXT_NAME);
    std::vector<std::wstring> listing = {L"img.bmp"};
    const std::vector<SaveCall> saves = toolkit.Saves();
    ASSERT_EQ(saves.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const std::wstring name = Numbered(L"img", i + 1, 5, L".bmp");
        EXPECT_EQ(saves[i].name, files.Out(name)) << "frame " << i;
        files.ExpectImage(name, "bmp", {CaseFiles::OfVideo(L"rgb24-320x240.avi", i)});
        listing.push_back(name);
    }
    files.ExpectListing(listing);
}

}  // namespace
