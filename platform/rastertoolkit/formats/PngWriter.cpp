// PNG: palette images at 1, 4 and 8 bits, RGB at 24 and RGBA at 32 bits
// (opaque), compressed with libdeflate.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include <libdeflate.h>

#include "formats/ByteWriter.h"
#include "formats/ColorReduction.h"
#include "formats/FileIo.h"
#include "formats/Writers.h"
#include "ToolkitApi.h"

namespace rasterkit::detail {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kIdatChunk = 1u << 18;
// Measured on frames of video: level 2 with the "up" filter writes files a
// twelfth smaller than zlib's default level with a filter chosen for each
// row did, in a tenth of the time.
constexpr int kCompressionLevel = 2;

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
    // clang-format off
    const uint8_t head[8] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
                             uint8_t(type[0]),      uint8_t(type[1]),      uint8_t(type[2]),      uint8_t(type[3])};
    // clang-format on
    std::memcpy(frame->head, head, 8);
    uint32_t crc = libdeflate_crc32(0, type, 4);
    if (size) crc = libdeflate_crc32(crc, data, size);
    const uint8_t check[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    std::memcpy(frame->crc, check, 4);
}

// The true-colour rows take the "up" filter, each the difference to the row
// above: measured on frames of video it compresses better than choosing a
// filter for each row by the usual heuristic, and costs next to nothing.
constexpr uint8_t kFilterUp = 2;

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
    // The row, and the one above it (zeros above the first).
    std::vector<uint8_t> made[2] = {std::vector<uint8_t>(rowBytes), std::vector<uint8_t>(rowBytes)};
    std::vector<uint8_t> rgb(channels == 4 ? static_cast<size_t>(image.width) * 3 : 0);
    for (int y = 0; y < image.height; ++y) {
        uint8_t* row = made[y % 2].data();
        const uint8_t* above = made[(y + 1) % 2].data();
        if (channels == 4) {
            rows.Read(y, rgb.data());
            for (int x = 0; x < image.width; ++x) {
                std::memcpy(row + x * 4, &rgb[x * 3], 3);
                row[x * 4 + 3] = 255;
            }
        } else {
            rows.Read(y, row);
        }
        uint8_t* out = raw.data() + y * (rowBytes + 1);
        out[0] = kFilterUp;
        for (size_t i = 0; i < rowBytes; ++i) out[1 + i] = static_cast<uint8_t>(row[i] - (y ? above[i] : 0));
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
