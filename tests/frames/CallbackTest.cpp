// The client's callback on the frame road: the action it answers, the name
// it hands back and how that name is completed from "FileName", names that
// do not fit, the frame number and multi-page flag it is given. The files
// are decoded on the Linux side (check_frames.py).
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FramesSupport.h"

namespace {

using Step = ScriptedCallback::Step;

// A frame that can get no name fails with the code of a name too long.
const HRESULT kNameTooLong = HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);

Step Act(SaveCallbackFlagsConstants action, const std::wstring& name = L"") {
    Step step;
    step.action = action;
    step.name = name;
    return step;
}

struct Written {
    int frame;
    const wchar_t* name;
};

struct ActionCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<long> numbers;  // what the callback is given, frame by frame
    std::vector<Written> written;
};

const ActionCase kActionCases[] = {
    // No file, and the name stays: the next saved frame takes it.
    {"SkipAndKeepName",
     {Act(FRAME_OPTION_SKIP_AND_KEEP_NAME), Act(FRAME_OPTION_SKIP_AND_KEEP_NAME), Act(FRAME_OPTION_SAVE),
      Act(FRAME_OPTION_SAVE)},
     {1, 1, 1, 2},
     {{2, L"img.bmp"}, {3, L"img00001.bmp"}}},
    // No file, but the name moves on as if one had been written.
    {"Skip",
     {Act(FRAME_OPTION_SKIP), Act(FRAME_OPTION_SAVE), Act(FRAME_OPTION_SKIP), Act(FRAME_OPTION_SAVE)},
     {1, 2, 3, 4},
     {{1, L"img00001.bmp"}, {3, L"img00003.bmp"}}},
    {"OtherActionSkips",
     {Act(static_cast<SaveCallbackFlagsConstants>(5)), Act(FRAME_OPTION_SAVE)},
     {1, 2, 3, 4},
     {{1, L"img00001.bmp"}, {2, L"img00002.bmp"}, {3, L"img00003.bmp"}}},
    // A name handed back with a skip action is not used.
    {"NameWithSkipIsIgnored",
     {Act(FRAME_OPTION_SKIP_AND_KEEP_NAME, L"other.bmp"), Act(FRAME_OPTION_SAVE)},
     {1, 1, 2, 3},
     {{1, L"img.bmp"}, {2, L"img00001.bmp"}, {3, L"img00002.bmp"}}},
};

class CallbackActionTest : public ::testing::TestWithParam<ActionCase> {};

TEST_P(CallbackActionTest, ActionDecidesFileAndName) {
    const ActionCase& c = GetParam();
    ScriptedCallback callback(c.steps);
    PushRig rig(L"callbacks");
    ASSERT_EQ(rig.ready, S_OK);
    ASSERT_EQ(rig.keeper.Keep()->put_SaveOptionsCallback(&callback), S_OK);

    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    for (int i = 0; i < 4; ++i) ASSERT_EQ(rig.graph.Deliver(rig.frames[i], i), S_OK) << "frame " << i;
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    EXPECT_EQ(callback.Numbers(), c.numbers);
    EXPECT_EQ(callback.MultiPageFlags(), std::vector<VARIANT_BOOL>(4, VARIANT_FALSE));
    const std::vector<SaveCall> saves = rig.toolkit.Saves();
    ASSERT_EQ(saves.size(), c.written.size());
    std::vector<std::wstring> listing;
    for (size_t i = 0; i < c.written.size(); ++i) {
        EXPECT_EQ(saves[i].name, rig.files.Out(c.written[i].name)) << "save " << i;
        rig.files.ExpectImage(c.written[i].name, "bmp", {CaseFiles::Of(rig.frames[c.written[i].frame])});
        listing.push_back(c.written[i].name);
    }
    rig.files.ExpectListing(listing);
}

INSTANTIATE_TEST_SUITE_P(Actions, CallbackActionTest, ::testing::ValuesIn(kActionCases),
                         [](const ::testing::TestParamInfo<ActionCase>& info) { return info.param.name; });

// What the callback hands back, with "FileName" supplying the parts it
// leaves out; "%o" stands for out\ of the case directory, "%O" for the
// same without its drive.
struct NameCase {
    const char* name;
    const wchar_t* fileName;
    const wchar_t* returned;
    const wchar_t* written;  // in out\ of the case directory
    const wchar_t* next;     // where the following frame goes
};

const NameCase kNameCases[] = {
    // Drive and directory of its own; the extension of "FileName", whose
    // drive is never used.
    {"DriveAndDirectory", L"C:\\never\\img.bmp", L"%o\\x\\shot", L"x\\shot.bmp", L"x\\shot00001.bmp"},
    {"NameAndExtension", L"%o\\img.bmp", L"pic.png", L"pic.png", L"pic00001.bmp"},
    {"DirectoryWithoutDrive", L"%o\\img.bmp", L"%O\\x\\shot", L"x\\shot.bmp", L"x\\shot00001.bmp"},
    {"DriveWithoutDirectory", L"%o\\img.bmp", L"Z:shot", L"shot.bmp", L"shot00001.bmp"},
    // The file name part is always the callback's, even when empty.
    {"ExtensionOnly", L"%o\\img.bmp", L".tif", L".tif", L"00001.bmp"},
};

