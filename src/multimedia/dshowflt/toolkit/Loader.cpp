#include "toolkit/Loader.h"

#include <cstring>
#include <new>

#include "common/BufferList.h"
#include "toolkit/ToolkitDiscovery.h"

namespace {

class LockScope {
public:
    explicit LockScope(CRITICAL_SECTION* lock) : m_lock(lock) { EnterCriticalSection(m_lock); }
    ~LockScope() { LeaveCriticalSection(m_lock); }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};

template <class F>
F Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The directory as an exclusion node: its whole 260-unit buffer.
CBuffer* MakeExclusionNode(const wchar_t* directory) {
    CBuffer* node = new (std::nothrow) CBuffer();
    if (!node) return nullptr;
    if (FAILED(node->SetData(directory, static_cast<LONG>(kToolkitPathUnits * sizeof(wchar_t))))) {
        delete node;
        return nullptr;
    }
    return node;
}

}  // namespace

CLoader::CLoader() : m_version(0), m_tables() {
    InitializeCriticalSection(&m_lock);
    Load();
}

CLoader::~CLoader() {
    if (ToolkitEntryPoints* table = TableFor(m_version)) {
        if (table->kernel) FreeLibrary(table->kernel);
        if (table->file) FreeLibrary(table->file);
    }
    DeleteCriticalSection(&m_lock);
}

ToolkitEntryPoints* CLoader::TableFor(int version) {
    for (int i = 0; i < kToolkitVersionCount; ++i) {
        if (kToolkitLayouts[i].version == version) return &m_tables[i];
    }
    return nullptr;
}

const ToolkitEntryPoints* CLoader::Bound() const { return const_cast<CLoader*>(this)->TableFor(m_version); }

int CLoader::Load() {
    if (m_version != 0) return 1;
    CBufferList excluded;
    for (;;) {
        wchar_t directory[kToolkitPathUnits] = {};
        // The best directory under the version ceiling, else the best at all.
        bool found = FindToolkitDirectory(directory, kKernelModuleName, kFileModuleName, true, &excluded) ||
                     FindToolkitDirectory(directory, kKernelModuleName, kFileModuleName, false, &excluded);
        if (ResolveEntryPoints(directory, found)) return 1;
        if (!found) break;
        // Its modules exist but do not load: look for the next best.
        CBuffer* node = MakeExclusionNode(directory);
        if (!node) break;
        excluded.AddTail(node);
    }
    wchar_t directory[kToolkitPathUnits] = {};
    return ResolveEntryPointsV15(directory);
}

void CLoader::FillTable(ToolkitEntryPoints* table, HMODULE kernel, HMODULE file, bool withVersionInfo) {
    table->kernel = kernel;
    table->file = file;
    table->InitBitmap = Lookup<PFN_K_InitBitmap>(kernel, "K_InitBitmap");
    table->AccessBitmap = Lookup<PFN_K_AccessBitmap>(kernel, "K_AccessBitmap");
    table->FreeBitmap = Lookup<PFN_K_FreeBitmap>(kernel, "K_FreeBitmap");
    table->ReleaseBitmap = Lookup<PFN_K_ReleaseBitmap>(kernel, "K_ReleaseBitmap");
    table->GetBitmapRow = Lookup<PFN_K_GetBitmapRow>(kernel, "K_GetBitmapRow");
    table->DestroyBitmapList = Lookup<PFN_K_DestroyBitmapList>(kernel, "K_DestroyBitmapList");
    table->GetBitmapListCount = Lookup<PFN_K_GetBitmapListCount>(kernel, "K_GetBitmapListCount");
    table->GetBitmapListItem = Lookup<PFN_K_GetBitmapListItem>(kernel, "K_GetBitmapListItem");
    table->CreateBitmap = Lookup<PFN_K_CreateBitmap>(kernel, "K_CreateBitmap");
    table->IsGrayScaleBitmap = Lookup<PFN_K_IsGrayScaleBitmap>(kernel, "K_IsGrayScaleBitmap");
    table->PutBitmapColors = Lookup<PFN_K_PutBitmapColors>(kernel, "K_PutBitmapColors");
    table->PutBitmapRowCol = Lookup<PFN_K_PutBitmapRowCol>(kernel, "K_PutBitmapRowCol");
    table->VersionInfo = withVersionInfo ? Lookup<PFN_K_VersionInfo>(kernel, "K_VersionInfo") : nullptr;
    table->GetDefaultLoadFileOption = Lookup<PFN_K_GetDefaultLoadFileOption>(file, "K_GetDefaultLoadFileOption");
    table->GetDefaultSaveFileOption = Lookup<PFN_K_GetDefaultSaveFileOption>(file, "K_GetDefaultSaveFileOption");
    table->LoadBitmap = Lookup<PFN_K_LoadBitmap>(file, "K_LoadBitmap");
    table->LoadBitmapList = Lookup<PFN_K_LoadBitmapList>(file, "K_LoadBitmapList");
    table->FileInfo = Lookup<PFN_K_FileInfo>(file, "K_FileInfo");
    table->GetExtensionAudio = Lookup<PFN_K_GetExtensionAudio>(file, "K_GetExtensionAudio");
    table->ReadFileExtensions = Lookup<PFN_K_ReadFileExtensions>(file, "K_ReadFileExtensions");
    table->FreeExtensions = Lookup<PFN_K_FreeExtensions>(file, "K_FreeExtensions");
    table->GetDefaultJ2KOptions = Lookup<PFN_K_GetDefaultJ2KOptions>(file, "K_GetDefaultJ2KOptions");
    table->SetJ2KOptions = Lookup<PFN_K_SetJ2KOptions>(file, "K_SetJ2KOptions");
    table->SaveBitmap = Lookup<PFN_K_SaveBitmap>(file, "K_SaveBitmap");
}

