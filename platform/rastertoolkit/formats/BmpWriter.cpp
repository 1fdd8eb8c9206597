// Windows bitmaps (plain and RLE compressed) and the OS/2 1.x and 2.x
// bitmaps.
#include "formats/ByteWriter.h"
#include "formats/ColorReduction.h"
#include "formats/FileIo.h"
#include "formats/FormatIds.h"
#include "formats/Writers.h"
#include "ToolkitApi.h"

namespace rasterkit::detail {

namespace {

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2;
constexpr uint32_t kPixelsPerMetre = 2835;  // 72 dots per inch

// One row of indexes in the RLE8 or RLE4 code: runs of one index as counted
// pairs, stretches of three or more differing pixels in absolute mode.
void EncodeRleRow(const uint8_t* row, int width, bool fourBits, ByteWriter& out) {
    int x = 0;
    while (x < width) {
        int run = 1;
        while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
        if (run > 1) {
            out.U8(run);
            out.U8(fourBits ? (row[x] << 4 | row[x]) : row[x]);
            x += run;
            continue;
        }
        const int start = x;
        while (x < width && x - start < 255) {
            if (x + 2 < width && row[x] == row[x + 1] && row[x] == row[x + 2]) break;
            ++x;
        }
        int count = x - start;
        if (fourBits && count % 2 && count > 3) {
            // Some readers take an odd count of 4-bit pixels for one less.
            --count;
            --x;
        }
        if (count < 3 || (fourBits && count == 3)) {
            // Absolute mode needs three pixels: one or two go as runs of one.
            for (int i = start; i < x; ++i) {
                out.U8(1);
                out.U8(fourBits ? row[i] << 4 : row[i]);
            }
            continue;
        }
        out.U8(0);
        out.U8(count);
        const size_t begin = out.Size();
        if (fourBits) {
            for (int i = 0; i < count; i += 2) out.U8(row[start + i] << 4 | row[start + i + 1]);
        } else {
            out.Bytes(row + start, count);
        }
        if ((out.Size() - begin) % 2) out.U8(0);  // absolute runs end on a word
    }
}

ReusedBytes RleBits(const Image& image, int bits, std::vector<Rgb>* palette) {
    const IndexedPicture picture = ReduceColors(image, bits);
    *palette = picture.palette;
    // At most two bytes a pixel, and two a row.
    ByteWriter out(false, picture.indexes.size() * 2 + picture.height * 2 + 16);
    for (int y = picture.height - 1; y >= 0; --y) {
        EncodeRleRow(picture.Row(y), picture.width, bits == 4, out);
        out.U8(0);
        out.U8(y == 0 ? 1 : 0);  // end of line, after the last the end of the bitmap
    }
    return std::move(out.Data());
}

// Whether the picture's own rows are, byte for byte, the DIB bits that
// DibBits would make of it at its own depth: the whole picture within its
// length, the padding and the reserved bytes zero, the 5-5-5 pixels with
// the top bit clear and every index within `palette`. Then they go to the
// file as they lie.
bool RowsAreDibBits(const Image& image, int bits, const std::vector<Rgb>& palette) {
    if (bits != image.bitsPerPixel || bits < 8 || !IsComplete(image)) return false;
    const size_t stride = DibStride(image.width, bits);
    const size_t rowBytes = static_cast<size_t>(image.width) * (bits / 8);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.bits + static_cast<size_t>(y) * stride;
        unsigned stray = 0;
        for (size_t i = rowBytes; i < stride; ++i) stray |= row[i];
        if (bits == 8 && palette.size() < 256) {
            for (size_t x = 0; x < rowBytes; ++x) {
                if (row[x] >= palette.size()) return false;
            }
        } else if (bits == 16) {
            for (size_t x = 1; x < rowBytes; x += 2) stray |= row[x] & 0x80;
        } else if (bits == 32) {
            for (size_t x = 3; x < rowBytes; x += 4) stray |= row[x];
        }
        if (stray) return false;
    }
    return true;
}

void FileHeader(ByteWriter& out, size_t fileSize, size_t bitsOffset) {
    out.U8('B');
    out.U8('M');
    out.U32(static_cast<uint32_t>(fileSize));
    out.U32(0);
    out.U32(static_cast<uint32_t>(bitsOffset));
}

}  // namespace

