// Truevision TGA, uncompressed or run-length encoded: colour-mapped at
// 8 bits, 5-5-5 at 16, BGR at 24 and BGRA (opaque) at 32 bits; rows
// bottom-up, with the 2.0 footer that lets readers recognise the file.
#include <cstring>

#include "formats/ByteWriter.h"
#include "formats/ColorReduction.h"
#include "formats/FileIo.h"
#include "formats/FormatIds.h"
#include "formats/Writers.h"
#include "ToolkitApi.h"

namespace rasterkit::detail {

namespace {

// Packets of at most 128 pixels that stay within the row: repeated pixels
// as one run packet, others as raw packets.
void RlePixels(const uint8_t* row, int width, int pixelBytes, ByteWriter& out) {
    auto same = [&](int a, int b) { return std::memcmp(row + a * pixelBytes, row + b * pixelBytes, pixelBytes) == 0; };
    int x = 0;
    while (x < width) {
        int run = 1;
        while (x + run < width && run < 128 && same(x, x + run)) ++run;
        if (run > 1) {
            out.U8(0x80 | (run - 1));
            out.Bytes(row + x * pixelBytes, pixelBytes);
            x += run;
            continue;
        }
        const int start = x;
        while (x < width && x - start < 128) {
            if (x + 1 < width && same(x, x + 1)) break;
            ++x;
        }
        out.U8(x - start - 1);
        out.Bytes(row + start * pixelBytes, static_cast<size_t>(x - start) * pixelBytes);
    }
}

}  // namespace

int SaveTga(const wchar_t* path, int formatId, int bits, const Image& image) {
    const bool rle = formatId == kFormatTgaRle;
    const int pixelBytes = bits / 8;
    std::vector<Rgb> palette;
    ReusedBytes rows;  // top-down
    if (bits == 8) {
        IndexedPicture picture = ReduceColors(image, 8);
        palette = picture.palette;
        rows = std::move(picture.indexes);
    } else {
        rows = ReusedBytes(static_cast<size_t>(image.width) * image.height * pixelBytes);
        RgbRows source(image);
        std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * 3);
        uint8_t* out = rows.data();
        const size_t rgbBytes = rgb.size() * image.height;
        for (size_t i = 0; i < rgbBytes; i += 3) {
            if (i % rgb.size() == 0) source.Read(static_cast<int>(i / rgb.size()), rgb.data());
            const uint8_t* p = rgb.data() + i % rgb.size();
            if (bits == 16) {
                const uint16_t v = To555(p[0], p[1], p[2]);
                *out++ = static_cast<uint8_t>(v);
                *out++ = static_cast<uint8_t>(v >> 8);
                continue;
            }
            *out++ = p[2];
            *out++ = p[1];
            *out++ = p[0];
            if (bits == 32) *out++ = 255;
        }
    }

    // Run-length codes take at most one byte more a pixel.
    ByteWriter out(false, rows.size() + rows.size() / pixelBytes + 1024);
    out.U8(0);                        // no image id
    out.U8(palette.empty() ? 0 : 1);  // colour map
    out.U8((palette.empty() ? 2 : 1) | (rle ? 8 : 0));
    out.U16(0);
    out.U16(static_cast<unsigned>(palette.size()));
    out.U8(palette.empty() ? 0 : 24);
    out.U16(0);
    out.U16(0);
    out.U16(image.width);
    out.U16(image.height);
    out.U8(bits);
    out.U8(bits == 32 ? 8 : 0);  // alpha bits; origin bottom left
    for (const Rgb& c : palette) {
        out.U8(c.b);
        out.U8(c.g);
        out.U8(c.r);
    }
    const size_t rowBytes = static_cast<size_t>(image.width) * pixelBytes;
    for (int y = image.height - 1; y >= 0; --y) {
        const uint8_t* row = rows.data() + y * rowBytes;
        if (rle) {
            RlePixels(row, image.width, pixelBytes, out);
        } else {
            out.Bytes(row, rowBytes);
        }
    }
    out.U32(0);  // no extension area
    out.U32(0);  // no developer directory
    out.Text("TRUEVISION-XFILE.");
    out.U8(0);
    return WriteWholeFile(path, out.Data());
}

}  // namespace rasterkit::detail
