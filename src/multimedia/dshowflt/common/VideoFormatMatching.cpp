/*
 * Reads the video format blocks of DirectShow media types and decides whether two of them describe
 * the same picture. LayoutOf gives the sizes and header offset for a format type;
 * GetVideoFormatParts uses it to bring a block into common terms, which VideoTypesEqual then
 * compares. ConvertToVideoInfo rewrites the longer VIDEOINFOHEADER2 and MPEG-2 forms as a
 * VIDEOINFOHEADER through CopyVideoInfoHeader. Block sizes are checked before fields are read,
 * since a block may be shorter than its format type implies.
 */
#include "common/VideoFormatMatching.h"

#include <cstddef>
#include <cstring>

#include <dshow.h>

#include <dshowbase/MediaType.h>

// {8993047F-44DF-4F6B-A6F6-2D66A7991547}
const GUID FORMAT_KGRYVideoInfo = {0x8993047f, 0x44df, 0x4f6b, {0xa6, 0xf6, 0x2d, 0x66, 0xa7, 0x99, 0x15, 0x47}};

namespace {

constexpr ULONG kCommonBytes = 48;  // rcSource .. AvgTimePerFrame
constexpr ULONG kVideoInfoHeaderBytes = 88;
constexpr ULONG kVideoInfoHeader2Bytes = 112;
// The bitmap header sits 24 bytes later than in a VIDEOINFOHEADER, behind the interlace, copy
// protection and aspect fields; 72 plus its 40 bytes gives the 112 above.
constexpr ULONG kVideoInfo2HeaderOffset = 72;
constexpr ULONG kMpeg2VideoInfoBytes = 136;
constexpr ULONG kKgryVideoInfoBytes = 144;

// The first character lands in the lowest byte, so YUY2 gives 0x32595559. Going through BYTE keeps
// a negative char from spreading its sign into the upper bytes.
constexpr DWORD FourCC(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}
constexpr DWORD kKgry = FourCC('K', 'G', 'R', 'Y');

// The two minimums differ for the MPEG types: a FORMAT_MPEG2Video block of 132 bytes yields its
// header through GetVideoBitmapHeader, but GetVideoFormatParts refuses it below 136.
struct VideoFormatLayout {
    ULONG minimumForParts;
    ULONG minimumForHeader;
    ULONG headerOffset;
    bool hasPictureAspect;
};

bool LayoutOf(REFGUID formatType, VideoFormatLayout* layout) {
    if (IsEqualGUID(formatType, FORMAT_VideoInfo)) {
        *layout = {kVideoInfoHeaderBytes, kVideoInfoHeaderBytes, kCommonBytes, false};
    } else if (IsEqualGUID(formatType, FORMAT_VideoInfo2)) {
        *layout = {kVideoInfoHeader2Bytes, kVideoInfoHeader2Bytes, kVideoInfo2HeaderOffset, true};
    } else if (IsEqualGUID(formatType, FORMAT_MPEG2Video)) {
        *layout = {kMpeg2VideoInfoBytes, 132, kVideoInfo2HeaderOffset, true};
    } else if (IsEqualGUID(formatType, FORMAT_MPEGVideo)) {
        *layout = {104, 96, kCommonBytes, false};
    } else if (IsEqualGUID(formatType, FORMAT_KGRYVideoInfo)) {
        *layout = {kKgryVideoInfoBytes, kKgryVideoInfoBytes, kCommonBytes, false};
    } else {
        return false;
    }
    return true;
}

// In these YUV formats the sign of the height does not change the row order; in RGB it tells
// bottom-up from top-down.
bool HeightSignMayDiffer(DWORD compression) {
    return compression == FourCC('Y', 'U', 'Y', '2') || compression == FourCC('U', 'Y', 'V', 'Y') ||
           compression == FourCC('Y', 'V', '1', '2') || compression == FourCC('I', '4', '2', '0') ||
           compression == FourCC('N', 'V', '1', '2');
}

// 64 bits: the magnitude of the lowest LONG does not fit in a LONG.
LONGLONG AbsoluteHeight(LONG height) { return height < 0 ? -static_cast<LONGLONG>(height) : height; }

// Negating after the cast to unsigned gives the right magnitude even for the lowest 64-bit value.
ULONGLONG Magnitude(LONGLONG value) {
    return value < 0 ? 0ull - static_cast<ULONGLONG>(value) : static_cast<ULONGLONG>(value);
}

int Sign(LONGLONG value) { return (value > 0) - (value < 0); }

// a x b = c x d, exactly, for factors of at most 32 bits of magnitude (aspect
// values, sizes): their products can pass the range of a signed 64-bit number.
bool ProductsEqual(LONGLONG a, LONGLONG b, LONGLONG c, LONGLONG d) {
    // Magnitudes drop the sign, so it is compared first; a product with a zero factor has sign 0
    // and equals just another zero product.
    if (Sign(a) * Sign(b) != Sign(c) * Sign(d)) return false;
    return Magnitude(a) * Magnitude(b) == Magnitude(c) * Magnitude(d);
}

// Zero biClrUsed means the full table for the bit depth: 8 bits give 256 entries, 1024 bytes. The
// caller must have ruled out depths above 8, or the shift could leave the range of its type.
ULONG PaletteBytes(const BITMAPINFOHEADER& header) {
    ULONG entries = header.biClrUsed;
    if (entries == 0) entries = 1u << header.biBitCount;
    if (entries > 256) entries = 256;
    return entries * static_cast<ULONG>(sizeof(RGBQUAD));
}

}  // namespace

