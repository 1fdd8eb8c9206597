/*
 * Maps media subtypes to ColorFormat codes and derives strides, frame sizes, alignments and
 * palette facts from those codes or from bitmap headers. The table kColorFormats, with the code as
 * its index, feeds the lookups, and GetColorFormat searches the same table from the front. Row and
 * frame arithmetic runs in 64 bits in StrideOf and FrameBytes, and the public functions narrow the
 * results. GetAlignedFrameLayout and GetVisibleSizeAndStride test the range before they narrow;
 * for the Compute functions the caller keeps the size within range. The palette functions find the
 * entries through biSize and judge or copy them.
 */
#include "common/media/ColorFormats.h"

#include <cstring>
#include <initializer_list>

#include <dshow.h>

#include "common/media/FormatBlockLayout.h"
#include "common/media/MediaGuids.h"

using namespace formatblock;

namespace {

constexpr DWORD kYuy2 = FourCC('Y', 'U', 'Y', '2');
constexpr DWORD kUyvy = FourCC('U', 'Y', 'V', 'Y');
constexpr DWORD kYv12 = FourCC('Y', 'V', '1', '2');
constexpr DWORD kYvyu = FourCC('Y', 'V', 'Y', 'U');
constexpr DWORD kIyu2 = FourCC('I', 'Y', 'U', '2');
constexpr DWORD kIyu1 = FourCC('I', 'Y', 'U', '1');
constexpr DWORD kY41p = FourCC('Y', '4', '1', 'P');
constexpr DWORD kYvu9 = FourCC('Y', 'V', 'U', '9');
constexpr DWORD kIy41 = FourCC('I', 'Y', '4', '1');
constexpr DWORD kIuyv = FourCC('I', 'U', 'Y', 'V');
constexpr DWORD kI420 = FourCC('I', '4', '2', '0');
constexpr DWORD kIyuv = FourCC('I', 'Y', 'U', 'V');
constexpr DWORD kV210 = FourCC('V', '2', '1', '0');
constexpr DWORD kV210Lower = FourCC('v', '2', '1', '0');
constexpr DWORD kNv12 = FourCC('N', 'V', '1', '2');
constexpr DWORD kP010 = FourCC('P', '0', '1', '0');
constexpr DWORD kKgry = FourCC('K', 'G', 'R', 'Y');

struct ColorFormatRow {
    const GUID* subtype;
    // Bits per pixel averaged over all planes, such as 12 for YV12. StrideOf does not use it for
    // planar formats or V210.
    WORD bitCount;
    DWORD compression;
    bool planar;
    // The size in pixels must be a multiple of alignX by alignY; GetAlignedFrameLayout rounds to
    // these. Neither may be 0, because they are divisors there.
    BYTE alignX;
    BYTE alignY;
};

// Indexed by ColorFormat; GetColorFormat searches it in this order.
const ColorFormatRow kColorFormats[] = {
    {&MEDIASUBTYPE_RGB32, 32, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_ARGB32, 32, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_RGB24, 24, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_RGB555, 16, BI_BITFIELDS, false, 1, 1},
    {&MEDIASUBTYPE_RGB565, 16, BI_BITFIELDS, false, 1, 1},
    {&MEDIASUBTYPE_RGB8, 8, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_RGB8, 8, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_RGB4, 4, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_RGB4, 4, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_RGB1, 1, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_RGB1, 1, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_KGRY, 12, kKgry, false, 1, 1},
    {&MEDIASUBTYPE_KGRY, 16, kKgry, false, 1, 1},
    {&MEDIASUBTYPE_YUY2, 16, kYuy2, false, 2, 1},
    {&MEDIASUBTYPE_UYVY, 16, kUyvy, false, 2, 1},
    {&MEDIASUBTYPE_YV12, 12, kYv12, true, 2, 2},
    {&MEDIASUBTYPE_YVYU, 16, kYvyu, false, 2, 1},
    {&MEDIASUBTYPE_IYU2, 24, kIyu2, false, 1, 1},
    {&MEDIASUBTYPE_IYU1, 12, kIyu1, false, 4, 1},
    {&MEDIASUBTYPE_Y41P, 12, kY41p, false, 8, 1},
    {&MEDIASUBTYPE_YVU9, 9, kYvu9, true, 4, 4},
    {&MEDIASUBTYPE_IY41, 12, kIy41, false, 8, 1},
    {&MEDIASUBTYPE_IUYV, 16, kIuyv, false, 2, 1},
    {&MEDIASUBTYPE_I420, 12, kI420, true, 2, 2},
    {&MEDIASUBTYPE_IYUV, 12, kIyuv, true, 2, 2},
    {&MEDIASUBTYPE_V210, 22, kV210, false, 6, 1},
    {&MEDIASUBTYPE_NV12, 12, kNv12, true, 2, 2},
    {&MEDIASUBTYPE_Y800, 8, BI_RGB, false, 1, 1},
    {&MEDIASUBTYPE_P010, 24, kP010, true, 2, 2},
};
constexpr int kColorFormatCount = static_cast<int>(sizeof(kColorFormats) / sizeof(kColorFormats[0]));
// This checks the number of rows, not their order. A new row must stand at the position that its
// enum value gives, or each lookup by code from there on reads the wrong format.
static_assert(kColorFormatCount == CF_UNKNOWN, "one row per colour format");

// ColorFormat is an int underneath, so a caller can pass a negative code; both ends are tested
// before the table is indexed.
bool IsKnown(ColorFormat code) { return code >= 0 && code < kColorFormatCount; }

// 16 bytes for each group of six pixels, rows a multiple of 128 bytes.
LONGLONG V210Stride(LONGLONG width) { return ((width + 5) / 6 * 16 + 127) & ~127ll; }

// P010 is marked planar too, so its test must come first: two bytes a sample make 3840 bytes for
// 1920 pixels, where the planar rule would give 1920. For V210, 1280 pixels are 214 groups or 3424
// bytes, rounded up to 3456.
LONGLONG StrideOf(ColorFormat code, LONG width, WORD bitCount, BOOL planar) {
    if (code == CF_P010) return 2ll * width;
    if (planar) return width;
    if (code == CF_V210) return V210Stride(width);
    return DibRowBytes(bitCount, width);
}

// Formats with a full luma plane and chroma at half size in both directions.
bool HasHalfChromaPlanes(ColorFormat code) {
    // YVU9 is planar but not in this list, because its chroma is a quarter in each direction;
    // FrameBytes sizes it by the bit count instead.
    return code == CF_YV12 || code == CF_NV12 || code == CF_I420 || code == CF_IYUV || code == CF_P010;
}

// The counterpart of StrideOf for a header whose ColorFormat is not known: the compression code
// alone picks the rule, and anything not listed is treated as packed rows of biBitCount bits. The
// result follows the sign of biWidth for the planar codes, so the caller must refuse a negative
// width.
LONGLONG StrideOfCompression(const BITMAPINFOHEADER& header) {
    switch (header.biCompression) {
    case kYv12:
    case kI420:
    case kNv12:
    case kIyuv:
    case kYvu9:
        return header.biWidth;
    case kP010:
        return 2ll * header.biWidth;
    case kV210:
    case kV210Lower:
        return V210Stride(header.biWidth);
    default:
        return DibRowBytes(header.biBitCount, header.biWidth);
    }
}

// "KGRY" needs the whole VIDEOINFOHEADER and the grey-scale data behind it.
ColorFormat KgryColorFormat(const AM_MEDIA_TYPE& type) {
    const BITMAPINFOHEADER* header = HeaderAt(type, kVideoInfoHeaderOffset);
    if (!header || type.cbFormat < kVideoInfoBytes) return CF_UNKNOWN;
    // The sum is taken in 64 bits: a biClrUsed of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass the test below.
    const ULONGLONG needed = static_cast<ULONGLONG>(header->biSize) + 4ull * header->biClrUsed + kCommonBytes;
    if (needed > type.cbFormat) return CF_UNKNOWN;
    if (header->biBitCount == 16) return CF_KGRY16;
    if (header->biBitCount == 12) return CF_KGRY12;
    return CF_UNKNOWN;
}

// biClrUsed, or 2^biBitCount for 0 or more than that.
DWORD GreyPaletteCount(const BITMAPINFOHEADER& header) {
    // Callers must have limited biBitCount to 8, which keeps the shift in range: 8 bits give 256,
    // 4 give 16 and 1 gives 2.
    const DWORD full = 1u << header.biBitCount;
    return header.biClrUsed == 0 || header.biClrUsed > full ? full : header.biClrUsed;
}

// `available` bytes follow the header's start.
BOOL HasGreyPaletteWithin(const BITMAPINFOHEADER& header, ULONGLONG available) {
    // The biSize test must precede the subtraction below, which is unsigned and would wrap to a
    // huge number of entries.
    if (header.biBitCount > 8 || header.biSize > available) return FALSE;
    const ULONGLONG held = (available - header.biSize) / kPaletteEntryBytes;
    const DWORD count = GreyPaletteCount(header);
    // A block that ends early is judged by the entries it holds, and the ramp is stretched over
    // those alone. No entries at all means no grey palette, since IsGreyRamp refuses a count of 0.
    const int entries = static_cast<int>(held < count ? held : count);
    return IsGreyRamp(reinterpret_cast<const RGBQUAD*>(GetBitmapColorData(&header)), entries);
}

}  // namespace

