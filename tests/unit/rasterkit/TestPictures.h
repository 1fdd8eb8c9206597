// Pictures for the writer tests, each exercising something a writer must get
// right: odd widths (row padding), many colours (colour reduction), own
// palettes, long runs (run-length codes), noise (LZW table resets).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/ImageFormats.h"
#include "formats/Picture.h"

struct TestPicture {
    std::string name;
    int width = 0;
    int height = 0;
    int bits = 24;
    std::vector<uint8_t> data;  // DIB rows, bottom-up, padded to 4 bytes
    std::vector<RGBQUAD> palette;

    rasterkit::Image View() const;
};

using PixelRule = std::function<rasterkit::detail::Rgb(int x, int y)>;
using IndexRule = std::function<int(int x, int y)>;

// A 16-, 24- or 32-bit picture with the colours of `rule` (x, y from the top left).
TestPicture MakeRgbPicture(const std::string& name, int width, int height, int bits, const PixelRule& rule);
// A palettised picture of 1, 4 or 8 bits.
TestPicture MakeIndexPicture(const std::string& name, int width, int height, int bits,
                             const std::vector<rasterkit::detail::Rgb>& palette, const IndexRule& rule);

TestPicture Photo(int width = 61, int height = 37);    // 24-bit, thousands of colours
TestPicture GreyPhoto();                               // 24-bit, only greys, over 16 levels
TestPicture Palette8();                                // 8-bit, 256 entries, all used
TestPicture FewColors8();                              // 8-bit with a 12-entry palette
TestPicture Palette4();                                // 4-bit, own 16 colours
TestPicture Bilevel();                                 // 1-bit, navy and yellow
TestPicture Rgb555();                                  // 16-bit 5-5-5
TestPicture Rgb32();                                   // 32-bit
TestPicture Noise(int width = 160, int height = 120);  // 24-bit pseudo-random
TestPicture Runs8();                                   // 8-bit, runs longer than any code's count
TestPicture Runs4();                                   // 4-bit, the same for the 4-bit codes
// Gentle gradients (for the lossy codes), of 8 (palette), 16, 24 or 32 bits.
TestPicture Smooth(int bits = 24);
TestPicture Smooth(int width, int height);
TestPicture FourColors();  // 24-bit with 4 colours
// 640 x 480 24-bit, like a frame of video: gradients, a block, +-8 noise.
TestPicture VideoFrame(int frame = 0);
