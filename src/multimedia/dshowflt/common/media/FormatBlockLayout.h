// Where the parts of the video format blocks lie, and the bounds arithmetic
// that keeps every read and write inside a block; for the media utilities
// only. Sizes are added in 64 bits: header fields come from other filters.
#pragma once

#include <cstring>

#include <windows.h>
#include <strmif.h>

#include "common/media/ColorFormats.h"

namespace formatblock {

constexpr ULONG kCommonBytes = 48;  // rcSource .. AvgTimePerFrame, alike in every video block
constexpr ULONG kTargetOffset = 16;
constexpr ULONG kAvgTimePerFrameOffset = 40;
constexpr ULONG kVideoInfoHeaderOffset = 48;
constexpr ULONG kVideoInfo2HeaderOffset = 72;
constexpr ULONG kVideoInfoBytes = 88;
constexpr ULONG kVideoInfo2Bytes = 112;
constexpr ULONG kMpeg2HeaderBytes = 132;  // the MPEG-2 block up to its sequence header
constexpr ULONG kMpeg2VideoInfoBytes = 136;
constexpr ULONG kKgryVideoInfoBytes = 144;
constexpr ULONG kBitmapHeaderBytes = sizeof(BITMAPINFOHEADER);
constexpr ULONG kMaskBytes = 3 * sizeof(DWORD);
constexpr ULONG kPaletteEntryBytes = sizeof(RGBQUAD);

constexpr DWORD FourCC(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

// What an operation reads the bitmap header of a video block for; each use
// has its own minimum block sizes.
enum class HeaderUse {
    Picture,       // the picture size and aspect
    TargetLayout,  // the target rectangle and the header
    Rectangles,    // both rectangles and the header
    ColourTable,   // the colour data behind the header
};

// Where the format type's bitmap header lies and how large a block must be
// for the use; false for a format type that the use does not read.
bool VideoHeaderLayout(REFGUID formatType, HeaderUse use, ULONG* headerOffset, ULONG* minimumBytes);

// 64 bits: the magnitude of the lowest LONG does not fit in a LONG.
inline LONGLONG Magnitude(LONG value) { return value < 0 ? -static_cast<LONGLONG>(value) : value; }

// |value| for operations that take a LONG: the lowest LONG gives the highest.
inline LONG ClampedMagnitude(LONG value) {
    const LONGLONG magnitude = Magnitude(value);
    return magnitude > MAXLONG ? MAXLONG : static_cast<LONG>(magnitude);
}

// The block exists and holds its first `end` bytes.
inline bool BlockHolds(const AM_MEDIA_TYPE& type, ULONGLONG end) {
    return type.pbFormat != nullptr && end <= type.cbFormat;
}

// The bitmap header at `offset`, when the block holds all 40 bytes of it.
inline const BITMAPINFOHEADER* HeaderAt(const AM_MEDIA_TYPE& type, ULONG offset) {
    if (!BlockHolds(type, static_cast<ULONGLONG>(offset) + kBitmapHeaderBytes)) return nullptr;
    return reinterpret_cast<const BITMAPINFOHEADER*>(type.pbFormat + offset);
}

// Whether `bytes` bytes from `start` lie within `available` bytes.
inline bool Fits(ULONGLONG start, ULONGLONG bytes, ULONGLONG available) {
    return start <= available && bytes <= available - start;
}

// The palette entries that a block of `blockBytes` holds from `paletteStart`
// (both counted from the block's start): the palette's own count, or what
// those bytes hold, whichever is smaller.
inline DWORD PaletteEntriesHeld(const BITMAPINFOHEADER& header, ULONGLONG paletteStart, ULONGLONG blockBytes) {
    if (paletteStart > blockBytes) return 0;
    const ULONGLONG held = (blockBytes - paletteStart) / kPaletteEntryBytes;
    const DWORD count = GetPaletteEntryCount(header);
    return held < count ? static_cast<DWORD>(held) : count;
}

// The DWORD-aligned row of a DIB.
inline LONGLONG DibRowBytes(WORD bitCount, LONGLONG width) { return ((bitCount * width + 31) / 8) & ~3ll; }

// `count` entries from behind the source header to behind the destination
// header, whose biClrUsed becomes the count. The caller has checked both.
inline void CopyPaletteEntries(BITMAPINFOHEADER* destination, const BITMAPINFOHEADER* source, DWORD count) {
    memcpy(GetBitmapColorData(destination), GetBitmapColorData(source), count * kPaletteEntryBytes);
    destination->biClrUsed = count;
}

}  // namespace formatblock
