/*
 * Text helpers for the help lookup and the About link: they remove or replace characters in names
 * and take apart separated lists. The removing functions read ahead of where they write, so source
 * and destination may be the same buffer. List readers call CountListItems for the bound and then
 * GetListItem for each index.
 */
#include "common/help/HelpText.h"

#include <cwchar>

namespace {

constexpr wchar_t kIllegalNameChars[] = L"\\/:*?\"<>|()-";

// The comparisons stop at the first mismatch, so nothing past the terminator is read.
bool StartsWithMfToken(const wchar_t* text) {
    return text[0] == L' ' && text[1] == L'M' && text[2] == L'F' && text[3] == L' ';
}

}  // namespace

int RemoveChar(const wchar_t* source, wchar_t character, wchar_t* destination) {
    if (!source || !destination) return -1;
    wchar_t* out = destination;
    for (const wchar_t* in = source; *in; ++in) {
        if (*in != character) *out++ = *in;
    }
    *out = L'\0';
    return 0;
}

int RemoveMfTokens(const wchar_t* source, wchar_t* destination) {
    if (!source || !destination) return -1;
    wchar_t* out = destination;
    const wchar_t* in = source;
    while (*in) {
        // A run becomes one blank, and reading resumes after its last blank. "A MF MF B" thus
        // gives "A MF B": the second MF has lost its leading blank.
        if (StartsWithMfToken(in)) {
            *out++ = L' ';
            in += 4;
        } else {
            *out++ = *in++;
        }
    }
    *out = L'\0';
    return 0;
}

int RemoveIllegalNameChars(const wchar_t* source, wchar_t* destination) {
    if (!source || !destination) return -1;
    wchar_t* out = destination;
    for (const wchar_t* in = source; *in; ++in) {
        if (!wcschr(kIllegalNameChars, *in)) *out++ = *in;
    }
    *out = L'\0';
    return 0;
}

void ReplaceChar(wchar_t* text, wchar_t from, wchar_t to) {
    if (!text) return;
    for (wchar_t* p = text; *p; ++p) {
        if (*p == from) *p = to;
    }
}

int CountListItems(const wchar_t* list, wchar_t separator, int* count) {
    if (!list || !count) return -1;
    int items = 1;
    const wchar_t* last = nullptr;
    for (const wchar_t* p = list; *p; ++p) {
        if (*p == separator) ++items;
        last = p;
    }
    // A trailing separator opens no further item: "a;b;" counts 2. An empty list counts as one
    // empty item.
    if (last && *last == separator) --items;
    *count = items;
    return 0;
}

int GetListItem(const wchar_t* list, int index, wchar_t separator, wchar_t* output, int outputUnits) {
    // A null separator would walk past the list's terminator.
    if (!list || !output || index < 0 || outputUnits < 1 || separator == L'\0') return -1;
    // Cleared first, so that the answers -2 (no such item) and -3 (too long) leave an empty text.
    output[0] = L'\0';
    const wchar_t* item = list;
    for (int skipped = 0; skipped < index; ++skipped) {
        item = wcschr(item, separator);
        if (!item) return -2;
        ++item;
    }
    const wchar_t* end = wcschr(item, separator);
    const size_t length = end ? static_cast<size_t>(end - item) : wcslen(item);
    if (length >= static_cast<size_t>(outputUnits)) return -3;
    wmemcpy(output, item, length);
    output[length] = L'\0';
    return 0;
}
