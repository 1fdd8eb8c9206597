// Builders for video media types and format blocks placed right before a
// no-access page, so that a read or a write past a block's end faults.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <dvdmedia.h>

#include <vector>

#include <dshowbase/MediaType.h>

namespace testtypes {

constexpr DWORD FourCC(const char (&code)[5]) {
    return static_cast<DWORD>(static_cast<BYTE>(code[0])) | (static_cast<DWORD>(static_cast<BYTE>(code[1])) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(code[2])) << 16) |
           (static_cast<DWORD>(static_cast<BYTE>(code[3])) << 24);
}

// The subtype GUID of a FOURCC.
GUID FourCCSubtype(DWORD fourcc);

// Bytes that end exactly at a no-access page.
class GuardedBytes {
public:
    explicit GuardedBytes(const std::vector<BYTE>& bytes);
    GuardedBytes(ULONG size, BYTE fill);
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    BYTE* Data() const { return m_data; }
    ULONG Size() const { return m_size; }

private:
    void Allocate(ULONG size);
    BYTE* m_base = nullptr;
    BYTE* m_data = nullptr;
    ULONG m_size = 0;
};

enum class Layout { VideoInfo, VideoInfo2, Mpeg2, Mpeg1, KgryInfo, None };

// A video type, 320 x 240 RGB24 unless told otherwise; Bytes() lays out its
// format block in the chosen structure.
class VideoType {
public:
    explicit VideoType(Layout layout);

    VideoType& Major(const GUID& type);
    VideoType& Sub(const GUID& type);
    VideoType& Format(const GUID& type);
    VideoType& Size(LONG width, LONG height);
    VideoType& Bits(WORD bitCount, DWORD compression);
    VideoType& Source(LONG left, LONG top, LONG right, LONG bottom);
    VideoType& Target(LONG left, LONG top, LONG right, LONG bottom);
    VideoType& Time(REFERENCE_TIME avgTimePerFrame);
    VideoType& Aspect(DWORD x, DWORD y);
    VideoType& Planes(WORD planes);
    VideoType& ClrUsed(DWORD count);
    VideoType& HeaderSize(DWORD biSize);
    // Header bytes past the first 40 (biSize grows with them).
    VideoType& Extension(ULONG bytes, BYTE seed);
    VideoType& Palette(ULONG entries, BYTE seed);
    // These entries as the palette.
    VideoType& Colours(const std::vector<RGBQUAD>& entries);
    VideoType& Masks(DWORD red, DWORD green, DWORD blue);
    VideoType& Tail(ULONG bytes);
    VideoType& BlockSize(ULONG bytes);
    VideoType& Poke(ULONG offset, BYTE value);
    // cbFormat says 88 but there is no block.
    VideoType& MissingBlock();

    std::vector<BYTE> Bytes() const;
    GUID FormatType() const;
    // Fields of the type without the block.
    AM_MEDIA_TYPE Fields() const;
    bool HasBlock() const { return m_layout != Layout::None && !m_missingBlock; }
    bool BlockMissing() const { return m_missingBlock; }

private:
    Layout m_layout;
    GUID m_major;
    GUID m_subtype;
    GUID m_format;
    bool m_formatSet = false;
    LONG m_width = 320;
    LONG m_height = 240;
    WORD m_bitCount = 24;
    WORD m_planes = 1;
    DWORD m_compression = BI_RGB;
    DWORD m_clrUsed = 0;
    DWORD m_biSize = sizeof(BITMAPINFOHEADER);
    RECT m_source{};
    RECT m_target{};
    REFERENCE_TIME m_time = 333333;
    DWORD m_aspectX = 4;
    DWORD m_aspectY = 3;
    ULONG m_extensionBytes = 0;
    BYTE m_extensionSeed = 0;
    ULONG m_paletteEntries = 0;
    BYTE m_paletteSeed = 0;
    std::vector<RGBQUAD> m_colours;
    bool m_masks = false;
    DWORD m_maskValues[3] = {};
    ULONG m_tail = 0;
    ULONG m_blockSize = 0;  // 0: as laid out
    std::vector<std::pair<ULONG, BYTE>> m_pokes;
    bool m_missingBlock = false;
};

VideoType Info();
VideoType Info2();
VideoType Mpeg2();
VideoType Mpeg1();
VideoType KgryInfo();
// A type without a format block or format type, as a partial type.
VideoType NoFormat(const GUID& major, const GUID& subtype);
// A 16-bit YUV type of the given FOURCC.
VideoType Yuv(const char (&code)[5]);

// The described type in a CMediaType whose block the COM task allocator
// holds, so that operations may replace it (under a TaskMemoryGuard that
// block is guarded too).
void FillType(const VideoType& description, CMediaType* type);

// A CMediaType whose format block is guarded; the block is detached before
// the type is destroyed.
class GuardedType {
public:
    explicit GuardedType(const VideoType& description);
    ~GuardedType();
    GuardedType(const GuardedType&) = delete;
    GuardedType& operator=(const GuardedType&) = delete;

    CMediaType type;

private:
    GuardedBytes* m_block = nullptr;
};

}  // namespace testtypes
