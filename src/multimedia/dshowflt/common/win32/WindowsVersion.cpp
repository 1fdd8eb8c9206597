/*
 * Sorts version numbers into classes by a table and reads the installation type from the registry.
 * GetWindowsVersionClass gets the numbers from the system and passes them to
 * ClassifyWindowsVersion, which depends on its arguments alone. IsServerInstallation uses neither
 * of them.
 */
#include "common/win32/WindowsVersion.h"

#include <cwchar>

#include <comsupport/Handle.h>

namespace {

// Tested before the minor number is cast to DWORD, so it acts as a wildcard and not as a huge
// version number.
constexpr int kAnyMinor = -1;
constexpr BYTE kAnyProduct = 0;

struct VersionRow {
    DWORD major;
    int minor;
    BYTE productType;
    int versionClass;
};

// Every other version is WINDOWS_VERSION_OTHER.
// clang-format off
const VersionRow kVersions[] = {
    {10, kAnyMinor, kAnyProduct,        WINDOWS_VERSION_10},
    {6,  3,         kAnyProduct,        WINDOWS_VERSION_8_1},
    {6,  2,         kAnyProduct,        WINDOWS_VERSION_8},
    {6,  1,         kAnyProduct,        WINDOWS_VERSION_7},
    {5,  1,         kAnyProduct,        WINDOWS_VERSION_XP},
    {5,  2,         VER_NT_WORKSTATION, WINDOWS_VERSION_XP},
};
// clang-format on

const wchar_t kCurrentVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
// The most of "InstallationType" that is read, in bytes.
constexpr DWORD kInstallationTypeBytes = 260;

// Puts the low 16 bits of the error behind the Win32 facility: error 2 becomes 0x80070002.
// ERROR_SUCCESS would turn into a failure code too, so callers test for it first.
HRESULT FromRegistryError(LONG error) { return static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu)); }

}  // namespace

int ClassifyWindowsVersion(DWORD major, DWORD minor, BYTE productType) {
    for (const VersionRow& row : kVersions) {
        // The first matching row wins. 5.2 with VER_NT_WORKSTATION reaches the last row and is XP;
        // 5.2 with a server type matches none and falls out of the loop.
        if (row.major == major && (row.minor == kAnyMinor || static_cast<DWORD>(row.minor) == minor) &&
            (row.productType == kAnyProduct || row.productType == productType)) {
            return row.versionClass;
        }
    }
    return WINDOWS_VERSION_OTHER;
}

int GetWindowsVersionClass() {
    OSVERSIONINFOEXW info = {};
    // GetVersionExW tells the extended structure from the short one by this size and fails without
    // it.
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return WINDOWS_VERSION_OTHER;
    return ClassifyWindowsVersion(info.dwMajorVersion, info.dwMinorVersion, info.wProductType);
}

HRESULT IsServerInstallation(BOOL* server) {
    if (!server) return E_POINTER;
    *server = FALSE;
    comsupport::RegKey key;
    LONG result = key.Open(HKEY_LOCAL_MACHINE, kCurrentVersionKey, KEY_READ);
    if (result != ERROR_SUCCESS) return FromRegistryError(result);
    // The data need not end with a terminator: one more is kept behind it.
    wchar_t text[kInstallationTypeBytes / sizeof(wchar_t) + 1] = {};
    DWORD size = kInstallationTypeBytes;
    result = RegQueryValueExW(key.Get(), L"InstallationType", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    if (result != ERROR_SUCCESS) return FromRegistryError(result);
    // The size is in bytes: "Server" stored with its terminator has 14, so this writes text[7]. At
    // the full 260 bytes it writes text[130], the last element; longer data has already failed in
    // the query.
    text[size / sizeof(wchar_t)] = L'\0';
    if (_wcsicmp(text, L"server") == 0) *server = TRUE;
    return S_OK;
}
