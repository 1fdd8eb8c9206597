// TIFF: uncompressed, PackBits or LZW strips; bilevel, palette or grey at
// 1 and 8 bits, palette at 4 bits, RGB at 24 and RGBA (opaque) at 32 bits.
// Pages of an existing file are added or replaced in place: the new IFD and
// its data go to the end of the file and the chain is relinked, in the
// file's own byte order.
#include <algorithm>
#include <unordered_set>

#include "formats/ByteWriter.h"
#include "formats/ColorReduction.h"
#include "formats/FileIo.h"
#include "formats/FormatIds.h"
#include "formats/Writers.h"
#include "toolkit/ToolkitApi.h"

namespace rasterkit::detail {

namespace {

enum : uint16_t {
    kTypeShort = 3,
    kTypeLong = 4,
    kTypeRational = 5,
};

enum : uint16_t {
    kTagNewSubfileType = 254,
    kTagImageWidth = 256,
    kTagImageLength = 257,
    kTagBitsPerSample = 258,
    kTagCompression = 259,
    kTagPhotometric = 262,
    kTagStripOffsets = 273,
    kTagSamplesPerPixel = 277,
    kTagRowsPerStrip = 278,
    kTagStripByteCounts = 279,
    kTagXResolution = 282,
    kTagYResolution = 283,
    kTagPlanarConfiguration = 284,
    kTagResolutionUnit = 296,
    kTagColorMap = 320,
    kTagExtraSamples = 338,
};

constexpr uint16_t kCompressionNone = 1, kCompressionLzw = 5, kCompressionPackBits = 32773;
constexpr uint16_t kPhotometricBlackIsZero = 1, kPhotometricRgb = 2, kPhotometricPalette = 3;
constexpr size_t kStripBytes = 1u << 16;
constexpr size_t kMaximumPages = 1u << 16;

// The entries of one IFD, their values already in the file's byte order.
class Ifd {
public:
    explicit Ifd(bool bigEndian) : bigEndian_(bigEndian) {}

    void Shorts(uint16_t tag, const std::vector<uint16_t>& values) {
        ByteWriter data(bigEndian_);
        for (uint16_t v : values) data.U16(v);
        Add(tag, kTypeShort, static_cast<uint32_t>(values.size()), data);
    }
    void Short(uint16_t tag, uint16_t value) { Shorts(tag, {value}); }
    void Longs(uint16_t tag, const std::vector<uint32_t>& values) {
        ByteWriter data(bigEndian_);
        for (uint32_t v : values) data.U32(v);
        Add(tag, kTypeLong, static_cast<uint32_t>(values.size()), data);
    }
    void Long(uint16_t tag, uint32_t value) { Longs(tag, {value}); }
    void Rational(uint16_t tag, uint32_t numerator, uint32_t denominator) {
        ByteWriter data(bigEndian_);
        data.U32(numerator);
        data.U32(denominator);
        Add(tag, kTypeRational, 1, data);
    }

    // Appends the values that do not fit an entry, then the IFD itself;
    // answers the IFD's offset within `out`. `base` is the file offset of
    // out's first byte.
    size_t Write(ByteWriter& out, uint32_t base, uint32_t next) {
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        std::vector<uint32_t> offsets;
        for (const Entry& entry : entries_) {
            uint32_t offset = 0;
            if (entry.data.size() > 4) {
                out.AlignTo(2);
                offset = base + static_cast<uint32_t>(out.Size());
                out.Bytes(entry.data);
            }
            offsets.push_back(offset);
        }
        out.AlignTo(2);
        const size_t at = out.Size();
        out.U16(static_cast<unsigned>(entries_.size()));
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry& entry = entries_[i];
            out.U16(entry.tag);
            out.U16(entry.type);
            out.U32(entry.count);
            if (entry.data.size() > 4) {
                out.U32(offsets[i]);
            } else {
                out.Bytes(entry.data);  // left-justified in either byte order
                out.Zeros(4 - entry.data.size());
            }
        }
        out.U32(next);
        return at;
    }

private:
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        std::vector<uint8_t> data;
    };
    void Add(uint16_t tag, uint16_t type, uint32_t count, ByteWriter& data) {
        entries_.push_back({tag, type, count, std::move(data.Data())});
    }

    bool bigEndian_;
    std::vector<Entry> entries_;
};

