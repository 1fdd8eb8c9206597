// Pictures brought to the depth of a file: a palette of at most 1 << bits
// colours, grey levels, or 5-5-5 pixels.
#pragma once

#include <vector>

#include "formats/Picture.h"

namespace rasterkit::detail {

// The picture with at most 1 << bits colours (bits 1 to 8), without
// dithering:
// - a palettised picture whose palette fits keeps its palette and indexes
//   (unless its length is short: the missing pixels are black);
// - a picture of at most 1 << bits distinct colours keeps them exactly;
// - otherwise 1 bit is black or white by luminance, a grey picture takes the
//   nearest of 1 << bits evenly spaced greys, and any other picture the
//   nearest colour of FixedPalette(bits).
IndexedPicture ReduceColors(const Image& image, int bits);
IndexedPicture ReduceColors(const RgbPicture& picture, int bits);

// The fixed palettes: for 8 bits a 6x6x6 colour cube and 40 greys, for 4 bits
// the 16 standard colours, for 3 and 6 bits a colour cube, for 5 and 7 bits
// a cube and a few greys, for 2 bits 4 greys, for 1 bit black and white.
std::vector<Rgb> FixedPalette(int bits);

// The index in FixedPalette(bits) of the entry nearest the colour, by squared
// distance, ties to the first such entry.
uint8_t NearestFixedEntry(int bits, uint8_t r, uint8_t g, uint8_t b);

// The colours of an indexed picture.
RgbPicture Expand(const IndexedPicture& picture);

// One grey level a pixel, by luminance.
ReusedBytes GreyLevels(const RgbPicture& picture);

// The colours as they come back from a 5-5-5 file.
RgbPicture Through555(const RgbPicture& picture);

}  // namespace rasterkit::detail