ReusedBytes DibBits(const Image& image, int bits, std::vector<Rgb>* palette) {
    palette->clear();
    const size_t stride = DibStride(image.width, bits);
    ReusedBytes out(stride * image.height);
    if (bits <= 8) {
        const IndexedPicture picture = ReduceColors(image, bits);
        *palette = picture.palette;
        for (int y = 0; y < picture.height; ++y) {
            PackIndexes(picture.Row(y), picture.width, bits, out.data() + (picture.height - 1 - y) * stride);
        }
        return out;
    }
    const RgbPicture picture = ReadRgb(image);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* in = picture.Row(y);
        uint8_t* row = out.data() + (picture.height - 1 - y) * stride;
        for (int x = 0; x < picture.width; ++x, in += 3) {
            if (bits == 16) {
                const uint16_t v = To555(in[0], in[1], in[2]);
                *row++ = static_cast<uint8_t>(v);
                *row++ = static_cast<uint8_t>(v >> 8);
            } else {
                *row++ = in[2];
                *row++ = in[1];
                *row++ = in[0];
                if (bits == 32) *row++ = 0;  // reserved
            }
        }
    }
    return out;
}

int SaveBmp(const wchar_t* path, int formatId, int bits, const Image& image) {
    std::vector<Rgb> palette;
    const bool rle = formatId == kFormatBmpRle;
    // A picture kept at its own depth needs no pixels of the writer's: its
    // rows are written straight from the caller's memory.
    const uint8_t* pixels = nullptr;
    size_t pixelBytes = 0;
    ReusedBytes made;
    if (formatId == kFormatBmp && bits == image.bitsPerPixel && bits >= 8) {
        if (bits == 8) palette = SourcePalette(image);
        if (RowsAreDibBits(image, bits, palette)) {
            pixels = image.bits;
            pixelBytes = DibStride(image.width, bits) * image.height;
        }
    }
    if (!pixels) {
        made = rle ? RleBits(image, bits, &palette) : DibBits(image, bits, &palette);
        pixels = made.data();
        pixelBytes = made.size();
    }
    ByteWriter out;

    if (formatId == kFormatOs2Bmp1) {
        // The 1.x header has 16-bit sizes and always a full palette of
        // three-byte entries.
        const size_t paletteBytes = bits <= 8 ? 3u << bits : 0;
        const size_t offset = 14 + 12 + paletteBytes;
        FileHeader(out, offset + pixelBytes, offset);
        out.U32(12);
        out.U16(image.width);
        out.U16(image.height);
        out.U16(1);
        out.U16(bits);
        for (size_t i = 0; i < paletteBytes / 3; ++i) {
            const Rgb c = i < palette.size() ? palette[i] : Rgb{};
            out.U8(c.b);
            out.U8(c.g);
            out.U8(c.r);
        }
    } else {
        const size_t headerSize = formatId == kFormatOs2Bmp2 ? 64 : 40;
        const size_t offset = 14 + headerSize + palette.size() * 4;
        FileHeader(out, offset + pixelBytes, offset);
        out.U32(static_cast<uint32_t>(headerSize));
        out.U32(image.width);
        out.U32(image.height);  // positive: rows bottom-up
        out.U16(1);
        out.U16(bits);
        out.U32(rle ? (bits == 4 ? kBiRle4 : kBiRle8) : kBiRgb);
        out.U32(static_cast<uint32_t>(pixelBytes));
        out.U32(kPixelsPerMetre);
        out.U32(kPixelsPerMetre);
        out.U32(static_cast<uint32_t>(palette.size()));
        out.U32(0);
        // The 2.x fields past the Windows header: units, reserved, recording,
        // rendering, two halftoning sizes, colour encoding, identifier; all
        // zero means the defaults.
        out.Zeros(headerSize - 40);
        for (const Rgb& c : palette) {
            out.U8(c.b);
            out.U8(c.g);
            out.U8(c.r);
            out.U8(0);
        }
    }
    return WriteWholeFile(path, {{out.Data().data(), out.Size()}, {pixels, pixelBytes}});
}

}  // namespace rasterkit::detail
