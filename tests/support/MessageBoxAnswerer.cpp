/*
 * Hooks the calling thread's window messages, notes the texts of each dialog as it is initialised
 * and posts the click that closes it. The hook procedure has no context argument, so it finds its
 * object through a thread-local pointer; create and destroy an answerer on the same thread.
 */
#include "MessageBoxAnswerer.h"

namespace {
// One answerer per thread at a time.
thread_local MessageBoxAnswerer* t_answerer = nullptr;
}  // namespace

MessageBoxAnswerer::MessageBoxAnswerer(int answer)
    : m_hook(SetWindowsHookExW(WH_CALLWNDPROCRET, HookProc, nullptr, GetCurrentThreadId())), m_answer(answer) {
    t_answerer = this;
}

MessageBoxAnswerer::~MessageBoxAnswerer() {
    if (m_hook) UnhookWindowsHookEx(m_hook);
    t_answerer = nullptr;
}

LRESULT CALLBACK MessageBoxAnswerer::HookProc(int code, WPARAM wParam, LPARAM lParam) {
    MessageBoxAnswerer* self = t_answerer;
    const CWPRETSTRUCT* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    // After WM_INITDIALOG the box holds its texts.
    if (code == HC_ACTION && self && message->message == WM_INITDIALOG) {
        HWND box = message->hwnd;
        wchar_t className[16] = {};
        GetClassNameW(box, className, 16);
        // This is the class of standard dialogs in general, so other dialogs of the thread are
        // answered too.
        if (wcscmp(className, L"#32770") == 0) {
            wchar_t text[1024] = {};
            Box shown;
            GetWindowTextW(box, text, 1024);
            shown.caption = text;
            // 0xFFFF is the identifier of a message box's text control.
            GetDlgItemTextW(box, 0xFFFF, text, 1024);
            shown.text = text;
            self->m_boxes.push_back(shown);
            // Posted, not sent, so the click is handled once the box has finished initialising and
            // runs its message loop.
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(self->m_answer, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(box, self->m_answer)));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