void PackBitsRow(const uint8_t* row, size_t size, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < size) {
        size_t run = 1;
        while (i + run < size && run < 128 && row[i + run] == row[i]) ++run;
        if (run > 1) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        const size_t start = i;
        while (i < size && i - start < 128) {
            if (i + 2 < size && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
            ++i;
        }
        out.push_back(static_cast<uint8_t>(i - start - 1));
        out.insert(out.end(), row + start, row + i);
    }
}

struct Samples {
    uint16_t photometric = kPhotometricRgb;
    std::vector<uint16_t> bitsPerSample;
    std::vector<Rgb> colorMap;  // palette pictures, 1 << bits entries
    size_t rowBytes = 0;
    std::vector<uint8_t> rows;  // top-down, each row on a byte boundary
};

Samples MakeSamples(const Image& image, int bits) {
    Samples s;
    if (bits > 8) {
        const int channels = bits / 8;
        RgbPicture picture = ReadRgb(image);
        s.bitsPerSample.assign(channels, 8);
        s.rowBytes = static_cast<size_t>(picture.width) * channels;
        if (channels == 3) {
            // The picture's rows are the samples as they are.
            s.rows = std::move(picture.pixels);
            return s;
        }
        s.rows.resize(s.rowBytes * picture.height);
        uint8_t* out = s.rows.data();
        for (size_t i = 0; i < picture.pixels.size(); i += 3) {
            *out++ = picture.pixels[i];
            *out++ = picture.pixels[i + 1];
            *out++ = picture.pixels[i + 2];
            if (channels == 4) *out++ = 255;
        }
        return s;
    }
    IndexedPicture picture = ReduceColors(image, bits);
    s.bitsPerSample = {static_cast<uint16_t>(bits)};
    bool direct = false;
    if (bits == 8 && picture.IsGrey()) {
        // A grey picture stores its levels.
        for (uint8_t& index : picture.indexes) index = picture.palette[index].r;
        direct = true;
    } else if (bits == 1) {
        const Rgb black{0, 0, 0}, white{255, 255, 255};
        direct = std::all_of(picture.palette.begin(), picture.palette.end(),
                             [&](const Rgb& c) { return c == black || c == white; });
        if (direct) {
            for (uint8_t& index : picture.indexes) index = picture.palette[index] == white ? 1 : 0;
        }
    }
    if (direct) {
        s.photometric = kPhotometricBlackIsZero;
    } else {
        s.photometric = kPhotometricPalette;
        s.colorMap = picture.palette;
        s.colorMap.resize(size_t(1) << bits);
    }
    s.rowBytes = PackedRowBytes(picture.width, bits);
    s.rows.resize(s.rowBytes * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        PackIndexes(picture.Row(y), picture.width, bits, s.rows.data() + y * s.rowBytes);
    }
    return s;
}

uint16_t CompressionOf(int formatId) {
    if (formatId == kFormatTiffLzw) return kCompressionLzw;
    if (formatId == kFormatTiffPackBits) return kCompressionPackBits;
    return kCompressionNone;
}

