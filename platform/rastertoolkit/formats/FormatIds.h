// Toolkit format ids of the files this library writes and recognises.
#pragma once

namespace rasterkit::detail {

enum FormatId : int {
    kFormatGif = 2,
    kFormatTiff = 3,
    kFormatTga = 4,
    kFormatBmp = 6,
    kFormatJpeg = 10,
    kFormatOs2Bmp1 = 14,
    kFormatTiffLzw = 17,
    kFormatJpeg411 = 21,
    kFormatJpeg422 = 23,
    kFormatOs2Bmp2 = 74,
    kFormatPng = 75,
    kFormatBmpRle = 84,
    kFormatTiffPackBits = 87,
    kFormatIcon = 91,
    kFormatCursor = 92,
    kFormatPbmAscii = 102,
    kFormatPbmBinary = 103,
    kFormatPgmAscii = 104,
    kFormatPgmBinary = 105,
    kFormatPpmAscii = 106,
    kFormatPpmBinary = 107,
    kFormatTgaRle = 262,
};

}  // namespace rasterkit::detail
