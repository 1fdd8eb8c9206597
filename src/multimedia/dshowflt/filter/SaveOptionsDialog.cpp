/*
 * Asks what to do when a file or page already exists and returns the choice as the modal dialog's
 * result. InitPrompt fills the controls from the caller's request and registers the window with
 * the request's prompt tracker, if it has one. The dialog procedure then turns the button pressed
 * into an answer and ends the dialog.
 */
#include "filter/SaveOptionsDialog.h"

#include <cwchar>

#include <KVFrmKeep_h.h>

#include "filter/ModuleInstance.h"
#include "filter/PromptWindows.h"
#include "resource.h"

namespace {

// Puts the buttons in tab order, the first after the question text.
void OrderButtons(HWND dialog, int first, int second, int third) {
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    // SetWindowPos places a window behind the one named, and tab order follows that order, so each
    // button is chained to the one before it.
    SetWindowPos(GetDlgItem(dialog, first), GetDlgItem(dialog, IDC_SAVE_QUESTION), 0, 0, 0, 0, flags);
    SetWindowPos(GetDlgItem(dialog, second), GetDlgItem(dialog, first), 0, 0, 0, 0, flags);
    SetWindowPos(GetDlgItem(dialog, third), GetDlgItem(dialog, second), 0, 0, 0, 0, flags);
    SetFocus(GetDlgItem(dialog, first));
}

void InitPrompt(HWND dialog, const PromptRequest* request) {
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(request));
    // Another name is offered only for whole files, never for a page within one.
    EnableWindow(GetDlgItem(dialog, IDC_SAVE_NEXT_NAME), request->nextNameAllowed && !request->pageMode);
    SetDlgItemTextW(dialog, IDC_SAVE_NAME, request->name);
    // The longer text has about 80 characters and a number adds at most 11, so 128 units are
    // enough.
    wchar_t question[128];
    if (request->pageMode) {
        swprintf(question, 128, L"The frame number %d exists in the file, do you want to replace the existing frame?",
                 static_cast<int>(request->pageNumber));
    } else {
        wcscpy(question, L"file already exists, do you want to replace the existing file?");
    }
    SetDlgItemTextW(dialog, IDC_SAVE_QUESTION, question);
    CheckDlgButton(dialog, IDC_SAVE_APPLY_TO_ALL, request->applyToAll ? BST_CHECKED : BST_UNCHECKED);
    // The last answer comes first, and so has the focus.
    switch (request->lastAnswer) {
    case SAVE_OPTION_OVERWRITE:
        OrderButtons(dialog, IDC_SAVE_REPLACE, IDC_SAVE_NEXT_NAME, IDC_SAVE_SKIP);
        break;
    case SAVE_OPTION_SKIP:
        OrderButtons(dialog, IDC_SAVE_SKIP, IDC_SAVE_REPLACE, IDC_SAVE_NEXT_NAME);
        break;
    case SAVE_OPTION_USE_NEXT_NAME:
        OrderButtons(dialog, IDC_SAVE_NEXT_NAME, IDC_SAVE_SKIP, IDC_SAVE_REPLACE);
        break;
    default:
        break;
    }
    // Comes last, since registering may post a dismissal at once; it is handled as IDCANCEL and
    // gives answer 0.
    if (request->prompts) request->prompts->OpenedDialog(dialog, IDCANCEL);
}

INT_PTR CALLBACK OverwriteDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        InitPrompt(dialog, reinterpret_cast<const PromptRequest*>(lParam));
        return FALSE;  // the focus is set
    }
    if (message != WM_COMMAND) return FALSE;
    int answer = -1;
    switch (LOWORD(wParam)) {
    case IDC_SAVE_REPLACE:
        answer = SAVE_OPTION_OVERWRITE;
        break;
    case IDC_SAVE_SKIP:
        answer = SAVE_OPTION_SKIP;
        break;
    case IDC_SAVE_NEXT_NAME:
        answer = SAVE_OPTION_USE_NEXT_NAME;
        break;
    case IDCANCEL:
    case IDC_SAVE_DISMISS:
        answer = 0;
        break;
    default:
        return FALSE;
    }
    // The flag shares one integer with the answer, so a caller has to separate the two.
    if (IsDlgButtonChecked(dialog, IDC_SAVE_APPLY_TO_ALL) == BST_CHECKED) answer |= SAVE_OPTION_APPLYTOALL;
    EndDialog(dialog, answer);
    return TRUE;
}

}  // namespace

INT_PTR ShowSaveOptionsDialog(HWND owner, const PromptRequest& request) {
    // The call returns only after the dialog has closed, so the request need only outlive it. A
    // result of -1 means the dialog could not be created; test for it before the flag, as it has
    // every bit set.
    return DialogBoxParamW(g_moduleInstance, MAKEINTRESOURCEW(IDD_SAVE_OPTIONS), owner, OverwriteDialogProc,
                           reinterpret_cast<LPARAM>(&request));
}
