// PNG: palette images at 1, 4 and 8 bits, RGB at 24 and RGBA at 32 bits
// (opaque), compressed with zlib.
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "formats/ByteWriter.h"
#include "formats/ColorReduction.h"
#include "formats/FileIo.h"
#include "formats/Writers.h"
#include "toolkit/ToolkitApi.h"

namespace rasterkit::detail {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kIdatChunk = 1u << 18;

void Chunk(ByteWriter& out, const char* type, const uint8_t* data, size_t size) {
    ByteWriter frame(true);
    frame.U32(static_cast<uint32_t>(size));
    frame.Bytes(type, 4);
    out.Bytes(frame.Data());
    out.Bytes(data, size);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (size) crc = crc32(crc, data, static_cast<uInt>(size));
    ByteWriter check(true);
    check.U32(static_cast<uint32_t>(crc));
    out.Bytes(check.Data());
}

uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Appends one filtered row, choosing the filter with the smallest sum of
// absolute differences (the usual heuristic for true-colour rows).
// `candidates` is room for the five filtered rows, kept between rows.
void FilterRow(const uint8_t* row, const uint8_t* previous, size_t size, int bytesPerPixel,
               std::vector<uint8_t> (&candidates)[5], std::vector<uint8_t>& out) {
    long best = -1;
    int bestFilter = 0;
    for (int filter = 0; filter < 5; ++filter) {
        std::vector<uint8_t>& f = candidates[filter];
        f.resize(size);
        long sum = 0;
        for (size_t i = 0; i < size; ++i) {
            const int a = i >= static_cast<size_t>(bytesPerPixel) ? row[i - bytesPerPixel] : 0;
            const int b = previous ? previous[i] : 0;
            const int c = previous && i >= static_cast<size_t>(bytesPerPixel) ? previous[i - bytesPerPixel] : 0;
            uint8_t predicted = 0;
            switch (filter) {
            case 1: predicted = static_cast<uint8_t>(a); break;
            case 2: predicted = static_cast<uint8_t>(b); break;
            case 3: predicted = static_cast<uint8_t>((a + b) / 2); break;
            case 4: predicted = Paeth(a, b, c); break;
            default: break;
            }
            f[i] = static_cast<uint8_t>(row[i] - predicted);
            sum += f[i] < 128 ? f[i] : 256 - f[i];
        }
        if (best < 0 || sum < best) {
            best = sum;
            bestFilter = filter;
        }
    }
    out.push_back(static_cast<uint8_t>(bestFilter));
    out.insert(out.end(), candidates[bestFilter].begin(), candidates[bestFilter].end());
}

}  // namespace

int SavePng(const wchar_t* path, int bits, const Image& image) {
    std::vector<uint8_t> raw;
    std::vector<Rgb> palette;
    uint8_t colorType = 3, bitDepth = static_cast<uint8_t>(bits);
    if (bits <= 8) {
        const IndexedPicture picture = ReduceColors(image, bits);
        palette = picture.palette;
        const size_t rowBytes = PackedRowBytes(picture.width, bits);
        raw.resize((rowBytes + 1) * picture.height);
        for (int y = 0; y < picture.height; ++y) {
            raw[y * (rowBytes + 1)] = 0;  // palette rows filter poorly
            PackIndexes(picture.Row(y), picture.width, bits, raw.data() + y * (rowBytes + 1) + 1);
        }
    } else {
        colorType = bits == 32 ? 6 : 2;
        bitDepth = 8;
        const int channels = bits / 8;
        const RgbPicture picture = ReadRgb(image);
        const size_t rowBytes = static_cast<size_t>(picture.width) * channels;
        // RGB rows are the picture's own; RGBA rows are made in turn in
        // one of two buffers, the other holding the row above.
        std::vector<uint8_t> made[2];
        std::vector<uint8_t> candidates[5];
        const uint8_t* previous = nullptr;
        raw.reserve((rowBytes + 1) * picture.height);
        for (int y = 0; y < picture.height; ++y) {
            const uint8_t* in = picture.Row(y);
            const uint8_t* row = in;
            if (channels == 4) {
                std::vector<uint8_t>& rgba = made[y % 2];
                rgba.resize(rowBytes);
                for (int x = 0; x < picture.width; ++x) {
                    std::memcpy(&rgba[x * 4], in + x * 3, 3);
                    rgba[x * 4 + 3] = 255;
                }
                row = rgba.data();
            }
            FilterRow(row, previous, rowBytes, channels, candidates, raw);
            previous = row;
        }
    }

    uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> compressed(compressedSize);
    if (compress2(compressed.data(), &compressedSize, raw.data(), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
        return KT_ERROR_NO_MEMORY;
    }
    compressed.resize(compressedSize);

    ByteWriter out;
    // The compressed data, and well within 1 KB more for the signature, the
    // header, the palette and the chunks' frames.
    out.Data().reserve(compressed.size() + 1024 + compressed.size() / kIdatChunk * 12);
    out.Bytes(kSignature, sizeof kSignature);
    ByteWriter header(true);
    header.U32(image.width);
    header.U32(image.height);
    header.U8(bitDepth);
    header.U8(colorType);
    header.U8(0);  // deflate
    header.U8(0);  // adaptive filtering
    header.U8(0);  // not interlaced
    Chunk(out, "IHDR", header.Data().data(), header.Size());
    if (colorType == 3) {
        std::vector<uint8_t> entries;
        for (const Rgb& c : palette) entries.insert(entries.end(), {c.r, c.g, c.b});
        Chunk(out, "PLTE", entries.data(), entries.size());
    }
    for (size_t at = 0; at < compressed.size(); at += kIdatChunk) {
        const size_t size = compressed.size() - at < kIdatChunk ? compressed.size() - at : kIdatChunk;
        Chunk(out, "IDAT", compressed.data() + at, size);
    }
    Chunk(out, "IEND", nullptr, 0);
    return WriteWholeFile(path, out.Data());
}

}  // namespace rasterkit::detail
