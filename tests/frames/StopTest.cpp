// Windows on the streaming thread against Stop: an open prompt or message
// box is closed as if dismissed and never keeps Stop waiting; a frame whose
// prompt Stop closed is not written and its answer is not kept; a prompt
// that cannot be shown counts as the escape key.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FramesSupport.h"

namespace {

constexpr DWORD kStopLimitMs = 3000;

std::vector<BYTE> Text(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

// Delivers one frame on a thread of its own; the result when it returns.
class FrameOnThread {
public:
    FrameOnThread(Graph& graph, const Frame& frame)
        : thread_([this, &graph, &frame] { result_ = graph.Deliver(frame, 0); }) {}
    ~FrameOnThread() {
        if (thread_.joinable()) thread_.join();
    }
    HRESULT Join() {
        thread_.join();
        return result_;
    }

private:
    HRESULT result_ = E_PENDING;
    std::thread thread_;
};

// Stop while the frame's window is open; how long Stop took.
DWORD StopWhileOpen(PushRig& rig, DialogAnswerer& watcher, HRESULT* frameResult) {
    const size_t before = watcher.SeenCount();
    FrameOnThread frame(rig.graph, rig.frames[0]);
    EXPECT_TRUE(watcher.WaitForSeen(before + 1, 10000));
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(rig.graph.Stop(), S_OK);
    const DWORD took = static_cast<DWORD>(GetTickCount64() - start);
    *frameResult = frame.Join();
    return took;
}

TEST(StopWithPrompt, ClosesItAndKeepsNeitherFrameNorAnswer) {
    PushRig rig(L"stop");
    ASSERT_EQ(rig.ready, S_OK);
    const std::vector<BYTE> before = Text("img.bmp of another program\n");
    rig.files.PutExisting(L"img.bmp", before);
    IKVFrmKeep* keep = rig.keeper.Keep();
    ASSERT_EQ(keep->put_PromptOverwrite(VARIANT_TRUE), S_OK);
    DialogAnswerer watcher({Press(IDC_SAVE_SKIP), LeaveOpen(), Press(IDC_SAVE_REPLACE)});

    // A first sequence: the answer "Skip" is the last answer from now on.
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    ASSERT_EQ(rig.graph.Deliver(rig.frames[0], 0), S_OK);
    ASSERT_EQ(rig.graph.Stop(), S_OK);
    ASSERT_EQ(rig.keeper.HandleExistingFile(), SAVE_OPTION_SKIP);
    ASSERT_EQ(keep->put_HandleExistingFile(SAVE_OPTION_USE_NEXT_NAME), S_OK);

    // The second one's prompt stays open until Stop closes it.
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    HRESULT frame = E_PENDING;
    EXPECT_LT(StopWhileOpen(rig, watcher, &frame), kStopLimitMs);
    EXPECT_EQ(frame, S_OK);
    EXPECT_EQ(rig.keeper.HandleExistingFile(), SAVE_OPTION_USE_NEXT_NAME);
    EXPECT_TRUE(rig.toolkit.Saves().empty());
    EXPECT_EQ(ReadFileBytes(rig.files.Out(L"img.bmp")), before);

    // The third one's prompt still puts "Skip" first.
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    ASSERT_EQ(rig.graph.Deliver(rig.frames[1], 0), S_OK);
    ASSERT_EQ(rig.graph.Stop(), S_OK);
    const std::vector<SeenDialog> seen = watcher.Seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].buttonOrder, (std::vector<int>{IDC_SAVE_SKIP, IDC_SAVE_REPLACE, IDC_SAVE_NEXT_NAME}));
    EXPECT_EQ(rig.keeper.HandleExistingFile(), SAVE_OPTION_OVERWRITE);
    EXPECT_EQ(rig.toolkit.Saves().size(), 1u);
}

struct OpenBoxCase {
    const char* name;
    bool multiPage;
    std::vector<int> buttons;
};

const OpenBoxCase kOpenBoxCases[] = {
    {"MultiPageRetryBox", true, {IDABORT, IDRETRY, IDIGNORE}},
    {"SingleFileBox", false, {IDOK}},
};

class StopWithBoxTest : public ::testing::TestWithParam<OpenBoxCase> {};

// Dismissed by Stop, a failing save's box answers abort: the frame fails.
TEST_P(StopWithBoxTest, ClosesItAsDismissed) {
    const OpenBoxCase& c = GetParam();
    PushRig rig(L"stop", c.multiPage ? L"TIF 24-bit" : L"Win BMP 24-bit", c.multiPage ? L"pages.tif" : L"img.bmp");
    ASSERT_EQ(rig.ready, S_OK);
    IKVFrmKeep* keep = rig.keeper.Keep();
    ASSERT_EQ(keep->put_SaveMultipage(c.multiPage ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    ASSERT_EQ(keep->put_EnableMessageBoxes(VARIANT_TRUE), S_OK);
    DialogAnswerer watcher({LeaveOpen()});
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    ASSERT_TRUE(rig.toolkit.FailNext("K_SaveBitmap", -5, 5));

    HRESULT frame = E_PENDING;
    EXPECT_LT(StopWhileOpen(rig, watcher, &frame), kStopLimitMs);
    EXPECT_EQ(frame, STG_E_CANTSAVE);
    const std::vector<SeenDialog> seen = watcher.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].buttons, c.buttons);
    EXPECT_EQ(rig.toolkit.Saves().size(), 1u);
    EXPECT_EQ(rig.files.Listing(), std::vector<std::wstring>{});
}

