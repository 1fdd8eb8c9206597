// Media-type comparison of the base classes: video types that describe the
// same picture in different format blocks are equal.
#include <cstring>

#include <dshow.h>

#include <dshowbase/MediaType.h>

#include "common/VideoFormatMatching.h"

namespace {

bool SameMajorAndSubtype(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    return IsEqualGUID(a.majortype, b.majortype) && IsEqualGUID(a.subtype, b.subtype);
}

// 0: blocks of this format type are not compared. 64 bits: a grey-scale
// header may claim more than any block can hold.
ULONGLONG MinimumForUnequalSizes(const AM_MEDIA_TYPE& type) {
    if (IsEqualGUID(type.formattype, FORMAT_VideoInfo)) {
        const ULONG minimum = 88;
        if (type.pbFormat && type.cbFormat >= minimum) {
            const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
            const DWORD kgry = MAKEFOURCC('K', 'G', 'R', 'Y');
            if (header.biCompression == kgry && header.biSize > sizeof(BITMAPINFOHEADER)) {
                // The bitmap header starts 48 bytes into the block and runs for biSize bytes, so a
                // biSize of 84 asks for 132 bytes instead of 88.
                return 48ull + header.biSize;
            }
        }
        return minimum;
    }
    if (IsEqualGUID(type.formattype, FORMAT_VideoInfo2)) return 112;
    if (IsEqualGUID(type.formattype, FORMAT_KGRYVideoInfo)) return 144;
    return 0;
}

}  // namespace

// Tries the cheap tests first: GUIDs, then raw bytes, and VideoTypesEqual where the bytes differ.
// That last step answers FALSE for format types it has no layout for, so such types need matching
// bytes.
BOOL CMediaType::operator==(const CMediaType& other) const {
    if (!SameMajorAndSubtype(*this, other)) return FALSE;

    if (!IsEqualGUID(formattype, other.formattype)) {
        return IsVideoFormatType(formattype) && IsVideoFormatType(other.formattype) && VideoTypesEqual(this, &other);
    }

    if (cbFormat == other.cbFormat) {
        if (cbFormat == 0) return TRUE;
        if (!pbFormat || !other.pbFormat) return FALSE;
        if (memcmp(pbFormat, other.pbFormat, cbFormat) == 0) return TRUE;
        return VideoTypesEqual(this, &other);
    }

    if (cbFormat == 0 || other.cbFormat == 0 || !pbFormat || !other.pbFormat) return FALSE;
    if (!IsEqualGUID(majortype, MEDIATYPE_Video)) return FALSE;
    const ULONGLONG minimum = MinimumForUnequalSizes(*this);
    const ULONGLONG otherMinimum = MinimumForUnequalSizes(other);
    // Both format types are equal here, so testing one minimum for zero covers both sides.
    if (minimum == 0 || cbFormat < minimum || other.cbFormat < otherMinimum) return FALSE;
    const ULONG common = cbFormat < other.cbFormat ? cbFormat : other.cbFormat;
    // The longer block's surplus is ignored: blocks of 88 and 1112 bytes are equal if their first
    // 88 bytes agree.
    if (memcmp(pbFormat, other.pbFormat, common) == 0) return TRUE;
    return VideoTypesEqual(this, &other);
}

BOOL CMediaType::operator!=(const CMediaType& other) const { return !(*this == other); }

// GUID_NULL in partial is a wildcard, and a wild format type also skips the block comparison.
// partial must not be null. Unlike operator==, blocks of the same format type must agree in size
// and in each byte.
BOOL CMediaType::MatchesPartial(const CMediaType* partial) const {
    if (!IsEqualGUID(partial->majortype, GUID_NULL) && !IsEqualGUID(partial->majortype, majortype)) return FALSE;
    if (!IsEqualGUID(partial->subtype, GUID_NULL) && !IsEqualGUID(partial->subtype, subtype)) return FALSE;
    if (IsEqualGUID(partial->formattype, GUID_NULL)) return TRUE;

    if (IsEqualGUID(partial->formattype, formattype)) {
        return FormatBlocksEqual(cbFormat, pbFormat, partial->cbFormat, partial->pbFormat);
    }
    // A square-pixel VIDEOINFOHEADER2 block describes what a VIDEOINFOHEADER
    // block does: compare them in the simpler form.
    const CMediaType* square = nullptr;
    const CMediaType* plain = nullptr;
    // The conversion works in either direction, whichever side holds the square-pixel block; a
    // FORMAT_MPEG2Video block qualifies as well.
    if (IsEqualGUID(formattype, FORMAT_VideoInfo) && IsSquarePixelVideoInfo2(partial)) {
        square = partial;
        plain = this;
    } else if (IsSquarePixelVideoInfo2(this) && IsEqualGUID(partial->formattype, FORMAT_VideoInfo)) {
        square = this;
        plain = partial;
    } else {
        return FALSE;
    }
    CMediaType converted;
    if (!ConvertToVideoInfo(square, &converted)) return FALSE;
    // This compares whole blocks, so the converted size matters too: a 112-byte VIDEOINFOHEADER2
    // block becomes 88 bytes and can match a plain block of 88.
    return FormatBlocksEqual(plain->cbFormat, plain->pbFormat, converted.cbFormat, converted.pbFormat);
}
