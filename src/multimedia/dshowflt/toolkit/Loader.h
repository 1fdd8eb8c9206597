// The binding of the raster imaging toolkit: finds a toolkit directory,
// loads the kernel and file modules, decides the toolkit version and looks
// up its entry points, once, when constructed. Every call into the toolkit
// goes through one forwarding operation here, which hands the toolkit the
// structure image of the bound version; with nothing bound they answer
// kNoKernelEntry or kNoFileEntry.
#pragma once

#include <windows.h>

#include <comsupport/Module.h>
#include <dshowbase/CritSec.h>

#include "ToolkitApi.h"

class CBitmapHandle;
class CFILEINFO;
class CSAVEFILEOPTION;
class CFILEJ2KOPTIONS;
class CLOADFILEOPTION;

// What forwarding answers when the entry point cannot be called.
constexpr int kNoKernelEntry = -1482;
constexpr int kNoFileEntry = -1483;

// The entry points of one toolkit version; the modules are the loader's
// (it unloads them).
struct ToolkitEntryPoints {
    HMODULE kernel;
    HMODULE file;
    PFN_K_InitBitmap InitBitmap;
    PFN_K_AccessBitmap AccessBitmap;
    PFN_K_FreeBitmap FreeBitmap;
    PFN_K_ReleaseBitmap ReleaseBitmap;
    PFN_K_GetBitmapRow GetBitmapRow;
    PFN_K_DestroyBitmapList DestroyBitmapList;
    PFN_K_GetBitmapListCount GetBitmapListCount;
    PFN_K_GetBitmapListItem GetBitmapListItem;
    PFN_K_CreateBitmap CreateBitmap;
    PFN_K_IsGrayScaleBitmap IsGrayScaleBitmap;
    PFN_K_PutBitmapColors PutBitmapColors;
    PFN_K_PutBitmapRowCol PutBitmapRowCol;
    PFN_K_VersionInfo VersionInfo;  // never looked up for version 15
    PFN_K_GetDefaultLoadFileOption GetDefaultLoadFileOption;
    PFN_K_GetDefaultSaveFileOption GetDefaultSaveFileOption;
    PFN_K_LoadBitmap LoadBitmap;
    PFN_K_LoadBitmapList LoadBitmapList;
    PFN_K_FileInfo FileInfo;
    PFN_K_GetExtensionAudio GetExtensionAudio;
    PFN_K_ReadFileExtensions ReadFileExtensions;
    PFN_K_FreeExtensions FreeExtensions;
    PFN_K_GetDefaultJ2KOptions GetDefaultJ2KOptions;
    PFN_K_SetJ2KOptions SetJ2KOptions;
    PFN_K_SaveBitmap SaveBitmap;
};

class CBufferList;
struct ToolkitGeneration;

class CLoader {
public:
    CLoader();
    virtual ~CLoader();
    CLoader(const CLoader&) = delete;
    CLoader& operator=(const CLoader&) = delete;

    // Forwarding: kernel module.
    int InitBitmap(CBitmapHandle* bitmap, int width, int height, int bitsPerPixel);
    int AccessBitmap(CBitmapHandle* bitmap);
    int FreeBitmap(CBitmapHandle* bitmap);
    int ReleaseBitmap(CBitmapHandle* bitmap);
    int GetBitmapRow(CBitmapHandle* bitmap, void* buffer, int row, int bytes);
    int DestroyBitmapList(void* list);
    int GetBitmapListCount(void* list, int* count);
    int GetBitmapListItem(void* list, int index, CBitmapHandle* bitmap);
    int CreateBitmap(CBitmapHandle* bitmap, int memory, int width, int height, int bitsPerPixel, int rowOrder,
                     const RGBQUAD* palette, int colorOrder, void* data, int length);
    int IsGrayScaleBitmap(CBitmapHandle* bitmap);
    int PutBitmapColors(CBitmapHandle* bitmap, int first, int count, const RGBQUAD* colors);
    int PutBitmapRowCol(CBitmapHandle* bitmap, const void* buffer, int row, int column, int bytes);

    // Forwarding: file module.
    int GetDefaultLoadFileOption(CLOADFILEOPTION* options, UINT size);
    int GetDefaultSaveFileOption(CSAVEFILEOPTION* options, UINT size);
    int GetDefaultJ2KOptions(CFILEJ2KOPTIONS* options, UINT size);
    int LoadBitmap(const wchar_t* fileName, CBitmapHandle* bitmap, int bitsPerPixel, int rowOrder,
                   CLOADFILEOPTION* loadOptions, CFILEINFO* fileInfo);
    int LoadBitmapList(const wchar_t* fileName, void** list, int bitsPerPixel, int rowOrder,
                       CLOADFILEOPTION* loadOptions, CFILEINFO* fileInfo);
    int FileInfo(const wchar_t* fileName, CFILEINFO* fileInfo, UINT size, UINT flags, CLOADFILEOPTION* loadOptions);
    int GetExtensionAudio(void* extensions, int stream, void** data, UINT* size);
    int ReadFileExtensions(const wchar_t* fileName, void** extensions, CLOADFILEOPTION* loadOptions);
    int FreeExtensions(void* extensions);
    int SetJ2KOptions(CFILEJ2KOPTIONS* options);
    int SaveBitmap(const wchar_t* fileName, CBitmapHandle* bitmap, int format, int bitsPerPixel, int qFactor,
                   CSAVEFILEOPTION* saveOptions);

    // Queries.
    int GetToolkitVersion() const { return m_version; }
    const wchar_t* GetModuleSuffix() const;
    UINT GetFileInfoSize() const;
    HMODULE GetFileModule() const;
    int GetToolkitMajorVersion() const;
    int GetToolkitMinorVersion() const;

protected:
    int Load();
    int ResolveEntryPoints(const wchar_t* directory, bool fromDirectory);
    int ResolveEntryPointsV15(wchar_t* directory);

private:
    // The table of the bound version; NULL when none is bound.
    const ToolkitEntryPoints* Bound() const;
    ToolkitEntryPoints* TableFor(int version);
    // Under the lock: both modules of a generation, from the directory or
    // else the newest on PATH; then the version and its table. 1 when bound.
    int Bind(const ToolkitGeneration& generation, const wchar_t* directory, bool fromDirectory);
    void FillTable(ToolkitEntryPoints* table, HMODULE kernel, HMODULE file, bool withVersionInfo);
    UINT BitmapSize() const;
    bool ReadBoundVersion(int* major, int* minor) const;

    // Guards the binding, which only the constructor does (see the lock
    // table in filter/KVFrmKeep.h).
    CCritSec m_lock;
    int m_version;
    // The bound toolkit's modules, unloaded with the loader.
    comsupport::UniqueModule m_kernel;
    comsupport::UniqueModule m_file;
    ToolkitEntryPoints m_tables[kToolkitVersionCount];
};
