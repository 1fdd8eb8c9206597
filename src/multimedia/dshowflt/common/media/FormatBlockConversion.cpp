/*
 * Converts video format blocks between the VIDEOINFOHEADER and VIDEOINFOHEADER2 layouts, with
 * MPEG-2 and KGRY blocks as further sources. The result goes into a new media type, into the same
 * type, or into a caller's structure. For a media type, a plan first works out how far the
 * conversion would read and write and how many palette entries the source really holds; the sizes
 * are checked, and only then does a Write function run. VideoInfoToVideoInfo2 and
 * VideoInfo2ToVideoInfo have no block sizes and skip the plan, so their callers answer for the
 * room. The in-place functions read from a copy, because the type's own block is resized and
 * zeroed before it is written.
 */
#include "common/media/FormatBlockConversion.h"

#include <algorithm>
#include <cstring>

#include <dshow.h>

#include <dshowbase/MediaType.h>

#include "common/Buffer.h"
#include "common/VideoFormatMatching.h"
#include "common/media/ColorFormats.h"
#include "common/media/FormatBlockLayout.h"
#include "common/media/MediaTypeAccess.h"

using namespace formatblock;

namespace {

// What one header conversion reads from its source block and writes into
// its destination (the ends, counted from each block's start) and how many
// palette entries it copies.
struct ConversionExtent {
    // Both ends are one past the last byte touched, so an end equal to the block's size still
    // fits.
    ULONGLONG sourceEnd;
    ULONGLONG destinationEnd;
    // May be lower than the header's own count when the source block ends early. The Write
    // functions must be given this number, not the header's.
    DWORD paletteEntries;
};

// CopyMediaTypePalette calls a different overload, which takes an offset and a length instead of
// an extent.
bool Fits(const ConversionExtent& extent, ULONGLONG sourceBytes, ULONGLONG destinationBytes) {
    return extent.sourceEnd <= sourceBytes && extent.destinationEnd <= destinationBytes;
}

// A biSize of 64 gives 24 bytes. A biSize below 40 gives 0; the plain unsigned difference would
// wrap to almost 4 GB.
ULONGLONG ExtensionBytes(const BITMAPINFOHEADER& header) {
    return header.biSize > kBitmapHeaderBytes ? header.biSize - kBitmapHeaderBytes : 0;
}

// At 8 bits or less a palette follows the header instead, which is why the compression alone does
// not decide.
bool HasMasks(const BITMAPINFOHEADER& header) { return header.biBitCount > 8 && header.biCompression == BI_BITFIELDS; }

// VIDEOINFOHEADER -> VIDEOINFOHEADER2: the header extension moves from 88
// to 112, the palette from behind one header to behind the other, the masks
// from behind one 40-byte header to behind the other.
ConversionExtent PlanVideoInfoToVideoInfo2(const VIDEOINFOHEADER& source, ULONG sourceBytes, BOOL colourData) {
    const BITMAPINFOHEADER& header = source.bmiHeader;
    const ULONGLONG extension = ExtensionBytes(header);
    // The extension counts even without colour data, because WriteVideoInfo2 copies it in either
    // case.
    ConversionExtent extent{kVideoInfoBytes + extension, kVideoInfo2Bytes + extension, 0};
    if (!colourData) return extent;
    if (header.biBitCount <= 8) {
        // Computed in 64 bits so that a huge biSize stays huge and fails in Fits instead of
        // wrapping to a small offset.
        const ULONGLONG paletteAt = static_cast<ULONGLONG>(kVideoInfoHeaderOffset) + header.biSize;
        extent.paletteEntries = PaletteEntriesHeld(header, paletteAt, sourceBytes);
        const ULONGLONG paletteBytes = static_cast<ULONGLONG>(extent.paletteEntries) * kPaletteEntryBytes;
        // The further end counts. With a biSize below 40 the palette would start inside the fixed
        // header, and a short palette could end before the header does.
        extent.sourceEnd = std::max(extent.sourceEnd, paletteAt + paletteBytes);
        extent.destinationEnd = std::max(
            extent.destinationEnd, kVideoInfo2HeaderOffset + static_cast<ULONGLONG>(header.biSize) + paletteBytes);
    } else if (HasMasks(header)) {
        // Masks and extension start at the same byte, so the longer of the two sets the end; they
        // are not added up.
        extent.sourceEnd = std::max<ULONGLONG>(extent.sourceEnd, kVideoInfoBytes + kMaskBytes);
        extent.destinationEnd = std::max<ULONGLONG>(extent.destinationEnd, kVideoInfo2Bytes + kMaskBytes);
    }
    return extent;
}

// The destination must have room for the planned destinationEnd, and the two blocks must not
// overlap, since memcpy moves the parts.
void WriteVideoInfo2(VIDEOINFOHEADER2* destination, const VIDEOINFOHEADER* source, BOOL colourData,
                     DWORD paletteEntries) {
    // Only the fields before the bitmap header are laid out alike in both structures. The header
    // itself sits further back in the destination and is copied separately below.
    memcpy(destination, source, kCommonBytes);
    destination->dwInterlaceFlags = 0;
    destination->dwCopyProtectFlags = 0;
    // The old layout carries no aspect ratio, so the picture's own size stands in for it,
    // unreduced: 720 x 480 gives 720:480, which means square pixels. A top-down height loses its
    // sign.
    destination->dwPictAspectRatioX = static_cast<DWORD>(source->bmiHeader.biWidth);
    destination->dwPictAspectRatioY = static_cast<DWORD>(Magnitude(source->bmiHeader.biHeight));
    destination->dwControlFlags = 0;
    destination->dwReserved2 = 0;
    destination->bmiHeader = source->bmiHeader;
    BYTE* to = reinterpret_cast<BYTE*>(destination);
    const BYTE* from = reinterpret_cast<const BYTE*>(source);
    const ULONGLONG extension = ExtensionBytes(source->bmiHeader);
    if (extension) memcpy(to + kVideoInfo2Bytes, from + kVideoInfoBytes, static_cast<size_t>(extension));
    if (!colourData) return;
    if (source->bmiHeader.biBitCount <= 8) {
        // The palette goes behind the destination header's biSize, so this must follow the copy of
        // the bitmap header and of the extension.
        CopyPaletteEntries(&destination->bmiHeader, &source->bmiHeader, paletteEntries);
    } else if (HasMasks(source->bmiHeader)) {
        memcpy(to + kVideoInfo2Bytes, from + kVideoInfoBytes, kMaskBytes);
    }
}

// VIDEOINFOHEADER2 -> VIDEOINFOHEADER: the colour data (palette, masks or
// header extension) moves from 112 to 88.
ULONGLONG ColourBytesBehindInfo2(const BITMAPINFOHEADER& header, DWORD paletteEntries) {
    // Just one kind of data is counted, and the palette has precedence: 256 entries give 1024
    // bytes. A 16-bit header of 40 bytes without masks gives 0.
    if (header.biBitCount <= 8) return static_cast<ULONGLONG>(paletteEntries) * kPaletteEntryBytes;
    if (HasMasks(header)) return kMaskBytes;
    return ExtensionBytes(header);
}

ConversionExtent PlanVideoInfo2ToVideoInfo(const VIDEOINFOHEADER2& source, ULONG sourceBytes, BOOL colourData) {
    const BITMAPINFOHEADER& header = source.bmiHeader;
    ConversionExtent extent{kVideoInfo2Bytes, kVideoInfoBytes, 0};
    if (!colourData) return extent;
    if (header.biBitCount <= 8) extent.paletteEntries = PaletteEntriesHeld(header, kVideoInfo2Bytes, sourceBytes);
    const ULONGLONG colourBytes = ColourBytesBehindInfo2(header, extent.paletteEntries);
    // The colour data moves 24 bytes towards the start with its length unchanged, so both ends
    // grow by the same amount.
    extent.sourceEnd += colourBytes;
    extent.destinationEnd += colourBytes;
    return extent;
}

void WriteVideoInfo(VIDEOINFOHEADER* destination, const VIDEOINFOHEADER2* source, BOOL applyAspect, BOOL colourData,
                    DWORD paletteEntries) {
    memcpy(destination, source, kCommonBytes);
    destination->bmiHeader = source->bmiHeader;
    BITMAPINFOHEADER& header = destination->bmiHeader;
    // Both parts of the ratio serve as divisors in FitSizeToAspectRatio, so a ratio with a zero in
    // it leaves the size alone.
    if (applyAspect && source->dwPictAspectRatioX != 0 && source->dwPictAspectRatioY != 0) {
        FitSizeToAspectRatio(&header.biWidth, &header.biHeight, static_cast<int>(source->dwPictAspectRatioX),
                             static_cast<int>(source->dwPictAspectRatioY));
        // The picture's dimensions have just changed, so the old image size no longer applies.
        // This counts packed rows at the header's bit depth.
        header.biSizeImage =
            static_cast<DWORD>(DibRowBytes(header.biBitCount, header.biWidth) * Magnitude(header.biHeight));
        // The old rectangles were in pixels of the unstretched picture. Empty ones stand for the
        // whole picture and so suit the new size.
        SetRectEmpty(&destination->rcSource);
        SetRectEmpty(&destination->rcTarget);
    }
    if (!colourData) return;
    // The destination's header can be asked here, because the aspect step changes neither bit
    // count, compression nor biSize.
    const ULONGLONG colourBytes = ColourBytesBehindInfo2(header, paletteEntries);
    if (colourBytes) {
        memcpy(reinterpret_cast<BYTE*>(destination) + kVideoInfoBytes,
               reinterpret_cast<const BYTE*>(source) + kVideoInfo2Bytes, static_cast<size_t>(colourBytes));
    }
    // A palette cut to what the source block held is counted as cut, so that
    // no reader of the new block looks for the entries it lacks.
    if (header.biBitCount <= 8 && paletteEntries > 0 && paletteEntries < GetPaletteEntryCount(header)) {
        // If the source held 200 of 256 entries, the new header says 200.
        header.biClrUsed = paletteEntries;
    }
}

// The VIDEOINFOHEADER block that a VIDEOINFOHEADER2 or MPEG-2 block becomes.
struct VideoInfoPlan {
    // The size in bytes of the whole new block, which WriteToVideoInfo zeroes and fills.
    ULONG size;
    // FALSE for MPEG-2, where the bytes behind the header are sequence data and not a palette or
    // masks.
    BOOL colourData;
    DWORD paletteEntries;
    ULONG sequenceBytes;  // MPEG-2: what follows byte 132, appended at 88
};

// Any format other than VIDEOINFOHEADER2 is read as MPEG-2, so callers must first have passed
// IsVideoInfo2Layout. The plan is filled only on success.
HRESULT PlanToVideoInfo(REFGUID formatType, const BYTE* block, ULONG size, VideoInfoPlan* plan) {
    const VIDEOINFOHEADER2* source = reinterpret_cast<const VIDEOINFOHEADER2*>(block);
    if (IsEqualGUID(formatType, FORMAT_VideoInfo2)) {
        if (size < kVideoInfo2Bytes) return VFW_E_INVALID_MEDIA_TYPE;
        // The layouts differ by 24 bytes: a block of 112 + 1024 = 1136 bytes with a full palette
        // becomes 1112.
        const ULONG newSize = size - (kVideoInfo2Bytes - kVideoInfoBytes);
        const BOOL colourData = size > kVideoInfo2Bytes;
        const ConversionExtent extent = PlanVideoInfo2ToVideoInfo(*source, size, colourData);
        // The new size shrinks with the block, so a colour part that the source holds completely
        // also fits the destination; this refuses masks or an extension that run past the source's
        // end.
        if (!Fits(extent, size, newSize)) return VFW_E_INVALID_MEDIA_TYPE;
        *plan = {newSize, colourData, extent.paletteEntries, 0};
        return S_OK;
    }
    if (size < kMpeg2HeaderBytes) return VFW_E_INVALID_MEDIA_TYPE;
    // A 200-byte block holds 68 bytes of sequence data and becomes 88 + 68 = 156 bytes.
    const ULONG sequenceBytes = size - kMpeg2HeaderBytes;
    *plan = {sequenceBytes + kVideoInfoBytes, FALSE, 0, sequenceBytes};
    return S_OK;
}

void WriteToVideoInfo(BYTE* destination, const BYTE* block, const VideoInfoPlan& plan, BOOL applyAspect) {
    // Not every byte need be written afterwards, for example data behind the colour part, so the
    // block starts out as zeros.
    ZeroMemory(destination, plan.size);
    VIDEOINFOHEADER* header = reinterpret_cast<VIDEOINFOHEADER*>(destination);
    WriteVideoInfo(header, reinterpret_cast<const VIDEOINFOHEADER2*>(block), applyAspect, plan.colourData,
                   plan.paletteEntries);
    if (plan.sequenceBytes) {
        // The sequence data lands directly behind the bitmap header, and biSize grows by the same
        // amount: 40 becomes 108 for 68 bytes. A reader that goes by biSize then takes the data as
        // part of the header. This must follow WriteVideoInfo, which sets biSize from the source.
        memcpy(destination + kVideoInfoBytes, block + kMpeg2HeaderBytes, plan.sequenceBytes);
        header->bmiHeader.biSize += plan.sequenceBytes;
    }
}

bool IsVideoInfo2Layout(REFGUID formatType) {
    return IsEqualGUID(formatType, FORMAT_VideoInfo2) || IsEqualGUID(formatType, FORMAT_MPEG2Video);
}

// The destination gets the source's fields and interface but no block yet.
void CopyFieldsWithoutBlock(const AM_MEDIA_TYPE& source, CMediaType* destination) {
    destination->majortype = source.majortype;
    destination->subtype = source.subtype;
    destination->bFixedSizeSamples = source.bFixedSizeSamples;
    destination->bTemporalCompression = source.bTemporalCompression;
    destination->lSampleSize = source.lSampleSize;
    destination->formattype = source.formattype;
    destination->pUnk = source.pUnk;
    // The destination needs a reference of its own, since FreeMediaType will release one for it.
    if (destination->pUnk) destination->pUnk->AddRef();
}

// The destination takes over what `source` owns; `source` is left empty.
void MoveInto(CMediaType* destination, CMediaType* source) {
    FreeMediaType(*destination);
    // The cast selects the plain structure assignment, which hands over the block and interface
    // pointers. The assignment of CMediaType would duplicate the block.
    static_cast<AM_MEDIA_TYPE&>(*destination) = *source;
    // Resets the fields without freeing anything; otherwise the source's destructor would free the
    // block that the destination now owns. Source and destination must be different objects.
    source->InitMediaType();
}

// A copy of the type in which the block is read: the type's own block is
// resized before the conversion writes it.
HRESULT CopyBlock(const CMediaType& type, CBuffer* copy) {
    // An absent block and an empty copy both give E_POINTER, so on success the caller has data to
    // read.
    if (!type.pbFormat) return E_POINTER;
    const HRESULT hr = copy->SetData(type.pbFormat, static_cast<LONG>(type.cbFormat));
    if (FAILED(hr)) return hr;
    return copy->Length() > 0 ? S_OK : E_POINTER;
}

// The first `fixedBytes` of the block and, when wanted and the block holds
// it, the palette behind the header at `headerOffset`, into a destination
// of `room` bytes that is laid out as the block is.
HRESULT CopyHeaderAndPalette(const AM_MEDIA_TYPE& type, ULONG headerOffset, ULONG fixedBytes, BYTE* destination,
                             ULONG room, BOOL paletteWanted) {
    // The caller has already checked that the block holds fixedBytes, and those bytes include this
    // header.
    const BITMAPINFOHEADER& header = *reinterpret_cast<const BITMAPINFOHEADER*>(type.pbFormat + headerOffset);
    // A wanted palette that the block does not have is no error: the header alone is copied.
    const bool copyPalette = paletteWanted && FormatBlockHoldsPalette(&type) && header.biBitCount <= 8;
    DWORD entries = 0;
    if (copyPalette) {
        const ULONGLONG paletteAt = static_cast<ULONGLONG>(headerOffset) + header.biSize;
        entries = PaletteEntriesHeld(header, paletteAt, type.cbFormat);
        const ULONGLONG paletteEnd = paletteAt + static_cast<ULONGLONG>(entries) * kPaletteEntryBytes;
        // Offsets in the source hold for the destination too, as both have the same layout. The
        // test stands before the first copy, so a refused block leaves the destination untouched.
        if (paletteAt > type.cbFormat || paletteEnd > room) return VFW_E_INVALID_MEDIA_TYPE;
    }
    memcpy(destination, type.pbFormat, fixedBytes);
    if (copyPalette) {
        // The header must already be in the destination, because the palette is placed behind it.
        CopyPaletteEntries(reinterpret_cast<BITMAPINFOHEADER*>(destination + headerOffset), &header, entries);
    }
    return S_OK;
}

}  // namespace

