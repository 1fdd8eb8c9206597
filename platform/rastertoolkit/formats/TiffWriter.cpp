// TIFF: uncompressed, PackBits or LZW strips; bilevel, palette or grey at
// 1 and 8 bits, palette at 4 bits, RGB at 24 and RGBA (opaque) at 32 bits.
// Pages of an existing file are added or replaced in place: the new IFD and
// its data go to the end of the file and the chain is relinked, in the
// file's own byte order. A page goes to the file a strip at a time, made
// from the caller's rows; where the chain of a file ends is kept from one
// page to the next, so that adding a page reads only what it changes.
#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_set>

#include "formats/ByteWriter.h"
#include "formats/ColorReduction.h"
#include "formats/FileIo.h"
#include "formats/FormatIds.h"
#include "formats/Writers.h"
#include "ToolkitApi.h"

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

// Where the bytes of a page go, in order: a block that becomes a new file,
// or the end of an open file.
class PageOutput {
public:
    virtual ~PageOutput() = default;
    virtual void Bytes(const void* data, size_t count) = 0;
    virtual uint64_t Size() const = 0;  // bytes so far

    void Bytes(const std::vector<uint8_t>& data) { Bytes(data.data(), data.size()); }
    void AlignTo2() {
        const uint8_t zero = 0;
        if (Size() % 2) Bytes(&zero, 1);
    }
};

// A new file's bytes, in a block kept between saves.
class BlockOutput : public PageOutput {
public:
    explicit BlockOutput(ByteWriter& block) : block_(block) {}
    void Bytes(const void* data, size_t count) override { block_.Bytes(data, count); }
    uint64_t Size() const override { return block_.Size(); }

private:
    ByteWriter& block_;
};

// The end of an open file, from `start` on, written through a buffer.
class FileEndOutput : public PageOutput {
public:
    FileEndOutput(File& file, uint64_t start)
        : file_(file), position_(start), buffer_(ReusedBytes::WithRoom(kBuffer)) {}

    void Bytes(const void* data, size_t count) override {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        written_ += count;
        while (count) {
            const size_t take = std::min(count, kBuffer - buffer_.size());
            buffer_.insert(buffer_.end(), p, p + take);
            p += take;
            count -= take;
            if (buffer_.size() == kBuffer) Flush();
        }
    }
    uint64_t Size() const override { return written_; }

    // Whether everything reached the file.
    bool Flush() {
        if (!buffer_.empty() && !failed_) failed_ = !file_.WriteAt(position_, buffer_.data(), buffer_.size());
        position_ += buffer_.size();
        buffer_.clear();
        return !failed_;
    }

private:
    static constexpr size_t kBuffer = 1u << 18;
    File& file_;
    uint64_t position_;
    uint64_t written_ = 0;
    ReusedBytes buffer_;
    bool failed_ = false;
};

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

    unsigned Count() const { return static_cast<unsigned>(entries_.size()); }

    // Appends the values that do not fit an entry, then the IFD itself;
    // answers the IFD's offset within `out`. `base` is the file offset of
    // out's first byte.
    uint64_t Write(PageOutput& out, uint32_t base, uint32_t next) {
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        std::vector<uint32_t> offsets;
        for (const Entry& entry : entries_) {
            uint32_t offset = 0;
            if (entry.data.size() > 4) {
                out.AlignTo2();
                offset = base + static_cast<uint32_t>(out.Size());
                out.Bytes(entry.data);
            }
            offsets.push_back(offset);
        }
        out.AlignTo2();
        const uint64_t at = out.Size();
        ByteWriter ifd(bigEndian_);
        ifd.U16(Count());
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry& entry = entries_[i];
            ifd.U16(entry.tag);
            ifd.U16(entry.type);
            ifd.U32(entry.count);
            if (entry.data.size() > 4) {
                ifd.U32(offsets[i]);
            } else {
                ifd.Bytes(entry.data);  // left-justified in either byte order
                ifd.Zeros(4 - entry.data.size());
            }
        }
        ifd.U32(next);
        out.Bytes(ifd.Data());
        return at;
    }

