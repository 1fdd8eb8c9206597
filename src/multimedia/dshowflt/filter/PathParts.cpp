/*
 * Cuts a path into four bounded pieces in one forward scan and joins the first two again to get
 * its directory. The pieces are adjacent ranges, so joined in order they give the path back unless
 * one was cut short.
 */
#include "filter/PathParts.h"

#include <cwchar>

namespace {

void CopyRange(wchar_t* target, const wchar_t* begin, const wchar_t* end) {
    size_t length = static_cast<size_t>(end - begin);
    // An overlong piece is truncated to 259 units, leaving room for the terminator.
    if (length >= kPathUnits) length = kPathUnits - 1;
    wmemcpy(target, begin, length);
    target[length] = L'\0';
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

void SplitPath(const wchar_t* path, PathParts* parts) {
    const wchar_t* cursor = path;
    if (cursor[0] != L'\0' && cursor[1] == L':') {
        CopyRange(parts->drive, cursor, cursor + 2);
        cursor += 2;
    } else {
        parts->drive[0] = L'\0';
    }

    const wchar_t* lastSeparator = nullptr;
    const wchar_t* lastDot = nullptr;
    const wchar_t* end = cursor;
    for (; *end; ++end) {
        if (IsSeparator(*end)) {
            lastSeparator = end;
            // Forgets dots in directory names: "C:\a.b\shot" has the name "shot" and no extension.
            lastDot = nullptr;
        } else if (*end == L'.') {
            lastDot = end;
        }
    }

    const wchar_t* nameBegin = lastSeparator ? lastSeparator + 1 : cursor;
    CopyRange(parts->directory, cursor, nameBegin);
    const wchar_t* nameEnd = lastDot ? lastDot : end;
    CopyRange(parts->name, nameBegin, nameEnd);
    CopyRange(parts->extension, nameEnd, end);
}

bool AppendBounded(wchar_t* buffer, size_t capacity, const wchar_t* text) {
    const size_t used = wcslen(buffer);
    const size_t adding = wcslen(text);
    // The equal case fails because of the terminator: with capacity 260, 259 units fit and 260 do
    // not.
    if (used + adding >= capacity) return false;
    wmemcpy(buffer + used, text, adding + 1);
    return true;
}

void GetDirectoryOfPath(wchar_t* buffer, size_t capacity, const wchar_t* path) {
    if (capacity == 0) return;
    buffer[0] = L'\0';
    PathParts parts;
    SplitPath(path, &parts);
    if (!AppendBounded(buffer, capacity, parts.drive) || !AppendBounded(buffer, capacity, parts.directory)) {
        buffer[0] = L'\0';
    }
}
