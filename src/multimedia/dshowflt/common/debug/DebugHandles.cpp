// winsock2.h before windows.h.
#include <winsock2.h>

#include "common/debug/DebugHandles.h"
#include "common/debug/MemDump.h"

namespace {

// Win32 calls differ in how they signal failure: some return NULL, CreateFile returns
// INVALID_HANDLE_VALUE. Neither is worth a record.
bool IsHandle(HANDLE handle) { return handle && handle != INVALID_HANDLE_VALUE; }

void Track(int kind, const void* item, int line, const char* file) {
    // The size is recorded as 0. A failed registration only warns, since the handle itself stays
    // usable.
    if (!AllocMemDumpItem(kind, item, 0, line, file)) OutputDebugStringA("\nWarning! AllocMemDumpItem failed!");
}

}  // namespace

HANDLE TrackHandle(HANDLE handle, int line, const char* file) {
    if (IsHandle(handle) && IsMemDumpEnabled()) Track(MEMDUMP_HANDLE, handle, line, file);
    return handle;
}

void ForgetHandle(HANDLE handle, int line, const char* file) {
    if (IsHandle(handle) && IsMemDumpEnabled()) RemoveMemDumpItem(MEMDUMP_HANDLE, handle, line, file);
}

BOOL DebugCloseHandle(HANDLE handle, int line, const char* file) {
    if (handle == INVALID_HANDLE_VALUE) return FALSE;
    // The record goes before the handle is closed: afterwards another thread may be given the same
    // value, and two records would share it.
    if (IsMemDumpEnabled()) RemoveMemDumpItem(MEMDUMP_HANDLE, handle, line, file);
    return CloseHandle(handle);
}

int DebugCloseSocket(UINT_PTR socket, int line, const char* file) {
    if (socket == INVALID_SOCKET) return 0;
    // Sockets are looked up by value under the handle kind, so one must have been registered that
    // way, as TrackHandle does.
    if (IsMemDumpEnabled()) RemoveMemDumpItem(MEMDUMP_HANDLE, reinterpret_cast<const void*>(socket), line, file);
    return closesocket(socket);
}

void TrackGlobalMemory(const void* block, int line, const char* file) {
    if (block && IsMemDumpEnabled()) Track(MEMDUMP_GLOBAL, block, line, file);
}

void ForgetGlobalMemory(const void* block, int line, const char* file) {
    if (IsMemDumpEnabled()) RemoveMemDumpItem(MEMDUMP_GLOBAL, block, line, file);
}
