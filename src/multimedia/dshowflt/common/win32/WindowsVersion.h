// Questions about the Windows the process runs on.
#pragma once

#include <windows.h>

// Classes of Windows versions, from the version the process is told.
enum WindowsVersionClass : int {
    WINDOWS_VERSION_OTHER = 0,  // 6.0, 5.0, 5.2 server, earlier, or unknown
    WINDOWS_VERSION_XP = 1,     // 5.1, or 5.2 on a workstation
    WINDOWS_VERSION_7 = 4,      // 6.1
    WINDOWS_VERSION_8 = 5,      // 6.2
    WINDOWS_VERSION_8_1 = 6,    // 6.3
    WINDOWS_VERSION_10 = 7,     // major version 10
};

// The class of the version that GetVersionExW reports. A host without a
// compatibility manifest is told 6.2 by Windows 8.1 and later.
int GetWindowsVersionClass();
// The class of a version and product type (VER_NT_WORKSTATION, ...).
int ClassifyWindowsVersion(DWORD major, DWORD minor, BYTE productType);

// TRUE in `server` when the machine's "InstallationType" is "server" in any
// letter case; S_OK, or the registry's error as an HRESULT.
HRESULT IsServerInstallation(BOOL* server);