private:
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        std::vector<uint8_t> data;
    };
    void Add(uint16_t tag, uint16_t type, uint32_t count, ByteWriter& data) {
        const std::vector<uint8_t>& bytes = data.Data();
        entries_.push_back({tag, type, count, bytes});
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

// The samples of a page, made a strip at a time: RGB rows read from the
// caller's picture, or the packed indexes (or grey levels) of its reduced
// colours.
class Samples {
public:
    Samples(const Image& image, int bits) : image_(image), rgb_(image) {
        if (bits > 8) {
            channels_ = bits / 8;
            bitsPerSample = std::vector<uint16_t>(channels_, 8);
            rowBytes = static_cast<size_t>(image.width) * channels_;
            if (channels_ == 4) row_.resize(static_cast<size_t>(image.width) * 3);
            return;
        }
        picture_ = ReduceColors(image, bits);
        bitsPerSample = {static_cast<uint16_t>(bits)};
        rowBytes = PackedRowBytes(image.width, bits);
        row_.resize(image.width);
        for (int i = 0; i < 256; ++i) stored_[i] = static_cast<uint8_t>(i);
        const std::vector<Rgb>& palette = picture_.palette;
        bool direct = false;
        if (bits == 8 && picture_.IsGrey()) {
            // A grey picture stores its levels.
            for (size_t i = 0; i < palette.size(); ++i) stored_[i] = palette[i].r;
            direct = true;
        } else if (bits == 1) {
            const Rgb black{0, 0, 0}, white{255, 255, 255};
            direct =
                std::all_of(palette.begin(), palette.end(), [&](const Rgb& c) { return c == black || c == white; });
            if (direct) {
                for (size_t i = 0; i < palette.size(); ++i) stored_[i] = palette[i] == white ? 1 : 0;
            }
        }
        if (direct) {
            photometric = kPhotometricBlackIsZero;
        } else {
            photometric = kPhotometricPalette;
            colorMap = palette;
            colorMap.resize(size_t(1) << bits);
        }
    }

    // `count` rows from `first` (from the top), each on a byte boundary.
    void Rows(int first, int count, uint8_t* out) {
        for (int y = first; y < first + count; ++y, out += rowBytes) {
            if (channels_ == 3) {
                rgb_.Read(y, out);
            } else if (channels_ == 4) {
                rgb_.Read(y, row_.data());
                for (int x = 0; x < image_.width; ++x) {
                    std::memcpy(out + x * 4, &row_[x * 3], 3);
                    out[x * 4 + 3] = 255;
                }
            } else {
                const uint8_t* indexes = picture_.Row(y);
                for (int x = 0; x < image_.width; ++x) row_[x] = stored_[indexes[x]];
                PackIndexes(row_.data(), image_.width, picture_.bits, out);
            }
        }
    }

    uint16_t photometric = kPhotometricRgb;
    std::vector<uint16_t> bitsPerSample;
    std::vector<Rgb> colorMap;  // palette pictures, 1 << bits entries
    size_t rowBytes = 0;

private:
    const Image& image_;
    int channels_ = 0;  // 0 for indexed samples
    RgbRows rgb_;
    IndexedPicture picture_;
    uint8_t stored_[256] = {};  // the sample stored for each index
    std::vector<uint8_t> row_;
};

uint16_t CompressionOf(int formatId) {
    if (formatId == kFormatTiffLzw) return kCompressionLzw;
    if (formatId == kFormatTiffPackBits) return kCompressionPackBits;
    return kCompressionNone;
}

// One page: its strips, values and IFD, appended to `out`, whose first
// byte lies at the file offset `base` (even). `ifdAt` receives the IFD's
// file offset, `entries` its count of entries.
void EncodePage(const Image& image, int formatId, int bits, bool bigEndian, uint32_t base, uint32_t next,
                uint32_t* ifdAt, unsigned* entries, PageOutput& out) {
    Samples samples(image, bits);
    const uint16_t compression = CompressionOf(formatId);
    const uint32_t rowsPerStrip =
        static_cast<uint32_t>(std::max<size_t>(1, std::min<size_t>(image.height, kStripBytes / samples.rowBytes)));

    ReusedBytes strip(rowsPerStrip * samples.rowBytes);
    std::vector<uint8_t> packed;
    std::vector<uint32_t> stripOffsets, stripCounts;
    for (uint32_t row = 0; row < static_cast<uint32_t>(image.height); row += rowsPerStrip) {
        const uint32_t rows = std::min<uint32_t>(rowsPerStrip, image.height - row);
        const size_t size = rows * samples.rowBytes;
        samples.Rows(static_cast<int>(row), static_cast<int>(rows), strip.data());
        out.AlignTo2();
        stripOffsets.push_back(base + static_cast<uint32_t>(out.Size()));
        const uint64_t start = out.Size();
        if (compression == kCompressionLzw) {
            out.Bytes(TiffLzw(strip.data(), size));
        } else if (compression == kCompressionPackBits) {
            packed.clear();
            for (uint32_t r = 0; r < rows; ++r)
                PackBitsRow(strip.data() + r * samples.rowBytes, samples.rowBytes, packed);
            out.Bytes(packed);
        } else {
            out.Bytes(strip.data(), size);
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
    *entries = ifd.Count();
    *ifdAt = base + static_cast<uint32_t>(ifd.Write(out, base, next));
}

int SaveSingleFile(const wchar_t* path, const Image& image, int formatId, int bits) {
    // Room for the samples as they are and the tables: the file's block does
    // not move while it grows (compressed strips are usually smaller).
    ByteWriter file(false, DibStride(image.width, 32) * image.height + 8192);
    file.U8('I');
    file.U8('I');
    file.U16(42);
    file.U32(0);  // the first IFD's offset, known at the end
    BlockOutput out(file);
    uint32_t ifd = 0;
    unsigned entries = 0;
    EncodePage(image, formatId, bits, false, 0, 0, &ifd, &entries, out);
    file.Patch32(4, ifd);
    return WriteWholeFile(path, file.Data());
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

// Where the chain of a file ends, as the last page written here left it.
struct ChainEnd {
    std::wstring path;    // as the caller named it
    uint64_t number = 0;  // the file's number on its volume
    uint64_t size = 0;    // the file's size then
    bool bigEndian = false;
    size_t pages = 0;
    uint32_t lastIfd = 0;  // 0 when there are no pages
    unsigned lastEntries = 0;

    // Where the link after the last page is stored.
    uint64_t Link() const { return pages ? uint64_t(lastIfd) + 2 + 12u * lastEntries : 4; }
};

// The ends of the chains of the files that pages were last written to, so
// that the next page of a stream needs no walk of the whole chain.
class ChainEnds {
public:
    bool Find(const wchar_t* path, uint64_t number, ChainEnd* end) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const ChainEnd& kept : ends_) {
            if (kept.number == number && kept.path == path) {
                *end = kept;
                return true;
            }
        }
        return false;
    }
    void Keep(const ChainEnd& end) {
        std::lock_guard<std::mutex> lock(mutex_);
        Remove(end.path);
        if (ends_.size() == kKept) ends_.erase(ends_.begin());
        ends_.push_back(end);
    }
    void Forget(const wchar_t* path) {
        std::lock_guard<std::mutex> lock(mutex_);
        Remove(path);
    }

private:
    void Remove(const std::wstring& path) {
        ends_.erase(std::remove_if(ends_.begin(), ends_.end(), [&](const ChainEnd& kept) { return kept.path == path; }),
                    ends_.end());
    }

    static constexpr size_t kKept = 16;
    std::mutex mutex_;
    std::vector<ChainEnd> ends_;
};

ChainEnds& KnownEnds() {
    static ChainEnds ends;
    return ends;
}

// Whether the file still ends its chain where it did: of the same size, in
// the same byte order, the last IFD of the same size linking to nothing.
bool StillEnds(const File& file, const ChainEnd& end) {
    uint8_t header[8], count[2], next[4];
    if (file.Size() != end.size || !file.ReadAt(0, header, 8)) return false;
    if (header[0] != (end.bigEndian ? 'M' : 'I') || header[1] != header[0] || Get16(header + 2, end.bigEndian) != 42) {
        return false;
    }
    if (end.pages == 0) return Get32(header + 4, end.bigEndian) == 0;
    return file.ReadAt(end.lastIfd, count, 2) && Get16(count, end.bigEndian) == end.lastEntries &&
           file.ReadAt(end.Link(), next, 4) && Get32(next, end.bigEndian) == 0;
}

ChainEnd EndOf(const Chain& chain, const wchar_t* path, uint64_t number, uint64_t size) {
    ChainEnd end;
    end.path = path;
    end.number = number;
    end.size = size;
    end.bigEndian = chain.bigEndian;
    end.pages = chain.pages.size();
    if (end.pages) {
        const Chain::Page& last = chain.pages.back();
        end.lastIfd = last.ifd;
        end.lastEntries = static_cast<unsigned>((last.nextField - last.ifd - 2) / 12);
    }
    return end;
}

// Writes the page at the end of the file and then points `link` to it; on
// failure the file is cut back to what it was. `ifd` and `entries` receive
// the page's IFD.
int WritePage(File& file, const Image& image, int formatId, int bits, bool bigEndian, uint64_t link, uint32_t next,
              uint32_t* ifd, unsigned* entries) {
    const uint64_t end = file.Size();
    const uint64_t base = end + end % 2;                  // an IFD starts on a word
    if (base >= 0xFFFFFFFFu) return KT_ERROR_FILE_WRITE;  // past what 32-bit offsets reach
    const uint8_t padding = 0;
    FileEndOutput page(file, base);
    bool written = base == end || file.WriteAt(end, &padding, 1);
    if (written) {
        EncodePage(image, formatId, bits, bigEndian, static_cast<uint32_t>(base), next, ifd, entries, page);
        written = page.Flush() && base + page.Size() <= 0xFFFFFFFFu;
    }
    // The new page is complete in the file before anything points to it.
    ByteWriter pointer(bigEndian);
    pointer.U32(*ifd);
    if (!written || !file.WriteAt(link, pointer.Data().data(), 4)) {
        file.Truncate(end);
        return KT_ERROR_FILE_WRITE;
    }
    return KT_SUCCESS;
}

int ChangeFile(File& file, const wchar_t* path, const Image& image, int formatId, int bits, const PageOptions& pages) {
    // The same name and the same file number: the file the chain end was
    // kept for. A file system without file numbers keeps none.
    uint64_t number = 0;
    const bool identified = file.Number(&number) && number != 0;
    ChainEnd known;
    const bool appendToKnownEnd =
        !pages.replacePage && identified && KnownEnds().Find(path, number, &known) && StillEnds(file, known);
    Chain chain;
    if (!appendToKnownEnd) {
        KnownEnds().Forget(path);
        const int read = ReadChain(file, &chain);
        if (read != KT_SUCCESS) return read;
        known = EndOf(chain, path, number, file.Size());
    }
    const size_t count = known.pages;
    if (pages.replacePage && static_cast<size_t>(pages.pageNumber) > count) return KT_ERROR_INVALID_PARAMETER;
    if (!pages.replacePage && count >= kMaximumPages) return KT_ERROR_INVALID_PARAMETER;

    // The link that will lead to the new page, and what follows the page.
    const size_t index = pages.replacePage ? pages.pageNumber - 1 : count;
    const uint64_t link = index == count ? known.Link() : index == 0 ? 4 : chain.pages[index - 1].nextField;
    const uint32_t next = index == count ? 0 : chain.pages[index].next;
    uint32_t ifd = 0;
    unsigned entries = 0;
    const int written = WritePage(file, image, formatId, bits, known.bigEndian, link, next, &ifd, &entries);
    if (written != KT_SUCCESS || !identified) return written;
    if (index + 1 >= count) {
        // The new page is the last one.
        known.pages = std::max(count, index + 1);
        known.lastIfd = ifd;
        known.lastEntries = entries;
    }
    known.size = file.Size();
    KnownEnds().Keep(known);
    return KT_SUCCESS;
}

}  // namespace

int SaveTiff(const wchar_t* path, int formatId, int bits, const Image& image, const PageOptions* pages) {
    if (!pages) return SaveSingleFile(path, image, formatId, bits);
    if (pages->replacePage && pages->pageNumber < 1) return KT_ERROR_INVALID_PARAMETER;
    File file;
    const int opened = file.Open(path, true);
    if (opened == KT_SUCCESS && file.Size() > 0) return ChangeFile(file, path, image, formatId, bits, *pages);
    if (opened != KT_SUCCESS && opened != KT_ERROR_FILE_NOT_FOUND) return opened;
    // A missing or empty file: this page starts it.
    file.Close();
    if (pages->replacePage) return KT_ERROR_INVALID_PARAMETER;
    return SaveSingleFile(path, image, formatId, bits);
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
        case kTagImageWidth:
            description->width = static_cast<int>(value);
            break;
        case kTagImageLength:
            description->height = static_cast<int>(value);
            break;
        case kTagBitsPerSample:
            bitsPerSample = value;
            break;
        case kTagSamplesPerPixel:
            samples = value;
            break;
        case kTagCompression:
            compression = value;
            break;
        default:
            break;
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