std::wstring Expand(const std::wstring& pattern, const std::wstring& out) {
    std::wstring text = pattern;
    for (size_t at = text.find(L'%'); at != std::wstring::npos; at = text.find(L'%')) {
        text.replace(at, 2, text[at + 1] == L'o' ? out : out.substr(2));
    }
    return text;
}

class CallbackNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(CallbackNameTest, ReturnedNameIsCompletedFromFileName) {
    const NameCase& c = GetParam();
    ScriptedCallback callback;
    PushRig rig(L"callbacks");
    ASSERT_EQ(rig.ready, S_OK);
    const std::wstring out = rig.files.Out();
    CreateDirectoryW((out + L"\\x").c_str(), nullptr);
    ASSERT_EQ(rig.keeper.SetFileName(Expand(c.fileName, out)), S_OK);
    callback.SetSteps({Act(FRAME_OPTION_SAVE, Expand(c.returned, out))});
    ASSERT_EQ(rig.keeper.Keep()->put_SaveOptionsCallback(&callback), S_OK);

    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    // The second frame hands back no name: it goes to the next numbered
    // name of the first one.
    ASSERT_EQ(rig.graph.Deliver(rig.frames[0], 0), S_OK);
    ASSERT_EQ(rig.graph.Deliver(rig.frames[1], 1), S_OK);
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    const std::vector<SaveCall> saves = rig.toolkit.Saves();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0].name, out + L"\\" + c.written);
    EXPECT_EQ(saves[1].name, out + L"\\" + c.next);
    // The type selected decides the format, whatever the name says.
    EXPECT_EQ(saves[0].format, 6);
    rig.files.ExpectImage(c.written, "bmp", {CaseFiles::Of(rig.frames[0])});
    rig.files.ExpectImage(c.next, "bmp", {CaseFiles::Of(rig.frames[1])});
    std::set<std::wstring> listing = {L"x"};
    for (const std::wstring& name : {std::wstring(c.written), std::wstring(c.next)}) {
        if (name.find(L'\\') == std::wstring::npos) listing.insert(name);
    }
    rig.files.ExpectListing(std::vector<std::wstring>(listing.begin(), listing.end()));
}

INSTANTIATE_TEST_SUITE_P(Names, CallbackNameTest, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; });

// Names against the 259 characters of the path buffers: a name of exactly
// 259 is written, one character more (as handed back, or once completed
// with the directory of "FileName") fails the frame as a failed save does,
// with the reason in the last error.
struct LengthCase {
    const char* name;
    bool withDirectory;  // the callback hands back a whole path
    int length;          // of the whole path, with the extension
    bool written;
};

const LengthCase kLengthCases[] = {
    {"PathOf259", true, 259, true},
    {"PathOf260", true, 260, false},
    {"CompletedTo259", false, 259, true},
    {"CompletedTo260", false, 260, false},
};

class CallbackNameLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(CallbackNameLengthTest, NamesBeyond259FailTheFrame) {
    const LengthCase& c = GetParam();
    ScriptedCallback callback;
    PushRig rig(L"callbacks");
    ASSERT_EQ(rig.ready, S_OK);
    const std::wstring directory = rig.files.Out() + L"\\";
    const int stemLength = c.length - static_cast<int>(directory.size()) - 4;
    ASSERT_GT(stemLength, 0);
    const std::wstring stem(static_cast<size_t>(stemLength), L'n');
    const std::wstring full = directory + stem + L".bmp";
    ASSERT_EQ(static_cast<int>(full.size()), c.length);
    callback.SetSteps({Act(FRAME_OPTION_SAVE, c.withDirectory ? full : stem)});
    ASSERT_EQ(rig.keeper.Keep()->put_SaveOptionsCallback(&callback), S_OK);

    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    EXPECT_EQ(rig.graph.Deliver(rig.frames[0], 0), c.written ? S_OK : kNameTooLong);
    ASSERT_EQ(rig.graph.Stop(), S_OK);
    EXPECT_EQ(rig.keeper.LastErrorCode(), c.written ? 1 : -17);
    EXPECT_EQ(rig.keeper.LastErrorString(), c.written ? L"SUCCESS" : L"KOVA Error: File name too long");

