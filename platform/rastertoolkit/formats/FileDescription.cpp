// DescribeFile: recognises a file by its content (a TGA file, which has no
// signature, by its footer or its name) and reads the first page's size.
#include <cctype>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>

#include "formats/ByteWriter.h"
#include "formats/FileIo.h"
#include "formats/FormatIds.h"
#include "formats/ImageFormats.h"
#include "formats/Writers.h"
#include "ToolkitApi.h"

namespace rasterkit {

using namespace detail;

namespace {

// Room for the fixed header fields that the head-only checks read; the BMP check reaches furthest,
// to byte 34.
constexpr size_t kHeadSize = 64;

// Bytes past `size` stay zero, so a describer asks Has() before it takes a zero for file content.
struct Head {
    uint8_t bytes[kHeadSize] = {};
    size_t size = 0;
    bool Has(size_t count) const { return size >= count; }
};

int DescribeBmp(const Head& head, FileDescription* d) {
    // 30 bytes reach the end of the bit count at info + 14; the compression field ends four bytes
    // later and is checked for separately below.
    if (!head.Has(14 + 16) || head.bytes[0] != 'B' || head.bytes[1] != 'M') return KT_ERROR_FILE_FORMAT;
    const uint8_t* info = head.bytes + 14;
    const uint32_t headerSize = Get32(info, false);
    if (headerSize == 12) {
        d->formatId = kFormatOs2Bmp1;
        d->width = Get16(info + 4, false);
        d->height = Get16(info + 6, false);
        d->bitsPerPixel = Get16(info + 10, false);
    } else if (headerSize >= 40 && headerSize <= 124 && head.Has(14 + 20)) {
        const uint32_t compression = Get32(info + 16, false);
        // The 64-byte header is tested first, so such a file stays kFormatOs2Bmp2 even when its
        // compression is 1 or 2.
        d->formatId = headerSize == 64                         ? kFormatOs2Bmp2
                      : (compression == 1 || compression == 2) ? kFormatBmpRle
                                                               : kFormatBmp;
        d->width = static_cast<int>(Get32(info + 4, false));
        const int height = static_cast<int>(Get32(info + 8, false));
        d->height = height < 0 ? -height : height;  // negative: rows top-down
        d->bitsPerPixel = Get16(info + 14, false);
    } else {
        return KT_ERROR_FILE_FORMAT;
    }
    d->pages = 1;
    return KT_SUCCESS;
}

int DescribePng(const Head& head, FileDescription* d) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The first chunk must be IHDR, which puts the width at 16, the height at 20, the sample depth
    // at 24 and the colour type at 25, hence 26 bytes.
    if (!head.Has(26) || std::memcmp(head.bytes, kSignature, 8) != 0 || std::memcmp(head.bytes + 12, "IHDR", 4) != 0) {
        return KT_ERROR_FILE_FORMAT;
    }
    // Samples per pixel by colour type; 1 and 5 are undefined and give 0. Depth 8 with type 6
    // makes 8 * 4 = 32 bits.
    static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const uint8_t type = head.bytes[25];
    d->formatId = kFormatPng;
    d->pages = 1;
    d->width = static_cast<int>(Get32(head.bytes + 16, true));
    d->height = static_cast<int>(Get32(head.bytes + 20, true));
    d->bitsPerPixel = type < 7 ? head.bytes[24] * kChannels[type] : 0;
    return KT_SUCCESS;
}

// Walks the marker segments from just after the start-of-image marker to the first frame header.
// Once the three opening bytes match, the result is success even if no frame header turns up.
int DescribeJpeg(const File& file, const Head& head, FileDescription* d) {
    if (!head.Has(3) || head.bytes[0] != 0xFF || head.bytes[1] != 0xD8 || head.bytes[2] != 0xFF) {
        return KT_ERROR_FILE_FORMAT;
    }
    d->formatId = kFormatJpeg;
    d->pages = 1;
    FileReader reader(file, 2);
    // The first frame header gives the size; an unreadable rest leaves it 0.
    for (;;) {
        uint8_t marker = 0;
        if (!reader.Byte(&marker) || marker != 0xFF) break;
        // A marker may be preceded by any number of 0xFF fill bytes; the first other byte is its
        // code.
        while (marker == 0xFF) {
            if (!reader.Byte(&marker)) return KT_SUCCESS;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        uint8_t length[2];
        // At the end of the image or the start of a scan the search is over, as the frame header
        // has to come before the scan data.
        if (marker == 0xD9 || marker == 0xDA || !reader.Read(length, 2)) break;
        const unsigned size = Get16(length, true);
        // 0xC0 to 0xCF are frame headers except 0xC4 (Huffman tables), 0xC8 (reserved) and 0xCC
        // (arithmetic coding conditioning).
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Sample precision, height, width and component count, in that order: precision 8 with
            // 3 components gives 24 bits.
            uint8_t sof[6];
            if (!reader.Read(sof, sizeof sof)) break;
            d->height = Get16(sof + 1, true);
            d->width = Get16(sof + 3, true);
            d->bitsPerPixel = sof[0] * sof[5];
            break;
        }
        // The length counts its own two bytes, already read. A value below 2 would wrap the
        // unsigned subtraction into a huge skip.
        if (size < 2 || !reader.Skip(size - 2)) break;
    }
    return KT_SUCCESS;
}

int DescribeIcon(const File& file, const Head& head, FileDescription* d) {
    if (!head.Has(6 + 16) || Get16(head.bytes, false) != 0) return KT_ERROR_FILE_FORMAT;
    const unsigned kind = Get16(head.bytes + 2, false), count = Get16(head.bytes + 4, false);
    const uint8_t* entry = head.bytes + 6;
    const uint32_t size = Get32(entry + 8, false), offset = Get32(entry + 12, false);
    // The format has no real signature, so the first directory entry has to be consistent: its
    // image lies within the file and behind the whole directory, at 6 + 16 * 3 = 54 or later for
    // three entries. The 64-bit sum keeps a large offset from wrapping past the size check.
    if ((kind != 1 && kind != 2) || count == 0 || entry[3] != 0 || size == 0 || uint64_t(offset) + size > file.Size() ||
        offset < 6 + 16u * count) {
        return KT_ERROR_FILE_FORMAT;
    }
    d->formatId = kind == 2 ? kFormatCursor : kFormatIcon;
    d->pages = static_cast<int>(count);
    // The directory stores each side in one byte, where 0 stands for 256.
    d->width = entry[0] ? entry[0] : 256;
    d->height = entry[1] ? entry[1] : 256;
    // The depth comes from the image itself, either a 40-byte bitmap header or a PNG, whose colour
    // type is the last of these 26 bytes. If they can't be read, the icon is still described,
    // without a depth from here.
    uint8_t image[26] = {};
    if (file.ReadAt(offset, image, sizeof image)) {
        if (Get32(image, false) == 40) d->bitsPerPixel = Get16(image + 14, false);
        if (image[0] == 0x89 && image[1] == 'P')
            d->bitsPerPixel = image[24] * (image[25] == 6 ? 4 : image[25] == 2 ? 3 : 1);
    }
    return KT_SUCCESS;
}

int DescribePnm(const File& file, const Head& head, FileDescription* d) {
    if (!head.Has(3) || head.bytes[0] != 'P' || head.bytes[1] < '1' || head.bytes[1] > '6' ||
        !std::isspace(head.bytes[2])) {
        return KT_ERROR_FILE_FORMAT;
    }
    const int kind = head.bytes[1] - '0';
    const bool bilevel = kind == 1 || kind == 4;
    unsigned values[3] = {};
    FileReader reader(file, 2);
    // Bilevel files have only width and height; the others add the maximum sample value.
    for (int i = 0; i < (bilevel ? 2 : 3); ++i) {
        uint8_t c = ' ';
        // Starting from a blank makes the loop read at least one byte. A comment is skipped up to
        // its line end, which is itself white space, so the loop goes on to the next line.
        while (std::isspace(c) || c == '#') {
            if (c == '#') {
                while (c != '\n' && c != '\r') {
                    if (!reader.Byte(&c)) return KT_ERROR_FILE_FORMAT;
                }
            }
            if (!reader.Byte(&c)) return KT_ERROR_FILE_FORMAT;
        }
        if (!std::isdigit(c)) return KT_ERROR_FILE_FORMAT;
        while (std::isdigit(c)) {
            values[i] = values[i] * 10 + (c - '0');
            // Checking after each digit keeps the value below 167772160, so the unsigned
            // arithmetic can't wrap. A number that runs into the end of the file is still taken.
            if (values[i] > 0xFFFFFF || !reader.Byte(&c)) break;
        }
    }
    static const int kFormats[7] = {
        0, kFormatPbmAscii, kFormatPgmAscii, kFormatPpmAscii, kFormatPbmBinary, kFormatPgmBinary, kFormatPpmBinary};
    d->formatId = kFormats[kind];
    d->pages = 1;
    d->width = static_cast<int>(values[0]);
    d->height = static_cast<int>(values[1]);
    // A maximum above 255 needs two bytes a sample: kind 6 with 65535 gives 3 * 16 = 48 bits.
    const int sampleBits = values[2] > 255 ? 16 : 8;
    d->bitsPerPixel = bilevel ? 1 : (kind == 3 || kind == 6) ? 3 * sampleBits : sampleBits;
    return KT_SUCCESS;
}

bool EndsWithTga(const wchar_t* path) {
    const size_t length = std::wcslen(path);
    // A shorter path would put `tail` before the start of the string.
    if (length < 4) return false;
    const wchar_t* tail = path + length - 4;
    return tail[0] == L'.' && std::towlower(tail[1]) == L't' && std::towlower(tail[2]) == L'g' &&
           std::towlower(tail[3]) == L'a';
}

int DescribeTga(const wchar_t* path, const File& file, const Head& head, FileDescription* d) {
    if (!head.Has(18)) return KT_ERROR_FILE_FORMAT;
    const uint8_t* h = head.bytes;
    const uint8_t type = h[2], depth = h[16];
    const unsigned width = Get16(h + 12, false), height = Get16(h + 14, false);
    // These header values occur by chance in other files, so they only count together with the
    // footer or the file name.
    const bool plausible = h[1] <= 1 &&
                           (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11) &&
                           (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32) && width && height;
    char footer[18] = {};
    // The 18 bytes compared include the string's terminating null. The size test asks for an
    // 18-byte header and a 26-byte footer, and also keeps Size() - 18 from wrapping.
    const bool signed2 = file.Size() >= 18 + 26 && file.ReadAt(file.Size() - 18, footer, sizeof footer) &&
                         std::memcmp(footer, "TRUEVISION-XFILE.", 18) == 0;
    if (!plausible || !(signed2 || EndsWithTga(path))) return KT_ERROR_FILE_FORMAT;
    // Types 9, 10 and 11 are the run-length coded forms of 1, 2 and 3, so bit 3 tells them apart.
    d->formatId = type & 8 ? kFormatTgaRle : kFormatTga;
    d->pages = 1;
    d->width = static_cast<int>(width);
    d->height = static_cast<int>(height);
    // 15-bit pixels take up two bytes, so they are reported as 16.
    d->bitsPerPixel = depth == 15 ? 16 : depth;
    return KT_SUCCESS;
}

}  // namespace