// One page: its strips, values and IFD, appended to `out`, whose first
// byte lies at the file offset `base` (even).
// `ifdAt` receives the IFD's file offset.
void EncodePage(const Image& image, int formatId, int bits, uint32_t base, uint32_t next, uint32_t* ifdAt,
                ByteWriter& out) {
    const bool bigEndian = out.BigEndian();
    const Samples samples = MakeSamples(image, bits);
    const uint16_t compression = CompressionOf(formatId);
    const uint32_t rowsPerStrip =
        static_cast<uint32_t>(std::max<size_t>(1, std::min<size_t>(image.height, kStripBytes / samples.rowBytes)));

    // Room for the samples as they are, the strip tables and the IFD: the
    // page does not move while it grows (compressed strips are usually
    // smaller).
    const size_t strips = (image.height + rowsPerStrip - 1) / rowsPerStrip;
    out.Data().reserve(out.Size() + samples.rows.size() + strips * 8 + 4096 + samples.colorMap.size() * 6);
    std::vector<uint32_t> stripOffsets, stripCounts;
    for (uint32_t row = 0; row < static_cast<uint32_t>(image.height); row += rowsPerStrip) {
        const uint32_t rows = std::min<uint32_t>(rowsPerStrip, image.height - row);
        const uint8_t* data = samples.rows.data() + row * samples.rowBytes;
        const size_t size = rows * samples.rowBytes;
        out.AlignTo(2);
        stripOffsets.push_back(base + static_cast<uint32_t>(out.Size()));
        const size_t start = out.Size();
        if (compression == kCompressionLzw) {
            out.Bytes(TiffLzw(data, size));
        } else if (compression == kCompressionPackBits) {
            for (uint32_t r = 0; r < rows; ++r) PackBitsRow(data + r * samples.rowBytes, samples.rowBytes, out.Data());
        } else {
            out.Bytes(data, size);
        }
        stripCounts.push_back(static_cast<uint32_t>(out.Size() - start));
    }

    Ifd ifd(bigEndian);
    ifd.Long(kTagNewSubfileType, 0);
    ifd.Long(kTagImageWidth, image.width);
    ifd.Long(kTagImageLength, image.height);
    ifd.Shorts(kTagBitsPerSample, samples.bitsPerSample);
    ifd.Short(kTagCompression, compression);
    ifd.Short(kTagPhotometric, samples.photometric);
    ifd.Longs(kTagStripOffsets, stripOffsets);
    ifd.Short(kTagSamplesPerPixel, static_cast<uint16_t>(samples.bitsPerSample.size()));
    ifd.Long(kTagRowsPerStrip, rowsPerStrip);
    ifd.Longs(kTagStripByteCounts, stripCounts);
    ifd.Rational(kTagXResolution, 72, 1);
    ifd.Rational(kTagYResolution, 72, 1);
    ifd.Short(kTagPlanarConfiguration, 1);
    ifd.Short(kTagResolutionUnit, 2);  // inches
    if (!samples.colorMap.empty()) {
        // All reds, then all greens, then all blues, as 16-bit levels.
        std::vector<uint16_t> map;
        for (const Rgb& c : samples.colorMap) map.push_back(c.r * 257);
        for (const Rgb& c : samples.colorMap) map.push_back(c.g * 257);
        for (const Rgb& c : samples.colorMap) map.push_back(c.b * 257);
        ifd.Shorts(kTagColorMap, map);
    }
    if (samples.bitsPerSample.size() == 4) ifd.Short(kTagExtraSamples, 2);  // unassociated alpha
    *ifdAt = base + static_cast<uint32_t>(ifd.Write(out, base, next));
}

std::vector<uint8_t> SingleFile(const Image& image, int formatId, int bits) {
    ByteWriter out;
    out.U8('I');
    out.U8('I');
    out.U16(42);
    const size_t firstLink = out.Size();
    out.U32(0);
    uint32_t ifd = 0;
    EncodePage(image, formatId, bits, 0, 0, &ifd, out);
    out.Patch32(firstLink, ifd);
    return std::move(out.Data());
}

// The IFD chain of an existing file.
struct Chain {
    bool bigEndian = false;
    struct Page {
        uint32_t ifd;
        uint64_t nextField;  // where the link to the following IFD is stored
        uint32_t next;
    };
    std::vector<Page> pages;
};

int ReadChain(const File& file, Chain* chain) {
    uint8_t header[8];
    if (!file.ReadAt(0, header, 8)) return KT_ERROR_FILE_FORMAT;
    if (header[0] == 'I' && header[1] == 'I') {
        chain->bigEndian = false;
    } else if (header[0] == 'M' && header[1] == 'M') {
        chain->bigEndian = true;
    } else {
        return KT_ERROR_FILE_FORMAT;
    }
    if (Get16(header + 2, chain->bigEndian) != 42) return KT_ERROR_FILE_FORMAT;  // BigTIFF included
    std::unordered_set<uint32_t> seen;
    uint32_t offset = Get32(header + 4, chain->bigEndian);
    while (offset) {
        uint8_t count[2];
        if (chain->pages.size() >= kMaximumPages || !seen.insert(offset).second || offset < 8 ||
            !file.ReadAt(offset, count, 2)) {
            return KT_ERROR_FILE_FORMAT;
        }
        const uint64_t nextField = uint64_t(offset) + 2 + 12u * Get16(count, chain->bigEndian);
        uint8_t next[4];
        if (!file.ReadAt(nextField, next, 4)) return KT_ERROR_FILE_FORMAT;
        chain->pages.push_back({offset, nextField, Get32(next, chain->bigEndian)});
        offset = chain->pages.back().next;
    }
    return KT_SUCCESS;
}

