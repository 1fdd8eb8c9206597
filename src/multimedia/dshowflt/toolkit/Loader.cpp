/*
 * Binds one installed toolkit to the loader and answers questions about what was bound.
 * Construction runs the whole search: directories of the current generation are tried one after
 * another, then the modules on PATH, then the same for version 15. A successful attempt leaves the
 * version, both module handles and one filled table behind, and the queries and forwarding calls
 * work from these. If every attempt fails, the version stays 0, no table is found for it, and the
 * queries give their fallback answers.
 */
#include "toolkit/Loader.h"

#include <cstring>
#include <new>
#include <utility>

#include "common/BufferList.h"
#include "toolkit/ToolkitDiscovery.h"

using comsupport::UniqueModule;

// The two generations of the toolkit's modules: their names, and whether
// the kernel's K_VersionInfo decides the version (version 15's is never
// consulted).
struct ToolkitGeneration {
    const wchar_t* kernelModule;
    const wchar_t* fileModule;
    bool reportsVersion;
};

namespace {

const ToolkitGeneration kCurrentGeneration = {kKernelModuleName, kFileModuleName, true};
const ToolkitGeneration kGeneration15 = {kKernelModuleName15, kFileModuleName15, false};

// F has to match the export's real signature, which the compiler cannot check through the casts. A
// missing export gives NULL and does not fail the binding; the forwarding operation for that entry
// tests for it on each call.
template <class F>
F Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The best directory of the generation under the version ceiling, else the
// best at all.
bool FindGenerationDirectory(const ToolkitGeneration& generation, wchar_t* directory, CBufferList* excluded) {
    // The search without the ceiling runs only when the one under it finds nothing. Both skip the
    // directories in the exclusion list.
    return FindToolkitDirectory(directory, generation.kernelModule, generation.fileModule, true, excluded) ||
           FindToolkitDirectory(directory, generation.kernelModule, generation.fileModule, false, excluded);
}

// Without fromDirectory the directory argument is not used at all, so it may then be an empty
// buffer.
HMODULE LoadModule(const wchar_t* name, const wchar_t* directory, bool fromDirectory) {
    return fromDirectory ? LoadLibraryFromDirectory(name, directory) : LoadLibraryNewestOnPath(name);
}

// Toolkits that do not say otherwise have the layout of version 16.
int ReportedVersion(HMODULE kernel) {
    int major = 0;
    int minor = 0;
    // A reported 19 gives 19, while a reported 17 or 23, or a failed query, gives 16. Each version
    // that can result needs a row in kToolkitLayouts, because Bind fills the table that TableFor
    // returns without testing it for NULL.
    if (QueryVersionInfo(GetProcAddress(kernel, "K_VersionInfo"), &major, &minor) && major >= 18 && major <= 22) {
        return major;
    }
    return 16;
}

// The directory as an exclusion node: its whole 260-unit buffer.
CBuffer* MakeExclusionNode(const wchar_t* directory) {
    CBuffer* node = new (std::nothrow) CBuffer();
    if (!node) return nullptr;
    // The size is that of the full buffer, 520 bytes, however short the path is, so the argument
    // must point at a whole kToolkitPathUnits array.
    if (FAILED(node->SetData(directory, static_cast<LONG>(kToolkitPathUnits * sizeof(wchar_t))))) {
        delete node;
        return nullptr;
    }
    return node;
}

}  // namespace

// The version must be 0 and the tables zeroed before Load runs: Load takes any other version as
// already bound. Its result is dropped here, so a failed binding shows only as version 0.
CLoader::CLoader() : m_version(0), m_tables() { Load(); }

// The module members unload the toolkit, the file module before the kernel, in reverse order of
// declaration. Entry points and module handles taken from this loader are invalid afterwards.
CLoader::~CLoader() = default;

ToolkitEntryPoints* CLoader::TableFor(int version) {
    for (int i = 0; i < kToolkitVersionCount; ++i) {
        if (kToolkitLayouts[i].version == version) return &m_tables[i];
    }
    return nullptr;
}

// The cast only lets the const and non-const callers share TableFor; the table is handed out as
// const again.
const ToolkitEntryPoints* CLoader::Bound() const { return const_cast<CLoader*>(this)->TableFor(m_version); }

