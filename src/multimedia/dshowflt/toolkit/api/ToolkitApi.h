// The raster imaging toolkit as its callers see it: module names, the entry
// points with their one calling convention, the structure sizes of each
// toolkit version and the fields that callers touch. Shared by the binding
// and by any toolkit build, so that both sides agree by construction.
#pragma once

#include <windows.h>

// Every entry point: stdcall, exported under its plain name.
#define KAPI __stdcall

// Results: 1 is success, 0 or a negative value an error code of the toolkit;
// K_PutBitmapRowCol answers the number of bytes it copied.
enum ToolkitResult : int {
    KT_SUCCESS = 1,
    KT_FAILURE = 0,
    KT_ERROR_NO_MEMORY = -1,
    KT_ERROR_INVALID_BITMAP = -2,
    KT_ERROR_FILE_WRITE = -5,
    KT_ERROR_INVALID_FILENAME = -8,
    KT_ERROR_FILE_FORMAT = -9,
    KT_ERROR_FILE_NOT_FOUND = -10,
    KT_ERROR_INVALID_SIZE = -11,
    KT_ERROR_INVALID_PARAMETER = -13,
    KT_ERROR_FILE_OPEN = -14,
    KT_ERROR_FEATURE_NOT_AVAILABLE = -16,
    KT_ERROR_FILENAME_TOO_LONG = -17,
    KT_ERROR_INVALID_QFACTOR = -21,
    KT_ERROR_INVALID_BITS_PER_PIXEL = -27,
};

// Module names; version 15 has names of its own.
constexpr const wchar_t kKernelModuleName[] = L"KVKRNU.DLL";
constexpr const wchar_t kFileModuleName[] = L"KVFILU.DLL";
constexpr const wchar_t kKernelModuleName15[] = L"KVKRN15U.DLL";
constexpr const wchar_t kFileModuleName15[] = L"KVFIL15U.DLL";
constexpr const wchar_t kModuleSuffix[] = L"U.DLL";
constexpr const wchar_t kModuleSuffix15[] = L"15U.DLL";
constexpr const wchar_t kFormatModulePattern[] = L"KF*.dll";

// Structure sizes in bytes, per toolkit version.
struct ToolkitLayout {
    int version;
    UINT bitmapHandleSize;
    UINT fileInfoSize;
    UINT saveFileOptionSize;
    UINT j2kOptionsSize;  // version 15 takes at most this many
    UINT loadFileOptionSize;
    UINT versionInfoSize;   // 0: version 15 has no K_VersionInfo
    UINT totalPagesOffset;  // in FILEINFO
};

// clang-format off
constexpr ToolkitLayout kToolkitLayouts[] = {
    {15, 168, 2172, 1905, 148, 44, 0, 1104},
    {16, 176, 2200, 1905, 152, 44, 108, 1104},
    {18, 216, 2200, 1905, 152, 44, 108, 1104},
    {19, 216, 2288, 1606, 132, 52, 112, 1112},
    {20, 216, 2308, 1614, 132, 72, 112, 1112},
    {21, 216, 2316, 1610, 132, 72, 112, 1112},
    {22, 216, 2308, 1610, 132, 72, 112, 1112},
};
// clang-format on
constexpr int kToolkitVersionCount = sizeof(kToolkitLayouts) / sizeof(kToolkitLayouts[0]);

constexpr const ToolkitLayout* FindToolkitLayout(int version) {
    for (const ToolkitLayout& layout : kToolkitLayouts) {
        if (layout.version == version) return &layout;
    }
    return nullptr;
}

// Fields at fixed byte offsets, the same in every version.
constexpr UINT kBitmapFlagsOffset = 36;     // BITMAPHANDLE: bit 0 set while the toolkit holds the bitmap
constexpr UINT kBitmapDelayOffset = 88;     // BITMAPHANDLE: the page's display time in milliseconds
constexpr UINT kSaveFlagsOffset = 12;       // SAVEFILEOPTION
constexpr UINT kSavePageNumberOffset = 20;  // SAVEFILEOPTION: 1-based page
constexpr UINT kJ2kField12Offset = 12;      // FILEJ2KOPTIONS
constexpr UINT kVersionMajorOffset = 68;    // VERSIONINFO
constexpr UINT kVersionMinorOffset = 72;    // VERSIONINFO