    const std::vector<SaveCall> saves = rig.toolkit.Saves();
    ASSERT_EQ(saves.size(), c.written ? 1u : 0u);
    if (c.written) {
        EXPECT_EQ(saves[0].name, full);
        rig.files.ExpectImage(stem + L".bmp", "bmp", {CaseFiles::Of(rig.frames[0])});
        rig.files.ExpectListing({stem + L".bmp"});
    } else {
        rig.files.ExpectListing({});
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, CallbackNameLengthTest, ::testing::ValuesIn(kLengthCases),
                         [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

// A "FileName" that leaves no room for a number: the first frame goes to
// it, and the second, which can get no name, fails under every policy (as
// a failed save: the graph hears EC_ERRORABORT and no EC_COMPLETE, and the
// last error says why) instead of being written over the first or dropped
// while the run reports success.
struct NoNextNameCase {
    const char* name;
    long policy;
    int length;  // of "FileName", with the extension
};

// clang-format off
const NoNextNameCase kNoNextNameCases[] = {
    {"Overwrite259", SAVE_OPTION_OVERWRITE, 259}, {"Skip259", SAVE_OPTION_SKIP, 259},
    {"NextName259", SAVE_OPTION_USE_NEXT_NAME, 259}, {"Overwrite255", SAVE_OPTION_OVERWRITE, 255},
    {"NextName255", SAVE_OPTION_USE_NEXT_NAME, 255},
};
// clang-format on

class NoNextNameTest : public ::testing::TestWithParam<NoNextNameCase> {};

TEST_P(NoNextNameTest, FrameWithoutANameFails) {
    const NoNextNameCase& c = GetParam();
    PushRig rig(L"callbacks");
    ASSERT_EQ(rig.ready, S_OK);
    const std::wstring directory = rig.files.Out() + L"\\";
    const std::wstring stem(c.length - directory.size() - 4, L'n');
    ASSERT_EQ(rig.keeper.SetFileName(directory + stem + L".bmp"), S_OK);
    ASSERT_EQ(rig.keeper.Keep()->put_HandleExistingFile(static_cast<FileSaveOptions>(c.policy)), S_OK);

    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    ASSERT_EQ(rig.graph.Deliver(rig.frames[0], 0), S_OK);
    EXPECT_EQ(rig.graph.Deliver(rig.frames[1], 1), kNameTooLong);
    LONG_PTR code = 0;
    EXPECT_TRUE(rig.graph.WaitFor(EC_ERRORABORT, 2000, &code));
    EXPECT_EQ(static_cast<HRESULT>(code), kNameTooLong);
    EXPECT_EQ(rig.keeper.LastErrorCode(), -17);
    EXPECT_EQ(rig.keeper.LastErrorString(), L"KOVA Error: File name too long");
    ASSERT_EQ(rig.graph.Stop(), S_OK);
    for (const auto& event : rig.graph.Events()) EXPECT_NE(event.first, EC_COMPLETE);

    const std::vector<SaveCall> saves = rig.toolkit.Saves();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].name, directory + stem + L".bmp");
    rig.files.ExpectImage(stem + L".bmp", "bmp", {CaseFiles::Of(rig.frames[0])});
    rig.files.ExpectListing({stem + L".bmp"});
}

INSTANTIATE_TEST_SUITE_P(Policies, NoNextNameTest, ::testing::ValuesIn(kNoNextNameCases),
                         [](const ::testing::TestParamInfo<NoNextNameCase>& info) { return info.param.name; });

// Multi-page output: the callback is told so, the counter stays at 1, and a
// frame skipped with its name kept still counts: the next frame replaces
// the second page of the existing file, not the first.
TEST(CallbackMultiPage, KeptNameFrameCountsAgainstThePages) {
    ScriptedCallback callback({Act(FRAME_OPTION_SKIP_AND_KEEP_NAME)});
    PushRig rig(L"callbacks", L"TIF 24-bit", L"pages.tif");
    ASSERT_EQ(rig.ready, S_OK);
    IKVFrmKeep* keep = rig.keeper.Keep();
    ASSERT_EQ(keep->put_SaveMultipage(VARIANT_TRUE), S_OK);
    ASSERT_EQ(keep->put_HandleExistingFile(SAVE_OPTION_OVERWRITE), S_OK);

    // A first sequence makes the three pages.
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.graph.Deliver(rig.frames[i], i), S_OK);
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    ASSERT_EQ(keep->put_SaveOptionsCallback(&callback), S_OK);
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    for (int i = 3; i < 7; ++i) ASSERT_EQ(rig.graph.Deliver(rig.frames[i], i), S_OK);
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    EXPECT_EQ(callback.Numbers(), std::vector<long>(4, 1));
    EXPECT_EQ(callback.MultiPageFlags(), std::vector<VARIANT_BOOL>(4, VARIANT_TRUE));
    const std::vector<SaveCall> saves = rig.toolkit.Saves();
    ASSERT_EQ(saves.size(), 6u);
    const DWORD flags[] = {0x400, 0x400, 0};
    const int pages[] = {2, 3, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(saves[3 + i].flags, flags[i]) << "frame " << 4 + i;
        EXPECT_EQ(saves[3 + i].page, pages[i]) << "frame " << 4 + i;
    }
    rig.files.ExpectImage(L"pages.tif", "tif",
                          {CaseFiles::Of(rig.frames[0]), CaseFiles::Of(rig.frames[4]), CaseFiles::Of(rig.frames[5]),
                           CaseFiles::Of(rig.frames[6])});
    rig.files.ExpectListing({L"pages.tif"});
}

}  // namespace
