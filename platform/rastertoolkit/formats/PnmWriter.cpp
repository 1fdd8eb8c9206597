// Netpbm files, plain (ASCII) and raw: PBM black and white by luminance,
// PGM grey levels by luminance, PPM colour, all with 255 as the maximum.
#include <cstdio>

#include "formats/ByteWriter.h"
#include "formats/ColorReduction.h"
#include "formats/FileIo.h"
#include "formats/FormatIds.h"
#include "formats/Writers.h"
#include "ToolkitApi.h"

namespace rasterkit::detail {

namespace {

// Plain files keep their lines within 70 characters.
class PlainText {
public:
    explicit PlainText(ByteWriter& out) : out_(out) {}
    // A separator goes before a value, not after it, so no line ends in a space. With 66
    // characters on the line, "255" makes 66 + 1 + 3 = 70 and stays; with 67 it would make 71, so
    // a newline replaces the space.
    void Value(unsigned value) {
        char text[8];
        const int length = std::snprintf(text, sizeof text, "%u", value);
        if (column_ && column_ + 1 + length > 70) {
            out_.U8('\n');
            column_ = 0;
        }
        if (column_) {
            out_.U8(' ');
            ++column_;
        }
        out_.Bytes(text, length);
        column_ += length;
    }
    // Closes the line only if it holds something, so a row that wrote no values leaves no blank
    // line, and the next row starts without a leading space.
    void EndRow() {
        if (column_) out_.U8('\n');
        column_ = 0;
    }

private:
    ByteWriter& out_;
    // Characters on the current line, newline excluded; 0 means the next value needs no separator.
    int column_ = 0;
};

}  // namespace

int SavePnm(const wchar_t* path, int formatId, const Image& image) {
    const bool plain = formatId == kFormatPbmAscii || formatId == kFormatPgmAscii || formatId == kFormatPpmAscii;
    const bool bilevel = formatId == kFormatPbmAscii || formatId == kFormatPbmBinary;
    const bool grey = formatId == kFormatPgmAscii || formatId == kFormatPgmBinary;
    // A format id that matches none of the tests above ends up as P6, raw colour.
    const char* magic = bilevel ? (plain ? "P1" : "P4") : grey ? (plain ? "P2" : "P5") : (plain ? "P3" : "P6");

    const RgbPicture picture = ReadRgb(image);
    const ReusedBytes levels = GreyLevels(picture);
    // Plain text takes at most four bytes a value.
    ByteWriter out(false, picture.pixels.size() * (plain ? 4 : 1) + 64);
    char header[64];
    // PBM has no maximum value in its header, so the bilevel form leaves out the 255 line. Both
    // forms take the same three arguments.
    std::snprintf(header, sizeof header, bilevel ? "%s\n%d %d\n" : "%s\n%d %d\n255\n", magic, picture.width,
                  picture.height);
    out.Text(header);
    PlainText text(out);
    std::vector<uint8_t> packed(PackedRowBytes(picture.width, 1));
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* grey8 = levels.data() + static_cast<size_t>(y) * picture.width;
        if (bilevel) {
            // 1 is black; the threshold is the one of every 1-bit reduction.
            std::vector<uint8_t> black(picture.width);
            // A level of 127 becomes 1 (black), 128 becomes 0 (white).
            for (int x = 0; x < picture.width; ++x) black[x] = grey8[x] < 128 ? 1 : 0;
            if (plain) {
                for (uint8_t v : black) text.Value(v);
                text.EndRow();
            } else {
                // Raw PBM rows each start on a byte boundary: a width of 10 takes 2 bytes.
                PackIndexes(black.data(), picture.width, 1, packed.data());
                out.Bytes(packed);
            }
        } else if (grey) {
            if (plain) {
                for (int x = 0; x < picture.width; ++x) text.Value(grey8[x]);
                text.EndRow();
            } else {
                out.Bytes(grey8, picture.width);
            }
        } else {
            const uint8_t* rgb = picture.Row(y);
            if (plain) {
                // Counts samples, not pixels, so a line may break inside a pixel; readers treat
                // any whitespace alike.
                for (int x = 0; x < picture.width * 3; ++x) text.Value(rgb[x]);
                text.EndRow();
            } else {
                out.Bytes(rgb, static_cast<size_t>(picture.width) * 3);
            }
        }
    }
    // The path is first used here, once the whole file has been built in memory.
    return WriteWholeFile(path, out.Data());
}

}  // namespace rasterkit::detail