INSTANTIATE_TEST_SUITE_P(Stop, StopWithBoxTest, ::testing::ValuesIn(kOpenBoxCases),
                         [](const ::testing::TestParamInfo<OpenBoxCase>& info) { return info.param.name; });

// Ends the process when two threads wait for each other: the test cannot
// go on, and its threads would never join.
[[noreturn]] void Deadlocked(const char* what, int round) {
    std::fprintf(stderr, "round %d: %s\n", round, what);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 1);
    std::abort();
}

// An end of stream that comes while Stop waits for the frame before it:
// the stream's end asks the upstream filter for its stop position, and must
// not wait for the filter lock that Stop holds meanwhile. The frame waits
// at the gate of a paused filter until Stop opens it.
TEST(StopWithEndOfStream, NeverDeadlocks) {
    PushRig rig(L"stop");
    ASSERT_EQ(rig.ready, S_OK);
    for (int round = 0; round < 200; ++round) {
        ASSERT_TRUE(SUCCEEDED(rig.graph.Pause()));
        std::atomic<bool> ended{false};
        std::thread streaming([&] {
            rig.graph.Deliver(rig.frames[0], 0);
            rig.graph.Source()->DeliverEndOfStream();
            ended = true;
        });
        Sleep(5 + round % 7);
        std::atomic<bool> stopped{false};
        std::thread stopping([&] {
            rig.graph.Stop();
            stopped = true;
        });
        const ULONGLONG start = GetTickCount64();
        while (!(ended && stopped)) {
            if (GetTickCount64() - start > 5000) Deadlocked("the end of stream and Stop wait for each other", round);
            Sleep(1);
        }
        streaming.join();
        stopping.join();
    }
    EXPECT_TRUE(rig.toolkit.Saves().empty());
}

// Refuses to create any dialog on the thread that installs it, as a system
// short of resources would: the prompt cannot be shown.
class DialogRefusal {
public:
    DialogRefusal() : hook_(SetWindowsHookExW(WH_CBT, Proc, nullptr, GetCurrentThreadId())) { refused_ = 0; }
    ~DialogRefusal() {
        if (hook_) UnhookWindowsHookEx(hook_);
    }
    bool Installed() const { return hook_ != nullptr; }
    int Refused() const { return refused_; }

private:
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND) {
            const CBT_CREATEWNDW* create = reinterpret_cast<const CBT_CREATEWNDW*>(lParam);
            const wchar_t* className = create->lpcs->lpszClass;
            const bool dialog = IS_INTRESOURCE(className) ? LOWORD(reinterpret_cast<ULONG_PTR>(className)) == 32770
                                                          : wcscmp(className, L"#32770") == 0;
            if (dialog) {
                ++refused_;
                return 1;
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static thread_local int refused_;
    HHOOK hook_;
};
thread_local int DialogRefusal::refused_ = 0;

// A prompt that cannot be shown answers nothing, as the escape key: that
// frame is skipped and the existing file kept, the policy stays, and the
// next frame asks again.
TEST(UnshowablePrompt, CountsAsTheEscapeKey) {
    PushRig rig(L"stop");
    ASSERT_EQ(rig.ready, S_OK);
    const std::vector<BYTE> before = Text("img.bmp of another program\n");
    rig.files.PutExisting(L"img.bmp", before);
    rig.files.PutExisting(L"img00001.bmp", Text("img00001.bmp of another program\n"));
    ASSERT_EQ(rig.keeper.Keep()->put_PromptOverwrite(VARIANT_TRUE), S_OK);
    DialogAnswerer watcher;
    DialogRefusal refusal;
    ASSERT_TRUE(refusal.Installed());

    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.graph.Deliver(rig.frames[i], i), S_OK) << "frame " << i;
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    EXPECT_EQ(refusal.Refused(), 3);
    EXPECT_EQ(watcher.SeenCount(), 0u);
    EXPECT_EQ(rig.keeper.HandleExistingFile(), SAVE_OPTION_USE_NEXT_NAME);
    EXPECT_TRUE(rig.toolkit.Saves().empty());
    EXPECT_EQ(ReadFileBytes(rig.files.Out(L"img.bmp")), before);
}

// The same in page mode: each unanswered page question keeps that page;
// the frame after the file's pages is appended.
TEST(UnshowablePrompt, PageQuestionKeepsThePage) {
    PushRig rig(L"stop", L"TIF 24-bit", L"pages.tif");
    ASSERT_EQ(rig.ready, S_OK);
    IKVFrmKeep* keep = rig.keeper.Keep();
    ASSERT_EQ(keep->put_SaveMultipage(VARIANT_TRUE), S_OK);
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.graph.Deliver(rig.frames[i], i), S_OK);
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    ASSERT_EQ(keep->put_PromptOverwrite(VARIANT_TRUE), S_OK);
    ASSERT_EQ(keep->put_HandleExistingFile(SAVE_OPTION_OVERWRITE), S_OK);
    DialogRefusal refusal;
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    for (int i = 3; i < 7; ++i) ASSERT_EQ(rig.graph.Deliver(rig.frames[i], i), S_OK);
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    EXPECT_EQ(refusal.Refused(), 3);
    EXPECT_EQ(rig.keeper.HandleExistingFile(), SAVE_OPTION_OVERWRITE);
    const std::vector<SaveCall> saves = rig.toolkit.Saves();
    ASSERT_EQ(saves.size(), 4u);
    EXPECT_EQ(saves[3].flags, 0u);
    EXPECT_EQ(saves[3].page, 2);
}

}  // namespace
