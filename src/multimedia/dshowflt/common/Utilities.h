// One-purpose helpers of the shared filter code.
#pragma once

#include <windows.h>

// TRUE when the path's attributes can be read: directories and files held
// open by others count as present.
BOOL FileExists(const wchar_t* path);

// Copies rows turning the picture upside down; not in place (the buffers
// must not overlap). Rows lie rowLength bytes apart in both pictures; a
// length or row count of zero or below copies nothing.
void CopyRowsFlipped(BYTE* destination, const BYTE* source, int rowLength, int rows);

BOOL IsEqualGuid(const GUID* guid1, const GUID* guid2);

HRESULT InitializeComMultithreaded();
void UninitializeCom();

// The private message that DispatchQueuedUserMessages handles.
constexpr UINT WM_KV_QUEUED_USER_MESSAGE = WM_USER + 1000;

// Dispatches every queued WM_USER + 1000 message of the calling thread and
// leaves every other message queued.
void DispatchQueuedUserMessages();
