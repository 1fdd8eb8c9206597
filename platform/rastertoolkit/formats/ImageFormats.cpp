// The entry points: each format id goes to its writer; everything else is
// refused before the file system is touched.
#include "formats/ImageFormats.h"

#include <new>
#include <stdexcept>

#include "formats/FormatIds.h"
#include "formats/Writers.h"
#include "ToolkitApi.h"

namespace rasterkit {

using namespace detail;

// SaveImage uses this as its gate. The depth is that of the file to write; the source picture's
// own depth is tested apart, in CheckPicture.
bool CanSave(int formatId, int bitsPerPixel) {
    const int b = bitsPerPixel;
    switch (formatId) {
    case kFormatBmp:
        return b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
    case kFormatBmpRle:
        return b == 4 || b == 8;
    case kFormatOs2Bmp1:
    case kFormatOs2Bmp2:
    case kFormatIcon:
    case kFormatCursor:
        return b == 1 || b == 4 || b == 8 || b == 24;
    case kFormatPng:
        return b == 1 || b == 4 || b == 8 || b == 24 || b == 32;
    case kFormatJpeg:
    case kFormatJpeg411:
    case kFormatJpeg422:
        return b == 8 || b == 24;
    case kFormatTiff:
    case kFormatTiffPackBits:
    case kFormatTiffLzw:
        return b == 1 || b == 4 || b == 8 || b == 24 || b == 32;
    case kFormatGif:
        // A range, not a list: depths such as 3 or 5 pass here, though no source picture may have
        // them.
        return b >= 1 && b <= 8;
    case kFormatTga:
    case kFormatTgaRle:
        return b == 8 || b == 16 || b == 24 || b == 32;
    case kFormatPbmAscii:
    case kFormatPbmBinary:
        return b == 1;
    case kFormatPgmAscii:
    case kFormatPgmBinary:
        return b == 8;
    case kFormatPpmAscii:
    case kFormatPpmBinary:
        return b == 24;
    default:
        return false;
    }
}

int SaveImage(const wchar_t* path, int formatId, int bitsPerPixel, int qFactor, const Image& image,
              const PageOptions* pages) {
    // This must come first: the switch below refuses nothing itself, and its default would hand an
    // unknown id to SavePnm.
    if (!CanSave(formatId, bitsPerPixel)) return KT_ERROR_FEATURE_NOT_AVAILABLE;
    if (!path || !*path) return KT_ERROR_INVALID_FILENAME;
    // Bounds the sides and the depth before a writer sizes its buffers from them. It does not look
    // at `bits` or `length`.
    const int checked = CheckPicture(image);
    if (checked != KT_SUCCESS) return checked;
    try {
        switch (formatId) {
        case kFormatBmp:
        case kFormatBmpRle:
        case kFormatOs2Bmp1:
        case kFormatOs2Bmp2:
            return SaveBmp(path, formatId, bitsPerPixel, image);
        case kFormatIcon:
        case kFormatCursor:
            return SaveIcon(path, formatId, bitsPerPixel, image, pages);
        case kFormatPng:
            return SavePng(path, bitsPerPixel, image);
        case kFormatJpeg:
        case kFormatJpeg411:
        case kFormatJpeg422:
            // Only this writer gets qFactor, so a factor such as 1 fails here with
            // KT_ERROR_INVALID_QFACTOR and is ignored for other formats.
            return SaveJpeg(path, bitsPerPixel, qFactor, image);
        case kFormatTiff:
        case kFormatTiffPackBits:
        case kFormatTiffLzw:
            return SaveTiff(path, formatId, bitsPerPixel, image, pages);
        case kFormatGif:
            return SaveGif(path, bitsPerPixel, image, pages);
        case kFormatTga:
        case kFormatTgaRle:
            return SaveTga(path, formatId, bitsPerPixel, image);
        default:
            // Only the six PBM, PGM and PPM ids get here. An id added to CanSave needs its own
            // case above, or it lands here too. CanSave ties each of the six to one depth, so none
            // is passed.
            return SavePnm(path, formatId, image);
        }
    } catch (const std::bad_alloc&) {
        return KT_ERROR_NO_MEMORY;
    } catch (const std::length_error&) {
        // Standard containers throw this when asked for more than their maximum size; callers see
        // it as lack of memory.
        return KT_ERROR_NO_MEMORY;
    }
}

}  // namespace rasterkit
