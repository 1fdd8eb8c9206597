// Saves that fail on the frame road: the message boxes and their retry,
// ignore and abort answers, the texts of the last error, and what the graph
// sees of a failed frame until the stream is cleared.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FramesSupport.h"

namespace {

constexpr wchar_t kErrorCaption[] = L"KOVA Save Error";
constexpr wchar_t kWriteErrorText[] = L"KOVA Error: Error writing file";

size_t CountOf(const std::vector<std::pair<long, LONG_PTR>>& events, long code) {
    size_t count = 0;
    for (const auto& event : events) count += event.first == code ? 1 : 0;
    return count;
}

// One row of the retry test. The answers are used in order, one for each box, and attempts is the
// first save plus one for each Retry.
struct RetryCase {
    const char* name;
    LONG failures;  // saves that fail with -5 before one succeeds
    std::vector<Answer> answers;
    size_t attempts;
    HRESULT result;
    bool written;
};

// With 3 failures the first save and two retries fail, and the third retry, attempt 4, succeeds.
// With 4 failures attempt 4 fails as well, and Ignore then ends the frame with S_OK but no file.
const RetryCase kRetryCases[] = {
    {"RetryThriceThenSuccess", 3, {Press(IDRETRY), Press(IDRETRY), Press(IDRETRY)}, 4, S_OK, true},
    {"RetryThriceThenIgnore", 4, {Press(IDRETRY), Press(IDRETRY), Press(IDRETRY), Press(IDIGNORE)}, 4, S_OK, false},
    {"Ignore", 1, {Press(IDIGNORE)}, 1, S_OK, false},
    {"Abort", 1, {Press(IDABORT)}, 1, STG_E_CANTSAVE, false},
};

class MultiPageRetryTest : public ::testing::TestWithParam<RetryCase> {};

// Arms a run of failed saves, sends one frame, and compares the result, the boxes, the save calls
// and the file on disk with the row.
TEST_P(MultiPageRetryTest, BoxOffersRetryAndIgnore) {
    const RetryCase& c = GetParam();
    PushRig rig(L"failures", L"TIF 24-bit", L"pages.tif");
    ASSERT_EQ(rig.ready, S_OK);
    IKVFrmKeep* keep = rig.keeper.Keep();
    ASSERT_EQ(keep->put_SaveMultipage(VARIANT_TRUE), S_OK);
    ASSERT_EQ(keep->put_EnableMessageBoxes(VARIANT_TRUE), S_OK);
    // The result of Deliver depends on the answers, so they must be in place before the frame is
    // sent.
    DialogAnswerer watcher(c.answers);

    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    // FailNext gives false when no loaded toolkit module takes the request; the assert keeps the
    // test from going on with no failure armed.
    ASSERT_TRUE(rig.toolkit.FailNext("K_SaveBitmap", -5, c.failures));
    EXPECT_EQ(rig.graph.Deliver(rig.frames[0], 0), c.result);
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    const std::vector<SeenDialog> seen = watcher.Seen();
    // As many boxes as answers: an extra box or a missing one both fail here.
    ASSERT_EQ(seen.size(), c.answers.size());
    for (const SeenDialog& box : seen) {
        EXPECT_EQ(box.caption, kErrorCaption);
        EXPECT_EQ(box.text, kWriteErrorText);
        // The ids are compared in rising order (IDABORT 3, IDRETRY 4, IDIGNORE 5), so this does
        // not check how the buttons are placed.
        EXPECT_EQ(box.buttons, (std::vector<int>{IDABORT, IDRETRY, IDIGNORE}));
    }
    // Every attempt saves the same page with the same options.
    const std::vector<SaveCall> saves = rig.toolkit.Saves();
    ASSERT_EQ(saves.size(), c.attempts);
    for (const SaveCall& save : saves) {
        EXPECT_EQ(save.page, 2);
        EXPECT_TRUE(save.options);
    }
    EXPECT_EQ(FileExistsAt(rig.files.Out(L"pages.tif")), c.written);
    // Ignore turns the failure into S_OK and the graph hears nothing; Abort lets it through as a
    // failed frame with one event.
    EXPECT_EQ(CountOf(rig.graph.Events(), EC_ERRORABORT), FAILED(c.result) ? 1u : 0u);
}

// The row's name becomes part of the test's name, so googletest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Failures, MultiPageRetryTest, ::testing::ValuesIn(kRetryCases),
                         [](const ::testing::TestParamInfo<RetryCase>& info) { return info.param.name; });

