/*
 * Turns GUIDs met in media types and seeking into text for traces, and builds names from a prefix,
 * a clock time and a suffix. The table-backed functions answer a known GUID with a constant string
 * and send a miss on to GetGuidName, which formats the registry form. Formatted answers live in
 * static rings of four buffers, so nothing is allocated, and a text is overwritten once its ring
 * comes round. The GUID ring is common to every function that falls back to GetGuidName, so their
 * misses use up the same four slots.
 */
#include "common/media/MediaTypeNames.h"

#include <cstdio>

#include <dshow.h>

#include "common/media/MediaGuids.h"
#include "common/media/MediaTypeAccess.h"

namespace {

struct GuidName {
    const GUID* guid;
    // A string literal, so a name found in a table stays valid for good, unlike the ring texts.
    const char* name;
};

const GuidName kFormatTypeNames[] = {
    {&FORMAT_VideoInfo, "FORMAT_VideoInfo"},
    {&FORMAT_VideoInfo2, "FORMAT_VideoInfo2"},
    {&FORMAT_WaveFormatEx, "FORMAT_WaveFormatEx"},
    {&FORMAT_MPEG2Video, "FORMAT_MPEG2Video"},
    {&FORMAT_MPEG2Audio, "FORMAT_MPEG2Audio"},
    {&FORMAT_DVD_LPCMAudio, "FORMAT_DVD_LPCMAudio"},
    {&FORMAT_DolbyAC3, "FORMAT_DolbyAC3"},
    {&FORMAT_DvInfo, "FORMAT_DvInfo"},
    {&FORMAT_None, "FORMAT_None"},
    {&FORMAT_MPEGVideo, "FORMAT_MPEGVideo"},
    {&FORMAT_KGRYVideoInfo, "FORMAT_KGRYVideoInfo"},
    {&FORMAT_MPEGStreams, "FORMAT_MPEGStreams"},
};

const GuidName kMajorTypeNames[] = {
    {&MEDIATYPE_Video, "MEDIATYPE_Video"},
    {&MEDIATYPE_Audio, "MEDIATYPE_Audio"},
    {&MEDIATYPE_Text, "MEDIATYPE_Text"},
    {&MEDIATYPE_Midi, "MEDIATYPE_Midi"},
    {&MEDIATYPE_Stream, "MEDIATYPE_Stream"},
    {&MEDIATYPE_Interleaved, "MEDIATYPE_Interleaved"},
    {&MEDIATYPE_File, "MEDIATYPE_File"},
    {&MEDIATYPE_ScriptCommand, "MEDIATYPE_ScriptCommand"},
    {&MEDIATYPE_AUXLine21Data, "MEDIATYPE_AUXLine21Data"},
    {&MEDIATYPE_DTVCCData, "MEDIATYPE_DTVCCData"},
    {&MEDIATYPE_MSTVCaption, "MEDIATYPE_MSTVCaption"},
    {&MEDIATYPE_VBI, "MEDIATYPE_VBI"},
    {&MEDIATYPE_Timecode, "MEDIATYPE_Timecode"},
    {&MEDIATYPE_KMRT, "MEDIATYPE_KMRT"},
    {&MEDIATYPE_URL_STREAM, "MEDIATYPE_URL_STREAM"},
};

const GuidName kTimeFormatNames[] = {
    {&TIME_FORMAT_MEDIA_TIME, "Time"},
    {&TIME_FORMAT_FRAME, "Frame"},
    {&TIME_FORMAT_BYTE, "Byte"},
    {&TIME_FORMAT_SAMPLE, "Sample"},
    {&TIME_FORMAT_FIELD, "Field"},
    {&TIME_FORMAT_NONE, "None"},
    {&TIME_FORMAT_ABSOLUTE_TIME, "Absolute time"},
};

// By the first field of a FOURCC GUID: the bitmap compressions.
const char* const kCompressionNames[] = {"RGB", "RLE8", "RLE4", "BITFIELDS", "JPEG", "PNG"};

// Static texts handed out in turn; the counter is interlocked so that the
// index stays in range whatever threads call at once.
template <int Count, int Bytes>
class TextRing {
public:
    char* Next() {
        // Counting in ULONG keeps the index valid after the LONG counter turns negative: a count
        // of 0x80000000 gives turn 0x7FFFFFFF, which is slot 3 of 4.
        const ULONG turn = static_cast<ULONG>(InterlockedIncrement(&m_calls)) - 1;
        // With a Count of 4, the fifth call has turn 4 and gets slot 0 again, so its text replaces
        // the one of the first call.
        return m_texts[turn % Count];
    }
    static constexpr int kBytes = Bytes;

private:
    char m_texts[Count][Bytes] = {};
    volatile LONG m_calls = 0;
};

// 39 bytes hold the registry form exactly: 38 characters from brace to brace and the terminator.
TextRing<4, 39> g_guidNames;
TextRing<4, 30> g_compressionNames;
TextRing<4, MAX_PATH> g_timeStampedNames;

// A linear search; nullptr tells the caller to format the GUID instead. It takes a reference, so
// callers test for a null pointer first.
template <size_t Count>
const char* Lookup(const GuidName (&table)[Count], const GUID& guid) {
    for (const GuidName& entry : table) {
        if (IsEqualGUID(guid, *entry.guid)) return entry.name;
    }
    return nullptr;
}

}  // namespace

