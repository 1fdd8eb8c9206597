// The property frame's F1 hook on windows of the test's own: a frame with a
// procedure that counts what reaches it, and child windows as its pages.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HelpScenario.h"
#include "common/help/HelpFrameHook.h"

namespace {

using Associations = ShellRecorder::Associations;

// DefWindowProcW would answer 0, so 77 proves that the message came through to FrameProcedure.
constexpr UINT kProbe = WM_APP + 7;  // the frame's own procedure answers 77
constexpr LONG_PTR kSmallInteger = 7;

// A global, since the window's user data, the usual place for a pointer to the fixture, is itself
// under test. SetUp sets it back to 0.
int g_helpReachedFrame = 0;

LRESULT CALLBACK FrameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kProbe) return 77;
    if (message == WM_HELP) ++g_helpReachedFrame;
    return DefWindowProcW(window, message, wParam, lParam);
}

class FrameHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_helpReachedFrame = 0;
        WNDCLASSW frameClass = {};
        frameClass.lpfnWndProc = FrameProcedure;
        frameClass.hInstance = GetModuleHandleW(nullptr);
        frameClass.lpszClassName = L"KvHelpFrame";
        // When tests share a process, the class already exists from the second one on and this
        // call fails; the window is then created from the class registered first.
        RegisterClassW(&frameClass);
        frame_ = CreateWindowExW(0, L"KvHelpFrame", L"Frame", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(frame_, nullptr);
        page_ = MakePage();
        otherPage_ = MakePage();
    }
    void TearDown() override {
        // Destroying the frame destroys its child windows too, so the pages need no call of their
        // own.
        if (frame_) DestroyWindow(frame_);
    }

    HWND MakePage() {
        return CreateWindowExW(0, L"Static", L"", WS_CHILD, 0, 0, 10, 10, frame_, nullptr, GetModuleHandleW(nullptr),
                               nullptr);
    }
    LONG_PTR UserData() const { return GetWindowLongPtrW(frame_, GWLP_USERDATA); }
    LONG_PTR Procedure() const { return GetWindowLongPtrW(frame_, GWLP_WNDPROC); }
    // Valid only between hooking and unhooking. At other times the user data may be a small
    // integer or foreign memory, and reading through this pointer would crash.
    const HelpFrameRecord* Record() const { return reinterpret_cast<const HelpFrameRecord*>(UserData()); }
    // SendMessageW returns only after the message is handled, so the HELPINFO on the stack lives
    // long enough.
    LRESULT SendHelp() {
        HELPINFO info = {};
        info.cbSize = sizeof(info);
        info.iContextType = HELPINFO_WINDOW;
        return SendMessageW(frame_, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    }

    HWND frame_ = nullptr;
    HWND page_ = nullptr;
    HWND otherPage_ = nullptr;
};

TEST_F(FrameHookTest, TheFirstHookKeepsItsRecordUntilUnhooked) {
    // 7 is no valid address: the hook must not read through it, only keep it and put it back
    // later.
    SetWindowLongPtrW(frame_, GWLP_USERDATA, kSmallInteger);
    const LONG_PTR procedure = Procedure();

    ASSERT_EQ(HookPropertyFrame(page_, L"KOVA Framekeep (2)", TRUE), S_OK);
    const HelpFrameRecord* record = Record();
    ASSERT_NE(record, nullptr);
    // Stored in little-endian order the number lies in memory as 4B 4F 56 41, the letters the next
    // line compares.
    EXPECT_EQ(record->magic, 0x41564F4Bu);
    EXPECT_EQ(std::memcmp(record, "KOVA", 4), 0);
    EXPECT_EQ(std::wstring(record->filterName), L"KOVA Framekeep (2)");
    EXPECT_EQ(record->pageWindow, page_);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(record->previousProcedure), procedure);
    EXPECT_EQ(record->previousUserData, kSmallInteger);
    EXPECT_TRUE(record->transform);
    EXPECT_EQ(Procedure(), reinterpret_cast<LONG_PTR>(PropertyFrameWndProc));
    // Accepts only the start of an intact block of the process heap, which shows where the record
    // was allocated.
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, record));

    // A second page's hook changes nothing.
    EXPECT_EQ(HookPropertyFrame(otherPage_, L"Another Filter", FALSE), S_OK);
    EXPECT_EQ(Record(), record);
    EXPECT_EQ(std::wstring(record->filterName), L"KOVA Framekeep (2)");
    EXPECT_EQ(record->pageWindow, page_);

    // Other messages reach the frame's own procedure.
    EXPECT_EQ(SendMessageW(frame_, kProbe, 0, 0), 77);

    // Unhooked by any page: procedure and user data as they were.
    EXPECT_EQ(UnhookPropertyFrame(otherPage_), S_OK);
    EXPECT_EQ(Procedure(), procedure);
    EXPECT_EQ(UserData(), kSmallInteger);
    // The record is gone by now, so a second unhook finds nothing to undo and still reports S_OK.
    EXPECT_EQ(UnhookPropertyFrame(page_), S_OK);
    EXPECT_EQ(Procedure(), procedure);
    EXPECT_EQ(UserData(), kSmallInteger);
}