int ChangeFile(File& file, const Image& image, int formatId, int bits, const PageOptions& pages) {
    Chain chain;
    const int read = ReadChain(file, &chain);
    if (read != KT_SUCCESS) return read;
    const size_t count = chain.pages.size();
    if (pages.replacePage && static_cast<size_t>(pages.pageNumber) > count) return KT_ERROR_INVALID_PARAMETER;
    if (!pages.replacePage && count >= kMaximumPages) return KT_ERROR_INVALID_PARAMETER;

    // The link that will lead to the new page, and what follows the page.
    const size_t index = pages.replacePage ? pages.pageNumber - 1 : count;
    const uint64_t link = index == 0 ? 4 : chain.pages[index - 1].nextField;
    const uint32_t next = pages.replacePage ? chain.pages[index].next : 0;

    const uint64_t end = file.Size();
    const uint64_t base = end + end % 2;                  // an IFD starts on a word
    if (base >= 0xFFFFFFFFu) return KT_ERROR_FILE_WRITE;  // past what 32-bit offsets reach
    uint32_t ifd = 0;
    ByteWriter page(chain.bigEndian);
    EncodePage(image, formatId, bits, static_cast<uint32_t>(base), next, &ifd, page);
    if (base + page.Size() > 0xFFFFFFFFu) return KT_ERROR_FILE_WRITE;

    // The new page is complete in the file before anything points to it.
    ByteWriter pointer(chain.bigEndian);
    pointer.U32(ifd);
    const uint8_t padding = 0;
    if ((base > end && !file.WriteAt(end, &padding, 1)) || !file.WriteAt(base, page.Data().data(), page.Size()) ||
        !file.WriteAt(link, pointer.Data().data(), 4)) {
        file.Truncate(end);
        return KT_ERROR_FILE_WRITE;
    }
    return KT_SUCCESS;
}

}  // namespace

int SaveTiff(const wchar_t* path, int formatId, int bits, const Image& image, const PageOptions* pages) {
    if (!pages) return WriteWholeFile(path, SingleFile(image, formatId, bits));
    if (pages->replacePage && pages->pageNumber < 1) return KT_ERROR_INVALID_PARAMETER;
    File file;
    const int opened = file.Open(path, true);
    if (opened == KT_SUCCESS && file.Size() > 0) return ChangeFile(file, image, formatId, bits, *pages);
    if (opened != KT_SUCCESS && opened != KT_ERROR_FILE_NOT_FOUND) return opened;
    // A missing or empty file: this page starts it.
    file.Close();
    if (pages->replacePage) return KT_ERROR_INVALID_PARAMETER;
    return WriteWholeFile(path, SingleFile(image, formatId, bits));
}

int DescribeTiff(const File& file, FileDescription* description) {
    Chain chain;
    if (ReadChain(file, &chain) != KT_SUCCESS || chain.pages.empty()) return KT_ERROR_FILE_FORMAT;
    const bool big = chain.bigEndian;
    const uint32_t first = chain.pages[0].ifd;
    uint8_t countBytes[2];
    file.ReadAt(first, countBytes, 2);
    const unsigned count = Get16(countBytes, big);
    std::vector<uint8_t> entries(12u * count);
    if (!file.ReadAt(first + 2, entries.data(), entries.size())) return KT_ERROR_FILE_FORMAT;
    unsigned bitsPerSample = 1, samples = 1, compression = kCompressionNone;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* e = entries.data() + 12 * i;
        const unsigned tag = Get16(e, big), type = Get16(e + 2, big);
        const uint32_t values = Get32(e + 4, big);
        uint32_t value = type == kTypeShort ? Get16(e + 8, big) : Get32(e + 8, big);
        if (tag == kTagBitsPerSample && type == kTypeShort && values > 2) {
            uint8_t firstValue[2];  // the others are alike in the pictures described
            if (!file.ReadAt(Get32(e + 8, big), firstValue, 2)) return KT_ERROR_FILE_FORMAT;
            value = Get16(firstValue, big);
        }
        switch (tag) {
        case kTagImageWidth: description->width = static_cast<int>(value); break;
        case kTagImageLength: description->height = static_cast<int>(value); break;
        case kTagBitsPerSample: bitsPerSample = value; break;
        case kTagSamplesPerPixel: samples = value; break;
        case kTagCompression: compression = value; break;
        default: break;
        }
    }
    description->pages = static_cast<int>(chain.pages.size());
    description->bitsPerPixel = static_cast<int>(bitsPerSample * samples);
    description->formatId = compression == kCompressionLzw        ? kFormatTiffLzw
                            : compression == kCompressionPackBits ? kFormatTiffPackBits
                                                                  : kFormatTiff;
    return KT_SUCCESS;
}

}  // namespace rasterkit::detail