ColorFormat GetColorFormat(const AM_MEDIA_TYPE* type) {
    if (!type) return CF_UNKNOWN;
    for (int i = 0; i < kColorFormatCount; ++i) {
        const ColorFormat code = static_cast<ColorFormat>(i);
        // V210 has one row but two subtype GUIDs, so the second one is accepted here next to the
        // table's own.
        const bool matches = IsEqualGUID(type->subtype, *kColorFormats[i].subtype) ||
                             (code == CF_V210 && IsEqualGUID(type->subtype, MEDIASUBTYPE_v210));
        if (!matches) continue;
        // The first matching row decides. The grey rows stand before the RGB rows with the same
        // GUID, so the palette must be examined here to tell the two apart.
        switch (code) {
        case CF_GREY8:
        case CF_GREY4:
        case CF_GREY1:
            // The palette code follows each grey code.
            return HasGreyPalette(type) ? code : static_cast<ColorFormat>(code + 1);
        // Both KGRY rows share one GUID, so the search always stops at the 12-bit row and the
        // block's own header chooses between 12 and 16 bits.
        case CF_KGRY12:
            return KgryColorFormat(*type);
        default:
            return code;
        }
    }
    return CF_UNKNOWN;
}

HRESULT GetColorFormatBits(ColorFormat code, WORD* bitCount, DWORD* compression, BOOL* planar) {
    *planar = FALSE;
    // For an unknown code the bit count and compression stay unwritten, so a caller must test the
    // result or preset them.
    if (!IsKnown(code)) return VFW_E_INVALID_MEDIA_TYPE;
    *bitCount = kColorFormats[code].bitCount;
    *compression = kColorFormats[code].compression;
    *planar = kColorFormats[code].planar ? TRUE : FALSE;
    return S_OK;
}

