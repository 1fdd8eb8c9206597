/*
 * Reads and changes single properties of a media type in its own format block, and fills buffers
 * with black. The video functions first establish that the format type is a known one and that the
 * block is long enough, then cast into it. Pointers handed out point into the caller's block, so
 * they last no longer than that block. Setting an aspect may first convert the whole type to a
 * larger header. Black filling chooses its byte pattern by subtype and uses the header's size only
 * for planar frames.
 */
#include "common/media/MediaTypeAccess.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <dshow.h>
#include <mmreg.h>

#include <dshowbase/MediaType.h>

#include "common/Trace.h"
#include "common/VideoFormatMatching.h"
#include "common/media/ColorFormats.h"
#include "common/media/FormatBlockConversion.h"
#include "common/media/FormatBlockLayout.h"
#include "common/media/MediaGuids.h"
#include "common/media/VideoMediaTypes.h"

using namespace formatblock;

namespace {

constexpr ULONG kWaveFormatExBytes = 18;
constexpr BYTE kBlackLuma = 16;
constexpr BYTE kBlackChroma = 128;

// A VIDEOINFOHEADER or VIDEOINFOHEADER2 block that holds its header: where
// the header lies and the block's size without colour data.
bool PaletteLayoutOf(const AM_MEDIA_TYPE& type, ULONG* headerOffset, ULONG* baseBytes) {
    // The size test comes second because baseBytes is set only when the format type was found.
    return VideoHeaderLayout(type.formattype, HeaderUse::ColourTable, headerOffset, baseBytes) &&
           BlockHolds(type, *baseBytes);
}

bool IsPlanar420(REFGUID subtype) {
    return IsEqualGUID(subtype, MEDIASUBTYPE_YV12) || IsEqualGUID(subtype, MEDIASUBTYPE_I420) ||
           IsEqualGUID(subtype, MEDIASUBTYPE_IYUV) || IsEqualGUID(subtype, MEDIASUBTYPE_NV12);
}

// `pairs` copies of two bytes, by doubling runs.
void FillPairs(BYTE* buffer, LONG pairs, BYTE first, BYTE second) {
    if (pairs <= 0) return;
    buffer[0] = first;
    buffer[1] = second;
    const size_t total = static_cast<size_t>(pairs) * 2;
    size_t filled = 2;
    // Each pass copies what is already filled, so source and target never overlap, and the even
    // offsets keep the two bytes in step. For 5 pairs the filled size goes 2, 4, 8, 10; the last
    // run is cut to 2.
    while (filled < total) {
        const size_t run = std::min(filled, total - filled);
        memcpy(buffer + filled, buffer, run);
        filled += run;
    }
}

// For the %d fields of a trace text.
int TraceValue(LONGLONG value) {
    return static_cast<int>(std::max<LONGLONG>(INT_MIN, std::min<LONGLONG>(INT_MAX, value)));
}

// A planar 4:2:0 frame: the luma plane, then both chroma planes. When the
// header's frame does not fit, two thirds luma and the rest chroma.
void FillBlackPlanar(const AM_MEDIA_TYPE* type, BYTE* buffer, LONG length) {
    const BITMAPINFOHEADER* header = type ? GetVideoBitmapHeader(type) : nullptr;
    if (header) {
        // 64 bits: a peer's width and height may multiply past 32 bits.
        const LONGLONG width = header->biWidth;
        const LONGLONG height = Magnitude(header->biHeight);
        const LONGLONG luma = width * height;
        // Halves are rounded up for odd sizes: 5 x 3 gives 15 luma bytes and 3 * 2 = 6 for each
        // chroma plane, 27 in all.
        const LONGLONG chroma = ((width + 1) / 2) * ((height + 1) / 2);
        if (width >= 0 && luma + 2 * chroma <= length) {
            memset(buffer, kBlackLuma, static_cast<size_t>(luma));
            // One fill serves separate and interleaved chroma alike, since both components have
            // the same value.
            memset(buffer + luma, kBlackChroma, static_cast<size_t>(2 * chroma));
            return;
        }
        Trace("\nVSync: warning! ActualLength=%d < (ySize=%d) + (uvSize=%d) * 2)", static_cast<int>(length),
              TraceValue(luma), TraceValue(chroma));
    }
    // In 4:2:0 luma takes two thirds of the bytes: a length of 100 gives 66 luma and 34 chroma.
    // The 64-bit factor keeps the doubled length from overflowing a LONG.
    const LONGLONG luma = 2ll * length / 3;
    const LONGLONG chroma = (length - luma) & ~1ll;
    memset(buffer, kBlackLuma, static_cast<size_t>(luma));
    memset(buffer + luma, kBlackChroma, static_cast<size_t>(chroma));
}

}  // namespace