// Only enlarges, one dimension at a time. 720 x 480 at 16:9 gives a width of 853. At 4:3 the width
// would shrink to 640, so the height grows to 540 instead. Neither aspect value may be 0.
void FitSizeToAspectRatio(LONG* width, LONG* height, int aspectX, int aspectY) {
    const LONG widened = MulDiv(ClampedMagnitude(*height), aspectX, aspectY);
    if (widened >= *width) {
        *width = widened;
        return;
    }
    // The sign of the height is put back below, so a top-down picture stays top-down.
    const LONG heightened = MulDiv(*width, aspectY, aspectX);
    *height = *height > 0 ? heightened : static_cast<LONG>(-static_cast<LONGLONG>(heightened));
}

// The palette count comes from the header alone. The source must hold that many entries, and the
// destination must have room for them behind its header.
void VideoInfoToVideoInfo2(VIDEOINFOHEADER2* destination, const VIDEOINFOHEADER* source, BOOL colourData) {
    WriteVideoInfo2(destination, source, colourData, GetPaletteEntryCount(source->bmiHeader));
}

void VideoInfo2ToVideoInfo(VIDEOINFOHEADER* destination, const VIDEOINFOHEADER2* source, BOOL applyAspect,
                           BOOL colourData) {
    WriteVideoInfo(destination, source, applyAspect, colourData, GetPaletteEntryCount(source->bmiHeader));
}

