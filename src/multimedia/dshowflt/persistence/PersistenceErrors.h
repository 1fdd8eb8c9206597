// The persistence framework's own result codes.
#pragma once

#include <windows.h>

// Data from an image or a file carry a serialisation version that the object
// does not know.
constexpr HRESULT KVMM_E_INVALID_VERSION = static_cast<HRESULT>(0x80050016);

// A Win32 failure as an HRESULT: 0x80070000 with the low 16 bits of the
// error; a failure that left no error code is E_FAIL, never success.
inline HRESULT FailureFromWin32(DWORD error) {
    const DWORD code = error & 0xFFFF;
    return code ? static_cast<HRESULT>(0x80070000u | code) : E_FAIL;
}
