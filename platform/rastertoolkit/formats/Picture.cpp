/*
 * Turns bottom-up, padded DIB rows into top-down rows without padding, as palette indexes or as
 * red, green, blue bytes. Both paths fetch memory row height - 1 - y for output row y through
 * MemoryRow, which keeps pixel reads within `length`. CheckPicture must have passed before: the
 * other functions rely on its limits and do not test sizes or depths again. PackIndexes goes the
 * other way, from one byte a pixel to packed bits.
 */
#include "formats/Picture.h"

#include <cstring>

#include "ToolkitApi.h"

namespace rasterkit::detail {

// The order matters: a 4-bit picture without a palette uses its pixel values as positions here.
const Rgb kStandardColors[16] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

namespace {

// A memory row of the picture: where it lies when `length` covers it,
// else a copy in `spare`, zero past `length`.
const uint8_t* MemoryRow(const Image& image, size_t stride, int memoryRow, std::vector<uint8_t>& spare) {
    const size_t start = static_cast<size_t>(memoryRow) * stride;
    size_t available = 0;
    if (image.bits && start < image.length) available = image.length - start;
    // The result points into the caller's memory or into `spare`, so it holds only until the next
    // call with the same `spare`.
    if (available >= stride) return image.bits + start;
    spare.resize(stride);
    if (available) std::memcpy(spare.data(), image.bits + start, available);
    std::memset(spare.data() + available, 0, stride - available);
    return spare.data();
}

// How many pixels of a memory row lie within `length`.
int PresentPixels(const Image& image, size_t stride, int memoryRow) {
    const size_t start = static_cast<size_t>(memoryRow) * stride;
    if (!image.bits || start >= image.length) return 0;
    const size_t available = image.length - start;
    if (available >= stride) return image.width;
    const size_t pixels = available * 8 / image.bitsPerPixel;
    // The cap is needed because padding counts as available: 5 pixels of 4 bits have a stride of
    // 4, and 3 bytes present would give 6 pixels.
    return pixels < static_cast<size_t>(image.width) ? static_cast<int>(pixels) : image.width;
}

}  // namespace

bool IsComplete(const Image& image) {
    // The last row's padding must be covered too.
    return image.bits && image.length >= DibStride(image.width, image.bitsPerPixel) * image.height;
}

// An empty palette counts as grey.
bool IndexedPicture::IsGrey() const {
    for (const Rgb& c : palette) {
        if (c.r != c.g || c.g != c.b) return false;
    }
    return true;
}

// Rounds the bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, 16 bytes.
size_t DibStride(int width, int bitsPerPixel) { return (static_cast<size_t>(width) * bitsPerPixel + 31) / 32 * 4; }

int CheckPicture(const Image& image) {
    switch (image.bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return KT_ERROR_INVALID_BITS_PER_PIXEL;
    }
    // Every writer keeps a few bytes a pixel in memory: keep the sizes far
    // from overflow in 32-bit arithmetic.
    constexpr long long kMaxPixels = 1LL << 26;
    // The product is taken in 64 bits, since 65535 x 65535 does not fit an int. 65535 x 1024 still
    // passes, 65535 x 1025 does not.
    if (image.width <= 0 || image.height <= 0 || image.width > 65535 || image.height > 65535 ||
        static_cast<long long>(image.width) * image.height > kMaxPixels) {
        return KT_ERROR_INVALID_SIZE;
    }
    return KT_SUCCESS;
}

std::vector<Rgb> SourcePalette(const Image& image) {
    std::vector<Rgb> palette;
    const int bits = image.bitsPerPixel;
    if (bits > 8) return palette;
    const int full = 1 << bits;
    if (image.palette) {
        // With a count of 0 or less the caller's array must hold all 1 << bits entries. A smaller
        // count gives a short palette, so pixel values can lie outside it.
        int count = image.paletteEntries <= 0 ? full : image.paletteEntries;
        if (count > full) count = full;
        for (int i = 0; i < count; ++i) {
            const RGBQUAD& q = image.palette[i];
            palette.push_back({q.rgbRed, q.rgbGreen, q.rgbBlue});
        }
    } else if (bits == 1) {
        palette = {{0, 0, 0}, {255, 255, 255}};
    } else if (bits == 4) {
        palette.assign(kStandardColors, kStandardColors + 16);
    } else {
        for (int i = 0; i < 256; ++i) palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
    }
    return palette;
}

ReusedBytes SourceIndexes(const Image& image) {
    const int bits = image.bitsPerPixel;
    const size_t stride = DibStride(image.width, bits);
    std::vector<uint8_t> spare;
    ReusedBytes indexes(static_cast<size_t>(image.width) * image.height);
    const unsigned mask = (1u << bits) - 1;
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = MemoryRow(image, stride, image.height - 1 - y, spare);
        uint8_t* out = indexes.data() + static_cast<size_t>(y) * image.width;
        for (int x = 0; x < image.width; ++x) {
            const size_t bit = static_cast<size_t>(x) * bits;
            // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12: byte
            // 1, shift 8 - 4 - 4 = 0, the low half.
            const unsigned shift = 8 - bits - bit % 8;
            out[x] = static_cast<uint8_t>((row[bit / 8] >> shift) & mask);
        }
    }
    return indexes;
}

