// The year put into a text in place of its first "%d", as in a notice
// "(c) %d KOVA".
#pragma once

#include <windows.h>

// The year put in.
constexpr int kNoticeYear = 2021;

// The text with its first "%d" replaced by the year into `out`, which holds
// `outBytes` bytes: 0. A text without "%d" is copied as it is: 1. When the
// whole result with its terminator does not fit, or a pointer is missing,
// nothing is written: 1.
int InsertYear(const wchar_t* text, wchar_t* out, size_t outBytes);
// The same on a dialog control's text (at most 511 characters), which keeps
// its text when the year does not fit; E_FAIL for a control without text.
HRESULT InsertYearInDialogItem(HWND dialog, int controlId);
