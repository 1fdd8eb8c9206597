// The small text operations of filter help and the About link: characters
// removed or replaced, and the items of a separated list. Each writes its
// terminator; an empty source gives an empty result. The removals may write
// into their own source (the result is never longer).
#pragma once

#include <windows.h>

// Names, topics, paths and addresses of the help lookup: 259 characters and
// the terminator.
constexpr int kHelpTextUnits = MAX_PATH;

// 0, or -1 when a pointer is null.
int RemoveChar(const wchar_t* source, wchar_t character, wchar_t* destination);
// Each run of blank, 'M', 'F', blank becomes one blank; the scan goes on
// after the run, so "A MF MF B" gives "A MF B".
int RemoveMfTokens(const wchar_t* source, wchar_t* destination);
// Drops the characters that cannot stand in a help file's name:
// \ / : * ? " < > | ( ) -
int RemoveIllegalNameChars(const wchar_t* source, wchar_t* destination);

void ReplaceChar(wchar_t* text, wchar_t from, wchar_t to);

// 1 + the separators, less one when the list ends in a separator: "a;b"
// and "a;b;" hold 2 items, "" holds 1 (empty). 0, or -1 when a pointer is null.
int CountListItems(const wchar_t* list, wchar_t separator, int* count);
// The item at a zero-based index into an output of outputUnits units:
// 0; -1 a null pointer or separator, a negative index or no room at all; -2 no such
// item; -3 the item does not fit (the output is then empty).
int GetListItem(const wchar_t* list, int index, wchar_t separator, wchar_t* output, int outputUnits);
