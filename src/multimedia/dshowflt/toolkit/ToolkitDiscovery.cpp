/*
 * Builds a list of candidate directories, filters and ranks them, and loads modules from a given
 * directory or from PATH. FindToolkitDirectory takes the pieces of the list from ReadCandidates
 * through NextPiece, drops those that are excluded, incomplete or above the ceiling, then ranks
 * the rest by format module count and, when counts are close, by kernel version.
 * LoadLibraryNewestOnPath splits PATH the same way but compares four-part file versions of modules
 * it has loaded. Reading a kernel's version also loads it briefly, so its startup code runs during
 * the search.
 */
#include "toolkit/ToolkitDiscovery.h"

#include <cwchar>
#include <initializer_list>
#include <memory>
#include <new>

#include <comsupport/Handle.h>
#include <comsupport/Module.h>

#include "common/BufferList.h"
#include "common/Utilities.h"
#include "ToolkitApi.h"

using comsupport::RegKey;
using comsupport::UniqueModule;

namespace {

// directory + "\" + name, when it fits in 260 units with its terminator.
bool JoinPath(wchar_t* path, const wchar_t* directory, const wchar_t* name) {
    const size_t length = wcslen(directory) + 1 + wcslen(name);
    if (length >= kToolkitPathUnits) return false;
    swprintf(path, kToolkitPathUnits, L"%ls\\%ls", directory, name);
    return true;
}

// The next non-empty ";"-separated piece, terminated in place; NULL at the end.
wchar_t* NextPiece(wchar_t** cursor) {
    // Writes into the caller's buffer, so the text must be writable and is consumed by the walk:
    // ";;a;b" yields "a", then "b", then NULL.
    wchar_t* piece = *cursor;
    while (*piece == L';') ++piece;
    if (*piece == L'\0') return nullptr;
    wchar_t* end = piece;
    while (*end != L'\0' && *end != L';') ++end;
    *cursor = (*end == L';') ? end + 1 : end;
    *end = L'\0';
    return piece;
}

// Compares the text without regard to case; the same directory spelled another way is not
// recognised.
bool IsExcluded(CBufferList* excluded, const wchar_t* directory) {
    if (!excluded) return false;
    for (CBuffer* node = excluded->GetHead(); node; node = node->Next()) {
        const wchar_t* tried = reinterpret_cast<const wchar_t*>(node->Data());
        if (tried && _wcsicmp(tried, directory) == 0) return true;
    }
    return false;
}

// Orders versions as one number while the minor part stays below 256: 21.5 packs to 0x1505, under
// the ceiling, and 22.1 to 0x1601, over it.
int PackedVersion(int major, int minor) {
    return static_cast<int>((static_cast<unsigned>(major) << 8) | static_cast<unsigned>(minor));
}

// The candidate list: the application's directory, then the registry's.
bool ReadCandidates(wchar_t* list) {
    DWORD room = kCandidateListUnits * sizeof(wchar_t);
    DWORD length = 0;
    GetApplicationDirectory(list, &room, &length);
    list[length] = L'\0';
    if (length > 0) {
        list[length++] = L';';
        list[length] = L'\0';
    }
    RegKey key;
    // The registry list is required: without it the search ends with no candidates, not even the
    // application's directory.
    if (key.Open(HKEY_LOCAL_MACHINE, kToolkitPathKey, KEY_READ) != ERROR_SUCCESS) return false;
    // One unit stays free for the terminator, written here: a stored value
    // need not end with one.
    DWORD bytes = static_cast<DWORD>((kCandidateListUnits - length - 1) * sizeof(wchar_t));
    if (RegQueryValueExW(key.Get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(list + length), &bytes) !=
        ERROR_SUCCESS) {
        return false;
    }
    // With "C:\App\" and its semicolon taking 8 units, at most 2591 are read, so the terminator
    // lands at index 2599 at the latest.
    list[length + bytes / sizeof(wchar_t)] = L'\0';
    return true;
}

// A kernel whose version cannot be read counts as 0.0 and so passes.
bool UnderCeiling(const wchar_t* kernelPath) {
    int major = 0;
    int minor = 0;
    ReadKernelVersion(kernelPath, &major, &minor);
    return PackedVersion(major, minor) <= kVersionCeiling;
}

struct FileVersion {
    WORD parts[4];
    bool operator>(const FileVersion& other) const {
        for (int i = 0; i < 4; ++i) {
            if (parts[i] != other.parts[i]) return parts[i] > other.parts[i];
        }
        return false;
    }
};

bool ReadFileVersion(const wchar_t* path, FileVersion* version) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) return false;
    std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[size]);
    if (!data) return false;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoLength = 0;
    if (!GetFileVersionInfoW(path, 0, size, data.get()) ||
        !VerQueryValueW(data.get(), L"\\", reinterpret_cast<void**>(&info), &infoLength) || !info ||
        infoLength < sizeof(VS_FIXEDFILEINFO)) {
        return false;
    }
    // Each DWORD packs two parts, the more significant in its high word: 0x00150005 gives 21 and
    // 5. They are copied out because info points into data, which is freed on return.
    version->parts[0] = HIWORD(info->dwFileVersionMS);
    version->parts[1] = LOWORD(info->dwFileVersionMS);
    version->parts[2] = HIWORD(info->dwFileVersionLS);
    version->parts[3] = LOWORD(info->dwFileVersionLS);
    return true;
}

