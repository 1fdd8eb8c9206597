#include "common/Utilities.h"

#include <cstddef>
#include <cstring>

#include <objbase.h>

BOOL FileExists(const wchar_t* path) {
    if (!path) return FALSE;
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

void CopyRowsFlipped(BYTE* destination, const BYTE* source, int rowLength, int rows) {
    // A negative length would reach memcpy as a huge size.
    if (!destination || !source || rowLength <= 0 || rows <= 0) return;
    const size_t length = static_cast<size_t>(rowLength);
    for (int i = 0; i < rows; ++i) {
        const size_t from = static_cast<size_t>(rows - 1 - i) * length;
        std::memcpy(destination + static_cast<size_t>(i) * length, source + from, length);
    }
}

BOOL IsEqualGuid(const GUID* guid1, const GUID* guid2) {
    if (guid1 == guid2) return TRUE;
    if (!guid1 || !guid2) return FALSE;
    // Copied out as words: a GUID inside a packed structure need not be aligned.
    DWORD a[4];
    DWORD b[4];
    static_assert(sizeof(a) == sizeof(GUID), "a GUID is four 32-bit words");
    std::memcpy(a, guid1, sizeof(a));
    std::memcpy(b, guid2, sizeof(b));
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

HRESULT InitializeComMultithreaded() { return CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

void UninitializeCom() { CoUninitialize(); }

void DispatchQueuedUserMessages() {
    // The message range filter leaves everything else in the queue, in order.
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_KV_QUEUED_USER_MESSAGE, WM_KV_QUEUED_USER_MESSAGE, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
