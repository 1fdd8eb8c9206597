// Resource identifiers of the module.
#pragma once

// The "Save options" prompt and its controls.
#define IDD_SAVE_OPTIONS 116
#define IDC_SAVE_REPLACE 6
#define IDC_SAVE_NEXT_NAME 4
#define IDC_SAVE_SKIP 7
#define IDC_SAVE_APPLY_TO_ALL 1010
#define IDC_SAVE_QUESTION 1024
#define IDC_SAVE_NAME 1026
// A command that dismisses the prompt as IDCANCEL does; no control sends it.
#define IDC_SAVE_DISMISS 16
