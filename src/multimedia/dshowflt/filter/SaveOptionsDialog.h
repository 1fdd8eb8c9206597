// The "Save options" dialog: asks whether an existing file or page is
// replaced, skipped or written under the next free name, and answers the
// policy chosen, with SAVE_OPTION_APPLYTOALL when its box is checked.
#pragma once

#include <windows.h>

class CPromptWindows;

// What the dialog is asked and shows.
struct PromptRequest {
    bool pageMode;         // the question is about a page of a multi-page file
    bool nextNameAllowed;  // "&Use next name" is offered (never in page mode)
    LONG applyToAll;       // the check box's first state
    LONG pageNumber;
    LONG lastAnswer;          // its button comes first and has the focus
    wchar_t name[256];        // the name shown
    CPromptWindows* prompts;  // where the open dialog registers, so that Stop can close it
};

// The modal dialog, owned by `owner` (may be NULL): the answer; 0 when it is
// dismissed (the escape key, or Stop), -1 when it cannot be shown.
INT_PTR ShowSaveOptionsDialog(HWND owner, const PromptRequest& request);