REFERENCE_TIME* GetAvgTimePerFrameField(const AM_MEDIA_TYPE* type) {
    // The 48 common bytes include this field, which takes bytes 40 to 47, so one test does for all
    // the video blocks wherever their bitmap headers lie.
    if (!type || !IsVideoFormatType(type->formattype) || !BlockHolds(*type, kCommonBytes)) return nullptr;
    // The pointer is writable although the type is const; SetAvgTimePerFrame stores through it.
    return reinterpret_cast<REFERENCE_TIME*>(type->pbFormat + kAvgTimePerFrameOffset);
}

REFERENCE_TIME GetAvgTimePerFrame(const AM_MEDIA_TYPE* type) {
    const REFERENCE_TIME* field = GetAvgTimePerFrameField(type);
    return field ? *field : kDefaultAvgTimePerFrame;
}

// Durations count 100 ns units, so the default of 333333 gives about 30.00003.
double GetFrameRate(const AM_MEDIA_TYPE* type) { return 10000000.0 / static_cast<double>(GetAvgTimePerFrame(type)); }

HRESULT SetAvgTimePerFrame(AM_MEDIA_TYPE* type, REFERENCE_TIME avgTimePerFrame) {
    REFERENCE_TIME* field = GetAvgTimePerFrameField(type);
    if (!field) return VFW_E_INVALID_MEDIA_TYPE;
    *field = avgTimePerFrame;
    return S_OK;
}

HRESULT GetVideoTargetLayout(const AM_MEDIA_TYPE* type, LONG* width, LONG* height, LONG* stride, LONG* rowCount) {
    ULONG headerOffset = 0, minimumBytes = 0;
    // FORMAT_MPEGVideo is refused here, as the layout table has no size for it under this use.
    // Both casts below rely on the minimum size checked here.
    if (!type || !VideoHeaderLayout(type->formattype, HeaderUse::TargetLayout, &headerOffset, &minimumBytes) ||
        !BlockHolds(*type, minimumBytes)) {
        return E_INVALIDARG;
    }
    const RECT& target = *reinterpret_cast<const RECT*>(type->pbFormat + kTargetOffset);
    const BITMAPINFOHEADER& header = *reinterpret_cast<const BITMAPINFOHEADER*>(type->pbFormat + headerOffset);
    return GetVisibleSizeAndStride(target, header, width, height, stride, rowCount);
}

HRESULT GetAlignedImageSize(const AM_MEDIA_TYPE* type, DWORD* imageSize) {
    if (!imageSize) return E_POINTER;
    LONG width = 0, height = 0, aspectX = 0, aspectY = 0;
    HRESULT hr = GetPictureSizeAndAspect(type, &width, &height, &aspectX, &aspectY);
    if (FAILED(hr)) return hr;
    const ColorFormat code = GetColorFormat(type);
    if (code == CF_UNKNOWN) return VFW_E_INVALID_MEDIA_TYPE;
    LONG alignedWidth = 0, alignedHeight = 0, stride = 0;
    DWORD size = 0;
    WORD bitCount = 0;
    DWORD compression = 0;
    // The height's sign only tells the row order, so the magnitude is passed; the lowest LONG
    // becomes 2147483647. Just the size is kept from the results, and the caller's variable
    // changes only on success.
    hr = GetAlignedFrameLayout(code, width, ClampedMagnitude(height), TRUE, &alignedWidth, &alignedHeight, &stride,
                               &size, &bitCount, &compression);
    if (SUCCEEDED(hr)) *imageSize = size;
    return hr;
}

BYTE* GetVideoColorTable(const AM_MEDIA_TYPE* type) {
    ULONG headerOffset = 0, baseBytes = 0;
    if (!type || !PaletteLayoutOf(*type, &headerOffset, &baseBytes)) return nullptr;
    BITMAPINFOHEADER* header = reinterpret_cast<BITMAPINFOHEADER*>(type->pbFormat + headerOffset);
    // biSize comes from the block and may be any DWORD: in 32 bits 48 + 0xFFFFFFFF would wrap to
    // 47 and pass. An 88-byte block with biSize 40 passes with no bytes left behind the header, so
    // check the room before reading entries.
    if (static_cast<ULONGLONG>(headerOffset) + header->biSize > type->cbFormat) return nullptr;
    return GetBitmapColorData(header);
}

BOOL FormatBlockHoldsPalette(const AM_MEDIA_TYPE* type) {
    ULONG headerOffset = 0, baseBytes = 0;
    if (!type || !PaletteLayoutOf(*type, &headerOffset, &baseBytes)) return FALSE;
    const BITMAPINFOHEADER& header = *reinterpret_cast<const BITMAPINFOHEADER*>(type->pbFormat + headerOffset);
    // With 256 entries a VIDEOINFOHEADER block needs 88 + 1024 = 1112 bytes. A header without
    // palette entries needs just the base size and gives TRUE.
    const ULONGLONG needed = baseBytes + static_cast<ULONGLONG>(GetPaletteEntryCount(header)) * kPaletteEntryBytes;
    return needed <= type->cbFormat;
}