BOOL FormatBlocksEqual(ULONG size1, const BYTE* block1, ULONG size2, const BYTE* block2) {
    if (size1 != size2) return FALSE;
    // Two empty blocks are equal whatever their pointers; past this point a null pointer makes
    // them unequal.
    if (size1 == 0) return TRUE;
    if (!block1 || !block2) return FALSE;
    return memcmp(block1, block2, size1) == 0;
}

BOOL IsVideoFormatType(REFGUID formatType) {
    VideoFormatLayout layout;
    return LayoutOf(formatType, &layout);
}

// Tests for square pixels by cross-multiplying. 16:9 on 1920x1080 gives 9 x 1920 = 16 x 1080 =
// 17280 and matches; 4:3 on 720x576 gives 2160 against 2304 and does not. An empty target side
// falls back to the bitmap's size, and an aspect of 0:0 matches.
BOOL PictureAspectMatches(const VIDEOINFOHEADER2* block) {
    LONGLONG width = static_cast<LONGLONG>(block->rcTarget.right) - block->rcTarget.left;
    if (width == 0) width = block->bmiHeader.biWidth;
    LONGLONG height = static_cast<LONGLONG>(block->rcTarget.bottom) - block->rcTarget.top;
    if (height == 0) height = AbsoluteHeight(block->bmiHeader.biHeight);
    return ProductsEqual(block->dwPictAspectRatioY, width, block->dwPictAspectRatioX, height);
}

BOOL IsSquarePixelVideoInfo2(const AM_MEDIA_TYPE* type) {
    if (!type) return FALSE;
    if (!IsEqualGUID(type->formattype, FORMAT_VideoInfo2) && !IsEqualGUID(type->formattype, FORMAT_MPEG2Video)) {
        return FALSE;
    }
    // An MPEG-2 block begins with a VIDEOINFOHEADER2, so 112 bytes are enough for both types here.
    if (!type->pbFormat || type->cbFormat < kVideoInfoHeader2Bytes) return FALSE;
    return PictureAspectMatches(reinterpret_cast<const VIDEOINFOHEADER2*>(type->pbFormat));
}

BOOL IsSquarePixelVideoType(const AM_MEDIA_TYPE* type) {
    // A VIDEOINFOHEADER has no aspect field, so its pixels count as square without a look at the
    // block.
    if (type && IsEqualGUID(type->formattype, FORMAT_VideoInfo)) return TRUE;
    return IsSquarePixelVideoInfo2(type);
}

