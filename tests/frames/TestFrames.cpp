/*
 * Builds frames whose pixels follow from position and index alone, so equal arguments give equal
 * frames. Each pixel is written twice in one pass: into a padded bottom-up buffer as BGR or a
 * palette index, and into a packed top-down RGB buffer. A test can send the first and compare what
 * it reads back with the second.
 */
#include "TestFrames.h"

namespace {

// Rows are padded to whole DWORDs: 33 pixels of 24 bits are 792 bits, 823 / 32 gives 25, so the
// row takes 100 bytes.
LONG Stride(LONG width, WORD bits) { return ((width * bits + 31) / 32) * 4; }

}  // namespace

Frame PatternFrame(LONG width, LONG height, int index) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.bits = 24;
    const LONG stride = Stride(width, 24);
    frame.bytes.assign(static_cast<size_t>(stride * height), 0);
    frame.rgb.resize(static_cast<size_t>(width * height * 3));
    // 32 reds by column, 8 greens by row, one blue a frame: at most 256
    // colours, and neither a flip nor a mirror leaves a frame as it was.
    const BYTE blue = static_cast<BYTE>(index * 37 + 11);
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = frame.bytes.data() + (height - 1 - y) * stride;
        for (LONG x = 0; x < width; ++x) {
            const BYTE red = static_cast<BYTE>((x % 32) * 8);
            // The row adds at most 224 and the index at most 21, so the sum fits a byte.
            const BYTE green = static_cast<BYTE>((y % 8) * 32 + (index % 8) * 3);
            row[x * 3] = blue;
            row[x * 3 + 1] = green;
            row[x * 3 + 2] = red;
            BYTE* out = frame.rgb.data() + (y * width + x) * 3;
            out[0] = red;
            out[1] = green;
            out[2] = blue;
        }
    }
    return frame;
}

// RGBQUAD lists blue first, so i * 7 is blue and i * 3 is red. Those two wrap, but green keeps up
// to 256 entries distinct.
std::vector<RGBQUAD> TestPalette(int entries) {
    std::vector<RGBQUAD> palette;
    for (int i = 0; i < entries; ++i) {
        palette.push_back(RGBQUAD{static_cast<BYTE>(i * 7), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0});
    }
    return palette;
}

Frame PaletteFrame(LONG width, LONG height, const std::vector<RGBQUAD>& palette, int index) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.bits = 8;
    const LONG stride = Stride(width, 8);
    frame.bytes.assign(static_cast<size_t>(stride * height), 0);
    frame.rgb.resize(static_cast<size_t>(width * height * 3));
    const int entries = static_cast<int>(palette.size());
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = frame.bytes.data() + (height - 1 - y) * stride;
        for (LONG x = 0; x < width; ++x) {
            // Needs 1 to 256 entries: the count is the divisor and the result must fit a byte.
            // With 16 entries and index 0, x = 5, y = 4 gives 17 % 16 = 1.
            const int entry = static_cast<int>((x + y * 3 + index) % entries);
            row[x] = static_cast<BYTE>(entry);
            BYTE* out = frame.rgb.data() + (y * width + x) * 3;
            out[0] = palette[entry].rgbRed;
            out[1] = palette[entry].rgbGreen;
            out[2] = palette[entry].rgbBlue;
        }
    }
    return frame;
}