// With the boxes off nothing asks: a failed save is the frame's failure.
TEST(MultiPageFailure, WithoutBoxesTheFrameFails) {
    PushRig rig(L"failures", L"TIF 24-bit", L"pages.tif");
    ASSERT_EQ(rig.ready, S_OK);
    ASSERT_EQ(rig.keeper.Keep()->put_SaveMultipage(VARIANT_TRUE), S_OK);
    // No answers are scripted; the watcher is here to show that no box came up.
    DialogAnswerer watcher;
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    ASSERT_TRUE(rig.toolkit.FailNext("K_SaveBitmap", -5, 1));
    EXPECT_EQ(rig.graph.Deliver(rig.frames[0], 0), STG_E_CANTSAVE);
    LONG_PTR code = 0;
    // The wait allows for an event that arrives after Deliver has returned. The first parameter of
    // EC_ERRORABORT is the HRESULT of the failure.
    EXPECT_TRUE(rig.graph.WaitFor(EC_ERRORABORT, 2000, &code));
    EXPECT_EQ(code, STG_E_CANTSAVE);
    ASSERT_EQ(rig.graph.Stop(), S_OK);
    EXPECT_EQ(watcher.SeenCount(), 0u);
    // One call shows that the save was not tried again without anybody being asked.
    EXPECT_EQ(rig.toolkit.Saves().size(), 1u);
    EXPECT_EQ(rig.keeper.LastErrorCode(), -5);
    EXPECT_EQ(rig.keeper.LastErrorString(), kWriteErrorText);
}

class MissingDirectoryTest : public ::testing::TestWithParam<bool> {};