BOOL CopyVideoInfoHeader(VIDEOINFOHEADER* destination, ULONG destinationSize, const VIDEOINFOHEADER2* source,
                         ULONG sourceSize, BOOL copyPalette) {
    // The source header's fields are read below: the source must hold all of them.
    if (destinationSize < kCommonBytes || sourceSize < kVideoInfoHeader2Bytes) return FALSE;
    memcpy(destination, source, kCommonBytes);

    const ULONG headerBytes = source->bmiHeader.biSize;
    // biSize comes from the block, so it is held against the room on both sides. The check at the
    // top keeps these subtractions from wrapping. On failure the first 48 bytes have already been
    // written.
    if (headerBytes > sourceSize - kVideoInfo2HeaderOffset || headerBytes > destinationSize - kCommonBytes) {
        return FALSE;
    }
    memcpy(&destination->bmiHeader, &source->bmiHeader, headerBytes);

    const BITMAPINFOHEADER& header = source->bmiHeader;
    if (!copyPalette || header.biPlanes != 1 || header.biBitCount > 8) return TRUE;
    const ULONG paletteBytes = PaletteBytes(header);
    // The header check above keeps both remainders from wrapping. A source of 1136 bytes and a
    // destination of 1112, with a 40-byte header, each leave 1024, exactly a 256-colour palette.
    const ULONG sourceLeft = sourceSize - kVideoInfo2HeaderOffset - headerBytes;
    const ULONG destinationLeft = destinationSize - kCommonBytes - headerBytes;
    if (paletteBytes > sourceLeft || paletteBytes > destinationLeft) return FALSE;
    const BYTE* sourcePalette = reinterpret_cast<const BYTE*>(&source->bmiHeader) + headerBytes;
    BYTE* destinationPalette = reinterpret_cast<BYTE*>(&destination->bmiHeader) + headerBytes;
    memcpy(destinationPalette, sourcePalette, paletteBytes);
    return TRUE;
}

// The destination is emptied before the source is read, so they must be different objects. On
// FALSE the destination may already hold copied fields and a partly filled block.
BOOL ConvertToVideoInfo(const AM_MEDIA_TYPE* source, CMediaType* destination) {
    if (!source || !destination) return FALSE;
    destination->ResetFormatBuffer();
    if (destination->pUnk) {
        destination->pUnk->Release();
        destination->pUnk = nullptr;
    }
    destination->majortype = source->majortype;
    destination->subtype = source->subtype;
    destination->bFixedSizeSamples = source->bFixedSizeSamples;
    destination->bTemporalCompression = source->bTemporalCompression;
    destination->lSampleSize = source->lSampleSize;
    destination->formattype = source->formattype;
    destination->pUnk = source->pUnk;
    if (destination->pUnk) destination->pUnk->AddRef();

    // A source without a block succeeds and keeps its own format type, so callers cannot take TRUE
    // to mean FORMAT_VideoInfo.
    if (!source->pbFormat || source->cbFormat == 0) return TRUE;
    if (IsEqualGUID(source->formattype, FORMAT_VideoInfo)) {
        return destination->SetFormat(source->pbFormat, source->cbFormat);
    }

    BOOL copyPalette = FALSE;
    ULONG size = 0;
    if (IsEqualGUID(source->formattype, FORMAT_VideoInfo2) && source->cbFormat >= kVideoInfoHeader2Bytes) {
        // The 24 bytes by which the headers differ come off and what follows is kept: 1136 becomes
        // 1112.
        size = source->cbFormat - (kVideoInfoHeader2Bytes - kVideoInfoHeaderBytes);
        copyPalette = TRUE;
    } else if (IsEqualGUID(source->formattype, FORMAT_MPEG2Video) && source->cbFormat >= kMpeg2VideoInfoBytes) {
        // Here the MPEG-2 fields go as well, so 136 bytes become 88. No palette is copied, because
        // those fields follow the header.
        size = source->cbFormat - (kMpeg2VideoInfoBytes - kVideoInfoHeaderBytes);
    } else {
        return FALSE;
    }

    BYTE* block = destination->AllocFormatBuffer(size);
    if (!block) return FALSE;
    // Bytes the copy does not reach must not differ from one call to the next.
    ZeroMemory(block, size);
    VIDEOINFOHEADER* target = reinterpret_cast<VIDEOINFOHEADER*>(block);
    const VIDEOINFOHEADER2* from = reinterpret_cast<const VIDEOINFOHEADER2*>(source->pbFormat);
    if (!CopyVideoInfoHeader(target, size, from, source->cbFormat, copyPalette)) return FALSE;
    // BI_BITFIELDS keeps three colour masks right behind the header; with a biSize of 40 they move
    // from offset 112 to 88. If either block lacks room they stay zero and the conversion still
    // succeeds.
    if (from->bmiHeader.biCompression == BI_BITFIELDS) {
        const ULONG masksAt = kVideoInfo2HeaderOffset + from->bmiHeader.biSize;
        const ULONG masksTo = kCommonBytes + from->bmiHeader.biSize;
        const ULONG maskBytes = 3 * sizeof(DWORD);
        if (from->bmiHeader.biSize <= source->cbFormat - kVideoInfo2HeaderOffset &&
            maskBytes <= source->cbFormat - masksAt && maskBytes <= size - masksTo) {
            memcpy(block + masksTo, source->pbFormat + masksAt, maskBytes);
        }
    }
    // Changed last, so a failed conversion leaves the source's format type in place.
    destination->formattype = FORMAT_VideoInfo;
    return TRUE;
}

