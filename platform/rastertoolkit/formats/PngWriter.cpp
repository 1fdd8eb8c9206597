// PNG: palette images at 1, 4 and 8 bits, RGB at 24 and RGBA at 32 bits
// (opaque), compressed with libdeflate.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <libdeflate.h>

#include "formats/ByteWriter.h"
#include "formats/ColorReduction.h"
#include "formats/FileIo.h"
#include "formats/Writers.h"
#include "toolkit/ToolkitApi.h"

namespace rasterkit::detail {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kIdatChunk = 1u << 18;
// Measured on frames of video: level 1 with the adaptive filters writes
// smaller files than zlib's default level did, several times as fast.
constexpr int kCompressionLevel = 1;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// Compressors kept between saves: each holds some hundred kilobytes of
// tables. A save takes one for itself, so that threads never share one.
class CompressorStore {
public:
    Compressor Take() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!kept_.empty()) {
                Compressor compressor = std::move(kept_.back());
                kept_.pop_back();
                return compressor;
            }
        }
        return Compressor(libdeflate_alloc_compressor(kCompressionLevel));
    }
    void Give(Compressor compressor) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (kept_.size() < kKept) kept_.push_back(std::move(compressor));
    }

private:
    static constexpr size_t kKept = 4;
    std::mutex mutex_;
    std::vector<Compressor> kept_;
};

CompressorStore& Compressors() {
    static CompressorStore store;
    return store;
}

// Length, type, data, CRC: the frame of a chunk around its data.
struct ChunkFrame {
    uint8_t head[8];
    uint8_t crc[4];
};

void FrameChunk(const char* type, const uint8_t* data, size_t size, ChunkFrame* frame) {
    const uint32_t length = static_cast<uint32_t>(size);
    const uint8_t head[8] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
                             uint8_t(type[0]),      uint8_t(type[1]),      uint8_t(type[2]),      uint8_t(type[3])};
    std::memcpy(frame->head, head, 8);
    uint32_t crc = libdeflate_crc32(0, type, 4);
    if (size) crc = libdeflate_crc32(crc, data, size);
    const uint8_t check[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    std::memcpy(frame->crc, check, 4);
}

uint8_t Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// The sum of the filtered bytes taken as signed: the usual measure of how
// well a filter did.
long Cost(const uint8_t* filtered, size_t size) {
    long sum = 0;
    for (size_t i = 0; i < size; ++i) sum += std::abs(static_cast<int8_t>(filtered[i]));
    return sum;
}

