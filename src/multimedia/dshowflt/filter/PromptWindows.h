// The prompt or message box that the streaming thread shows while it holds
// the receive lock. Stop closes it as if dismissed, so that an unanswered
// box never keeps Stop waiting for the frame.
#pragma once

#include <atomic>

#include <windows.h>

class CKVFrmKeepFilter;

class CPromptWindows {
public:
    CPromptWindows();

    // Called by Stop after it has marked the stop as requested.
    void DismissOpenPrompt();

    // The "Save options" dialog registers itself from WM_INITDIALOG; a box
    // opened when Stop was already requested closes at once.
    void OpenedDialog(HWND dialog, int dismissCommand);
    void Closed();

    // A message box on the calling thread, registered the same way.
    int ShowMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type, int dismissCommand);

    // The filter whose Stop, requested or still in progress, closes a box.
    void SetFilter(const CKVFrmKeepFilter* filter) { m_filter = filter; }

private:
    static LRESULT CALLBACK MessageBoxHook(int code, WPARAM wParam, LPARAM lParam);

    std::atomic<HWND> m_window;
    std::atomic<int> m_dismissCommand;
    const CKVFrmKeepFilter* m_filter;
};