// Any output may be null, and none is written on failure. The header returned points into the
// type's own block and is valid as long as that block is.
BOOL GetVideoFormatParts(const AM_MEDIA_TYPE* type, RECT* source, RECT* target, REFERENCE_TIME* avgTimePerFrame,
                         LONGLONG* aspectX, LONGLONG* aspectY, const BITMAPINFOHEADER** header) {
    if (!type || !type->pbFormat) return FALSE;
    VideoFormatLayout layout;
    if (!LayoutOf(type->formattype, &layout) || type->cbFormat < layout.minimumForParts) return FALSE;
    const VIDEOINFOHEADER* common = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
    const BITMAPINFOHEADER* bitmap = reinterpret_cast<const BITMAPINFOHEADER*>(type->pbFormat + layout.headerOffset);
    if (source) *source = common->rcSource;
    if (target) *target = common->rcTarget;
    if (avgTimePerFrame) *avgTimePerFrame = common->AvgTimePerFrame;
    // Without aspect fields the picture size serves as the aspect, which amounts to square pixels.
    LONGLONG x = bitmap->biWidth;
    LONGLONG y = AbsoluteHeight(bitmap->biHeight);
    if (layout.hasPictureAspect) {
        const VIDEOINFOHEADER2* info2 = reinterpret_cast<const VIDEOINFOHEADER2*>(type->pbFormat);
        x = info2->dwPictAspectRatioX;
        y = info2->dwPictAspectRatioY;
    }
    if (aspectX) *aspectX = x;
    if (aspectY) *aspectY = y;
    if (header) *header = bitmap;
    return TRUE;
}

const BITMAPINFOHEADER* GetVideoBitmapHeader(const AM_MEDIA_TYPE* type) {
    if (!type || !type->pbFormat) return nullptr;
    VideoFormatLayout layout;
    if (!LayoutOf(type->formattype, &layout) || type->cbFormat < layout.minimumForHeader) return nullptr;
    return reinterpret_cast<const BITMAPINFOHEADER*>(type->pbFormat + layout.headerOffset);
}