int DescribeFile(const wchar_t* path, FileDescription* description) {
    if (!description) return KT_ERROR_INVALID_PARAMETER;
    *description = FileDescription();
    if (!path || !*path) return KT_ERROR_INVALID_FILENAME;
    File file;
    const int opened = file.Open(path, false);
    if (opened != KT_SUCCESS) return opened;
    Head head;
    // A file shorter than the head is still tried; each describer checks with Has() that its
    // fields are there.
    head.size = file.Size() < kHeadSize ? static_cast<size_t>(file.Size()) : kHeadSize;
    if (head.size == 0 || !file.ReadAt(0, head.bytes, head.size)) return KT_ERROR_FILE_FORMAT;
    try {
        // Filled apart from the caller's copy, which changes only on success. The describers tried
        // in turn below can share it because each rejects a file before writing to it.
        FileDescription d;
        // Comparing four bytes takes in the zero of the 16-bit number 42: it ends "II*" as the
        // string's null and comes before the asterisk in "MM".
        const bool tiff =
            head.Has(4) && (std::memcmp(head.bytes, "II*", 4) == 0 || std::memcmp(head.bytes, "MM\0*", 4) == 0);
        int result = KT_ERROR_FILE_FORMAT;
        if (tiff) {
            result = DescribeTiff(file, &d);
        } else if (head.Has(6) && std::memcmp(head.bytes, "GIF8", 4) == 0) {
            result = DescribeGif(file, &d);
        } else {
            // Tried from the distinctive signatures down to the weak ones; TGA comes last because
            // its header alone proves little. A TIFF or GIF match above is final, with no fallback
            // to these.
            result = DescribePng(head, &d);
            if (result != KT_SUCCESS) result = DescribeBmp(head, &d);
            if (result != KT_SUCCESS) result = DescribeJpeg(file, head, &d);
            if (result != KT_SUCCESS) result = DescribeIcon(file, head, &d);
            if (result != KT_SUCCESS) result = DescribePnm(file, head, &d);
            if (result != KT_SUCCESS) result = DescribeTga(path, file, head, &d);
        }
        if (result == KT_SUCCESS) *description = d;
        return result;
    } catch (const std::bad_alloc&) {
        return KT_ERROR_NO_MEMORY;
    }
}

}  // namespace rasterkit
