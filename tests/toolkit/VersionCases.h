// The kits a loader binds, one row each: the version bound, what the kernel
// reports, and the structure sizes the toolkit receives from the calls as
// the filter makes them.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

struct VersionCase {
    const char* name;
    const wchar_t* kit;
    int version;  // bound
    int major;    // reported by the kernel
    int minor;
    const wchar_t* suffix;
    UINT fileInfoSize;         // CLoader::GetFileInfoSize
    UINT versionInfoSize;      // 0: the kernel has no K_VersionInfo
    LONG bindingVersionCalls;  // K_VersionInfo calls of the binding itself
    UINT fileInfo;             // FileInfo(..., GetFileInfoSize(), ...)
    UINT saveOption;           // GetDefaultSaveFileOption(..., 1905)
    UINT loadOption;           // GetDefaultLoadFileOption(..., 44)
    UINT j2k;                  // GetDefaultJ2KOptions(..., 152)
    DWORD j2kWord0;            // word 0 of the J2K image handed with it
    UINT bitmap;               // CreateBitmap's size
    UINT totalPagesOffset;
};

inline const VersionCase kVersionCases[] = {
    {"V15", L"v15", 15, 15, 0, L"15U.DLL", 2172, 0, 0, 2172, 1905, 44, 148, 152, 168, 1104},
    {"V16", L"v16", 16, 16, 0, L"U.DLL", 2200, 108, 1, 2200, 1905, 44, 152, 152, 176, 1104},
    {"V18", L"v18", 18, 18, 0, L"U.DLL", 2200, 108, 1, 2200, 1905, 44, 152, 152, 216, 1104},
    // 108 first, refused, then 112.
    {"V19", L"v19", 19, 19, 0, L"U.DLL", 2268, 112, 2, 2288, 1606, 52, 132, 132, 216, 1112},
    {"V20", L"v20", 20, 20, 0, L"U.DLL", 2268, 112, 2, 2308, 1614, 72, 132, 132, 216, 1112},
    {"V21", L"v21", 21, 21, 0, L"U.DLL", 2268, 112, 2, 2316, 1610, 72, 132, 132, 216, 1112},
    {"V22", L"v22", 22, 22, 0, L"U.DLL", 2268, 112, 2, 2308, 1610, 72, 132, 132, 216, 1112},
    // Above the ceiling and alone: chosen without it, bound by its major.
    {"V22Point1", L"v22.1", 22, 22, 1, L"U.DLL", 2268, 112, 2, 2308, 1610, 72, 132, 132, 216, 1112},
    // Majors outside 18-22 bind the version-16 layout.
    {"V17BindsAs16", L"v17", 16, 17, 0, L"U.DLL", 2200, 108, 1, 2200, 1905, 44, 152, 152, 176, 1104},
    {"V23BindsAs16", L"v23", 16, 23, 0, L"U.DLL", 2200, 108, 1, 2200, 1905, 44, 152, 152, 176, 1104},
    // No K_VersionInfo, no version resource: the version-16 layout too.
    {"NoVersionBindsAs16", L"no-version", 16, 16, 0, L"U.DLL", 2200, 0, 0, 2200, 1905, 44, 152, 152, 176, 1104},
};

inline std::string VersionCaseName(const ::testing::TestParamInfo<VersionCase>& info) { return info.param.name; }