// One row under each of the five filters; `previous` is a row of zeros for
// the first row. Each filter is a loop of its own, which the compiler can
// turn into vector code.
void FilterCandidates(const uint8_t* row, const uint8_t* previous, size_t size, size_t bpp, uint8_t* out[5]) {
    std::memcpy(out[0], row, size);
    for (size_t i = 0; i < bpp; ++i) {
        out[1][i] = row[i];
        out[3][i] = static_cast<uint8_t>(row[i] - previous[i] / 2);
        out[4][i] = static_cast<uint8_t>(row[i] - previous[i]);  // Paeth of 0, b, 0 is b
    }
    for (size_t i = bpp; i < size; ++i) out[1][i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
    for (size_t i = 0; i < size; ++i) out[2][i] = static_cast<uint8_t>(row[i] - previous[i]);
    for (size_t i = bpp; i < size; ++i) {
        out[3][i] = static_cast<uint8_t>(row[i] - ((row[i - bpp] + previous[i]) >> 1));
    }
    for (size_t i = bpp; i < size; ++i) {
        out[4][i] = static_cast<uint8_t>(row[i] - Paeth(row[i - bpp], previous[i], previous[i - bpp]));
    }
}

// Rows of the true-colour depths, filtered: each row with the filter of the
// smallest cost, the first of those on a tie.
class RowFilter {
public:
    RowFilter(size_t rowBytes, size_t bytesPerPixel)
        : size_(rowBytes), bpp_(bytesPerPixel), rows_(rowBytes * 7), zeros_(rowBytes) {}

    // Row buffers for the caller's next row; the one before stays.
    uint8_t* NextRow() { return rows_.data() + (current_ ^ 1) * size_; }

    void Append(uint8_t* out) {
        current_ ^= 1;
        const uint8_t* row = rows_.data() + current_ * size_;
        const uint8_t* previous = first_ ? zeros_.data() : rows_.data() + (current_ ^ 1) * size_;
        first_ = false;
        uint8_t* candidates[5];
        for (int f = 0; f < 5; ++f) candidates[f] = rows_.data() + (2 + f) * size_;
        FilterCandidates(row, previous, size_, bpp_, candidates);
        int best = 0;
        long bestCost = Cost(candidates[0], size_);
        for (int f = 1; f < 5; ++f) {
            const long cost = Cost(candidates[f], size_);
            if (cost < bestCost) {
                bestCost = cost;
                best = f;
            }
        }
        out[0] = static_cast<uint8_t>(best);
        std::memcpy(out + 1, candidates[best], size_);
    }

private:
    size_t size_, bpp_;
    std::vector<uint8_t> rows_;  // two rows of the picture, five filtered
    std::vector<uint8_t> zeros_;
    int current_ = 1;
    bool first_ = true;
};

// The rows as PNG stores them, each after its filter byte.
ReusedBytes FilteredRows(const Image& image, int bits, std::vector<Rgb>* palette) {
    if (bits <= 8) {
        const IndexedPicture picture = ReduceColors(image, bits);
        *palette = picture.palette;
        const size_t rowBytes = PackedRowBytes(picture.width, bits);
        ReusedBytes raw((rowBytes + 1) * picture.height);
        for (int y = 0; y < picture.height; ++y) {
            // Palette rows filter poorly: filter byte 0, then the indexes.
            PackIndexes(picture.Row(y), picture.width, bits, raw.data() + y * (rowBytes + 1) + 1);
        }
        return raw;
    }
    const size_t channels = static_cast<size_t>(bits / 8);
    const size_t rowBytes = static_cast<size_t>(image.width) * channels;
    ReusedBytes raw((rowBytes + 1) * image.height);
    RgbRows rows(image);
    RowFilter filter(rowBytes, channels);
    std::vector<uint8_t> rgb(channels == 4 ? static_cast<size_t>(image.width) * 3 : 0);
    for (int y = 0; y < image.height; ++y) {
        uint8_t* row = filter.NextRow();
        if (channels == 4) {
            rows.Read(y, rgb.data());
            for (int x = 0; x < image.width; ++x) {
                std::memcpy(row + x * 4, &rgb[x * 3], 3);
                row[x * 4 + 3] = 255;
            }
        } else {
            rows.Read(y, row);
        }
        filter.Append(raw.data() + y * (rowBytes + 1));
    }
    return raw;
}

}  // namespace

int SavePng(const wchar_t* path, int bits, const Image& image) {
    std::vector<Rgb> palette;
    const ReusedBytes raw = FilteredRows(image, bits, &palette);

    Compressor compressor = Compressors().Take();
    if (!compressor) return KT_ERROR_NO_MEMORY;
    ReusedBytes compressed(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
    const size_t compressedSize =
        libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), compressed.data(), compressed.size());
    Compressors().Give(std::move(compressor));
    if (compressedSize == 0) return KT_FAILURE;  // the bound always fits

    const bool indexed = bits <= 8;
    ByteWriter header(true);
    header.U32(image.width);
    header.U32(image.height);
    header.U8(indexed ? bits : 8);
    header.U8(indexed ? 3 : bits == 32 ? 6 : 2);
    header.U8(0);  // deflate
    header.U8(0);  // adaptive filtering
    header.U8(0);  // not interlaced
    std::vector<uint8_t> entries;
    for (const Rgb& c : palette) entries.insert(entries.end(), {c.r, c.g, c.b});

    // The chunks go to the file from where their data lie.
    const size_t idats = (compressedSize + kIdatChunk - 1) / kIdatChunk;
    std::vector<ChunkFrame> frames(3 + idats);
    std::vector<FilePiece> pieces = {{kSignature, sizeof kSignature}};
    auto chunk = [&](ChunkFrame& frame, const char* type, const uint8_t* data, size_t size) {
        FrameChunk(type, data, size, &frame);
        pieces.push_back({frame.head, 8});
        if (size) pieces.push_back({data, size});
        pieces.push_back({frame.crc, 4});
    };
    chunk(frames[0], "IHDR", header.Data().data(), header.Size());
    if (indexed) chunk(frames[1], "PLTE", entries.data(), entries.size());
    for (size_t i = 0; i < idats; ++i) {
        const size_t at = i * kIdatChunk;
        chunk(frames[3 + i], "IDAT", compressed.data() + at, std::min(kIdatChunk, compressedSize - at));
    }
    chunk(frames[2], "IEND", nullptr, 0);
    return WriteWholeFile(path, pieces);
}

}  // namespace rasterkit::detail