HRESULT SetPictureAspect(CMediaType* type, LONG aspectX, LONG aspectY) {
    if (!type) return E_POINTER;
    const bool info2 =
        IsEqualGUID(type->formattype, FORMAT_VideoInfo2) || IsEqualGUID(type->formattype, FORMAT_MPEG2Video);
    if (!info2) {
        const BITMAPINFOHEADER* header = GetVideoBitmapHeader(type);
        if (!header) return VFW_E_INVALIDMEDIATYPE;
        // Cross-multiplying compares the ratios without division. For 4:3, a 640 x 480 frame gives
        // 1920 on both sides and stays as it is; 720 x 576 gives 2304 against 2160 and is
        // converted.
        if (static_cast<LONGLONG>(header->biHeight) * aspectX == static_cast<LONGLONG>(header->biWidth) * aspectY) {
            return S_OK;  // the frame's own aspect
        }
        const HRESULT hr = MakeVideoInfo2InPlace(type);
        if (FAILED(hr)) return hr;
    }
    if (!type->pbFormat) return E_POINTER;
    if (type->cbFormat < kVideoInfo2Bytes) return VFW_E_INVALIDMEDIATYPE;
    // The block is addressed only after the conversion, which may have replaced it; the header
    // pointer read earlier must not be used here. An MPEG-2 block starts with a VIDEOINFOHEADER2,
    // so the same two fields serve it.
    VIDEOINFOHEADER2* block = reinterpret_cast<VIDEOINFOHEADER2*>(type->pbFormat);
    block->dwPictAspectRatioX = static_cast<DWORD>(aspectX);
    block->dwPictAspectRatioY = static_cast<DWORD>(aspectY);
    return S_OK;
}

GuidKind ClassifySubtypeGuid(GUID guid) {
    static const GUID kFourCCBase = {0, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    static const char kIsoText[] = "ISOMEDIATYPE";
    // The first DWORD is left out, so any value there counts as a FOURCC, even the small number in
    // MEDIASUBTYPE_PCM. The text's twelve letters match the tail's length exactly; its terminator
    // is not compared.
    const BYTE* tail = reinterpret_cast<const BYTE*>(&guid) + sizeof(DWORD);
    const size_t tailBytes = sizeof(GUID) - sizeof(DWORD);
    if (memcmp(tail, reinterpret_cast<const BYTE*>(&kFourCCBase) + sizeof(DWORD), tailBytes) == 0) {
        return GUID_KIND_FOURCC;
    }
    if (memcmp(tail, kIsoText, tailBytes) == 0) return GUID_KIND_ISO;
    return GUID_KIND_OTHER;
}

BOOL IsGuidNull(const GUID* guid) { return !guid || IsEqualGUID(*guid, GUID_NULL); }

HRESULT CheckAudioMediaType(const AM_MEDIA_TYPE* type, DWORD flags) {
    if (!type || !IsEqualGUID(type->majortype, MEDIATYPE_Audio) ||
        !IsEqualGUID(type->formattype, FORMAT_WaveFormatEx) || !BlockHolds(*type, kWaveFormatExBytes)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (flags & AUDIO_ACCEPT_ANY) return S_OK;
    const WAVEFORMATEX& format = *reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    const bool pcmSubtype =
        IsEqualGUID(type->subtype, MEDIASUBTYPE_PCM) || IsEqualGUID(type->subtype, MEDIASUBTYPE_WAVE);
    // Both the subtype and the format tag must say PCM, so a WAVE_FORMAT_EXTENSIBLE block is
    // refused under this flag. With neither flag set nothing is accepted.
    if ((flags & AUDIO_ACCEPT_PCM) && pcmSubtype && format.wFormatTag == WAVE_FORMAT_PCM) return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT FillBlackSample(const AM_MEDIA_TYPE* type, IMediaSample* sample) {
    if (!sample) return E_POINTER;
    BYTE* buffer = nullptr;
    const HRESULT hr = sample->GetPointer(&buffer);
    if (FAILED(hr)) return hr;
    // The fill covers the sample's actual data length, not its capacity, so that length must be
    // set beforehand.
    FillBlackBuffer(type, buffer, sample->GetActualDataLength());
    return S_OK;
}

void FillBlackBuffer(const AM_MEDIA_TYPE* type, BYTE* buffer, LONG length) {
    if (!buffer || length <= 0) return;
    // Without a type the subtype is GUID_NULL, which ends in the zero fill.
    const GUID& subtype = type ? type->subtype : GUID_NULL;
    if (IsEqualGUID(subtype, MEDIASUBTYPE_YUY2)) {
        FillPairs(buffer, length / 2, kBlackLuma, kBlackChroma);
    } else if (IsPlanar420(subtype)) {
        FillBlackPlanar(type, buffer, length);
    } else {
        memset(buffer, 0, static_cast<size_t>(length));
    }
}
