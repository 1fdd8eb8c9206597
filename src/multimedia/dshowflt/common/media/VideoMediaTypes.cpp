/*
 * Builds format blocks for uncompressed video and inspects or adjusts existing ones, working
 * directly on the bytes of pbFormat. BuildVideoMediaType gets the frame layout first, then writes
 * the headers and the masks or palette behind them. CheckVideoMediaType filters on format type,
 * major type and mask, then tries the strict RGB rows and, if these do not decide, the remaining
 * rows. The pixel aspect and orientation queries both rest on GetPictureSizeAndAspect.
 * ApplyVideoInfo2Geometry and FixNtscFrameDuration change a block in place and leave its length
 * alone.
 */
#include "common/media/VideoMediaTypes.h"

#include <cstring>

#include <dshow.h>

#include <dshowbase/MediaType.h>

#include "common/VideoFormatMatching.h"
#include "common/VideoRatios.h"
#include "common/media/FormatBlockConversion.h"
#include "common/media/FormatBlockLayout.h"
#include "common/media/MediaGuids.h"
#include "common/media/MediaTypeAccess.h"

using namespace formatblock;

namespace {

// A frame at 30000/1001 per second lasts 333666.67 units of 100 ns, which is 333667 rounded and
// 333666 cut off. FixNtscFrameDuration turns the first into the second.
constexpr REFERENCE_TIME kNtscFrameDurationRounded = 333667;
constexpr REFERENCE_TIME kNtscFrameDuration = 333666;
// Bits per second for an image per frame duration: 8 bits x 10,000,000 units.
constexpr int kBitsPerByteAndSecond = 80000000;

struct Rgb {
    BYTE red;
    BYTE green;
    BYTE blue;
};

// The pixel value is the index, so the order matters: a 4-bit pixel of 9 shows as {255, 0, 0}.
const Rgb kSixteenColours[16] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// Copied to and compared with the bytes of a format block as a whole, so the order red, green,
// blue is part of the format and no field may be added.
struct Masks {
    DWORD red;
    DWORD green;
    DWORD blue;
};

// Five bits for each colour: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4. The 565 masks
// give green a sixth bit, which moves red up to bits 11 to 15.
constexpr Masks kRgb555Masks = {0x7C00, 0x03E0, 0x001F};
constexpr Masks kRgb565Masks = {0xF800, 0x07E0, 0x001F};
constexpr Masks kRgb32Masks = {0xFF0000, 0x00FF00, 0x0000FF};

// RGBQUAD stores blue first, so the arguments change places here; the fourth byte is reserved and
// stays 0.
RGBQUAD Entry(BYTE red, BYTE green, BYTE blue) { return RGBQUAD{blue, green, red, 0}; }

// Three bits of red and green, two of blue.
RGBQUAD ColourCubeEntry(int i) {
    // Rounds 255 * value / steps to the nearest integer by adding half a divisor: 3 of 7 steps
    // gives (1530 + 7) / 14 = 109.
    auto level = [](int value, int steps) { return static_cast<BYTE>((255 * value * 2 + steps) / (2 * steps)); };
    // Reads i, from 0 to 255, as the bits rrrgggbb: 0x6D splits into 3, 3 and 1 and gives red 109,
    // green 109, blue 85. Blue needs no rounding, as 255 / 3 is exactly 85.
    return Entry(level(i >> 5, 7), level((i >> 2) & 7, 7), static_cast<BYTE>(85 * (i & 3)));
}

void WritePalette(RGBQUAD* palette, ColorFormat code, WORD bitCount) {
    // The palette must have room for this many entries; BuildVideoMediaType sizes its block by the
    // same bit count.
    const int count = 1 << bitCount;
    // A one-bit palette is black and white whatever the colour code says.
    const bool grey = code == CF_GREY8 || code == CF_GREY4 || code == CF_GREY1 || bitCount == 1;
    for (int i = 0; i < count; ++i) {
        if (grey) {
            // Spreads the entries evenly from 0 to 255: 4 bits step by 17, so entry 15 is 255, and
            // 1 bit gives just 0 and 255.
            const BYTE level = static_cast<BYTE>(i * 255 / (count - 1));
            palette[i] = Entry(level, level, level);
        } else if (bitCount == 4) {
            palette[i] = Entry(kSixteenColours[i].red, kSixteenColours[i].green, kSixteenColours[i].blue);
        } else {
            palette[i] = ColourCubeEntry(i);
        }
    }
}

void WriteMasks(BYTE* where, const Masks& masks) { memcpy(where, &masks, sizeof(masks)); }

// The colour masks that follow a BI_BITFIELDS header's first 40 bytes;
// VFW_E_INVALID_MEDIA_TYPE when the block does not hold them.
HRESULT MasksEqual(const AM_MEDIA_TYPE& type, const BITMAPINFOHEADER& header, const Masks& wanted, bool* equal) {
    // The header must lie inside type.pbFormat, because its distance from the start of the block
    // gives the offset of the masks. The sum is 64 bits wide, so it cannot wrap before it is
    // compared with cbFormat.
    const ULONGLONG at =
        static_cast<ULONGLONG>(reinterpret_cast<const BYTE*>(&header) - type.pbFormat) + kBitmapHeaderBytes;
    if (!Fits(at, kMaskBytes, type.cbFormat)) return VFW_E_INVALID_MEDIA_TYPE;
    *equal = memcmp(type.pbFormat + at, &wanted, kMaskBytes) == 0;
    return S_OK;
}

// BI_RGB when allowed, or BI_BITFIELDS with the wanted masks.
HRESULT RgbCompressionMatches(const AM_MEDIA_TYPE& type, const BITMAPINFOHEADER& header, bool plainAllowed,
                              const Masks& masks, bool* matches) {
    *matches = false;
    if (header.biCompression == BI_RGB) {
        *matches = plainAllowed;
        return S_OK;
    }
    // Another compression is a plain no: S_OK with *matches false. A failure code comes back only
    // for a BI_BITFIELDS block too short for its masks.
    if (header.biCompression != BI_BITFIELDS) return S_OK;
    return MasksEqual(type, header, masks, matches);
}

// Testing the low bit also works for the negative height of a top-down picture: -480 is even, -241
// is not.
bool IsEven(LONG value) { return (value & 1) == 0; }

// The packed 4:2:2 rows: the subtype, its bit and 16 bits at an even width.
bool AcceptsPacked422(REFGUID subtype, const BITMAPINFOHEADER& header, DWORD mask) {
    const struct {
        const GUID* subtype;
        DWORD bit;
    } rows[] = {{&MEDIASUBTYPE_YUY2, VIDEO_ACCEPT_YUY2},
                {&MEDIASUBTYPE_UYVY, VIDEO_ACCEPT_UYVY},
                {&MEDIASUBTYPE_YUYV, VIDEO_ACCEPT_YUYV}};
    for (const auto& row : rows) {
        // Two neighbouring pixels share one pair of chroma samples, so an odd width would leave
        // half a pair. The height is free, as each row stands alone.
        if ((mask & row.bit) && IsEqualGUID(subtype, *row.subtype) && header.biBitCount == 16 &&
            IsEven(header.biWidth)) {
            return true;
        }
    }
    return false;
}

// The RGB rows that refuse a matching subtype whose header does not fit.
HRESULT CheckRgbRows(const AM_MEDIA_TYPE& type, const BITMAPINFOHEADER& header, DWORD mask, bool* decided) {
    *decided = true;
    const GUID& subtype = type.subtype;
    bool matches = false;
    // When the mask bit is missing, the subtype is left undecided here; CheckOtherRows has no row
    // for it and refuses it.
    if ((mask & VIDEO_ACCEPT_RGB32) &&
        (IsEqualGUID(subtype, MEDIASUBTYPE_RGB32) || IsEqualGUID(subtype, MEDIASUBTYPE_ARGB32))) {
        if (header.biBitCount != 32) return VFW_E_TYPE_NOT_ACCEPTED;
        const HRESULT hr = RgbCompressionMatches(type, header, true, kRgb32Masks, &matches);
        if (FAILED(hr)) return hr;
        return matches ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    if ((mask & VIDEO_ACCEPT_RGB24) && IsEqualGUID(subtype, MEDIASUBTYPE_RGB24)) {
        return header.biBitCount == 24 && header.biCompression == BI_RGB ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    if ((mask & (VIDEO_ACCEPT_GREY8 | VIDEO_ACCEPT_RGB8)) && IsEqualGUID(subtype, MEDIASUBTYPE_RGB8)) {
        // VIDEO_ACCEPT_GREY8 alone takes RGB8 only with a grey palette. With VIDEO_ACCEPT_RGB8 set
        // as well, any palette will do and it is not examined.
        const bool anyPalette = (mask & VIDEO_ACCEPT_RGB8) != 0;
        const bool fits = header.biBitCount == 8 && header.biCompression == BI_RGB;
        return fits && (anyPalette || HasGreyPalette(&type)) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    *decided = false;
    return S_OK;
}

// The rows after the RGB ones; a matching subtype that does not fit falls
// through to the next row.
HRESULT CheckOtherRows(const AM_MEDIA_TYPE& type, const BITMAPINFOHEADER& header, DWORD mask) {
    const GUID& subtype = type.subtype;
    bool matches = false;
    if ((mask & VIDEO_ACCEPT_RGB565) && IsEqualGUID(subtype, MEDIASUBTYPE_RGB565) && header.biBitCount == 16) {
        // At 16 bits BI_RGB means 5-5-5 by definition, so a 5-6-5 picture has to say so with
        // BI_BITFIELDS and its masks.
        const HRESULT hr = RgbCompressionMatches(type, header, false, kRgb565Masks, &matches);
        // A block too short for its masks ends the check with the error and does not fall through
        // to the next row.
        if (FAILED(hr)) return hr;
        if (matches) return S_OK;
    }
    if ((mask & VIDEO_ACCEPT_RGB555) &&
        (IsEqualGUID(subtype, MEDIASUBTYPE_RGB555) || IsEqualGUID(subtype, MEDIASUBTYPE_ARGB1555)) &&
        header.biBitCount == 16) {
        // Plain BI_RGB is enough here, since 5-5-5 is its meaning at 16 bits.
        const HRESULT hr = RgbCompressionMatches(type, header, true, kRgb555Masks, &matches);
        if (FAILED(hr)) return hr;
        if (matches) return S_OK;
    }
    if (AcceptsPacked422(subtype, header, mask)) return S_OK;
    // Chroma is halved in both directions, so width and height must both be even.
    if ((mask & VIDEO_ACCEPT_YV12) && IsEqualGUID(subtype, MEDIASUBTYPE_YV12) && header.biBitCount == 12 &&
        IsEven(header.biWidth) && IsEven(header.biHeight)) {
        return S_OK;
    }
    if ((mask & VIDEO_ACCEPT_IYU2) && IsEqualGUID(subtype, MEDIASUBTYPE_IYU2) && header.biBitCount == 24) return S_OK;
    // One subtype covers two depths, so biBitCount decides which mask bit has to be set.
    if (IsEqualGUID(subtype, MEDIASUBTYPE_KGRY) && ((header.biBitCount == 16 && (mask & VIDEO_ACCEPT_KGRY16)) ||
                                                    (header.biBitCount == 12 && (mask & VIDEO_ACCEPT_KGRY12)))) {
        return S_OK;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}

// An empty rectangle counts as not set and therefore as the whole picture.
bool ShowsPart(const RECT& rect, const RECT& whole) { return !IsRectEmpty(&rect) && !EqualRect(&rect, &whole); }

// A VIDEOINFOHEADER2 destination takes the source's flags and, unless the
// source has square pixels, its aspect (a value one above the destination's
// own size counts as that size).
void ApplyFlagsAndAspect(VIDEOINFOHEADER2* destination, const VIDEOINFOHEADER2& source) {
    destination->dwInterlaceFlags = source.dwInterlaceFlags;
    destination->dwCopyProtectFlags = source.dwCopyProtectFlags;
    destination->dwControlFlags = source.dwControlFlags;
    destination->dwReserved2 = source.dwReserved2;
    // The flags are copied before this return, so they carry over for square pixels too; the
    // destination then keeps its own aspect.
    if (PictureAspectMatches(&source)) return;
    const LONGLONG width = destination->bmiHeader.biWidth;
    const LONGLONG height = Magnitude(destination->bmiHeader.biHeight);
    // X and Y are judged separately: for a 720x480 destination, a source aspect of 721:540 becomes
    // 720:540. The sums are 64 bits wide, so adding 1 cannot overflow.
    destination->dwPictAspectRatioX =
        source.dwPictAspectRatioX == width + 1 ? static_cast<DWORD>(width) : source.dwPictAspectRatioX;
    destination->dwPictAspectRatioY =
        source.dwPictAspectRatioY == height + 1 ? static_cast<DWORD>(height) : source.dwPictAspectRatioY;
}

// A VIDEOINFOHEADER destination takes the size the source displays.
HRESULT ApplyDisplayedSize(AM_MEDIA_TYPE* destination, const VIDEOINFOHEADER2& source) {
    const BITMAPINFOHEADER& from = source.bmiHeader;
    LONG width = 0, height = 0;
    // The size starts from the target rectangle and the source frame, with the height's sign
    // removed, and is then adjusted to the picture aspect.
    ClipRectSize(source.rcTarget, from.biWidth, ClampedMagnitude(from.biHeight), &width, &height);
    FitSizeToAspectRatio(&width, &height, static_cast<int>(source.dwPictAspectRatioX),
                         static_cast<int>(source.dwPictAspectRatioY));
    // The source shows its frame unchanged, so the destination is left exactly as it is.
    if (width == from.biWidth && height == from.biHeight) return S_OK;

    LONG alignedWidth = 0, alignedHeight = 0, stride = 0;
    DWORD imageSize = 0;
    // Bit count and compression are received only because the call returns them. The layout is
    // asked for in the destination's own colour format, so its header already has them.
    WORD bitCount = 0;
    DWORD compression = 0;
    const HRESULT hr =
        GetAlignedFrameLayout(GetColorFormat(destination), width, height, PictureAspectMatches(&source), &alignedWidth,
                              &alignedHeight, &stride, &imageSize, &bitCount, &compression);
    // Nothing has been written yet, so a failure leaves the destination as it was.
    if (FAILED(hr)) return hr;
    VIDEOINFOHEADER* to = reinterpret_cast<VIDEOINFOHEADER*>(destination->pbFormat);
    const LONG rows = ClampedMagnitude(alignedHeight);
    to->bmiHeader.biWidth = alignedWidth;
    // Keeps the destination's row order: with 576 rows, a biHeight of -480 becomes -576 and one of
    // 480 becomes 576.
    to->bmiHeader.biHeight = to->bmiHeader.biHeight > 0 ? rows : -rows;
    to->bmiHeader.biSizeImage = imageSize;
    // The header has the aligned size and the rectangles the displayed one, so columns or rows
    // added by the alignment stay outside the picture.
    to->rcSource.right = width;
    to->rcSource.bottom = height;
    to->rcTarget.right = width;
    to->rcTarget.bottom = height;
    destination->lSampleSize = imageSize;
    return S_OK;
}

}  // namespace

// The caller sets type->formattype beforehand, as it selects the block to build. The layout and
// format type checks come before the allocation, so a call they refuse leaves the type untouched.
HRESULT BuildVideoMediaType(CMediaType* type, const GUID* subtype, LONG width, LONG height,
                            REFERENCE_TIME avgTimePerFrame, ColorFormat code) {
    if (!type || !subtype) return E_POINTER;
    LONG alignedWidth = 0, alignedHeight = 0, stride = 0;
    DWORD imageSize = 0;
    WORD bitCount = 0;
    DWORD compression = 0;
    const HRESULT hr = GetAlignedFrameLayout(code, width, height, FALSE, &alignedWidth, &alignedHeight, &stride,
                                             &imageSize, &bitCount, &compression);
    if (FAILED(hr)) return hr;

    const bool masks = code == CF_RGB555 || code == CF_RGB565;
    // One palette entry for each pixel value: 4 bits reserve 16 entries, 8 bits reserve 256.
    // Deeper formats without masks reserve nothing.
    const ULONG colourBytes = masks ? kMaskBytes : bitCount <= 8 ? kPaletteEntryBytes << bitCount : 0;
    const bool info2 = IsEqualGUID(type->formattype, FORMAT_VideoInfo2);
    if (!info2 && !IsEqualGUID(type->formattype, FORMAT_VideoInfo)) return VFW_E_TYPE_NOT_ACCEPTED;
    const ULONG headerOffset = info2 ? kVideoInfo2HeaderOffset : kVideoInfoHeaderOffset;
    const ULONG blockBytes = (info2 ? kVideoInfo2Bytes : kVideoInfoBytes) + colourBytes;
    BYTE* block = type->AllocFormatBuffer(blockBytes);
    if (!block) return E_OUTOFMEMORY;
    // Fields not set below, such as dwBitErrorRate, the interlace flags and biClrImportant, rely
    // on this zeroing.
    ZeroMemory(block, blockBytes);

    // Both video headers begin with the same fields up to AvgTimePerFrame, so one view serves for
    // these. The bitmap header lies at a different offset in each and is reached through
    // headerOffset.
    VIDEOINFOHEADER* common = reinterpret_cast<VIDEOINFOHEADER*>(block);
    SetRect(&common->rcSource, 0, 0, alignedWidth, alignedHeight);
    common->rcTarget = common->rcSource;
    // The bit rate scales the image size by this duration: 921600 bytes at 400000 units give
    // 921600 x 80000000 / 400000 = 184320000 bits per second.
    common->AvgTimePerFrame = avgTimePerFrame;
    // MulDiv answers -1 for a duration of 0.
    common->dwBitRate = static_cast<DWORD>(MulDiv(static_cast<int>(imageSize), kBitsPerByteAndSecond,
                                                  static_cast<int>(static_cast<DWORD>(avgTimePerFrame))));
    if (info2) {
        VIDEOINFOHEADER2* block2 = reinterpret_cast<VIDEOINFOHEADER2*>(block);
        // An aspect equal to the frame size declares square pixels.
        block2->dwPictAspectRatioX = static_cast<DWORD>(alignedWidth);
        block2->dwPictAspectRatioY = static_cast<DWORD>(alignedHeight);
    }
    BITMAPINFOHEADER* header = reinterpret_cast<BITMAPINFOHEADER*>(block + headerOffset);
    header->biSize = kBitmapHeaderBytes;
    header->biWidth = alignedWidth;
    header->biHeight = alignedHeight;
    header->biPlanes = 1;
    header->biBitCount = bitCount;
    header->biCompression = compression;
    header->biSizeImage = imageSize;

    // The masks or the palette start right behind the 40-byte header, in the space counted as
    // colourBytes.
    BYTE* colourData = block + headerOffset + kBitmapHeaderBytes;
    if (code == CF_RGB555) {
        WriteMasks(colourData, kRgb555Masks);
    } else if (code == CF_RGB565) {
        WriteMasks(colourData, kRgb565Masks);
    } else if (bitCount <= 8) {
        // States the full palette size, 256 for 8 bits, to match the entries written next.
        header->biClrUsed = 1u << bitCount;
        WritePalette(reinterpret_cast<RGBQUAD*>(colourData), code, bitCount);
    }

    type->majortype = MEDIATYPE_Video;
    type->subtype = *subtype;
    type->bTemporalCompression = FALSE;
    type->SetSampleSize(imageSize);
    return S_OK;
}

HRESULT CheckVideoMediaType(const AM_MEDIA_TYPE* type, DWORD acceptMask, int layouts) {
    if (!type) return VFW_E_TYPE_NOT_ACCEPTED;
    // Each layout constant rules out the other format type; any other value of layouts rules out
    // neither.
    const bool info2 = IsEqualGUID(type->formattype, FORMAT_VideoInfo2) && layouts != VIDEO_LAYOUT_VIDEOINFO;
    const bool info = IsEqualGUID(type->formattype, FORMAT_VideoInfo) && layouts != VIDEO_LAYOUT_VIDEOINFO2;
    // Undefined bits are dropped first, so a mask made up only of these counts as empty and is
    // refused.
    const DWORD mask = acceptMask & VIDEO_ACCEPT_ALL;
    if ((!info2 && !info) || mask == 0 || !IsEqualGUID(type->majortype, MEDIATYPE_Video)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    const BITMAPINFOHEADER* header = GetVideoBitmapHeader(type);
    if (!header) return VFW_E_INVALID_MEDIA_TYPE;
    bool decided = false;
    const HRESULT hr = CheckRgbRows(*type, *header, mask, &decided);
    // A decided answer is final even when it is a refusal or an error; the other rows run only for
    // a subtype the RGB rows did not claim.
    if (decided) return hr;
    return CheckOtherRows(*type, *header, mask);
}

// The four outputs must be valid pointers and are written only on success.
HRESULT GetPictureSizeAndAspect(const AM_MEDIA_TYPE* type, LONG* width, LONG* height, LONG* aspectX, LONG* aspectY) {
    if (!type) return E_POINTER;
    if (!type->pbFormat || type->cbFormat == 0) return E_UNEXPECTED;
    ULONG headerOffset = 0, minimumBytes = 0;
    // A format type without a known picture header gives E_INVALIDARG, while a missing or short
    // block gives E_UNEXPECTED.
    if (!VideoHeaderLayout(type->formattype, HeaderUse::Picture, &headerOffset, &minimumBytes)) return E_INVALIDARG;
    if (type->cbFormat < minimumBytes) return E_UNEXPECTED;
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(type->pbFormat + headerOffset);
    // The blocks with a header at byte 72 have a picture aspect of their own.
    const bool info2 = headerOffset == kVideoInfo2HeaderOffset;
    *width = header->biWidth;
    *height = header->biHeight;
    if (info2) {
        const VIDEOINFOHEADER2* block = reinterpret_cast<const VIDEOINFOHEADER2*>(type->pbFormat);
        *aspectX = static_cast<LONG>(block->dwPictAspectRatioX);
        *aspectY = static_cast<LONG>(block->dwPictAspectRatioY);
    } else {
        *aspectX = header->biWidth;
        *aspectY = header->biHeight;
    }
    return S_OK;
}

// Without an aspect of its own a block reports biHeight as the aspect height, negative for a
// top-down picture, so both heights lose their sign before the ratio is computed. On failure x and
// y stay unchanged.
HRESULT GetPixelAspectRatio(const AM_MEDIA_TYPE* type, LONG* x, LONG* y) {
    if (!x || !y) return E_POINTER;
    LONG width = 0, height = 0, aspectX = 0, aspectY = 0;
    const HRESULT hr = GetPictureSizeAndAspect(type, &width, &height, &aspectX, &aspectY);
    if (FAILED(hr)) return hr;
    // A top-down picture has the pixels of the same picture bottom-up.
    ComputePixelAspect(x, y, width, ClampedMagnitude(height), aspectX, ClampedMagnitude(aspectY));
    return S_OK;
}

BOOL IsBottomUpRgb(const AM_MEDIA_TYPE* type) {
    // The sign of biHeight gives the row order only for RGB, so other subtypes answer FALSE
    // whatever their height.
    if (!IsRgbSubtype(type)) return FALSE;
    LONG width = 0, height = 0, aspectX = 0, aspectY = 0;
    // A block that cannot be read and a height of 0 both answer FALSE.
    return SUCCEEDED(GetPictureSizeAndAspect(type, &width, &height, &aspectX, &aspectY)) && height > 0;
}

BOOL GetVideoRectangles(const AM_MEDIA_TYPE* type, RECT* source, RECT* target) {
    // Cleared first, so that a type that cannot be read leaves two empty rectangles and not the
    // caller's old values.
    SetRectEmpty(source);
    SetRectEmpty(target);
    ULONG headerOffset = 0, minimumBytes = 0;
    if (!type || !VideoHeaderLayout(type->formattype, HeaderUse::Rectangles, &headerOffset, &minimumBytes) ||
        !BlockHolds(*type, minimumBytes)) {
        return FALSE;
    }
    // The two rectangles lead both kinds of video header, so this view is enough; only the bitmap
    // header needs the offset.
    const VIDEOINFOHEADER* common = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
    const BITMAPINFOHEADER& header = *reinterpret_cast<const BITMAPINFOHEADER*>(type->pbFormat + headerOffset);
    *source = common->rcSource;
    *target = common->rcTarget;
    RECT whole;
    SetRect(&whole, 0, 0, header.biWidth, ClampedMagnitude(header.biHeight));
    // The rectangles stay filled in when the answer is FALSE. For a 720x576 picture, (0, 0, 720,
    // 576) or an empty rectangle does not count as a part, but (8, 0, 712, 576) does.
    return ShowsPart(*source, whole) || ShowsPart(*target, whole);
}

HRESULT ApplyVideoInfo2Geometry(AM_MEDIA_TYPE* destination, const AM_MEDIA_TYPE* source) {
    if (!destination || !source) return E_POINTER;
    if (!IsEqualGUID(source->formattype, FORMAT_VideoInfo2)) return E_UNEXPECTED;
    if (!source->pbFormat) return E_POINTER;
    // Only the fixed part of the header is needed, as nothing behind it is read from the source.
    if (source->cbFormat < kVideoInfo2Bytes) return E_UNEXPECTED;
    const VIDEOINFOHEADER2& from = *reinterpret_cast<const VIDEOINFOHEADER2*>(source->pbFormat);

    const bool info2 = IsEqualGUID(destination->formattype, FORMAT_VideoInfo2);
    const bool info = IsEqualGUID(destination->formattype, FORMAT_VideoInfo) ||
                      IsEqualGUID(destination->formattype, FORMAT_KGRYVideoInfo);
    if (!info2 && !info) return E_UNEXPECTED;
    if (!destination->pbFormat) return E_POINTER;
    // The length is tested against the header the format type names, since the writes below go
    // straight into the block.
    if (destination->cbFormat < (info2 ? kVideoInfo2Bytes : kVideoInfoBytes)) return E_UNEXPECTED;
    if (info2) {
        ApplyFlagsAndAspect(reinterpret_cast<VIDEOINFOHEADER2*>(destination->pbFormat), from);
        return S_OK;
    }
    return ApplyDisplayedSize(destination, from);
}

BOOL FixNtscFrameDuration(AM_MEDIA_TYPE* type) {
    REFERENCE_TIME* field = GetAvgTimePerFrameField(type);
    // The field points into the type's own block, so the assignment below changes the type itself.
    // A type without such a field gives FALSE.
    if (!field || *field != kNtscFrameDurationRounded) return FALSE;
    *field = kNtscFrameDuration;
    return TRUE;
}
