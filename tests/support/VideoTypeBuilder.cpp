/*
 * Builds video media types, well-formed or deliberately broken, from a description that tests
 * assemble by chained setter calls. The setters only record values; Bytes later lays them out as a
 * format block and Fields makes the surrounding AM_MEDIA_TYPE without one. FillType copies the
 * block into a CMediaType, while GuardedType points its type at a GuardedBytes block that ends
 * against a no-access page, so reading past the end faults. Values are not checked against each
 * other, which is what allows sizes, counts and contents that disagree.
 */
#include "VideoTypeBuilder.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <dshow.h>

#include "common/VideoFormatMatching.h"

namespace testtypes {

// Puts the code in the first field of the GUID that all FourCC subtypes share: YUY2 is 0x32595559
// and gives {32595559-0000-0010-8000-00AA00389B71}.
GUID FourCCSubtype(DWORD fourcc) {
    return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

namespace {

constexpr SIZE_T kPage = 4096;

// Appends the object's raw memory, padding included, so T has to be a plain structure without
// pointers to owned data.
template <typename T>
void Append(std::vector<BYTE>* out, const T& value) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&value);
    out->insert(out->end(), bytes, bytes + sizeof(T));
}

}  // namespace

GuardedBytes::GuardedBytes(const std::vector<BYTE>& bytes) {
    Allocate(static_cast<ULONG>(bytes.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!bytes.empty()) memcpy(m_data, bytes.data(), bytes.size());
}

GuardedBytes::GuardedBytes(ULONG size, BYTE fill) {
    Allocate(size);
    memset(m_data, fill, size);
}

// Places the block so that its last byte is the last one before the no-access page. For 5000 bytes
// there are 2 data pages plus the guard page, and the data starts at 8192 - 5000 = 3192. The start
// therefore has no alignment beyond what the size gives it. With size 0 there are no data pages,
// and m_data points at the no-access page itself.
void GuardedBytes::Allocate(ULONG size) {
    const SIZE_T dataPages = (size + kPage - 1) / kPage;
    const SIZE_T total = (dataPages + 1) * kPage;
    m_base = static_cast<BYTE*>(VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!m_base) throw std::runtime_error("VirtualAlloc failed");
    DWORD old = 0;
    if (!VirtualProtect(m_base + dataPages * kPage, kPage, PAGE_NOACCESS, &old)) {
        // The constructor is about to throw, so the destructor will not run and the pages have to
        // be released here.
        VirtualFree(m_base, 0, MEM_RELEASE);
        throw std::runtime_error("VirtualProtect failed");
    }
    m_size = size;
    m_data = m_base + dataPages * kPage - size;
}

GuardedBytes::~GuardedBytes() { VirtualFree(m_base, 0, MEM_RELEASE); }

VideoType::VideoType(Layout layout)
    : m_layout(layout), m_major(MEDIATYPE_Video), m_subtype(MEDIASUBTYPE_RGB24), m_format(GUID_NULL) {}

VideoType& VideoType::Major(const GUID& type) {
    m_major = type;
    return *this;
}
VideoType& VideoType::Sub(const GUID& type) {
    m_subtype = type;
    return *this;
}
// The separate flag lets GUID_NULL be a deliberate choice, distinct from leaving the format type
// to follow the layout.
VideoType& VideoType::Format(const GUID& type) {
    m_format = type;
    m_formatSet = true;
    return *this;
}
VideoType& VideoType::Size(LONG width, LONG height) {
    m_width = width;
    m_height = height;
    return *this;
}
VideoType& VideoType::Bits(WORD bitCount, DWORD compression) {
    m_bitCount = bitCount;
    m_compression = compression;
    return *this;
}
VideoType& VideoType::Source(LONG left, LONG top, LONG right, LONG bottom) {
    m_source = RECT{left, top, right, bottom};
    return *this;
}
VideoType& VideoType::Target(LONG left, LONG top, LONG right, LONG bottom) {
    m_target = RECT{left, top, right, bottom};
    return *this;
}
VideoType& VideoType::Time(REFERENCE_TIME avgTimePerFrame) {
    m_time = avgTimePerFrame;
    return *this;
}
VideoType& VideoType::Aspect(DWORD x, DWORD y) {
    m_aspectX = x;
    m_aspectY = y;
    return *this;
}
VideoType& VideoType::Planes(WORD planes) {
    m_planes = planes;
    return *this;
}
VideoType& VideoType::ClrUsed(DWORD count) {
    m_clrUsed = count;
    return *this;
}
// Changes only the biSize field; the block does not grow with it. Extension sets the same field
// and adds the bytes too, so whichever is called later decides biSize.
VideoType& VideoType::HeaderSize(DWORD biSize) {
    m_biSize = biSize;
    return *this;
}
VideoType& VideoType::Extension(ULONG bytes, BYTE seed) {
    m_extensionBytes = bytes;
    m_extensionSeed = seed;
    m_biSize = sizeof(BITMAPINFOHEADER) + bytes;
    return *this;
}
// Palette and Colours replace each other, so the later call wins. Neither touches biClrUsed, which
// ClrUsed sets.
VideoType& VideoType::Palette(ULONG entries, BYTE seed) {
    m_colours.clear();
    m_paletteEntries = entries;
    m_paletteSeed = seed;
    return *this;
}
VideoType& VideoType::Colours(const std::vector<RGBQUAD>& entries) {
    m_colours = entries;
    m_paletteEntries = 0;
    return *this;
}
VideoType& VideoType::Masks(DWORD red, DWORD green, DWORD blue) {
    m_masks = true;
    m_maskValues[0] = red;
    m_maskValues[1] = green;
    m_maskValues[2] = blue;
    return *this;
}
// The count is also written as cbSequenceHeader in the two MPEG layouts.
VideoType& VideoType::Tail(ULONG bytes) {
    m_tail = bytes;
    return *this;
}
VideoType& VideoType::BlockSize(ULONG bytes) {
    m_blockSize = bytes;
    return *this;
}
VideoType& VideoType::Poke(ULONG offset, BYTE value) {
    m_pokes.emplace_back(offset, value);
    return *this;
}
VideoType& VideoType::MissingBlock() {
    m_missingBlock = true;
    return *this;
}

// An explicit format type wins over the layout, so a block of one structure can be labelled as
// another.
GUID VideoType::FormatType() const {
    if (m_formatSet) return m_format;
    switch (m_layout) {
    case Layout::VideoInfo:
        return FORMAT_VideoInfo;
    case Layout::VideoInfo2:
        return FORMAT_VideoInfo2;
    case Layout::Mpeg2:
        return FORMAT_MPEG2Video;
    case Layout::Mpeg1:
        return FORMAT_MPEGVideo;
    case Layout::KgryInfo:
        return FORMAT_KGRYVideoInfo;
    case Layout::None:
        break;
    }
    return GUID_NULL;
}

// Lays the block out in a fixed order, whatever the order of the setter calls: structure,
// extension, palette, colours, masks, tail, then the size change and the pokes. The None layout
// returns nothing and ignores all of these.
std::vector<BYTE> VideoType::Bytes() const {
    std::vector<BYTE> out;
    if (m_layout == Layout::None) return out;

    BITMAPINFOHEADER header{};
    header.biSize = m_biSize;
    header.biWidth = m_width;
    header.biHeight = m_height;
    header.biPlanes = m_planes;
    header.biBitCount = m_bitCount;
    header.biCompression = m_compression;
    // Rows are not padded to 32 bits here: one row of 33 pixels at 24 bits counts as 99 bytes, not
    // 100.
    header.biSizeImage = static_cast<DWORD>(m_width) * static_cast<DWORD>(std::abs(m_height)) * m_bitCount / 8;
    header.biClrUsed = m_clrUsed;

    const DWORD bitRate = header.biSizeImage * 8 * 30;
    const bool info2 = m_layout == Layout::VideoInfo2 || m_layout == Layout::Mpeg2;
    if (info2) {
        VIDEOINFOHEADER2 block{};
        block.rcSource = m_source;
        block.rcTarget = m_target;
        block.dwBitRate = bitRate;
        block.AvgTimePerFrame = m_time;
        block.dwPictAspectRatioX = m_aspectX;
        block.dwPictAspectRatioY = m_aspectY;
        block.bmiHeader = header;
        if (m_layout == Layout::Mpeg2) {
            MPEG2VIDEOINFO mpeg{};
            mpeg.hdr = block;
            mpeg.cbSequenceHeader = m_tail;
            Append(&out, mpeg);
        } else {
            Append(&out, block);
        }
    } else {
        VIDEOINFOHEADER block{};
        block.rcSource = m_source;
        block.rcTarget = m_target;
        block.dwBitRate = bitRate;
        block.AvgTimePerFrame = m_time;
        block.bmiHeader = header;
        if (m_layout == Layout::Mpeg1) {
            MPEG1VIDEOINFO mpeg{};
            mpeg.hdr = block;
            mpeg.cbSequenceHeader = m_tail;
            Append(&out, mpeg);
        } else {
            Append(&out, block);
        }
    }

    for (ULONG i = 0; i < m_extensionBytes; ++i) out.push_back(static_cast<BYTE>(m_extensionSeed + i));
    for (ULONG i = 0; i < m_paletteEntries; ++i) {
        // The three colours of an entry differ, so swapped channels show: a seed of 0x10 starts
        // with blue 0x10, green 0x45 and red 0xBA. Values wrap after 256 entries.
        const BYTE value = static_cast<BYTE>(m_paletteSeed + i);
        Append(&out, RGBQUAD{value, static_cast<BYTE>(value ^ 0x55), static_cast<BYTE>(value ^ 0xAA), 0});
    }
    for (const RGBQUAD& entry : m_colours) Append(&out, entry);
    if (m_masks) {
        for (DWORD mask : m_maskValues) Append(&out, mask);
    }
    // Zeros are added before the tail, so in this layout the tail starts at offset 144 or later.
    if (m_layout == Layout::KgryInfo && out.size() < 144) out.resize(144);
    for (ULONG i = 0; i < m_tail; ++i) out.push_back(static_cast<BYTE>(0xC0 + i));
    // Cuts the block or pads it with zeros. 0 means no change, so an empty block cannot be
    // requested this way.
    if (m_blockSize != 0) out.resize(m_blockSize);
    // Pokes come last, so offsets refer to the final block and a later poke at the same offset
    // wins. An offset outside the block throws std::out_of_range.
    for (const auto& poke : m_pokes) out.at(poke.first) = poke.second;
    return out;
}

// Leaves cbFormat at 0 and pbFormat null; FillType and GuardedType add the block.
AM_MEDIA_TYPE VideoType::Fields() const {
    AM_MEDIA_TYPE type{};
    type.majortype = m_major;
    type.subtype = m_subtype;
    type.formattype = FormatType();
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = static_cast<ULONG>(m_width) * static_cast<ULONG>(std::abs(m_height)) * m_bitCount / 8;
    return type;
}

VideoType Info() { return VideoType(Layout::VideoInfo); }
VideoType Info2() { return VideoType(Layout::VideoInfo2); }
VideoType Mpeg2() { return VideoType(Layout::Mpeg2); }
VideoType Mpeg1() { return VideoType(Layout::Mpeg1); }
VideoType KgryInfo() { return VideoType(Layout::KgryInfo); }
VideoType NoFormat(const GUID& major, const GUID& subtype) { return VideoType(Layout::None).Major(major).Sub(subtype); }
// Accepts a four-letter literal, the fifth element being its terminator. The depth is set to 16,
// so a format of another depth needs a further Bits call, which also has to repeat the
// compression.
VideoType Yuv(const char (&code)[5]) { return Info().Sub(FourCCSubtype(FourCC(code))).Bits(16, FourCC(code)); }

void FillType(const VideoType& description, CMediaType* type) {
    // The assignment below overwrites the block pointer, so the old block must be freed first or
    // it would leak.
    FreeMediaType(*type);
    static_cast<AM_MEDIA_TYPE&>(*type) = description.Fields();
    if (description.BlockMissing()) {
        // The type claims a block size while its pointer stays null, the case that MissingBlock
        // describes.
        type->cbFormat = sizeof(VIDEOINFOHEADER);
    } else if (description.HasBlock()) {
        const std::vector<BYTE> bytes = description.Bytes();
        if (!type->SetFormat(bytes.data(), static_cast<ULONG>(bytes.size())))
            throw std::runtime_error("SetFormat failed");
    }
}

GuardedType::GuardedType(const VideoType& description) {
    static_cast<AM_MEDIA_TYPE&>(type) = description.Fields();
    if (description.BlockMissing()) {
        type.cbFormat = sizeof(VIDEOINFOHEADER);
        type.pbFormat = nullptr;
    } else if (description.HasBlock()) {
        // The type only borrows this memory; m_block owns it, and it does not come from the task
        // allocator.
        m_block = new GuardedBytes(description.Bytes());
        type.cbFormat = m_block->Size();
        type.pbFormat = m_block->Data();
    }
}

GuardedType::~GuardedType() {
    // The type is detached before the pages go, so that its own cleanup, which runs after this
    // body, does not try to free memory it never allocated.
    type.cbFormat = 0;
    type.pbFormat = nullptr;
    delete m_block;
}

}  // namespace testtypes