const GUID* GetColorFormatSubtype(ColorFormat code) { return IsKnown(code) ? kColorFormats[code].subtype : &GUID_NULL; }

void GetColorFormatAlignment(ColorFormat code, LONG* horizontal, LONG* vertical) {
    *horizontal = IsKnown(code) ? kColorFormats[code].alignX : 1;
    *vertical = IsKnown(code) ? kColorFormats[code].alignY : 1;
}

LONG ComputeStride(ColorFormat code, LONG width, WORD bitCount, BOOL planar) {
    return static_cast<LONG>(StrideOf(code, width, bitCount, planar));
}

namespace {

// The frame's bytes for a row stride, in 64 bits.
LONGLONG FrameBytes(ColorFormat code, LONGLONG rowStride, LONG height, WORD bitCount, BOOL planar) {
    // The sign of the height only tells the row order, so it is dropped for the size.
    const LONGLONG rows = Magnitude(height);
    const LONGLONG base = rows * rowStride;
    // Two chroma planes of half stride and half height hold as many bytes as half a stride times
    // the even number of rows. NV12 at 640 x 480 gives 307200 + 320 * 480 = 460800. An odd last
    // row adds no chroma.
    if (HasHalfChromaPlanes(code)) return base + (rowStride + 1) / 2 * (rows & ~1ll);
    // YVU9: one chroma sample per 4 x 4 pixels in each of two planes.
    if (planar) return (bitCount * base + 7) / 8;
    return base;
}

}  // namespace

