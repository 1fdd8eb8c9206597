// The toolkit's own view of a BITMAPHANDLE, shared by the kernel (which
// fills and frees it) and the file module (which reads it to save). The two
// modules never import each other, so this header is their whole contract.
//
// Every private field lies below 168 bytes, the smallest handle of any
// version, so the layout is the same for all of them. Bytes 36 (flags,
// bit 0 while the toolkit holds the bitmap) and 88 (the page delay, written
// by the caller) belong to the callers and stay off this layout. Width,
// height, bits per pixel and bytes per line sit at 12 to 24, where the
// callers' getters look for them.
#pragma once

#include <cstring>

#include <windows.h>

#include "ToolkitApi.h"

namespace kit {

static_assert(sizeof(void*) == 4, "the handle stores 32-bit pointers");

enum BitmapOffset : UINT {
    kBitmapSize = 0,        // the size given at create: the version of the kernel that made it
    kBitmapPixels = 4,      // first byte of the bottom row
    kBitmapAllocation = 8,  // the toolkit's own block (pixels and/or palette); NULL when none
    kBitmapWidth = 12,
    kBitmapHeight = 16,
    kBitmapBitsPerPixel = 20,
    kBitmapStride = 24,  // bytes per line, padded to 4
    kBitmapMemory = 28,  // kMemoryToolkit or kMemoryCaller
    kBitmapRowOrder = 32,
    // 36: the callers' flags word
    kBitmapColorOrder = 40,
    kBitmapLength = 44,  // bytes readable at the pixel pointer
    kBitmapPaletteEntries = 48,
    kBitmapPalette = 52,  // the toolkit's copy; room for 1 << bits entries
    kBitmapTag = 56,      // kBitmapTagValue while the toolkit holds the bitmap
    kBitmapPrivateEnd = 60,
};
static_assert(kBitmapRowOrder + 4 == kBitmapFlagsOffset && kBitmapColorOrder == kBitmapFlagsOffset + 4,
              "the flags word stays the callers'");
static_assert(kBitmapPrivateEnd <= kBitmapDelayOffset, "private fields stay off the delay");

// Tells a handle the toolkit filled from bytes someone else wrote there.
constexpr DWORD kBitmapTagValue = 0x4D42564B;

inline DWORD ReadWord(const void* image, UINT offset) {
    DWORD value;
    std::memcpy(&value, static_cast<const BYTE*>(image) + offset, sizeof(value));
    return value;
}

inline void WriteWord(void* image, UINT offset, DWORD value) {
    std::memcpy(static_cast<BYTE*>(image) + offset, &value, sizeof(value));
}

inline UINT DibStride(int width, int bitsPerPixel) {
    return static_cast<UINT>((static_cast<unsigned long long>(width) * bitsPerPixel + 31) / 32 * 4);
}

inline bool IsBitmapDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

struct BitmapFields {
    UINT size = 0;
    BYTE* pixels = nullptr;
    void* allocation = nullptr;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int stride = 0;
    int memory = 0;
    int rowOrder = 0;
    int colorOrder = 0;
    int length = 0;
    int paletteEntries = 0;
    RGBQUAD* palette = nullptr;
    DWORD tag = 0;
};

inline BitmapFields ReadBitmap(const void* handle) {
    BitmapFields f;
    f.size = ReadWord(handle, kBitmapSize);
    f.pixels = reinterpret_cast<BYTE*>(static_cast<UINT_PTR>(ReadWord(handle, kBitmapPixels)));
    f.allocation = reinterpret_cast<void*>(static_cast<UINT_PTR>(ReadWord(handle, kBitmapAllocation)));
    f.width = static_cast<int>(ReadWord(handle, kBitmapWidth));
    f.height = static_cast<int>(ReadWord(handle, kBitmapHeight));
    f.bitsPerPixel = static_cast<int>(ReadWord(handle, kBitmapBitsPerPixel));
    f.stride = static_cast<int>(ReadWord(handle, kBitmapStride));
    f.memory = static_cast<int>(ReadWord(handle, kBitmapMemory));
    f.rowOrder = static_cast<int>(ReadWord(handle, kBitmapRowOrder));
    f.colorOrder = static_cast<int>(ReadWord(handle, kBitmapColorOrder));
    f.length = static_cast<int>(ReadWord(handle, kBitmapLength));
    f.paletteEntries = static_cast<int>(ReadWord(handle, kBitmapPaletteEntries));
    f.palette = reinterpret_cast<RGBQUAD*>(static_cast<UINT_PTR>(ReadWord(handle, kBitmapPalette)));
    f.tag = ReadWord(handle, kBitmapTag);
    return f;
}

inline void WriteBitmap(void* handle, const BitmapFields& f) {
    WriteWord(handle, kBitmapSize, f.size);
    WriteWord(handle, kBitmapPixels, static_cast<DWORD>(reinterpret_cast<UINT_PTR>(f.pixels)));
    WriteWord(handle, kBitmapAllocation, static_cast<DWORD>(reinterpret_cast<UINT_PTR>(f.allocation)));
    WriteWord(handle, kBitmapWidth, static_cast<DWORD>(f.width));
    WriteWord(handle, kBitmapHeight, static_cast<DWORD>(f.height));
    WriteWord(handle, kBitmapBitsPerPixel, static_cast<DWORD>(f.bitsPerPixel));
    WriteWord(handle, kBitmapStride, static_cast<DWORD>(f.stride));
    WriteWord(handle, kBitmapMemory, static_cast<DWORD>(f.memory));
    WriteWord(handle, kBitmapRowOrder, static_cast<DWORD>(f.rowOrder));
    WriteWord(handle, kBitmapColorOrder, static_cast<DWORD>(f.colorOrder));
    WriteWord(handle, kBitmapLength, static_cast<DWORD>(f.length));
    WriteWord(handle, kBitmapPaletteEntries, static_cast<DWORD>(f.paletteEntries));
    WriteWord(handle, kBitmapPalette, static_cast<DWORD>(reinterpret_cast<UINT_PTR>(f.palette)));
    WriteWord(handle, kBitmapTag, f.tag);
}

// Whether the toolkit holds this handle's bitmap: bit 0 set and the fields
// its own kernel wrote for a handle of `size` bytes.
inline bool IsHeldBitmap(const void* handle, UINT size) {
    if (!handle || !(ReadWord(handle, kBitmapFlagsOffset) & kBitmapAllocated)) return false;
    const BitmapFields f = ReadBitmap(handle);
    return f.tag == kBitmapTagValue && f.size == size && f.pixels && f.width > 0 && f.height > 0 &&
           IsBitmapDepth(f.bitsPerPixel) && f.length >= 0;
}

}  // namespace kit