const char* GetFormatTypeName(const GUID* formatType) {
    // A null pointer skips the table and ends in GetGuidName, which answers "(NULL)".
    const char* name = formatType ? Lookup(kFormatTypeNames, *formatType) : nullptr;
    return name ? name : GetGuidName(formatType);
}

const char* GetMajorTypeName(const GUID* majorType) {
    const char* name = majorType ? Lookup(kMajorTypeNames, *majorType) : nullptr;
    return name ? name : GetGuidName(majorType);
}

const char* GetTimeFormatName(const GUID* timeFormat) {
    if (!timeFormat) return "(NULL)";
    const char* name = Lookup(kTimeFormatNames, *timeFormat);
    return name ? name : GetGuidName(timeFormat);
}

const char* GetCompressionName(const GUID* subtype) {
    char* text = g_compressionNames.Next();
    if (!subtype || ClassifySubtypeGuid(*subtype) != GUID_KIND_FOURCC) return GetGuidName(subtype);
    // Data1 holds the four characters in little-endian order, so YUY2 reads as 0x32595559 and
    // gives "0x32595559 (YUY2)". The precision in %.4s stops the read before Data2, as the
    // characters have no terminator.
    const unsigned long code = subtype->Data1;
    // Small codes are compression numbers and not characters: 3 gives "BITFIELDS". The code is
    // unsigned, so this one test bounds the index.
    if (code < sizeof(kCompressionNames) / sizeof(kCompressionNames[0])) return kCompressionNames[code];
    // The first four bytes of a FOURCC GUID are its characters.
    snprintf(text, decltype(g_compressionNames)::kBytes, "0x%08lX (%.4s)", code,
             reinterpret_cast<const char*>(subtype));
    text[decltype(g_compressionNames)::kBytes - 1] = '\0';
    return text;
}

const char* GetGuidName(const GUID* guid) {
    if (!guid) return "(NULL)";
    if (IsEqualGUID(*guid, GUID_NULL)) return "GUID_NULL";
    if (IsEqualGUID(*guid, MEDIASUBTYPE_UDPStream)) return "MEDIASUBTYPE_UDPStream";
    constexpr int kBytes = decltype(g_guidNames)::kBytes;
    wchar_t wide[kBytes];
    char* text = g_guidNames.Next();
    // Both calls count the terminator in the size and answer 0 on failure. The slot is then
    // emptied, so that the GUID it held before is not returned for this one.
    if (!StringFromGUID2(*guid, wide, kBytes) ||
        !WideCharToMultiByte(CP_ACP, 0, wide, -1, text, kBytes, nullptr, nullptr)) {
        text[0] = '\0';
    }
    text[kBytes - 1] = '\0';
    return text;
}

const char* MakeTimeStampedName(const char* prefix, const char* suffix) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return MakeTimeStampedNameAt(prefix, suffix, now);
}

const char* MakeTimeStampedNameAt(const char* prefix, const char* suffix, const SYSTEMTIME& time) {
    constexpr int kBytes = decltype(g_timeStampedNames)::kBytes;
    char* text = g_timeStampedNames.Next();
    // 9:05:07.042 with the prefix "a" and the suffix ".txt" gives "a09_05_07_042.txt". The zero
    // padding keeps the time part at a fixed width.
    snprintf(text, kBytes, "%s%02d_%02d_%02d_%03d%s", prefix ? prefix : "", time.wHour, time.wMinute, time.wSecond,
             time.wMilliseconds, suffix ? suffix : "");
    text[kBytes - 1] = '\0';
    return text;
}