constexpr DWORD kBitmapAllocated = 0x1;
constexpr DWORD kSaveReplacePage = 0x400;  // write over the page given, else append a page
constexpr DWORD kSaveLoop = 0x20;          // the multi-page file plays in a loop

// K_CreateBitmap's memory kinds: the toolkit allocates the pixels, or it
// uses the caller's buffer in place.
constexpr int kMemoryToolkit = 1;
constexpr int kMemoryCaller = 2;
// K_CreateBitmap's row order (rows bottom-up, as in a DIB) and colour order
// (blue, green, red).
constexpr int kRowOrderBottomUp = 1;
constexpr int kColorOrderBgr = 4;

// Entry points, in the order of the binding's tables. Structures are passed
// as untyped images: their layout depends on the version bound.
typedef int(KAPI* PFN_K_InitBitmap)(void* bitmap, UINT size, int width, int height, int bitsPerPixel);
typedef int(KAPI* PFN_K_AccessBitmap)(void* bitmap);
typedef int(KAPI* PFN_K_FreeBitmap)(void* bitmap);
typedef int(KAPI* PFN_K_ReleaseBitmap)(void* bitmap);
typedef int(KAPI* PFN_K_GetBitmapRow)(void* bitmap, void* buffer, int row, int bytes);
typedef int(KAPI* PFN_K_DestroyBitmapList)(void* list);
typedef int(KAPI* PFN_K_GetBitmapListCount)(void* list, int* count);
typedef int(KAPI* PFN_K_GetBitmapListItem)(void* list, int index, void* bitmap, UINT size);
typedef int(KAPI* PFN_K_CreateBitmap)(void* bitmap, UINT size, int memory, int width, int height, int bitsPerPixel,
                                      int rowOrder, const RGBQUAD* palette, int colorOrder, void* data, int length);
typedef int(KAPI* PFN_K_IsGrayScaleBitmap)(void* bitmap);
typedef int(KAPI* PFN_K_PutBitmapColors)(void* bitmap, int first, int count, const RGBQUAD* colors);
typedef int(KAPI* PFN_K_PutBitmapRowCol)(void* bitmap, const void* buffer, int row, int column, int bytes);
typedef int(KAPI* PFN_K_VersionInfo)(void* versionInfo, UINT size);
typedef int(KAPI* PFN_K_GetDefaultLoadFileOption)(void* options, UINT size);
typedef int(KAPI* PFN_K_GetDefaultSaveFileOption)(void* options, UINT size);
typedef int(KAPI* PFN_K_LoadBitmap)(const wchar_t* fileName, void* bitmap, UINT size, int bitsPerPixel, int rowOrder,
                                    void* loadOptions, void* fileInfo);
typedef int(KAPI* PFN_K_LoadBitmapList)(const wchar_t* fileName, void** list, int bitsPerPixel, int rowOrder,
                                        void* loadOptions, void* fileInfo);
typedef int(KAPI* PFN_K_FileInfo)(const wchar_t* fileName, void* fileInfo, UINT size, UINT flags, void* loadOptions);
typedef int(KAPI* PFN_K_GetExtensionAudio)(void* extensions, int stream, void** data, UINT* size);
typedef int(KAPI* PFN_K_ReadFileExtensions)(const wchar_t* fileName, void** extensions, void* loadOptions);
typedef int(KAPI* PFN_K_FreeExtensions)(void* extensions);
typedef int(KAPI* PFN_K_GetDefaultJ2KOptions)(void* options, UINT size);
typedef int(KAPI* PFN_K_SetJ2KOptions)(void* options);
typedef int(KAPI* PFN_K_SaveBitmap)(const wchar_t* fileName, void* bitmap, int format, int bitsPerPixel, int qFactor,
                                    void* saveOptions);

// K_FileInfo's flag for what the filter asks: count the pages.
constexpr UINT kFileInfoPages = 1;