// The result is built in a local type and moved over at the end, so a failure leaves the
// destination unchanged. The source may even be the destination itself, as nothing is read from it
// after the move.
HRESULT ToVideoInfoMediaType(const AM_MEDIA_TYPE* source, CMediaType* destination, BOOL applyAspect) {
    if (!source || !destination) return E_POINTER;
    CMediaType result;
    if (IsEqualGUID(source->formattype, FORMAT_VideoInfo) || IsEqualGUID(source->formattype, FORMAT_KGRYVideoInfo)) {
        // The grey-scale block begins with a whole VIDEOINFOHEADER.
        const HRESULT hr = result.Set(*source);
        if (FAILED(hr)) return hr;
        result.formattype = FORMAT_VideoInfo;
        MoveInto(destination, &result);
        return S_OK;
    }
    if (!IsVideoInfo2Layout(source->formattype)) return E_INVALIDARG;
    if (!source->pbFormat) return E_POINTER;
    VideoInfoPlan plan;
    const HRESULT hr = PlanToVideoInfo(source->formattype, source->pbFormat, source->cbFormat, &plan);
    if (FAILED(hr)) return hr;
    // The fields come first without a block, because the new block has another size and
    // AllocFormatBuffer attaches it to the result.
    CopyFieldsWithoutBlock(*source, &result);
    BYTE* block = result.AllocFormatBuffer(plan.size);
    if (!block) return E_OUTOFMEMORY;
    WriteToVideoInfo(block, source->pbFormat, plan, applyAspect);
    result.formattype = FORMAT_VideoInfo;
    MoveInto(destination, &result);
    return S_OK;
}