bool ModuleFileVersion(HMODULE module, FileVersion* version) {
    wchar_t path[kToolkitPathUnits];
    const DWORD length = GetModuleFileNameW(module, path, kToolkitPathUnits);
    if (length == 0 || length >= kToolkitPathUnits) return false;
    return ReadFileVersion(path, version);
}

}  // namespace

bool QueryVersionInfo(FARPROC versionInfo, int* major, int* minor) {
    if (!versionInfo) return false;
    auto query = reinterpret_cast<PFN_K_VersionInfo>(reinterpret_cast<void*>(versionInfo));
    // Older toolkits take the short structure, newer ones only the long one.
    for (UINT size : {108u, 112u}) {
        // Each try gets a fresh zeroed buffer, so nothing left by a refused call is read as a
        // version; on failure major and minor keep the caller's values.
        BYTE info[112] = {};
        if (query(info, size) != KT_SUCCESS) continue;
        memcpy(major, info + kVersionMajorOffset, sizeof(int));
        memcpy(minor, info + kVersionMinorOffset, sizeof(int));
        return true;
    }
    return false;
}

void ReadKernelVersion(const wchar_t* path, int* major, int* minor) {
    *major = 0;
    *minor = 0;
    {
        // The inner block releases the kernel before the fallback reads its file. A missing export
        // reaches QueryVersionInfo as NULL and counts as no answer.
        UniqueModule kernel(LoadLibraryW(path));
        if (kernel) (void)QueryVersionInfo(GetProcAddress(kernel.Get(), "K_VersionInfo"), major, minor);
    }
    // A kernel that does not load or answer: its file's version resource.
    if (*major == 0) GetModuleFileVersion(path, major, minor);
}

void GetModuleFileVersion(const wchar_t* path, int* major, int* minor) {
    FileVersion version;
    // Leaves both outputs as they were on failure; ReadKernelVersion relies on this to report 0.0.
    if (!ReadFileVersion(path, &version)) return;
    *major = version.parts[0];
    *minor = version.parts[1];
}

int CountFilterModules(const wchar_t* directory) {
    wchar_t pattern[kToolkitPathUnits];
    if (!JoinPath(pattern, directory, kFormatModulePattern)) return 0;
    WIN32_FIND_DATAW found;
    const comsupport::UniqueFindHandle search(FindFirstFileW(pattern, &found));
    if (!search.IsValid()) return 0;
    int count = 0;
    do {
        ++count;
    } while (FindNextFileW(search.Get(), &found));
    return count;
}

// Answers 1 when the first directory is newer, -1 when the second is and 0 on a tie; a path too
// long to join counts as version 0.0.
int CompareToolkitVersions(const wchar_t* directory1, const wchar_t* directory2, const wchar_t* moduleName) {
    wchar_t path1[kToolkitPathUnits];
    wchar_t path2[kToolkitPathUnits];
    int major1 = 0, minor1 = 0, major2 = 0, minor2 = 0;
    if (JoinPath(path1, directory1, moduleName)) ReadKernelVersion(path1, &major1, &minor1);
    if (JoinPath(path2, directory2, moduleName)) ReadKernelVersion(path2, &major2, &minor2);
    if (major1 != major2) return major1 > major2 ? 1 : -1;
    if (minor1 != minor2) return minor1 > minor2 ? 1 : -1;
    return 0;
}