BOOL RectsEquivalent(const RECT& rect1, const RECT& rect2, const BITMAPINFOHEADER& header) {
    if (EqualRect(&rect1, &rect2)) return TRUE;
    // The empty rectangle and the whole picture mean the same.
    auto wholeOrEmpty = [&header](const RECT& r) {
        // For a 1920x1080 picture, (0,0,0,0) and (0,0,1920,1080) both pass. Right and bottom are
        // tested apart, so (0,0,1920,0) passes too.
        return r.left == 0 && r.top == 0 && (r.right == 0 || r.right == header.biWidth) &&
               (r.bottom == 0 || r.bottom == AbsoluteHeight(header.biHeight));
    };
    return wholeOrEmpty(rect1) && wholeOrEmpty(rect2);
}

BOOL VideoTypesEqual(const AM_MEDIA_TYPE* type1, const AM_MEDIA_TYPE* type2) {
    RECT source1, source2, target1, target2;
    REFERENCE_TIME time1, time2;
    LONGLONG x1, y1, x2, y2;
    const BITMAPINFOHEADER* header1 = nullptr;
    const BITMAPINFOHEADER* header2 = nullptr;
    if (!GetVideoFormatParts(type1, &source1, &target1, &time1, &x1, &y1, &header1)) return FALSE;
    if (!GetVideoFormatParts(type2, &source2, &target2, &time2, &x2, &y2, &header2)) return FALSE;

    // Aspects are compared as ratios: 1920:1080 equals 16:9, since 16 x 1080 = 1920 x 9.
    if (!ProductsEqual(x2, y1, x1, y2)) return FALSE;

    // Headers that differ can still describe one picture: fields not tested below, such as
    // biSizeImage, are ignored.
    if (memcmp(header1, header2, sizeof(BITMAPINFOHEADER)) != 0) {
        if (header1->biWidth != header2->biWidth ||
            AbsoluteHeight(header1->biHeight) != AbsoluteHeight(header2->biHeight) ||
            header1->biBitCount != header2->biBitCount || header1->biCompression != header2->biCompression) {
            return FALSE;
        }
        const bool sameSign = (header1->biHeight < 0) == (header2->biHeight < 0);
        if (!sameSign && !HeightSignMayDiffer(header1->biCompression)) return FALSE;
    }

    if (header1->biCompression == kKgry && header1->biSize > sizeof(BITMAPINFOHEADER)) {
        // The grey-scale extension of the header, where both blocks hold it.
        const ULONG extensionEnd = header1->biSize < 84 ? header1->biSize : 84;
        const ULONG offset1 = static_cast<ULONG>(reinterpret_cast<const BYTE*>(header1) - type1->pbFormat);
        const ULONG offset2 = static_cast<ULONG>(reinterpret_cast<const BYTE*>(header2) - type2->pbFormat);
        if (type1->cbFormat - offset1 < extensionEnd || type2->cbFormat - offset2 < extensionEnd) return FALSE;
        const BYTE* extension1 = reinterpret_cast<const BYTE*>(header1) + sizeof(BITMAPINFOHEADER);
        const BYTE* extension2 = reinterpret_cast<const BYTE*>(header2) + sizeof(BITMAPINFOHEADER);
        // A biSize of 60 compares 20 bytes, and 84 or more compares 44.
        if (memcmp(extension1, extension2, extensionEnd - sizeof(BITMAPINFOHEADER)) != 0) return FALSE;
    }

    // A frame time of zero is read as 333333 units of 100 ns, about 30 frames a second.
    const REFERENCE_TIME frame1 = time1 == 0 ? 333333 : time1;
    const REFERENCE_TIME frame2 = time2 == 0 ? 333333 : time2;
    // Unsigned: the difference of two far-apart times passes the signed range.
    const ULONGLONG difference = frame1 > frame2 ? static_cast<ULONGLONG>(frame1) - static_cast<ULONGLONG>(frame2)
                                                 : static_cast<ULONGLONG>(frame2) - static_cast<ULONGLONG>(frame1);
    // One unit of rounding is tolerated: 333333 equals 333334 but not 333335. Equality therefore
    // does not carry over from pair to pair.
    if (difference > 1) return FALSE;

    return RectsEquivalent(source1, source2, *header1) && RectsEquivalent(target1, target2, *header1);
}