// The format GUID changes only once the block has its new layout, so a refused or failed
// conversion still leaves a type whose GUID matches its block.
HRESULT MakeVideoInfoInPlace(CMediaType* type, BOOL applyAspect) {
    if (!type) return E_POINTER;
    if (IsEqualGUID(type->formattype, FORMAT_VideoInfo)) return S_OK;
    // A KGRY block begins with a VIDEOINFOHEADER, so a new GUID is enough and the bytes behind
    // that header stay.
    if (IsEqualGUID(type->formattype, FORMAT_KGRYVideoInfo)) {
        type->formattype = FORMAT_VideoInfo;
        return S_OK;
    }
    if (!IsVideoInfo2Layout(type->formattype)) return E_INVALIDARG;
    const ULONG minimum = IsEqualGUID(type->formattype, FORMAT_VideoInfo2) ? kVideoInfo2Bytes : kMpeg2HeaderBytes;
    if (type->cbFormat < minimum) return VFW_E_INVALID_MEDIA_TYPE;
    CBuffer copy;
    HRESULT hr = CopyBlock(*type, &copy);
    if (FAILED(hr)) return hr;
    VideoInfoPlan plan;
    hr = PlanToVideoInfo(type->formattype, copy.Data(), static_cast<ULONG>(copy.Length()), &plan);
    if (FAILED(hr)) return hr;
    // After this call the old block pointer must not be used, and WriteToVideoInfo zeroes the new
    // block before it writes. The conversion can therefore read only from the copy.
    BYTE* block = type->ReallocFormatBuffer(plan.size);
    if (!block) return E_OUTOFMEMORY;
    WriteToVideoInfo(block, copy.Data(), plan, applyAspect);
    type->formattype = FORMAT_VideoInfo;
    return S_OK;
}

