/*
 * Loads a kit's two modules by full path and binds their exports to typed function pointers, with
 * helpers for making bitmaps and catching overruns. The Kit constructor works out directory and
 * layout, loads both modules, resolves entries and hooks, then resets the hooks' counts. A module
 * or export that cannot be found leaves null pointers instead of stopping the constructor, so
 * tests check Loaded() and the pointers they need.
 */
#include "KitModules.h"

#include <algorithm>

#include "TestPaths.h"

// clang-format off
const char* const kKernelEntries[13] = {
    "K_InitBitmap",        "K_AccessBitmap",       "K_FreeBitmap",        "K_ReleaseBitmap",
    "K_GetBitmapRow",      "K_DestroyBitmapList",  "K_GetBitmapListCount", "K_GetBitmapListItem",
    "K_CreateBitmap",      "K_IsGrayScaleBitmap",  "K_PutBitmapColors",   "K_PutBitmapRowCol",
    "K_VersionInfo",
};
// The names that Kit's constructor looks up in the file module; a new entry point needs its name
// here, a Find call there and a member in Kit.
const char* const kFileEntries[11] = {
    "K_GetDefaultLoadFileOption", "K_GetDefaultSaveFileOption", "K_LoadBitmap",          "K_LoadBitmapList",
    "K_FileInfo",                 "K_GetExtensionAudio",        "K_ReadFileExtensions",  "K_FreeExtensions",
    "K_GetDefaultJ2KOptions",     "K_SetJ2KOptions",            "K_SaveBitmap",
};
// KitHooks::Resolve looks up these same names, once in the kernel module and once in the file
// module.
const char* const kHookNames[7] = {
    "KVKit_Reset",          "KVKit_GetCallCount",   "KVKit_GetLastCall",      "KVKit_FailNext",
    "KVKit_SetShortCopy",   "KVKit_SetCreateFlags", "KVKit_GetLayoutVersion",
};
// clang-format on

std::wstring KitDirectory(const std::wstring& kit) { return WindowsPathOf(KV_TOOLKITS_UNIX_DIR) + L"\\" + kit; }
std::wstring KernelName(int version) { return version == 15 ? L"KVKRN15U.DLL" : L"KVKRNU.DLL"; }
std::wstring FileModuleName(int version) { return version == 15 ? L"KVFIL15U.DLL" : L"KVFILU.DLL"; }