void ComputeStrideAndImageSize(ColorFormat code, LONG width, LONG height, WORD bitCount, BOOL planar, LONG* stride,
                               DWORD* imageSize) {
    // The frame size is computed from the 64-bit stride, not from the narrowed value that goes to
    // the caller.
    const LONGLONG rowStride = StrideOf(code, width, bitCount, planar);
    *stride = static_cast<LONG>(rowStride);
    if (imageSize) *imageSize = static_cast<DWORD>(FrameBytes(code, rowStride, height, bitCount, planar));
}

HRESULT GetStrideAndImageSize(ColorFormat code, LONG width, LONG height, LONG* stride, DWORD* imageSize) {
    if (!stride) return E_POINTER;
    WORD bitCount = 0;
    DWORD compression = 0;
    BOOL planar = FALSE;
    // The bad code is caught here, before the stride or the image size is written.
    const HRESULT hr = GetColorFormatBits(code, &bitCount, &compression, &planar);
    if (FAILED(hr)) return hr;
    ComputeStrideAndImageSize(code, width, height, bitCount, planar, stride, imageSize);
    return S_OK;
}

// The outputs are written only after the last check, so a failed call leaves them as they were. A
// YV12 width of 719 becomes 718, or 720 with roundUp.
HRESULT GetAlignedFrameLayout(ColorFormat code, LONG width, LONG height, BOOL roundUp, LONG* outWidth, LONG* outHeight,
                              LONG* stride, DWORD* imageSize, WORD* bitCount, DWORD* compression) {
    LONG alignX = 1;
    LONG alignY = 1;
    GetColorFormatAlignment(code, &alignX, &alignY);
    // Unsigned arithmetic lets a negative, top-down height pass through: -480 becomes 4294966816,
    // is rounded as such and turns back into -480 in the cast below. A negative width ends above
    // MAXLONG and is refused.
    DWORD alignedWidth = static_cast<DWORD>(width);
    DWORD alignedHeight = static_cast<DWORD>(height);
    if (roundUp) {
        alignedWidth += alignX - 1;
        alignedHeight += alignY - 1;
    }
    alignedWidth = alignedWidth / alignX * alignX;
    alignedHeight = alignedHeight / alignY * alignY;
    if (alignedWidth == 0 || alignedHeight == 0) return E_INVALIDARG;
    // A negative width, or a frame whose stride or size a peer's numbers
    // push past what the fields hold, has no layout.
    if (alignedWidth > MAXLONG) return E_INVALIDARG;

    WORD bits = 0;
    DWORD compressionValue = 0;
    BOOL planar = FALSE;
    if (FAILED(GetColorFormatBits(code, &bits, &compressionValue, &planar))) return E_INVALIDARG;
    const LONGLONG rowStride = StrideOf(code, static_cast<LONG>(alignedWidth), bits, planar);
    const LONGLONG size = FrameBytes(code, rowStride, static_cast<LONG>(alignedHeight), bits, planar);
    // Both limits are tested on the 64-bit values, because after the casts below an overflow could
    // no longer be seen.
    if (rowStride > MAXLONG || size > MAXDWORD) return E_INVALIDARG;
    *outWidth = static_cast<LONG>(alignedWidth);
    *outHeight = static_cast<LONG>(alignedHeight);
    *stride = static_cast<LONG>(rowStride);
    *imageSize = static_cast<DWORD>(size);
    *bitCount = bits;
    *compression = compressionValue;
    return S_OK;
}

HRESULT GetVisibleSizeAndStride(const RECT& source, const BITMAPINFOHEADER& header, LONG* width, LONG* height,
                                LONG* stride, LONG* rowCount) {
    // A negative width, or a stride beyond a LONG, describes no rows.
    const LONGLONG rowStride = StrideOfCompression(header);
    if (header.biWidth < 0 || rowStride > MAXLONG) return E_INVALIDARG;
    // Only the visible size follows the rectangle. The stride and row count stay those of the
    // whole picture, since rows are stepped over at full width even when part of each is shown.
    ClipRectSize(source, header.biWidth, ClampedMagnitude(header.biHeight), width, height);
    *stride = static_cast<LONG>(rowStride);
    *rowCount = ClampedMagnitude(header.biHeight);
    return S_OK;
}

