// The format writers and readers behind SaveImage and DescribeFile. Each
// writer is called only for the format ids and depths CanSave accepts, with
// a picture that CheckPicture accepted.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/ImageFormats.h"
#include "formats/Picture.h"

namespace rasterkit::detail {

class File;

int SaveBmp(const wchar_t* path, int formatId, int bits, const Image& image);
int SaveIcon(const wchar_t* path, int formatId, int bits, const Image& image, const PageOptions* pages);
int SavePng(const wchar_t* path, int bits, const Image& image);
int SaveJpeg(const wchar_t* path, int bits, int qFactor, const Image& image);
int SaveTiff(const wchar_t* path, int formatId, int bits, const Image& image, const PageOptions* pages);
int SaveGif(const wchar_t* path, int bits, const Image& image, const PageOptions* pages);
int SaveTga(const wchar_t* path, int formatId, int bits, const Image& image);
int SavePnm(const wchar_t* path, int formatId, const Image& image);

// The encoder's quality (1 to 100) for a toolkit quality factor, or 0 for a
// factor the toolkit refuses.
int JpegQuality(int qFactor);

// The DIB bits of a picture at 1, 4, 8, 16, 24 or 32 bits: rows bottom-up,
// each padded to 4 bytes; `palette` receives the colours of the indexed
// depths (with at most 1 << bits entries).
ReusedBytes DibBits(const Image& image, int bits, std::vector<Rgb>* palette);

// Readers of DescribeFile: KT_SUCCESS with the description, or
// KT_ERROR_FILE_FORMAT when the file is not of their format.
int DescribeTiff(const File& file, FileDescription* description);
int DescribeGif(const File& file, FileDescription* description);

// LZW as TIFF (most significant bit first, early change) and GIF (least
// significant bit first, `minimumCodeSize` 2 to 8) store it.
ReusedBytes TiffLzw(const uint8_t* data, size_t count);
ReusedBytes GifLzw(const uint8_t* data, size_t count, int minimumCodeSize);

}  // namespace rasterkit::detail
