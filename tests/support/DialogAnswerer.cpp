/*
 * Dialogs are found in one of two ways: a worker thread looks through the top-level windows with
 * 10 ms pauses, or a hook on the constructing thread sees each dialog start. Both lead to Handle,
 * which reads the dialog, takes the next answer from the list or else the fallback, records what
 * it saw and then answers. The lock guards the lists, since a test may read them while the worker
 * fills them. With the hook, the object must be destroyed on the thread that made it, because the
 * pointer to it is thread-local.
 */
#include "DialogAnswerer.h"

#include <algorithm>

#include "resource.h"

Answer Press(int command, bool applyToAll) {
    Answer answer;
    answer.command = command;
    answer.applyToAll = applyToAll;
    return answer;
}

Answer Escape() {
    Answer answer;
    answer.kind = Answer::EscapeKey;
    return answer;
}

Answer LeaveOpen() {
    Answer answer;
    answer.kind = Answer::LeaveOpen;
    return answer;
}

namespace {

std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    if (window) GetWindowTextW(window, text, 1024);
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

BOOL CALLBACK CollectDialog(HWND window, LPARAM list) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // #32770 is the window class of dialogs, message boxes included. Invisible ones are left for a
    // later pass.
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && ClassOf(window) == L"#32770") {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    }
    return TRUE;
}

// The answerer whose hook is on this thread, if any.
thread_local DialogAnswerer* t_hooked = nullptr;

}  // namespace

DialogAnswerer::DialogAnswerer(std::vector<Answer> answers, Answer otherwise, DialogThreads threads)
    : answers_(std::move(answers)), otherwise_(otherwise) {
    if (threads == DialogThreads::Any) {
        thread_ = std::thread([this] { Watch(); });
        return;
    }
    hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, HookProc, nullptr, GetCurrentThreadId());
    t_hooked = this;
}

DialogAnswerer::~DialogAnswerer() {
    stop_ = true;
    // The worker uses the members, so it must have ended before they are destroyed.
    if (thread_.joinable()) thread_.join();
    if (hook_) {
        UnhookWindowsHookEx(hook_);
        t_hooked = nullptr;
    }
}

LRESULT CALLBACK DialogAnswerer::HookProc(int code, WPARAM wParam, LPARAM lParam) {
    // A hook procedure gets no object pointer. The thread-local one fits because the hook runs on
    // the thread it was set for.
    DialogAnswerer* self = t_hooked;
    const CWPRETSTRUCT* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    // After WM_INITDIALOG the dialog holds its texts.
    if (code == HC_ACTION && self && message->message == WM_INITDIALOG && ClassOf(message->hwnd) == L"#32770") {
        self->Handle(message->hwnd);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void DialogAnswerer::SetAnswers(std::vector<Answer> answers) {
    std::lock_guard<std::mutex> guard(lock_);
    answers_ = std::move(answers);
    // The new list is used from its start, but seen_ stays, so the counts for WaitForSeen go on
    // from the earlier dialogs.
    nextAnswer_ = 0;
}

std::vector<SeenDialog> DialogAnswerer::Seen() const {
    std::lock_guard<std::mutex> guard(lock_);
    return seen_;
}

size_t DialogAnswerer::SeenCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return seen_.size();
}

bool DialogAnswerer::WaitForSeen(size_t count, DWORD timeoutMs) const {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (SeenCount() < count) {
        if (GetTickCount64() >= deadline) return false;
        Sleep(10);
    }
    return true;
}

void DialogAnswerer::Watch() {
    while (!stop_) {
        std::vector<HWND> found;
        EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&found));
        for (HWND dialog : found) {
            bool known = false;
            {
                std::lock_guard<std::mutex> guard(lock_);
                known = std::find(open_.begin(), open_.end(), dialog) != open_.end();
            }
            // Handle takes the lock itself and the mutex is not recursive, so the check above must
            // have released it.
            if (!known) Handle(dialog);
        }
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Windows can reuse a handle value. If closed dialogs stayed in the list, a new one
            // with the same handle would pass as known and get no answer.
            open_.erase(std::remove_if(open_.begin(), open_.end(), [](HWND w) { return !IsWindow(w); }), open_.end());
        }
        Sleep(10);
    }
}

void DialogAnswerer::Handle(HWND dialog) {
    SeenDialog seen;
    seen.caption = WindowText(dialog);
    seen.hasCloseBox = (GetWindowLongW(dialog, GWL_STYLE) & WS_SYSMENU) != 0;
    // A dialog with this control is read as the "Save options" prompt, any other as a message box.
    if (HWND question = GetDlgItem(dialog, IDC_SAVE_QUESTION)) {
        seen.text = WindowText(question);
        seen.name = WindowText(GetDlgItem(dialog, IDC_SAVE_NAME));
        seen.nextNameEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_SAVE_NEXT_NAME)) != FALSE;
        seen.applyChecked = SendMessageW(GetDlgItem(dialog, IDC_SAVE_APPLY_TO_ALL), BM_GETCHECK, 0, 0) == BST_CHECKED;
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            const int id = GetDlgCtrlID(child);
            if (id == IDC_SAVE_REPLACE || id == IDC_SAVE_NEXT_NAME || id == IDC_SAVE_SKIP) {
                seen.buttonOrder.push_back(id);
            }
            if (ClassOf(child) == L"Button") seen.labels[id] = WindowText(child);
        }
    } else {
        seen.text = WindowText(GetDlgItem(dialog, 0xFFFF));
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (ClassOf(child) == L"Button") seen.buttons.push_back(GetDlgCtrlID(child));
        }
        // Sorted ids do not depend on the order of the child windows, unlike buttonOrder, which
        // keeps it.
        std::sort(seen.buttons.begin(), seen.buttons.end());
    }

    Answer answer = otherwise_;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (nextAnswer_ < answers_.size()) answer = answers_[nextAnswer_++];
        // Recorded before the answer goes out, so a dialog that has closed on its answer is
        // already in Seen.
        seen_.push_back(seen);
        open_.push_back(dialog);
    }
    // clang-format off
    switch (answer.kind) {
    case Answer::LeaveOpen: break;
    case Answer::EscapeKey:
        // The key itself: the dialog's own loop turns it into IDCANCEL.
        PostMessageW(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(dialog, WM_KEYUP, VK_ESCAPE, 0xC0000001);
        break;
    case Answer::Command:
        // Sent, not posted, so the box is checked before the dialog handles the button press.
        if (answer.applyToAll) SendMessageW(GetDlgItem(dialog, IDC_SAVE_APPLY_TO_ALL), BM_SETCHECK, BST_CHECKED, 0);
        // Posted, so the dialog's own message loop handles the press after this method has
        // returned; with the hook, that is after WM_INITDIALOG is done.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(answer.command, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, answer.command)));
        break;
    }
    // clang-format on
}