HRESULT MakeVideoInfo2InPlace(CMediaType* type) {
    if (!type) return E_POINTER;
    // An MPEG-2 type is left as it is, GUID included, because its block already begins with a
    // VIDEOINFOHEADER2.
    if (IsVideoInfo2Layout(type->formattype)) return S_OK;
    ULONG minimum = 0;
    ULONG newSize = 0;
    if (IsEqualGUID(type->formattype, FORMAT_VideoInfo)) {
        minimum = kVideoInfoBytes;
        newSize = type->cbFormat + (kVideoInfo2Bytes - kVideoInfoBytes);
    } else if (IsEqualGUID(type->formattype, FORMAT_KGRYVideoInfo)) {
        minimum = kKgryVideoInfoBytes;
        // Wraps for a block shorter than the minimum, but the test of cbFormat below refuses that
        // block before newSize is used.
        newSize = type->cbFormat - (kKgryVideoInfoBytes - kVideoInfo2Bytes);
    } else {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    if (type->cbFormat < minimum) return VFW_E_INVALID_MEDIA_TYPE;
    // A block this large cannot grow by the difference.
    if (newSize < kVideoInfo2Bytes) return VFW_E_INVALID_MEDIA_TYPE;
    CBuffer copy;
    const HRESULT hr = CopyBlock(*type, &copy);
    if (FAILED(hr)) return hr;
    const VIDEOINFOHEADER* source = reinterpret_cast<const VIDEOINFOHEADER*>(copy.Data());
    const LONG length = copy.Length();
    // Colour data is present when the block goes on behind the header and its extension: with a
    // biSize of 40 that means more than 88 bytes.
    const BOOL colourData = length > static_cast<LONG>(source->bmiHeader.biSize + kCommonBytes);
    const ConversionExtent extent = PlanVideoInfoToVideoInfo2(*source, static_cast<ULONG>(length), colourData);
    // The last check before the type is touched; up to here a failure leaves its block and its
    // format unchanged.
    if (!Fits(extent, static_cast<ULONG>(length), newSize)) return VFW_E_INVALID_MEDIA_TYPE;
    BYTE* block = type->ReallocFormatBuffer(newSize);
    if (!block) return E_OUTOFMEMORY;
    // The destination can be longer than what the conversion writes, so the remaining bytes are
    // made zero.
    ZeroMemory(block, newSize);
    WriteVideoInfo2(reinterpret_cast<VIDEOINFOHEADER2*>(block), source, colourData, extent.paletteEntries);
    type->formattype = FORMAT_VideoInfo2;
    return S_OK;
}

// The destination is a full VIDEOINFO, which has room for 256 palette entries behind the header;
// that room is the limit in both palette paths.
HRESULT GetVideoInfoHeader(const AM_MEDIA_TYPE* type, VIDEOINFO* destination, BOOL paletteWanted) {
    if (!type || !destination) return E_POINTER;
    BYTE* to = reinterpret_cast<BYTE*>(destination);
    const GUID& format = type->formattype;
    if (IsEqualGUID(format, FORMAT_VideoInfo) || IsEqualGUID(format, FORMAT_KGRYVideoInfo)) {
        // A KGRY block must be complete by its own, larger minimum even though only its leading
        // VIDEOINFOHEADER is copied.
        const ULONG minimum = IsEqualGUID(format, FORMAT_VideoInfo) ? kVideoInfoBytes : kKgryVideoInfoBytes;
        if (!BlockHolds(*type, minimum)) return E_INVALIDARG;
        return CopyHeaderAndPalette(*type, kVideoInfoHeaderOffset, kVideoInfoBytes, to, sizeof(VIDEOINFO),
                                    paletteWanted);
    }
    if (IsEqualGUID(format, FORMAT_VideoInfo2)) {
        if (!BlockHolds(*type, kVideoInfo2Bytes)) return E_INVALIDARG;
        const VIDEOINFOHEADER2* source = reinterpret_cast<const VIDEOINFOHEADER2*>(type->pbFormat);
        const ConversionExtent extent = PlanVideoInfo2ToVideoInfo(*source, type->cbFormat, paletteWanted);
        if (!Fits(extent, type->cbFormat, sizeof(VIDEOINFO))) return VFW_E_INVALID_MEDIA_TYPE;
        // The aspect ratio is not applied, so the header keeps the width and height of the
        // source's pixels.
        WriteVideoInfo(reinterpret_cast<VIDEOINFOHEADER*>(destination), source, FALSE, paletteWanted,
                       extent.paletteEntries);
        return S_OK;
    }
    if (IsEqualGUID(format, FORMAT_MPEG2Video)) {
        if (!BlockHolds(*type, kMpeg2VideoInfoBytes)) return E_INVALIDARG;
        // Two copies are needed because the bitmap header sits further back in the MPEG-2 block
        // than in the destination. The sequence data is left out, and paletteWanted has no effect.
        memcpy(to, type->pbFormat, kCommonBytes);
        memcpy(&destination->bmiHeader, type->pbFormat + kVideoInfo2HeaderOffset, kBitmapHeaderBytes);
        return S_OK;
    }
    return VFW_E_INVALID_MEDIA_TYPE;
}

// The destination must offer kVideoInfoHeader2DestinationBytes when a palette is wanted, not just
// the structure that the parameter names, because the palette is written behind it. KGRY types are
// not accepted and give E_INVALIDARG.
HRESULT GetVideoInfoHeader2(const AM_MEDIA_TYPE* type, VIDEOINFOHEADER2* destination, BOOL paletteWanted) {
    if (!type || !destination) return E_POINTER;
    BYTE* to = reinterpret_cast<BYTE*>(destination);
    const GUID& format = type->formattype;
    if (IsEqualGUID(format, FORMAT_VideoInfo)) {
        if (!BlockHolds(*type, kVideoInfoBytes)) return E_INVALIDARG;
        const VIDEOINFOHEADER* source = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
        const ConversionExtent extent = PlanVideoInfoToVideoInfo2(*source, type->cbFormat, paletteWanted);
        if (!Fits(extent, type->cbFormat, kVideoInfoHeader2DestinationBytes)) return VFW_E_INVALID_MEDIA_TYPE;
        WriteVideoInfo2(destination, source, paletteWanted, extent.paletteEntries);
        return S_OK;
    }
    if (IsEqualGUID(format, FORMAT_VideoInfo2)) {
        // The layout stays the same here, so the header is copied as it stands and no plan is
        // needed.
        if (!BlockHolds(*type, kVideoInfo2Bytes)) return E_INVALIDARG;
        return CopyHeaderAndPalette(*type, kVideoInfo2HeaderOffset, kVideoInfo2Bytes, to,
                                    kVideoInfoHeader2DestinationBytes, paletteWanted);
    }
    if (IsEqualGUID(format, FORMAT_MPEG2Video)) {
        // The MPEG-2 block begins with a whole VIDEOINFOHEADER2; no palette.
        if (!BlockHolds(*type, kMpeg2VideoInfoBytes)) return E_INVALIDARG;
        // Only the leading VIDEOINFOHEADER2 is taken; the MPEG-2 fields behind it are dropped.
        memcpy(to, type->pbFormat, kVideoInfo2Bytes);
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CopyMediaTypePalette(AM_MEDIA_TYPE* destination, const AM_MEDIA_TYPE* source) {
    if (!destination || !source) return E_POINTER;
    const BITMAPINFOHEADER* from = GetVideoBitmapHeader(source);
    const BITMAPINFOHEADER* located = GetVideoBitmapHeader(destination);
    if (!from || !located || !FormatBlockHoldsPalette(source)) return E_INVALIDARG;
    // The header was found through a const pointer. Its offset from the block's start gives a
    // writable pointer without casting const away, and serves the size checks as well.
    const ULONG toOffset = static_cast<ULONG>(reinterpret_cast<const BYTE*>(located) - destination->pbFormat);
    BITMAPINFOHEADER* to = reinterpret_cast<BITMAPINFOHEADER*>(destination->pbFormat + toOffset);
    const DWORD count = GetPaletteEntryCount(*from);
    // This first test asks for room for the header's full count behind a 40-byte header, even if
    // the source turns out to hold fewer entries: 1024 bytes for 256 entries.
    const ULONGLONG destinationNeeds =
        toOffset + kBitmapHeaderBytes + static_cast<ULONGLONG>(count) * kPaletteEntryBytes;
    if (destinationNeeds > destination->cbFormat || to->biBitCount != from->biBitCount) return E_INVALIDARG;
    if (from->biBitCount > 8) return S_OK;  // a palette only below 9 bits

    const ULONG fromOffset = static_cast<ULONG>(reinterpret_cast<const BYTE*>(from) - source->pbFormat);
    const ULONGLONG paletteAt = static_cast<ULONGLONG>(fromOffset) + from->biSize;
    // The header's count may promise more than the source block holds, so the copy is limited to
    // the entries that are there.
    const DWORD entries = PaletteEntriesHeld(*from, paletteAt, source->cbFormat);
    // The real place of the palette follows the destination's own biSize, which may exceed the 40
    // bytes assumed above; hence the second check before anything is written.
    const ULONGLONG paletteTo = static_cast<ULONGLONG>(toOffset) + to->biSize;
    if (paletteAt > source->cbFormat ||
        !Fits(paletteTo, static_cast<ULONGLONG>(entries) * kPaletteEntryBytes, destination->cbFormat)) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    CopyPaletteEntries(to, from, entries);
    return S_OK;
}