int CLoader::ResolveEntryPoints(const wchar_t* directory, bool fromDirectory) {
    LockScope lock(&m_lock);
    HMODULE kernel = fromDirectory ? LoadLibraryFromDirectory(kKernelModuleName, directory)
                                   : LoadLibraryNewestOnPath(kKernelModuleName);
    HMODULE file = fromDirectory ? LoadLibraryFromDirectory(kFileModuleName, directory)
                                 : LoadLibraryNewestOnPath(kFileModuleName);
    if (!kernel || !file) {
        if (kernel) FreeLibrary(kernel);
        if (file) FreeLibrary(file);
        return 0;
    }
    // Toolkits that do not say otherwise have the layout of version 16.
    int version = 16;
    int major = 0;
    int minor = 0;
    if (QueryVersionInfo(GetProcAddress(kernel, "K_VersionInfo"), &major, &minor) && major >= 18 && major <= 22) {
        version = major;
    }
    m_version = version;
    FillTable(TableFor(version), kernel, file, true);
    return 1;
}

int CLoader::ResolveEntryPointsV15(wchar_t* directory) {
    LockScope lock(&m_lock);
    CBufferList excluded;
    const bool found = FindToolkitDirectory(directory, kKernelModuleName15, kFileModuleName15, true, &excluded) ||
                       FindToolkitDirectory(directory, kKernelModuleName15, kFileModuleName15, false, &excluded);
    HMODULE kernel = found ? LoadLibraryFromDirectory(kKernelModuleName15, directory)
                           : LoadLibraryNewestOnPath(kKernelModuleName15);
    HMODULE file = found ? LoadLibraryFromDirectory(kFileModuleName15, directory)
                         : LoadLibraryNewestOnPath(kFileModuleName15);
    if (!kernel || !file) {
        if (kernel) FreeLibrary(kernel);
        if (file) FreeLibrary(file);
        return 0;
    }
    m_version = 15;
    FillTable(TableFor(15), kernel, file, false);
    return 1;
}

const wchar_t* CLoader::GetModuleSuffix() const { return m_version == 15 ? kModuleSuffix15 : kModuleSuffix; }

UINT CLoader::GetFileInfoSize() const {
    switch (m_version) {
    case 15:
        return 2172;
    case 16:
    case 18:
        return 2200;
    default:
        return 2268;
    }
}

HMODULE CLoader::GetFileModule() const {
    const ToolkitEntryPoints* table = Bound();
    return table ? table->file : nullptr;
}

UINT CLoader::BitmapSize() const {
    const ToolkitLayout* layout = FindToolkitLayout(m_version);
    return layout ? layout->bitmapHandleSize : 0;
}

bool CLoader::ReadBoundVersion(int* major, int* minor) const {
    const ToolkitEntryPoints* table = Bound();
    const ToolkitLayout* layout = FindToolkitLayout(m_version);
    if (!table || !table->VersionInfo || !layout || layout->versionInfoSize == 0) return false;
    BYTE info[112] = {};
    if (table->VersionInfo(info, layout->versionInfoSize) != KT_SUCCESS) return false;
    memcpy(major, info + kVersionMajorOffset, sizeof(int));
    memcpy(minor, info + kVersionMinorOffset, sizeof(int));
    return true;
}

int CLoader::GetToolkitMajorVersion() const {
    int major = 0, minor = 0;
    return ReadBoundVersion(&major, &minor) ? major : m_version;
}

int CLoader::GetToolkitMinorVersion() const {
    int major = 0, minor = 0;
    return ReadBoundVersion(&major, &minor) ? minor : 0;
}
