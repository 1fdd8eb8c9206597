// Handles, sockets and foreign memory blocks, registered with the debug
// memory tracker under the caller's source position while tracking is on.
#pragma once

#include <windows.h>

// Handles other than NULL and INVALID_HANDLE_VALUE.
HANDLE TrackHandle(HANDLE handle, int line, const char* file);
void ForgetHandle(HANDLE handle, int line, const char* file);
// CloseHandle's result; 0 for INVALID_HANDLE_VALUE, which is not closed.
BOOL DebugCloseHandle(HANDLE handle, int line, const char* file);
// closesocket's result; 0 for INVALID_SOCKET, which is not closed.
int DebugCloseSocket(UINT_PTR socket, int line, const char* file);

// Blocks that another allocator made, such as global memory.
void TrackGlobalMemory(const void* block, int line, const char* file);
void ForgetGlobalMemory(const void* block, int line, const char* file);