// The name is accepted although its directory does not exist; the failure appears only when the
// frame is to be saved. The parameter says whether message boxes are on.
TEST_P(MissingDirectoryTest, OneBoxAtMostAndTheFrameFails) {
    const bool boxes = GetParam();
    PushRig rig(L"failures");
    ASSERT_EQ(rig.ready, S_OK);
    ASSERT_EQ(rig.keeper.SetFileName(rig.files.Out(L"missing\\img.bmp")), S_OK);
    ASSERT_EQ(rig.keeper.Keep()->put_EnableMessageBoxes(boxes ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    // The answer is scripted in both runs; with the boxes off it stays unused.
    DialogAnswerer watcher({Press(IDOK)});
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    EXPECT_EQ(rig.graph.Deliver(rig.frames[0], 0), STG_E_CANTSAVE);
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    const std::wstring text = L"KOVA Error: Not able to open file";
    const std::vector<SeenDialog> seen = watcher.Seen();
    ASSERT_EQ(seen.size(), boxes ? 1u : 0u);
    if (boxes) {
        EXPECT_EQ(seen[0].caption, kErrorCaption);
        EXPECT_EQ(seen[0].text, text);
        EXPECT_EQ(seen[0].buttons, std::vector<int>{IDOK});
    }
    EXPECT_EQ(rig.keeper.LastErrorString(), text);
    // An empty listing shows that neither the file nor the directory missing was created.
    EXPECT_EQ(rig.files.Listing(), std::vector<std::wstring>{});
}

INSTANTIATE_TEST_SUITE_P(Failures, MissingDirectoryTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Boxes" : "NoBoxes"; });

// code serves twice: as the result forced on the save and as the value expected from
// LastErrorCode. fails decides the HRESULT and whether a box is expected.
struct ErrorTextCase {
    const char* name;
    bool fails;
    int code;
    const wchar_t* text;
};

// Note that 0 is a failure and 1 is success here, and that the text for -20 carries the number
// itself.
const ErrorTextCase kErrorTextCases[] = {
    {"WriteError", true, -5, L"KOVA Error: Error writing file"},
    {"EmptySlot", true, -20, L"KOVA Error: Internal Error -20 - call KOVA"},
    {"GeneralFailure", true, 0, L"KOVA Error: General failure"},
    {"Success", false, 1, L"SUCCESS"},
};

class LastErrorTextTest : public ::testing::TestWithParam<ErrorTextCase> {};

// The box shows the text that get_LastErrorString reports afterwards.
TEST_P(LastErrorTextTest, CodeOfTheSaveGivesTheText) {
    const ErrorTextCase& c = GetParam();
    PushRig rig(L"failures");
    ASSERT_EQ(rig.ready, S_OK);
    ASSERT_EQ(rig.keeper.Keep()->put_EnableMessageBoxes(VARIANT_TRUE), S_OK);
    DialogAnswerer watcher({Press(IDOK)});
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    // Nothing is armed for the success row, so its code 1 is the result of a real save.
    if (c.fails) {
        ASSERT_TRUE(rig.toolkit.FailNext("K_SaveBitmap", c.code, 1));
    }
    EXPECT_EQ(rig.graph.Deliver(rig.frames[0], 0), c.fails ? STG_E_CANTSAVE : S_OK);
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    EXPECT_EQ(rig.keeper.LastErrorCode(), c.code);
    EXPECT_EQ(rig.keeper.LastErrorString(), c.text);
    const std::vector<SeenDialog> seen = watcher.Seen();
    ASSERT_EQ(seen.size(), c.fails ? 1u : 0u);
    if (c.fails) {
        EXPECT_EQ(seen[0].text, c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, LastErrorTextTest, ::testing::ValuesIn(kErrorTextCases),
                         [](const ::testing::TestParamInfo<ErrorTextCase>& info) { return info.param.name; });

// After a failed frame the graph hears one EC_ERRORABORT and no EC_COMPLETE;
// the frames that follow wait out the gate and are refused until the stream
// is cleared, and the first one after that is written.
enum class Clearing { NewSegment, EndFlush };

class FailedStreamTest : public ::testing::TestWithParam<Clearing> {};

// Frame 0 fails, frame 1 is refused, and frame 2 is written once the parameter's way of clearing
// the stream has been used.
TEST_P(FailedStreamTest, RefusedUntilClearedThenWritten) {
    PushRig rig(L"failures");
    ASSERT_EQ(rig.ready, S_OK);
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    TestPushSource* source = rig.graph.Source();
    ASSERT_TRUE(rig.toolkit.FailNext("K_SaveBitmap", -5, 1));
    EXPECT_EQ(rig.graph.Deliver(rig.frames[0], 0), STG_E_CANTSAVE);
    LONG_PTR code = 0;
    ASSERT_TRUE(rig.graph.WaitFor(EC_ERRORABORT, 2000, &code));
    EXPECT_EQ(code, STG_E_CANTSAVE);

    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(rig.graph.Deliver(rig.frames[1], 1), VFW_E_RUNTIME_ERROR);
    // Only a lower bound is checked: a refusal without the wait fails the test, a slow machine
    // does not.
    EXPECT_GE(GetTickCount64() - start, 4900u);
    EXPECT_EQ(source->DeliverEndOfStream(), VFW_E_RUNTIME_ERROR);

    if (GetParam() == Clearing::NewSegment) {
        ASSERT_EQ(source->DeliverNewSegment(0, 100000000, 1.0), S_OK);
    } else {
        // A flush is a pair, and DirectShow wants the begin before the end.
        ASSERT_EQ(source->DeliverBeginFlush(), S_OK);
        ASSERT_EQ(source->DeliverEndFlush(), S_OK);
    }
    // The clock is started again, so that the wait of the refused frame does not count for this
    // one.
    start = GetTickCount64();
    EXPECT_EQ(rig.graph.Deliver(rig.frames[2], 2), S_OK);
    EXPECT_GE(GetTickCount64() - start, 4900u);
    // Leaves time for a late event; one that came after the counts were taken would go unnoticed.
    Sleep(200);
    const std::vector<std::pair<long, LONG_PTR>> events = rig.graph.Events();
    // Events() also returns what WaitFor took from the queue, so the one expected here is the
    // event already waited for above.
    EXPECT_EQ(CountOf(events, EC_ERRORABORT), 1u);
    EXPECT_EQ(CountOf(events, EC_COMPLETE), 0u);
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    // The failed frame moved no name on: the first frame written is the
    // first of the sequence.
    const std::vector<SaveCall> saves = rig.toolkit.Saves();
    // The two calls are frame 0, which failed, and frame 2; the refused frame 1 never got as far
    // as the toolkit.
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[1].name, rig.files.Out(L"img.bmp"));
    EXPECT_EQ(saves[1].result, 1);
    EXPECT_EQ(rig.files.Listing(), std::vector<std::wstring>{L"img.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedStreamTest, ::testing::Values(Clearing::NewSegment, Clearing::EndFlush),
                         [](const ::testing::TestParamInfo<Clearing>& info) {
                             return info.param == Clearing::NewSegment ? "NewSegment" : "EndFlush";
                         });

}  // namespace
