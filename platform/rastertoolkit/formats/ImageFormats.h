// Image file writers of the stand-in raster toolkit: real files of the
// common formats, written from DIB-style pictures. Results are toolkit
// codes (see ToolkitApi.h): 1 for success, a negative code otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

namespace rasterkit {

// A picture as DirectShow delivers it: rows bottom-up, each padded to
// 4 bytes; 24 bits are blue, green, red; 16 bits are 5-5-5; 8 bits and
// fewer index the palette.
struct Image {
    int width = 0;
    int height = 0;        // rows, always positive
    int bitsPerPixel = 0;  // 1, 4, 8, 16, 24 or 32
    const uint8_t* bits = nullptr;
    size_t length = 0;  // bytes readable at bits: never read past them
    const RGBQUAD* palette = nullptr;
    int paletteEntries = 0;
};

// How a page of a multi-page file is written. Without these options a save
// writes a single-image file, replacing any file of that name.
struct PageOptions {
    bool replacePage = false;  // write over page pageNumber; else append a page
    int pageNumber = 1;        // 1-based
    bool loop = false;         // the file plays in a loop (animated formats)
    int delayMs = 0;           // display time of this page
};

// Writes the picture as a file of the toolkit format id given, at the bits
// per pixel given (the picture is converted and its colours reduced as
// needed). A format id that cannot be written answers
// KT_ERROR_FEATURE_NOT_AVAILABLE and leaves the file system untouched.
int SaveImage(const wchar_t* path, int formatId, int bitsPerPixel, int qFactor, const Image& image,
              const PageOptions* pages);

// Whether SaveImage can write this format id at this depth.
bool CanSave(int formatId, int bitsPerPixel);

struct FileDescription {
    int pages = 0;
    int formatId = 0;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

// Describes an image file of any origin: the page count of TIFF and GIF
// files, 1 for a single-image file of a format it knows.
int DescribeFile(const wchar_t* path, FileDescription* description);

}  // namespace rasterkit