void ClipRectSize(const RECT& rect, LONG maxWidth, LONG maxHeight, LONG* width, LONG* height) {
    // IsRectEmpty also holds for a rectangle whose right or bottom edge lies before the opposite
    // one, so such a rectangle stands for the whole picture as well.
    if (IsRectEmpty(&rect)) {
        *width = maxWidth;
        *height = maxHeight;
        return;
    }
    // Not empty: both differences are positive, though perhaps beyond a LONG.
    const LONGLONG rectWidth = static_cast<LONGLONG>(rect.right) - rect.left;
    const LONGLONG rectHeight = static_cast<LONGLONG>(rect.bottom) - rect.top;
    *width = rectWidth > maxWidth ? maxWidth : static_cast<LONG>(rectWidth);
    *height = rectHeight > maxHeight ? maxHeight : static_cast<LONG>(rectHeight);
}

// The subtype alone decides, so a type that GetColorFormat reports as grey counts as RGB here.
BOOL IsRgbSubtype(const AM_MEDIA_TYPE* type) {
    if (!type) return FALSE;
    for (const GUID* subtype : {&MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB555,
                                &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB8, &MEDIASUBTYPE_RGB4, &MEDIASUBTYPE_RGB1}) {
        if (IsEqualGUID(type->subtype, *subtype)) return TRUE;
    }
    return FALSE;
}

// The number means a palette only at 8 bits or less; a 16-bit header with biClrUsed 0 yields
// 65536. The modulo keeps the shift defined for any biBitCount.
DWORD GetPaletteEntryCount(const BITMAPINFOHEADER& header) {
    if (header.biClrUsed >= 1 && header.biClrUsed <= 256) return header.biClrUsed;
    return 1u << (header.biBitCount % 32);
}

// Going by biSize instead of the structure's size skips any header extension. The header must
// therefore lie in its full block, not in a lone copy of the structure.
BYTE* GetBitmapColorData(BITMAPINFOHEADER* header) { return reinterpret_cast<BYTE*>(header) + header->biSize; }

const BYTE* GetBitmapColorData(const BITMAPINFOHEADER* header) {
    return reinterpret_cast<const BYTE*>(header) + header->biSize;
}

void CopyBitmapPalette(BITMAPINFOHEADER* destination, const BITMAPINFOHEADER* source) {
    if (source->biBitCount > 8) return;
    CopyPaletteEntries(destination, source, GetPaletteEntryCount(*source));
}

BOOL IsGreyRamp(const RGBQUAD* entries, int count) {
    if (!entries || count == 0) return FALSE;
    if (count < 0) return TRUE;
    for (int i = 0; i < count; ++i) {
        const RGBQUAD& entry = entries[i];
        if (entry.rgbBlue != entry.rgbGreen || entry.rgbGreen != entry.rgbRed) return FALSE;
        // A single entry has no ramp, and count - 1 would be a zero divisor; any grey passes then.
        if (count > 1) {
            // With 16 entries the step is 17: entry 5 is expected at 85, so 83 to 87 pass.
            const int expected = i * 255 / (count - 1);
            const int difference = entry.rgbRed - expected;
            if (difference > 2 || difference < -2) return FALSE;
        }
    }
    return TRUE;
}

BOOL HasGreyPalette(const AM_MEDIA_TYPE* type) {
    if (!type) return FALSE;
    const ULONG offset =
        IsEqualGUID(type->formattype, FORMAT_VideoInfo2) ? kVideoInfo2HeaderOffset : kVideoInfoHeaderOffset;
    const BITMAPINFOHEADER* header = HeaderAt(*type, offset);
    if (!header) return FALSE;
    // HasGreyPaletteWithin counts from the header's start, so the bytes before the header are
    // taken off.
    return HasGreyPaletteWithin(*header, type->cbFormat - offset);
}

BOOL IsGreyVideoInfo(const VIDEOINFOHEADER* header) {
    if (!header) return FALSE;
    // No block size is known here, so the limit is set to the largest number and the palette's
    // full count is read.
    return HasGreyPaletteWithin(header->bmiHeader, ~0ull);
}

BOOL IsGreyVideoInfo2(const VIDEOINFOHEADER2* header) {
    if (!header) return FALSE;
    return HasGreyPaletteWithin(header->bmiHeader, ~0ull);
}