TEST_F(FrameHookTest, F1OpensTheHelpAndIsNotPassedOn) {
    HelpScenario scenario(Associations::Recorder);
    ASSERT_EQ(HookPropertyFrame(page_, L"KOVA Framekeep (2)", FALSE), S_OK);

    // 1 comes from the hook; the counter then shows that FrameProcedure never saw the message.
    EXPECT_EQ(SendHelp(), 1);
    EXPECT_EQ(g_helpReachedFrame, 0);
    EXPECT_EQ(scenario.Opened(1), std::vector<std::wstring>{std::wstring(L"https://help.kova.example/") +
                                                            L"help/sdk/v22/multimedia/filters/KOVA-Framekeep.html"});
    EXPECT_EQ(scenario.Boxes().SeenCount(), 0u);
    // The record names the topic now.
    EXPECT_EQ(std::wstring(Record()->filterName), L"KOVA Framekeep");
    UnhookPropertyFrame(page_);
}

TEST_F(FrameHookTest, F1WithoutHelpTellsSoUnderTheTopicName) {
    HelpScenario scenario(Associations::None);
    ASSERT_EQ(HookPropertyFrame(page_, L"KOVA Framekeep (2)", FALSE), S_OK);

    EXPECT_EQ(SendHelp(), 1);
    EXPECT_EQ(g_helpReachedFrame, 0);
    // One box only: without a help path set, there is no list of files before the message.
    ASSERT_EQ(scenario.Boxes().SeenCount(), 1u);
    EXPECT_EQ(scenario.Boxes().Seen().back().text, L"Can't find help file.");
    EXPECT_EQ(scenario.Boxes().Seen().back().caption, L"KOVA Framekeep");
    UnhookPropertyFrame(page_);
}

TEST_F(FrameHookTest, F1WithNothingFoundShowsTheListThenTheShortMessage) {
    HelpScenario scenario(Associations::None);
    // Points the search at the scratch directory, which makes the difference from the test before:
    // the files tried there are listed first.
    scenario.SetHelpPath(scenario.Scratch());
    ASSERT_EQ(HookPropertyFrame(page_, L"KOVA Framekeep (2)", FALSE), S_OK);

    EXPECT_EQ(SendHelp(), 1);
    ASSERT_EQ(scenario.Boxes().SeenCount(), 2u);
    // rfind with position 0 matches only at the start, so this checks the beginning of the text
    // and leaves the listed files open.
    EXPECT_EQ(scenario.Boxes().Seen()[0].text.rfind(L"The following help files were not found", 0), 0u);
    EXPECT_EQ(scenario.Boxes().Seen()[1].text, L"Can't find help file.");
    EXPECT_EQ(scenario.Boxes().Seen()[1].caption, L"KOVA Framekeep");
    UnhookPropertyFrame(page_);
}

TEST_F(FrameHookTest, AFrameWithoutRecordIsLeftAlone) {
    const LONG_PTR procedure = Procedure();
    SetWindowLongPtrW(frame_, GWLP_USERDATA, kSmallInteger);
    EXPECT_EQ(UnhookPropertyFrame(page_), S_OK);
    EXPECT_EQ(Procedure(), procedure);
    EXPECT_EQ(UserData(), kSmallInteger);
    // Hooking needs a page to find the frame by, while unhooking without one simply has nothing to
    // do.
    EXPECT_EQ(HookPropertyFrame(nullptr, L"KOVA Framekeep (2)", FALSE), E_INVALIDARG);
    EXPECT_EQ(UnhookPropertyFrame(nullptr), S_OK);
}

// User data another module put there: a block that holds the magic but
// ends before a record would, right before a page nobody may read.
TEST_F(FrameHookTest, ForeignUserDataIsReadOnlyWhenARecordFitsThere) {
    BYTE* pages = static_cast<BYTE*>(VirtualAlloc(nullptr, 2 * 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(pages + 4096, 4096, PAGE_NOACCESS, &old));
    // Only 16 bytes are readable from here. A record holds a 260-character name, so reading a
    // whole one would run into the next page and raise an access violation.
    BYTE* shortBlock = pages + 4096 - 16;
    std::memcpy(shortBlock, "KOVA", 4);
    const LONG_PTR foreign = reinterpret_cast<LONG_PTR>(shortBlock);
    SetWindowLongPtrW(frame_, GWLP_USERDATA, foreign);
    const LONG_PTR procedure = Procedure();

    // The first four bytes match the magic, yet the block must not be taken for a record and
    // unhooked.
    EXPECT_EQ(UnhookPropertyFrame(page_), S_OK);
    EXPECT_EQ(UserData(), foreign);
    ASSERT_EQ(HookPropertyFrame(page_, L"KOVA Framekeep (2)", FALSE), S_OK);
    EXPECT_NE(UserData(), foreign);
    // The foreign pointer is kept as a plain value, so that unhooking can give it back to whoever
    // set it.
    EXPECT_EQ(Record()->previousUserData, foreign);
    EXPECT_EQ(SendMessageW(frame_, kProbe, 0, 0), 77);
    EXPECT_EQ(UnhookPropertyFrame(page_), S_OK);
    EXPECT_EQ(UserData(), foreign);
    EXPECT_EQ(Procedure(), procedure);
    VirtualFree(pages, 0, MEM_RELEASE);
}

TEST_F(FrameHookTest, LongNamesAreCutToTheRecord) {
    const std::wstring longName(300, L'n');
    ASSERT_EQ(HookPropertyFrame(page_, longName.c_str(), FALSE), S_OK);
    // 300 characters become 259, which with the terminator fill 260.
    EXPECT_EQ(std::wstring(Record()->filterName), std::wstring(259, L'n'));
    UnhookPropertyFrame(page_);
}

}  // namespace