// Returns 1 when a toolkit is bound, else 0. With two directories whose modules both fail to load,
// the passes are: first directory, second directory, then nothing found and a try on PATH, then
// version 15.
int CLoader::Load() {
    if (m_version != 0) return 1;
    CBufferList excluded;
    for (;;) {
        // Zeroed on each pass, so the exclusion node built from it carries no leftovers of the
        // previous pass.
        wchar_t directory[kToolkitPathUnits] = {};
        const bool found = FindGenerationDirectory(kCurrentGeneration, directory, &excluded);
        if (ResolveEntryPoints(directory, found)) return 1;
        // With no directory left, the attempt just made was the one on PATH, so another pass would
        // only repeat it.
        if (!found) break;
        // Its modules exist but do not load: look for the next best.
        CBuffer* node = MakeExclusionNode(directory);
        // Without a node the next search would return the same directory again and the loop would
        // not end, so the search goes on to version 15 instead.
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
    // NULL here makes ReadBoundVersion fail, so for version 15 the version queries answer 15 and
    // 0.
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
    CAutoLock lock(&m_lock);
    return Bind(kCurrentGeneration, directory, fromDirectory);
}

int CLoader::ResolveEntryPointsV15(wchar_t* directory) {
    CAutoLock lock(&m_lock);
    CBufferList excluded;  // a single search: nothing is ever excluded
    const bool found = FindGenerationDirectory(kGeneration15, directory, &excluded);
    return Bind(kGeneration15, directory, found);
}

// The members change only after both modules have loaded, so a failed attempt leaves the loader as
// it was for the next one.
int CLoader::Bind(const ToolkitGeneration& generation, const wchar_t* directory, bool fromDirectory) {
    UniqueModule kernel(LoadModule(generation.kernelModule, directory, fromDirectory));
    UniqueModule file(LoadModule(generation.fileModule, directory, fromDirectory));
    if (!kernel || !file) return 0;  // the one that loaded is unloaded again
    const int version = generation.reportsVersion ? ReportedVersion(kernel.Get()) : 15;
    m_version = version;
    // The table keeps plain handles, so it is filled before the moves below give the modules to
    // the members that keep them loaded.
    FillTable(TableFor(version), kernel.Get(), file.Get(), generation.reportsVersion);
    m_kernel = std::move(kernel);
    m_file = std::move(file);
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
    // Also reached with nothing bound, when the version is 0.
    default:
        return 2268;
    }
}

// The handle is borrowed: the loader unloads it, so callers must not free it or use it after the
// loader is gone.
HMODULE CLoader::GetFileModule() const {
    const ToolkitEntryPoints* table = Bound();
    return table ? table->file : nullptr;
}

UINT CLoader::BitmapSize() const {
    const ToolkitLayout* layout = FindToolkitLayout(m_version);
    return layout ? layout->bitmapHandleSize : 0;
}

// On false the outputs are left unwritten, so the callers set them beforehand.
bool CLoader::ReadBoundVersion(int* major, int* minor) const {
    const ToolkitEntryPoints* table = Bound();
    const ToolkitLayout* layout = FindToolkitLayout(m_version);
    if (!table || !table->VersionInfo || !layout || layout->versionInfoSize == 0) return false;
    // Must be at least as large as the largest versionInfoSize in the layouts, since that size is
    // what the toolkit is told it may fill.
    BYTE info[112] = {};
    if (table->VersionInfo(info, layout->versionInfoSize) != KT_SUCCESS) return false;
    memcpy(major, info + kVersionMajorOffset, sizeof(int));
    memcpy(minor, info + kVersionMinorOffset, sizeof(int));
    return true;
}

int CLoader::GetToolkitMajorVersion() const {
    int major = 0, minor = 0;
    // This can differ from the bound version: a kernel that reports 17 is bound with the layout of
    // 16, yet its own number may be returned here.
    return ReadBoundVersion(&major, &minor) ? major : m_version;
}

int CLoader::GetToolkitMinorVersion() const {
    int major = 0, minor = 0;
    return ReadBoundVersion(&major, &minor) ? minor : 0;
}
