// The toolkit's kernel module: bitmaps, made from the caller's buffer in
// place or in memory of the toolkit's own, and the version query. Built once
// per toolkit version (KV_KIT_LAYOUT picks the row of kToolkitLayouts); every
// structure size is checked strictly against that version, so an image of
// another version's size fails with KT_ERROR_INVALID_PARAMETER instead of
// being written past.
//
// Allocations come from the process heap, never from this module's C
// runtime: the file module and any later kernel instance see the same heap.
#include <cstring>

#include <windows.h>

#include "KitBitmap.h"
#include "KitCalls.h"
#include "KitLayout.h"
#include "ToolkitApi.h"

namespace kit {
const ModuleKind kModuleKind = ModuleKind::Kernel;
const int kLayoutVersion = KV_KIT_LAYOUT;
}  // namespace kit

using namespace kit;

namespace {

constexpr UINT kBitmapHandleSize = kLayout.bitmapHandleSize;

// Bitmaps beyond this many bytes are refused as an invalid size: stride and
// offsets stay far from 32-bit overflow.
constexpr unsigned long long kMaximumPixelBytes = 1ull << 30;

bool IsHeld(const void* bitmap) { return IsHeldBitmap(bitmap, kBitmapHandleSize); }

int PaletteRoom(int bits) { return bits <= 8 ? 1 << bits : 0; }

void* HeapBlock(SIZE_T bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes ? bytes : 1); }

void ReleaseBitmapMemory(void* bitmap) {
    const BitmapFields f = ReadBitmap(bitmap);
    if (f.allocation) HeapFree(GetProcessHeap(), 0, f.allocation);
    BitmapFields cleared;
    cleared.size = f.size;
    cleared.width = f.width;
    cleared.height = f.height;
    cleared.bitsPerPixel = f.bitsPerPixel;
    cleared.stride = f.stride;
    WriteBitmap(bitmap, cleared);
    WriteWord(bitmap, kBitmapFlagsOffset, ReadWord(bitmap, kBitmapFlagsOffset) & ~kBitmapAllocated);
}

// The file version of this module's own version resource: what the kit was
// built as. Read from the resource itself, so that kits differing only in
// their resource answer differently.
extern "C" IMAGE_DOS_HEADER __ImageBase;

[[maybe_unused]] bool OwnFileVersion(int* major, int* minor) {
    HMODULE self = reinterpret_cast<HMODULE>(&__ImageBase);
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    if (!found) return false;
    HGLOBAL loaded = LoadResource(self, found);
    const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    const DWORD size = SizeofResource(self, found);
    // VS_VERSIONINFO: three 16-bit words, the key with its NUL, padding to
    // 32 bits, then the fixed part.
    constexpr UINT kFixedAt = (6 + sizeof(L"VS_VERSION_INFO") + 3) & ~3u;
    if (!data || size < kFixedAt + sizeof(VS_FIXEDFILEINFO)) return false;
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, data + kFixedAt, sizeof(fixed));
    if (fixed.dwSignature != 0xFEEF04BD) return false;
    *major = HIWORD(fixed.dwFileVersionMS);
    *minor = LOWORD(fixed.dwFileVersionMS);
    return true;
}

}  // namespace

