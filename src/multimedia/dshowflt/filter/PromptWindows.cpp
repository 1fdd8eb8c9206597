/*
 * Tracks the one prompt window that is open, so that another thread can close it by posting the
 * button command that dismisses it. A dialog registers itself through OpenedDialog, while a
 * message box is caught by a thread hook as it activates. Both then take the same path.
 */
#include "filter/PromptWindows.h"

#include "filter/KVFrmKeepFilter.h"

namespace {

struct HookContext {
    CPromptWindows* owner;
    int dismissCommand;
    HHOOK hook;
};

thread_local HookContext* t_context = nullptr;

}  // namespace

CPromptWindows::CPromptWindows() : m_window(nullptr), m_dismissCommand(IDCANCEL), m_filter(nullptr) {}

void CPromptWindows::DismissOpenPrompt() {
    HWND window = m_window.load();
    // Posted rather than sent, so the caller does not wait for the thread that owns the box.
    if (window) PostMessageW(window, WM_COMMAND, MAKEWPARAM(m_dismissCommand.load(), BN_CLICKED), 0);
}

void CPromptWindows::OpenedDialog(HWND dialog, int dismissCommand) {
    // Stored before the window, because DismissOpenPrompt reads the window first and must then
    // find the matching command.
    m_dismissCommand = dismissCommand;
    m_window = dialog;
    // Stop marks its request before it looks for a window: one of the two
    // sides always sees the other.
    if (m_filter && m_filter->StopRequested()) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(dismissCommand, BN_CLICKED), 0);
    }
}

void CPromptWindows::Closed() { m_window = nullptr; }

LRESULT CALLBACK CPromptWindows::MessageBoxHook(int code, WPARAM wParam, LPARAM lParam) {
    HookContext* context = t_context;
    if (code == HCBT_ACTIVATE && context && context->owner) {
        context->owner->OpenedDialog(reinterpret_cast<HWND>(wParam), context->dismissCommand);
        context->owner = nullptr;  // the box itself, not what it opens
    }
    return CallNextHookEx(context ? context->hook : nullptr, code, wParam, lParam);
}

int CPromptWindows::ShowMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type,
                                   int dismissCommand) {
    HookContext context = {this, dismissCommand, nullptr};
    context.hook = SetWindowsHookExW(WH_CBT, MessageBoxHook, nullptr, GetCurrentThreadId());
    // The context lives on this stack frame; putting the previous one back keeps a nested box from
    // leaving a dangling pointer.
    HookContext* previous = t_context;
    t_context = &context;
    const int answer = MessageBoxW(owner, text, caption, type);
    t_context = previous;
    if (context.hook) UnhookWindowsHookEx(context.hook);
    Closed();
    return answer;
}
