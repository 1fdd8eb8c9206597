// Finding the toolkit's directory: the application's directory and the
// per-machine list of toolkit directories, the best candidate by module
// count and version; and loading its modules from a directory or from PATH.
#pragma once

#include <windows.h>

class CBufferList;

constexpr size_t kToolkitPathUnits = 260;
constexpr size_t kCandidateListUnits = 2600;
constexpr int kVersionCeiling = 0x1600;  // 22.0 as major * 256 | minor

// The per-machine list of toolkit directories (default value, ";"-separated).
constexpr const wchar_t kToolkitPathKey[] = L"SOFTWARE\\KOVA\\KOVAKITPath";

int FindToolkitDirectory(wchar_t* directory, const wchar_t* kernelName, const wchar_t* fileName, bool ceiling,
                         CBufferList* excluded);
int CompareToolkitVersions(const wchar_t* directory1, const wchar_t* directory2, const wchar_t* moduleName);
void GetModuleFileVersion(const wchar_t* path, int* major, int* minor);
int CountFilterModules(const wchar_t* directory);
HMODULE LoadLibraryNewestOnPath(const wchar_t* moduleName);
HMODULE LoadLibraryFromDirectory(const wchar_t* moduleName, const wchar_t* directory);
void GetApplicationDirectory(wchar_t* text, DWORD* roomBytes, DWORD* length);

// The toolkit version of a kernel module file: K_VersionInfo when it answers,
// else the file's version resource.
void ReadKernelVersion(const wchar_t* path, int* major, int* minor);
// K_VersionInfo of a loaded kernel: a 108-byte structure, then a 112-byte one.
bool QueryVersionInfo(FARPROC versionInfo, int* major, int* minor);