extern "C" {

int KAPI K_InitBitmap(void* bitmap, UINT size, int width, int height, int bitsPerPixel) {
    Call call(Entry::InitBitmap, bitmap, size, width, height, bitsPerPixel);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    if (!bitmap || size != kBitmapHandleSize) return call.Finish(KT_ERROR_INVALID_PARAMETER);
    // A bitmap still held would leak: it is freed first or not touched.
    if (IsHeld(bitmap)) return call.Finish(KT_ERROR_INVALID_PARAMETER);
    if (width < 0 || height < 0) return call.Finish(KT_ERROR_INVALID_SIZE);
    if (bitsPerPixel != 0 && !IsBitmapDepth(bitsPerPixel)) return call.Finish(KT_ERROR_INVALID_BITS_PER_PIXEL);
    if (static_cast<unsigned long long>(DibStride(width, bitsPerPixel)) * static_cast<unsigned>(height) >
        kMaximumPixelBytes) {
        return call.Finish(KT_ERROR_INVALID_SIZE);
    }
    // An empty handle: the geometry, no pixels, not held.
    std::memset(bitmap, 0, size);
    BitmapFields f;
    f.size = size;
    f.width = width;
    f.height = height;
    f.bitsPerPixel = bitsPerPixel;
    f.stride = static_cast<int>(DibStride(width, bitsPerPixel));
    f.rowOrder = kRowOrderBottomUp;
    f.colorOrder = kColorOrderBgr;
    WriteBitmap(bitmap, f);
    return call.Finish(KT_SUCCESS);
}

int KAPI K_AccessBitmap(void* bitmap) {
    Call call(Entry::AccessBitmap, bitmap);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    return call.Finish(IsHeld(bitmap) ? KT_SUCCESS : KT_ERROR_INVALID_BITMAP);
}

int KAPI K_ReleaseBitmap(void* bitmap) {
    Call call(Entry::ReleaseBitmap, bitmap);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    return call.Finish(IsHeld(bitmap) ? KT_SUCCESS : KT_ERROR_INVALID_BITMAP);
}

int KAPI K_FreeBitmap(void* bitmap) {
    Call call(Entry::FreeBitmap, bitmap);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    if (!IsHeld(bitmap)) return call.Finish(KT_ERROR_INVALID_BITMAP);
    ReleaseBitmapMemory(bitmap);
    return call.Finish(KT_SUCCESS);
}

int KAPI K_GetBitmapRow(void* bitmap, void* buffer, int row, int bytes) {
    Call call(Entry::GetBitmapRow, bitmap, buffer, row, bytes);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    if (!IsHeld(bitmap)) return call.Finish(KT_ERROR_INVALID_BITMAP);
    const BitmapFields f = ReadBitmap(bitmap);
    if (!buffer || bytes < 0 || row < 0 || row >= f.height) return call.Finish(KT_ERROR_INVALID_PARAMETER);
    // One memory row, never past the bitmap's readable length.
    const long long start = static_cast<long long>(row) * f.stride;
    long long count = bytes < f.stride ? bytes : f.stride;
    if (start + count > f.length) count = start < f.length ? f.length - start : 0;
    if (count > 0) std::memcpy(buffer, f.pixels + start, static_cast<size_t>(count));
    return call.Finish(KT_SUCCESS);
}

int KAPI K_DestroyBitmapList(void* list) {
    Call call(Entry::DestroyBitmapList, list);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    // This toolkit never makes lists: nothing to destroy.
    return call.Finish(KT_SUCCESS);
}

int KAPI K_GetBitmapListCount(void* list, int* count) {
    Call call(Entry::GetBitmapListCount, list, count);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    if (!list || !count) return call.Finish(KT_ERROR_INVALID_PARAMETER);
    return call.Finish(KT_ERROR_FEATURE_NOT_AVAILABLE);
}

int KAPI K_GetBitmapListItem(void* list, int index, void* bitmap, UINT size) {
    Call call(Entry::GetBitmapListItem, list, index, bitmap, size);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    if (!bitmap || size != kBitmapHandleSize) return call.Finish(KT_ERROR_INVALID_PARAMETER);
    return call.Finish(KT_ERROR_FEATURE_NOT_AVAILABLE);
}

int KAPI K_CreateBitmap(void* bitmap, UINT size, int memory, int width, int height, int bitsPerPixel, int rowOrder,
                        const RGBQUAD* palette, int colorOrder, void* data, int length) {
    Call call(Entry::CreateBitmap, bitmap, size, memory, width, height, bitsPerPixel, rowOrder, palette, colorOrder,
              data, length);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    if (!bitmap || size != kBitmapHandleSize) return call.Finish(KT_ERROR_INVALID_PARAMETER);
    if (width <= 0 || height <= 0) return call.Finish(KT_ERROR_INVALID_SIZE);
    if (!IsBitmapDepth(bitsPerPixel)) return call.Finish(KT_ERROR_INVALID_BITS_PER_PIXEL);
    const unsigned long long stride = DibStride(width, bitsPerPixel);
    if (stride * static_cast<unsigned>(height) > kMaximumPixelBytes) return call.Finish(KT_ERROR_INVALID_SIZE);
    // Rows bottom-up, blue-green-red: the only order this toolkit stores.
    if (rowOrder != kRowOrderBottomUp || colorOrder != kColorOrderBgr) {
        return call.Finish(KT_ERROR_INVALID_PARAMETER);
    }
    if (memory == kMemoryCaller) {
        if (!data || length < 0) return call.Finish(KT_ERROR_INVALID_PARAMETER);
    } else if (memory == kMemoryToolkit) {
        if (data || length != 0) return call.Finish(KT_ERROR_INVALID_PARAMETER);
    } else {
        return call.Finish(KT_ERROR_INVALID_PARAMETER);
    }
    if (IsHeld(bitmap)) return call.Finish(KT_ERROR_INVALID_PARAMETER);

    const int paletteRoom = PaletteRoom(bitsPerPixel);
    const SIZE_T paletteBytes = static_cast<SIZE_T>(paletteRoom) * sizeof(RGBQUAD);
    const SIZE_T pixelBytes = memory == kMemoryToolkit ? static_cast<SIZE_T>(stride * height) : 0;
    // One block: the pixels the toolkit owns, then the palette copy.
    BYTE* block = nullptr;
    if (pixelBytes + paletteBytes > 0) {
        block = static_cast<BYTE*>(HeapBlock(pixelBytes + paletteBytes));
        if (!block) return call.Finish(KT_ERROR_NO_MEMORY);
    }
    BitmapFields f;
    f.size = size;
    f.allocation = block;
    f.pixels = memory == kMemoryToolkit ? block : static_cast<BYTE*>(data);
    f.width = width;
    f.height = height;
    f.bitsPerPixel = bitsPerPixel;
    f.stride = static_cast<int>(stride);
    f.memory = memory;
    f.rowOrder = rowOrder;
    f.colorOrder = colorOrder;
    f.length = memory == kMemoryToolkit ? static_cast<int>(pixelBytes) : length;
    if (paletteRoom) {
        f.palette = reinterpret_cast<RGBQUAD*>(block + pixelBytes);
        if (palette) {
            std::memcpy(f.palette, palette, paletteBytes);
            f.paletteEntries = paletteRoom;
        }
    }
    f.tag = kBitmapTagValue;
    std::memset(bitmap, 0, size);
    WriteBitmap(bitmap, f);
    WriteWord(bitmap, kBitmapFlagsOffset, kBitmapAllocated | call.CreateFlagsMask());
    return call.Finish(KT_SUCCESS);
}

int KAPI K_IsGrayScaleBitmap(void* bitmap) {
    Call call(Entry::IsGrayScaleBitmap, bitmap);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    if (!IsHeld(bitmap)) return call.Finish(KT_ERROR_INVALID_BITMAP);
    const BitmapFields f = ReadBitmap(bitmap);
    if (f.bitsPerPixel > 8) return call.Finish(0);
    // Without colours of its own, an 8-bit bitmap is read as grey levels.
    if (f.paletteEntries == 0) return call.Finish(f.bitsPerPixel == 8 ? 1 : 0);
    for (int i = 0; i < f.paletteEntries; ++i) {
        const RGBQUAD& c = f.palette[i];
        if (c.rgbRed != c.rgbGreen || c.rgbGreen != c.rgbBlue) return call.Finish(0);
    }
    return call.Finish(1);
}

int KAPI K_PutBitmapColors(void* bitmap, int first, int count, const RGBQUAD* colors) {
    Call call(Entry::PutBitmapColors, bitmap, first, count, colors);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    if (!IsHeld(bitmap)) return call.Finish(KT_ERROR_INVALID_BITMAP);
    BitmapFields f = ReadBitmap(bitmap);
    const int room = PaletteRoom(f.bitsPerPixel);
    if (!colors || first < 0 || count < 0 || count > room || first > room - count || !f.palette) {
        return call.Finish(KT_ERROR_INVALID_PARAMETER);
    }
    std::memcpy(f.palette + first, colors, static_cast<size_t>(count) * sizeof(RGBQUAD));
    if (first + count > f.paletteEntries) {
        f.paletteEntries = first + count;
        WriteWord(bitmap, kBitmapPaletteEntries, static_cast<DWORD>(f.paletteEntries));
    }
    return call.Finish(KT_SUCCESS);
}

int KAPI K_PutBitmapRowCol(void* bitmap, const void* buffer, int row, int column, int bytes) {
    Call call(Entry::PutBitmapRowCol, bitmap, buffer, row, column, bytes);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    // Only pixels the toolkit owns are written to.
    if (!IsHeld(bitmap) || ReadWord(bitmap, kBitmapMemory) != static_cast<DWORD>(kMemoryToolkit)) {
        return call.Finish(KT_ERROR_INVALID_BITMAP);
    }
    const BitmapFields f = ReadBitmap(bitmap);
    if (!buffer || bytes < 0 || row < 0 || row >= f.height || column < 0 || column >= f.width) {
        return call.Finish(KT_ERROR_INVALID_PARAMETER);
    }
    const long long start =
        static_cast<long long>(row) * f.stride + static_cast<long long>(column) * f.bitsPerPixel / 8;
    long long count = start < f.length ? f.length - start : 0;
    if (count > bytes) count = bytes;
    const int limit = call.ShortCopyLimit();
    if (limit >= 0 && count > limit) count = limit;
    if (count > 0) std::memcpy(f.pixels + start, buffer, static_cast<size_t>(count));
    return call.Finish(static_cast<int>(count));
}

#if KV_KIT_LAYOUT != 15
int KAPI K_VersionInfo(void* versionInfo, UINT size) {
    Call call(Entry::VersionInfo, versionInfo, size);
    int code;
    if (call.Injected(&code)) return call.Finish(code);
    if (!versionInfo || size != kLayout.versionInfoSize) return call.Finish(KT_ERROR_INVALID_PARAMETER);
    int major = KV_KIT_LAYOUT;
    int minor = 0;
    OwnFileVersion(&major, &minor);
    std::memset(versionInfo, 0, size);
    WriteWord(versionInfo, kVersionMajorOffset, static_cast<DWORD>(major));
    WriteWord(versionInfo, kVersionMinorOffset, static_cast<DWORD>(minor));
    return call.Finish(KT_SUCCESS);
}
#endif

}  // extern "C"
