/*
 * Builds the result from three copied pieces: the text before the mark, the year and the rest. The
 * text is never used as a format string, so further percent signs in it pass through unchanged.
 * InsertYearInDialogItem runs a control's text through InsertYear and writes it back.
 */
#include "common/win32/YearText.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

constexpr int kYearCharacters = 4;
// A dialog control's text and its terminator.
constexpr int kDialogTextCharacters = 512;

}  // namespace

int InsertYear(const wchar_t* text, wchar_t* out, size_t outBytes) {
    if (!text || !out) return 1;
    const size_t length = wcslen(text);
    const wchar_t* mark = wcsstr(text, L"%d");
    if (!mark) {
        if ((length + 1) * sizeof(wchar_t) > outBytes) return 1;
        std::memcpy(out, text, (length + 1) * sizeof(wchar_t));
        return 1;
    }

    wchar_t year[8];
    if (swprintf(year, 8, L"%d", kNoticeYear) != kYearCharacters) return 1;
    const size_t before = static_cast<size_t>(mark - text);
    const size_t after = length - before - 2;
    // For "(c) %d KOVA" the length is 11, before is 4 and after is 5, so 4 + 4 + 5 + 1 = 14
    // characters or 28 bytes are needed.
    if ((before + kYearCharacters + after + 1) * sizeof(wchar_t) > outBytes) return 1;
    std::memcpy(out, text, before * sizeof(wchar_t));
    std::memcpy(out + before, year, kYearCharacters * sizeof(wchar_t));
    // Skips the two characters of the mark; the extra character copied is the terminator.
    std::memcpy(out + before + kYearCharacters, mark + 2, (after + 1) * sizeof(wchar_t));
    return 0;
}

HRESULT InsertYearInDialogItem(HWND dialog, int controlId) {
    wchar_t text[kDialogTextCharacters] = {};
    if (GetDlgItemTextW(dialog, controlId, text, kDialogTextCharacters) == 0) return E_FAIL;
    // Starts as the control's own text, which stays when the year does not fit.
    wchar_t changed[kDialogTextCharacters];
    std::memcpy(changed, text, sizeof(text));
    InsertYear(text, changed, sizeof(changed));
    SetDlgItemTextW(dialog, controlId, changed);
    return S_OK;
}
