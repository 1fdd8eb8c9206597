// A list of texts kept under one registry key as REG_SZ values named by
// their index in decimal ("0", "1", ...), without gaps: the list ends at
// the first missing index. A text is stored with its terminator counted,
// is added at the first missing index and only once (compared exactly,
// letter case included). Values of other types may stand at an index: they
// count for the list's length but never match. The key needs query, set
// and delete rights.
#pragma once

#include <windows.h>

class CBaseBuffer;

// TRUE with the entry's index when the text (of `length` characters) is in
// the list; FALSE with the list's length when it is not, or with the index
// where the search had to stop.
BOOL FindInNumberedList(HKEY key, const wchar_t* text, DWORD length, DWORD* index);
// S_OK when the text is in the list afterwards (nothing is written when it
// was already); else why not, with nothing written.
HRESULT AddToNumberedList(HKEY key, const wchar_t* text);
// Removes the text and moves every later entry down by one. The entries
// behind it are read before anything changes, so a failed read or a lack of
// memory leaves the list as it was; a failed write or delete while they move
// ends there and is answered: the list then ends at that gap and the
// entries behind it stay in the key outside the list. S_OK also when the
// text is not in the list.
HRESULT RemoveFromNumberedList(HKEY key, const wchar_t* text);

// The same, working in the storage the caller gives (of any allocator).
// The search answers S_OK found, S_FALSE not found (the index is the list's
// length), or why it ended early (the index is where it stopped).
HRESULT SearchNumberedList(HKEY key, const wchar_t* text, DWORD length, DWORD* index, CBaseBuffer* scratch);
HRESULT AddToNumberedList(HKEY key, const wchar_t* text, CBaseBuffer* scratch);
HRESULT RemoveFromNumberedList(HKEY key, const wchar_t* text, CBaseBuffer* scratch);
