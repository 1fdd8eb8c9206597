// The stand-in toolkit's modules as the tests load them: by full path from
// a kit of the build tree, every entry point and hook looked up by name.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "KitTestHooks.h"
#include "ToolkitApi.h"

// The seven toolkit versions, for the tests that run on each.
constexpr int kKitVersions[] = {15, 16, 18, 19, 20, 21, 22};

std::wstring KitDirectory(const std::wstring& kit);
std::wstring KernelName(int version);
std::wstring FileModuleName(int version);

extern const char* const kKernelEntries[13];
extern const char* const kFileEntries[11];
extern const char* const kHookNames[7];

struct KitHooks {
    PFN_KVKit_Reset Reset = nullptr;
    PFN_KVKit_GetCallCount GetCallCount = nullptr;
    PFN_KVKit_GetLastCall GetLastCall = nullptr;
    PFN_KVKit_FailNext FailNext = nullptr;
    PFN_KVKit_SetShortCopy SetShortCopy = nullptr;
    PFN_KVKit_SetCreateFlags SetCreateFlags = nullptr;
    PFN_KVKit_GetLayoutVersion GetLayoutVersion = nullptr;

    void Resolve(HMODULE module);
    // The last call of an entry point; calls == -1 when the hook refused.
    KVKitCall LastCall(const char* entry) const;
};

class Kit {
public:
    // The modules of ${toolkits}/<kit>, named as for `version` (15 has names
    // of its own).
    Kit(const std::wstring& kit, int version);
    explicit Kit(int version) : Kit(L"v" + std::to_wstring(version), version) {}
    ~Kit();
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;

    bool Loaded() const { return kernel && file; }
    std::wstring KernelPath() const { return directory + L"\\" + KernelName(version); }
    std::wstring FilePath() const { return directory + L"\\" + FileModuleName(version); }

    std::wstring directory;
    int version;
    ToolkitLayout layout;
    HMODULE kernel = nullptr;
    HMODULE file = nullptr;

    PFN_K_InitBitmap InitBitmap = nullptr;
    PFN_K_AccessBitmap AccessBitmap = nullptr;
    PFN_K_FreeBitmap FreeBitmap = nullptr;
    PFN_K_ReleaseBitmap ReleaseBitmap = nullptr;
    PFN_K_GetBitmapRow GetBitmapRow = nullptr;
    PFN_K_DestroyBitmapList DestroyBitmapList = nullptr;
    PFN_K_GetBitmapListCount GetBitmapListCount = nullptr;
    PFN_K_GetBitmapListItem GetBitmapListItem = nullptr;
    PFN_K_CreateBitmap CreateBitmap = nullptr;
    PFN_K_IsGrayScaleBitmap IsGrayScaleBitmap = nullptr;
    PFN_K_PutBitmapColors PutBitmapColors = nullptr;
    PFN_K_PutBitmapRowCol PutBitmapRowCol = nullptr;
    PFN_K_VersionInfo VersionInfo = nullptr;
    PFN_K_GetDefaultLoadFileOption GetDefaultLoadFileOption = nullptr;
    PFN_K_GetDefaultSaveFileOption GetDefaultSaveFileOption = nullptr;
    PFN_K_LoadBitmap LoadBitmap = nullptr;
    PFN_K_LoadBitmapList LoadBitmapList = nullptr;
    PFN_K_FileInfo FileInfo = nullptr;
    PFN_K_GetExtensionAudio GetExtensionAudio = nullptr;
    PFN_K_ReadFileExtensions ReadFileExtensions = nullptr;
    PFN_K_FreeExtensions FreeExtensions = nullptr;
    PFN_K_GetDefaultJ2KOptions GetDefaultJ2KOptions = nullptr;
    PFN_K_SetJ2KOptions SetJ2KOptions = nullptr;
    PFN_K_SaveBitmap SaveBitmap = nullptr;

    KitHooks kernelHooks;
    KitHooks fileHooks;
};

// `size` bytes that end where an inaccessible page begins: reading or
// writing one byte past them faults.
class GuardedBlock {
public:
    explicit GuardedBlock(size_t size, uint8_t fill = 0xCD);
    ~GuardedBlock();
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;

    uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(m_data, m_data + m_size); }

private:
    void* m_base = nullptr;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

inline DWORD Word(const void* image, size_t offset) {
    DWORD value;
    memcpy(&value, static_cast<const uint8_t*>(image) + offset, sizeof(value));
    return value;
}
inline void SetWord(void* image, size_t offset, DWORD value) {
    memcpy(static_cast<uint8_t*>(image) + offset, &value, sizeof(value));
}

// A bottom-up DIB picture with a recognisable pattern.
struct Picture {
    int width;
    int height;
    int bits;
    std::vector<uint8_t> pixels;
    std::vector<RGBQUAD> palette;  // 1 << bits entries for 8 bits and fewer

    Picture(int width, int height, int bits, uint8_t seed = 0);
    int Stride() const { return (width * bits + 31) / 32 * 4; }
    int Length() const { return static_cast<int>(pixels.size()); }
};

// A bitmap handle of the version's size, zeroed, with room to spare.
struct Handle {
    uint8_t bytes[256] = {};
    void* get() { return bytes; }
    DWORD Flags() const { return Word(bytes, kBitmapFlagsOffset); }
};

// K_CreateBitmap on the caller's pixels, in place.
int CreateInPlace(const Kit& kit, void* handle, Picture& picture);

// A file's version resource as its four parts; empty when it has none.
std::vector<int> FileVersionOf(const std::wstring& path, DWORD* error = nullptr);