// Keeps a reference to the image, which must outlive this object.
RgbRows::RgbRows(const Image& image)
    : image_(image), stride_(DibStride(image.width, image.bitsPerPixel)), palette_(SourcePalette(image)) {
    spare_.reserve(stride_);  // reading a row then never allocates
}

void RgbRows::Read(int y, uint8_t* out) {
    const Image& image = image_;
    const int memoryRow = image.height - 1 - y;
    const uint8_t* row = MemoryRow(image, stride_, memoryRow, spare_);
    if (image.bitsPerPixel <= 8) {
        const int bits = image.bitsPerPixel;
        const unsigned mask = (1u << bits) - 1;
        // The zeros MemoryRow fills in would read as index 0, whose palette colour need not be
        // black, so missing pixels are told apart by count.
        const int present = PresentPixels(image, stride_, memoryRow);
        for (int x = 0; x < image.width; ++x, out += 3) {
            const size_t bit = static_cast<size_t>(x) * bits;
            const unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & mask;
            Rgb c;  // black past `length` and for indexes outside the palette
            if (x < present && index < palette_.size()) c = palette_[index];
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
        }
        return;
    }
    if (image.bitsPerPixel == 16) {
        for (int x = 0; x < image.width; ++x, out += 3) {
            // Low byte first, top bit ignored: 0x7C00 gives red 31, which Expand5 widens to 255,
            // and no green or blue.
            const unsigned v = row[x * 2] | row[x * 2 + 1] << 8;
            out[0] = Expand5((v >> 10) & 31);
            out[1] = Expand5((v >> 5) & 31);
            out[2] = Expand5(v & 31);
        }
        return;
    }
    // 3 or 4 bytes; the fourth byte of a 32-bit pixel is skipped.
    const int step = image.bitsPerPixel / 8;
    for (int x = 0; x < image.width; ++x, out += 3, row += step) {
        out[0] = row[2];
        out[1] = row[1];
        out[2] = row[0];
    }
}

RgbPicture ReadRgb(const Image& image) {
    RgbPicture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.pixels = ReusedBytes(static_cast<size_t>(image.width) * image.height * 3);
    RgbRows rows(image);
    for (int y = 0; y < image.height; ++y) rows.Read(y, picture.Row(y));
    return picture;
}

void PackIndexes(const uint8_t* indexes, int width, int bits, uint8_t* out) {
    if (bits == 8) {
        std::memcpy(out, indexes, width);
        return;
    }
    // The loop only sets bits, so old contents of `out` would show through without this.
    std::memset(out, 0, PackedRowBytes(width, bits));
    for (int x = 0; x < width; ++x) {
        const size_t bit = static_cast<size_t>(x) * bits;
        // Each index must be below 1 << bits, or its upper bits spill into the pixel before it. At
        // 1 bit, indexes 1, 0, 1 give 0x80 | 0x20 = 0xA0.
        out[bit / 8] |= static_cast<uint8_t>(indexes[x] << (8 - bits - bit % 8));
    }
}

}  // namespace rasterkit::detail