namespace {

// F is deduced from the member that receives the address, so the member's type alone decides the
// signature. The step through void* avoids a direct cast between unrelated function types.
template <class F>
void Find(HMODULE module, const char* name, F* out) {
    *out = module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// An unknown version gives a zeroed layout, whose version matches none of the table's real ones.
ToolkitLayout LayoutOf(int version) {
    for (const ToolkitLayout& layout : kToolkitLayouts) {
        if (layout.version == version) return layout;
    }
    return ToolkitLayout{};
}

}  // namespace

void KitHooks::Resolve(HMODULE module) {
    Find(module, "KVKit_Reset", &Reset);
    Find(module, "KVKit_GetCallCount", &GetCallCount);
    Find(module, "KVKit_GetLastCall", &GetLastCall);
    Find(module, "KVKit_FailNext", &FailNext);
    Find(module, "KVKit_SetShortCopy", &SetShortCopy);
    Find(module, "KVKit_SetCreateFlags", &SetCreateFlags);
    Find(module, "KVKit_GetLayoutVersion", &GetLayoutVersion);
}

KVKitCall KitHooks::LastCall(const char* entry) const {
    KVKitCall call = {};
    // The hook is told the size of the structure before it fills it.
    call.size = sizeof(call);
    if (!GetLastCall || !GetLastCall(entry, &call)) call.calls = -1;
    return call;
}

// The paths are built from directory and version, which the initialiser list has set by the time
// the body runs.
Kit::Kit(const std::wstring& kit, int version)
    : directory(KitDirectory(kit)), version(version), layout(LayoutOf(version)) {
    kernel = LoadLibraryW(KernelPath().c_str());
    file = LoadLibraryW(FilePath().c_str());
    Find(kernel, "K_InitBitmap", &InitBitmap);
    Find(kernel, "K_AccessBitmap", &AccessBitmap);
    Find(kernel, "K_FreeBitmap", &FreeBitmap);
    Find(kernel, "K_ReleaseBitmap", &ReleaseBitmap);
    Find(kernel, "K_GetBitmapRow", &GetBitmapRow);
    Find(kernel, "K_DestroyBitmapList", &DestroyBitmapList);
    Find(kernel, "K_GetBitmapListCount", &GetBitmapListCount);
    Find(kernel, "K_GetBitmapListItem", &GetBitmapListItem);
    Find(kernel, "K_CreateBitmap", &CreateBitmap);
    Find(kernel, "K_IsGrayScaleBitmap", &IsGrayScaleBitmap);
    Find(kernel, "K_PutBitmapColors", &PutBitmapColors);
    Find(kernel, "K_PutBitmapRowCol", &PutBitmapRowCol);
    Find(kernel, "K_VersionInfo", &VersionInfo);
    Find(file, "K_GetDefaultLoadFileOption", &GetDefaultLoadFileOption);
    Find(file, "K_GetDefaultSaveFileOption", &GetDefaultSaveFileOption);
    Find(file, "K_LoadBitmap", &LoadBitmap);
    Find(file, "K_LoadBitmapList", &LoadBitmapList);
    Find(file, "K_FileInfo", &FileInfo);
    Find(file, "K_GetExtensionAudio", &GetExtensionAudio);
    Find(file, "K_ReadFileExtensions", &ReadFileExtensions);
    Find(file, "K_FreeExtensions", &FreeExtensions);
    Find(file, "K_GetDefaultJ2KOptions", &GetDefaultJ2KOptions);
    Find(file, "K_SetJ2KOptions", &SetJ2KOptions);
    Find(file, "K_SaveBitmap", &SaveBitmap);
    kernelHooks.Resolve(kernel);
    fileHooks.Resolve(file);
    // A module kept loaded by an earlier test keeps its counts.
    if (kernelHooks.Reset) kernelHooks.Reset();
    if (fileHooks.Reset) fileHooks.Reset();
}

// The function pointers copied from this object point into the modules and must not be called
// after this.
Kit::~Kit() {
    if (kernel) FreeLibrary(kernel);
    if (file) FreeLibrary(file);
}

// Rounds the size up to whole pages and adds one to lock. For 100 bytes that is 2 pages, with the
// data starting at offset 4096 - 100 = 3996. A size of 0 gives just the locked page.
GuardedBlock::GuardedBlock(size_t size, uint8_t fill) : m_size(size) {
    const size_t page = 4096;
    const size_t pages = (size + page - 1) / page + 1;
    m_base = VirtualAlloc(nullptr, pages * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    uint8_t* base = static_cast<uint8_t*>(m_base);
    DWORD old = 0;
    VirtualProtect(base + (pages - 1) * page, page, PAGE_NOACCESS, &old);
    // The end is what lines up with the page, so the start is only as aligned as the size allows,
    // and a write shortly before it need not fault.
    m_data = base + (pages - 1) * page - size;
    memset(m_data, fill, size);
}

GuardedBlock::~GuardedBlock() {
    // MEM_RELEASE demands a size of 0 and frees the whole reservation, the locked page included.
    if (m_base) VirtualFree(m_base, 0, MEM_RELEASE);
}

Picture::Picture(int width, int height, int bits, uint8_t seed) : width(width), height(height), bits(bits) {
    pixels.resize(static_cast<size_t>(Stride()) * height);
    // Padding bytes stay zero, as the writers store them.
    const size_t rowBytes = (static_cast<size_t>(width) * bits + 7) / 8;
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The i / 97 term keeps the pattern from repeating every 256 bytes: byte 256 differs from
        // byte 0 by 2.
        if (i % Stride() < rowBytes) pixels[i] = static_cast<uint8_t>(i * 7 + seed + i / 97);
    }
    if (bits <= 8) {
        palette.resize(size_t(1) << bits);
        for (size_t i = 0; i < palette.size(); ++i) {
            // RGBQUAD runs blue, green, red. Entry 100 is blue 155, green 300 - 256 = 44 and red
            // 100, so swapped channels are noticed.
            palette[i] = RGBQUAD{static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), static_cast<BYTE>(i), 0};
        }
    }
}

// The bitmap uses picture.pixels directly, so the picture must outlive the handle and its vector
// must not be resized meanwhile. Pictures above 8 bits have no palette and pass null.
int CreateInPlace(const Kit& kit, void* handle, Picture& picture) {
    return kit.CreateBitmap(handle, kit.layout.bitmapHandleSize, kMemoryCaller, picture.width, picture.height,
                            picture.bits, kRowOrderBottomUp, picture.palette.empty() ? nullptr : picture.palette.data(),
                            kColorOrderBgr, picture.pixels.data(), picture.Length());
}

std::vector<int> FileVersionOf(const std::wstring& path, DWORD* error) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    // Read before another call can replace the thread's last error. It reports on this size query
    // alone: an empty result with error 0 means that a later step failed.
    if (error) *error = size ? 0 : GetLastError();
    if (!size) return {};
    std::vector<uint8_t> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block holds the fixed information. The pointer returned leads into data, so the
    // parts are copied out before data goes.
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) {
        return {};
    }
    // Each DWORD packs two parts, the higher one first: 0x000F0001 gives 15 and 1.
    return {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
            LOWORD(fixed->dwFileVersionLS)};
}
