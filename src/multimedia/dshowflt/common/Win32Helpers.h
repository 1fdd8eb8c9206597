// Small stateless Win32 helpers: errors as HRESULTs, files, registry keys,
// the shell.
#pragma once

#include <windows.h>

// 0x80070000 | the low 16 bits of GetLastError; 0 stays S_OK.
HRESULT HResultFromLastError();

// Writes a new file (never one that exists) with all the bytes given.
HRESULT WriteBufferToFile(const wchar_t* path, const void* data, DWORD size);

HRESULT DeleteRegistryKey(HKEY key, const wchar_t* subkey);
// Deletes a subkey with everything below it; a NULL or empty subkey is
// refused, as it would name the open key itself.
HRESULT DeleteRegistryTree(HKEY root, const wchar_t* subkey);

HINSTANCE ShellExecuteWrapper(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                              const wchar_t* directory, int showCommand);
HINSTANCE ShellExecuteWrapperA(HWND owner, const char* verb, const char* file, const char* parameters,
                               const char* directory, int showCommand);

// Copies rows between pictures of different strides; -1 for a NULL picture
// or an unusable row length. When both strides equal the row length the
// pictures are one block, and a negative value means both pointers mark the
// end of their images; otherwise the pointers are the first rows' starts and
// a negative stride walks backwards from there (a bottom-up picture).
int CopyImageRows(const BYTE* source, int sourceStride, BYTE* destination, int destinationStride, int rows,
                  int bytesPerRow);
