// One registry value read or written under root\subkey. Each helper opens
// the key itself with full access, creating it (and its parents) when it is
// missing, even to read, and closes it before it returns. Each answers S_OK
// or the reason it failed: the registry's error as an HRESULT, or
// HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE) for a value of another type and
// HRESULT_FROM_WIN32(ERROR_INVALID_DATA) for a binary value of another
// length. What a failed read was given stays as it was.
#pragma once

#include <memory>

#include <windows.h>
#include <oleauto.h>

// A REG_BINARY value of exactly `size` bytes into the caller's buffer.
HRESULT ReadRegistryBinaryExact(HKEY root, const wchar_t* subkey, const wchar_t* name, void* buffer, DWORD size);
// A REG_BINARY value of any length into a new buffer (one of 0 bytes too).
HRESULT ReadRegistryBinary(HKEY root, const wchar_t* subkey, const wchar_t* name, std::unique_ptr<BYTE[]>* buffer,
                           DWORD* size);
// A REG_SZ value (only that type): its units up to the first NUL, or all of
// them when it holds none, replace the caller's string.
HRESULT ReadRegistryString(HKEY root, const wchar_t* subkey, const wchar_t* name, BSTR* value);
HRESULT WriteRegistryBinary(HKEY root, const wchar_t* subkey, const wchar_t* name, const void* data, DWORD size);
// A REG_SZ value with its terminator counted in its size; a null string is
// written as the empty one.
HRESULT WriteRegistryString(HKEY root, const wchar_t* subkey, const wchar_t* name, const wchar_t* text);
