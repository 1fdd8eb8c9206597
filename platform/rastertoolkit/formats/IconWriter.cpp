// Windows icons and cursors: one image per page, each a DIB with its AND
// mask (all clear: every pixel opaque). A cursor's hot spot is the top left
// corner.
#include <cstring>

#include "formats/ByteWriter.h"
#include "formats/FileIo.h"
#include "formats/FormatIds.h"
#include "formats/Writers.h"
#include "ToolkitApi.h"

namespace rasterkit::detail {

namespace {

constexpr int kMaximumSide = 256;  // the directory stores 1 to 256
constexpr size_t kDirectoryEntrySize = 16;
// Limit for an existing file that is read back before a page is added or replaced; ReadImages
// refuses a larger one.
constexpr uint64_t kMaximumFileSize = 64u << 20;

// One page as it moves between the steps: encoded or read back, then laid out by Assemble. Bytes
// 12 to 15 of the entry are meaningless until Assemble writes the offset there.
struct IconImage {
    uint8_t entry[kDirectoryEntrySize];  // the directory entry, offset not yet set
    ReusedBytes data;
};

IconImage EncodeImage(int formatId, int bits, const Image& image) {
    std::vector<Rgb> palette;
    const ReusedBytes pixels = DibBits(image, bits, &palette);
    const size_t maskBytes = DibStride(image.width, 1) * image.height;
    const int colors = bits <= 8 ? 1 << bits : 0;  // icons carry full palettes

    ByteWriter data;
    data.U32(40);
    data.U32(image.width);
    data.U32(image.height * 2);  // the image and its mask
    data.U16(1);
    data.U16(bits);
    data.U32(0);
    data.U32(static_cast<uint32_t>(pixels.size() + maskBytes));
    data.U32(0);
    data.U32(0);
    data.U32(0);
    data.U32(0);
    // The header's colours-used field is 0, which in a DIB means a full table, so a shorter
    // palette is filled up to 1 << bits entries. With 4 bits and 10 colours, 6 filler entries
    // follow.
    for (int i = 0; i < colors; ++i) {
        const Rgb c = i < static_cast<int>(palette.size()) ? palette[i] : Rgb{};
        data.U8(c.b);
        data.U8(c.g);
        data.U8(c.r);
        data.U8(0);
    }
    data.Bytes(pixels);
    data.Zeros(maskBytes);

    ByteWriter entry;
    // The field is one byte, so 256 is stored as 0; 48 stays 48.
    entry.U8(image.width == kMaximumSide ? 0 : image.width);
    entry.U8(image.height == kMaximumSide ? 0 : image.height);
    // 16 colours are stored as 16. 256 does not fit in the byte and becomes 0, the same value as
    // for depths without a palette.
    entry.U8(colors < 256 ? colors : 0);
    entry.U8(0);
    if (formatId == kFormatCursor) {
        entry.U16(0);  // hot spot
        entry.U16(0);
    } else {
        entry.U16(1);
        entry.U16(bits);
    }
    // Taken before the buffer is moved out below; it covers header, palette, pixels and mask.
    entry.U32(static_cast<uint32_t>(data.Size()));
    entry.U32(0);
    IconImage result;
    std::memcpy(result.entry, entry.Data().data(), kDirectoryEntrySize);
    result.data = std::move(data.Data());
    return result;
}

ReusedBytes Assemble(int formatId, const std::vector<IconImage>& images) {
    size_t size = 6;
    for (const IconImage& image : images) size += kDirectoryEntrySize + image.data.size();
    ByteWriter out(false, size);
    out.U16(0);
    out.U16(formatId == kFormatCursor ? 2 : 1);
    out.U16(static_cast<unsigned>(images.size()));
    // Image data starts right after the last entry. With two images the first lies at 6 + 32 = 38;
    // if it takes 1000 bytes, the second lies at 1038.
    size_t offset = 6 + kDirectoryEntrySize * images.size();
    for (const IconImage& image : images) {
        const size_t at = out.Size();
        out.Bytes(image.entry, kDirectoryEntrySize);
        out.Patch32(at + 12, static_cast<uint32_t>(offset));
        offset += image.data.size();
    }
    // Must keep the order of the entries, since the offsets above were summed in that order.
    for (const IconImage& image : images) out.Bytes(image.data);
    return std::move(out.Data());
}

// The images of an existing icon or cursor file of the given kind.
int ReadImages(const File& file, int formatId, std::vector<IconImage>* images) {
    uint8_t header[6];
    if (file.Size() > kMaximumFileSize || !file.ReadAt(0, header, 6)) return KT_ERROR_FILE_FORMAT;
    const unsigned kind = Get16(header + 2, false);
    const unsigned count = Get16(header + 4, false);
    if (Get16(header, false) != 0 || kind != (formatId == kFormatCursor ? 2u : 1u)) return KT_ERROR_FILE_FORMAT;
    // Images together never hold more than the file: a directory whose
    // entries all claim the whole file is refused before it is read.
    uint64_t total = 0;
    for (unsigned i = 0; i < count; ++i) {
        IconImage image;
        if (!file.ReadAt(6 + i * kDirectoryEntrySize, image.entry, kDirectoryEntrySize)) return KT_ERROR_FILE_FORMAT;
        const uint32_t size = Get32(image.entry + 8, false);
        const uint32_t offset = Get32(image.entry + 12, false);
        // The sum is 64 bits wide, so 65535 entries of 32-bit sizes cannot wrap it.
        total += size;
        if (size == 0 || size > file.Size() || total > file.Size()) return KT_ERROR_FILE_FORMAT;
        image.data.resize(size);
        // ReadAt refuses a range that runs past the end of the file, so a bad offset ends here.
        // The bytes are kept undecoded, so pages that are not replaced are written back unchanged.
        if (!file.ReadAt(offset, image.data.data(), size)) return KT_ERROR_FILE_FORMAT;
        images->push_back(std::move(image));
    }
    return KT_SUCCESS;
}

}  // namespace

int SaveIcon(const wchar_t* path, int formatId, int bits, const Image& image, const PageOptions* pages) {
    if (image.width > kMaximumSide || image.height > kMaximumSide) return KT_ERROR_INVALID_SIZE;
    std::vector<IconImage> images;
    if (pages) {
        if (pages->replacePage && pages->pageNumber < 1) return KT_ERROR_INVALID_PARAMETER;
        // Closed by its destructor at the end of this block, before WriteWholeFile replaces the
        // file.
        File file;
        const int opened = file.Open(path, false);
        // A missing or empty file leaves the list empty: adding a page then creates a one-image
        // file, while replacing fails the page check below.
        if (opened == KT_SUCCESS && file.Size() > 0) {
            const int read = ReadImages(file, formatId, &images);
            if (read != KT_SUCCESS) return read;
        } else if (opened != KT_SUCCESS && opened != KT_ERROR_FILE_NOT_FOUND) {
            return opened;
        }
        // The directory counts images in 16 bits, so 65535 is the most it can hold; a replacement
        // leaves the count alone.
        if (images.size() >= 0xFFFF && !pages->replacePage) return KT_ERROR_INVALID_PARAMETER;
        if (pages->replacePage && static_cast<size_t>(pages->pageNumber) > images.size()) {
            return KT_ERROR_INVALID_PARAMETER;
        }
    }
    IconImage encoded = EncodeImage(formatId, bits, image);
    if (pages && pages->replacePage) {
        images[pages->pageNumber - 1] = std::move(encoded);
    } else {
        images.push_back(std::move(encoded));
    }
    // Every save writes the whole file, because one more entry moves all image data by 16 bytes.
    return WriteWholeFile(path, Assemble(formatId, images));
}

}  // namespace rasterkit::detail