void GetApplicationDirectory(wchar_t* text, DWORD* roomBytes, DWORD* length) {
    *length = 0;
    wchar_t path[kToolkitPathUnits];
    const DWORD pathLength = GetModuleFileNameW(nullptr, path, kToolkitPathUnits);
    if (pathLength == 0 || pathLength >= kToolkitPathUnits) return;
    // Drive and directory: everything up to and with the last separator.
    DWORD end = pathLength;
    while (end > 0 && path[end - 1] != L'\\' && path[end - 1] != L'/') --end;
    // The room needed includes the terminator, yet only the text is subtracted below, as
    // ReadCandidates overwrites the terminator when it appends.
    if (static_cast<DWORD>(end + 1) * sizeof(wchar_t) > *roomBytes) return;
    wmemcpy(text, path, end);
    text[end] = L'\0';
    *length = end;
    *roomBytes -= end * sizeof(wchar_t);
}

// Returns 1 and fills directory, which must hold 260 units, or returns 0 and leaves it untouched.
int FindToolkitDirectory(wchar_t* directory, const wchar_t* kernelName, const wchar_t* fileName, bool ceiling,
                         CBufferList* excluded) {
    std::unique_ptr<wchar_t[]> candidates(new (std::nothrow) wchar_t[kCandidateListUnits]);
    if (!candidates || !ReadCandidates(candidates.get())) return 0;

    bool chosen = false;
    wchar_t best[kToolkitPathUnits] = {};
    int bestCount = -1;
    wchar_t* cursor = candidates.get();
    while (wchar_t* piece = NextPiece(&cursor)) {
        if (IsExcluded(excluded, piece)) continue;
        wchar_t kernelPath[kToolkitPathUnits];
        wchar_t filePath[kToolkitPathUnits];
        if (!JoinPath(kernelPath, piece, kernelName) || !JoinPath(filePath, piece, fileName)) continue;
        if (!FileExists(kernelPath) || !FileExists(filePath)) continue;
        if (ceiling && !UnderCeiling(kernelPath)) continue;

        // The first usable candidate needs no count; its modules are counted only when a second
        // one turns up.
        if (!chosen) {
            wcscpy(best, piece);
            chosen = true;
            continue;
        }
        // Many more format modules win; many fewer lose; otherwise the newer
        // toolkit does.
        if (bestCount < 0) bestCount = CountFilterModules(best);
        const int count = CountFilterModules(piece);
        bool take = false;
        // Integer arithmetic sets the margins: against 10 modules, 13 win outright (13 > 12) and 8
        // lose (9 < 10), while 9 to 12 go to the version comparison, where a tie keeps the earlier
        // candidate.
        if (count > bestCount * 12 / 10) {
            take = true;
        } else if (count * 12 / 10 < bestCount) {
            take = false;
        } else {
            take = CompareToolkitVersions(piece, best, kernelName) == 1;
        }
        if (take) {
            wcscpy(best, piece);
            bestCount = count;
        }
    }
    if (!chosen) return 0;
    wcscpy(directory, best);
    return 1;
}

HMODULE LoadLibraryFromDirectory(const wchar_t* moduleName, const wchar_t* directory) {
    wchar_t path[kToolkitPathUnits];
    if (!JoinPath(path, directory, moduleName)) return nullptr;
    return LoadLibraryW(path);
}

HMODULE LoadLibraryNewestOnPath(const wchar_t* moduleName) {
    // Without a buffer the answer counts the terminator, so 1 means an empty PATH and 0 an unset
    // one.
    const DWORD units = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (units <= 1) return LoadLibraryW(moduleName);
    wchar_t* path = static_cast<wchar_t*>(malloc(units * sizeof(wchar_t)));
    CAutoFree pathHolder(path);
    // PATH may have grown since it was measured: a copy that did not fit is
    // no copy.
    if (!path) return LoadLibraryW(moduleName);
    const DWORD copied = GetEnvironmentVariableW(L"PATH", path, units);
    if (copied == 0 || copied >= units) return LoadLibraryW(moduleName);

    UniqueModule kept;
    FileVersion keptVersion = {};
    wchar_t* cursor = path;
    while (wchar_t* piece = NextPiece(&cursor)) {
        UniqueModule module(LoadLibraryFromDirectory(moduleName, piece));
        if (!module) continue;
        if (!kept) {
            if (!ModuleFileVersion(module.Get(), &keptVersion)) keptVersion = FileVersion{};
            kept = std::move(module);
            continue;
        }
        if (module.Get() == kept.Get()) continue;  // the same file again: its second reference goes
        FileVersion version;
        if (ModuleFileVersion(module.Get(), &version) && version > keptVersion) {
            kept = std::move(module);  // the older one is unloaded
            keptVersion = version;
        }
    }
    // Detach hands the reference to the caller, since kept would otherwise unload the module on
    // return; with nothing found on PATH the system's own search order decides.
    return kept ? kept.Detach() : LoadLibraryW(moduleName);
}
