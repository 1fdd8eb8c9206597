// The caller's DIB-style picture read into plain top-down pixel arrays that
// the writers share. Reading never goes past Image::length: the pixels
// beyond it are black.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/ImageFormats.h"
#include "formats/ReusedBytes.h"

namespace rasterkit::detail {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
    bool operator!=(const Rgb& other) const { return !(*this == other); }
};

// Red, green, blue, 3 bytes a pixel, rows top-down without padding.
struct RgbPicture {
    int width = 0;
    int height = 0;
    ReusedBytes pixels;

    const uint8_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * 3; }
    uint8_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * width * 3; }
};

// Palette indexes, one byte a pixel, rows top-down without padding.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    int bits = 8;              // every index is below 1 << bits
    std::vector<Rgb> palette;  // at most 1 << bits entries, every index within it
    ReusedBytes indexes;

    const uint8_t* Row(int y) const { return indexes.data() + static_cast<size_t>(y) * width; }
    bool IsGrey() const;  // every palette entry is a grey
};

// The 16 standard colours of 4-bit displays.
extern const Rgb kStandardColors[16];

// Bytes of one DIB row: padded to 4 bytes.
size_t DibStride(int width, int bitsPerPixel);

// KT_SUCCESS, KT_ERROR_INVALID_SIZE or KT_ERROR_INVALID_BITS_PER_PIXEL.
int CheckPicture(const Image& image);

// The picture's own palette: the entries given (all 1 << bits when the count
// is 0), or black and white, the 16 standard colours or a grey ramp when it
// has none.
std::vector<Rgb> SourcePalette(const Image& image);

// The palette indexes of a picture of 8 bits or fewer, as stored; 0 past
// `length`.
ReusedBytes SourceIndexes(const Image& image);

// Whether `length` covers every row.
bool IsComplete(const Image& image);

RgbPicture ReadRgb(const Image& image);

// The rows of a picture as ReadRgb makes them, one at a time, read from
// where they lie: for the writers that need no whole picture of their own.
class RgbRows {
public:
    explicit RgbRows(const Image& image);
    // Row y, counted from the top: width * 3 bytes of red, green, blue.
    void Read(int y, uint8_t* out);

private:
    const Image& image_;
    size_t stride_;
    std::vector<Rgb> palette_;
    std::vector<uint8_t> spare_;  // a row cut short by `length`
};

// Luminance by the ITU-R BT.601 weights, rounded.
inline uint8_t Luminance(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

// Writes `width` indexes as packed pixels of `bits` (1, 2, 4 or 8), most
// significant bits first, the last byte padded with zeros.
void PackIndexes(const uint8_t* indexes, int width, int bits, uint8_t* out);
inline size_t PackedRowBytes(int width, int bits) { return (static_cast<size_t>(width) * bits + 7) / 8; }

// 5-5-5 with the top bit clear, and back with the top bits replicated.
inline uint16_t To555(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}
inline uint8_t Expand5(unsigned v) { return static_cast<uint8_t>(v << 3 | v >> 2); }

}  // namespace rasterkit::detail
