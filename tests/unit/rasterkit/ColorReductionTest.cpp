// Reading pictures and reducing their colours: the rules that the file
// tests take for granted when they compute what a reader must see.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "TestPictures.h"
#include "formats/ColorReduction.h"
#include "formats/Writers.h"

using namespace rasterkit::detail;

namespace {

// Checks how pictures of various depths are read into RGB and reduced to a palette with indexes,
// mostly against results worked out here by slower or simpler means. ReadRgb supplies three bytes
// for each pixel and ReduceColors one index, so pixel i is compared through indexes[i] and the
// bytes from i * 3. The reduction tests go from palettes that are kept, through few colours kept
// exactly, to the fixed palettes; later tests cover reading and the JPEG quality scale. Distances
// stay squared, which preserves their order without a root, and the largest, 3 * 255 * 255 =
// 195075, fits an int.
int Distance(const Rgb& a, const uint8_t* p) {
    return (a.r - p[0]) * (a.r - p[0]) + (a.g - p[1]) * (a.g - p[1]) + (a.b - p[2]) * (a.b - p[2]);
}

// The cases include depths equal to, below and above the picture's own. In each the original
// palette and indexes must come through untouched, with no search for nearest colours.
TEST(RasterkitReduction, PalettisedPictureThatFitsKeepsItsPaletteAndIndexes) {
    const struct {
        TestPicture picture;
        int bits;
    } cases[] = {{Palette8(), 8}, {FewColors8(), 4}, {FewColors8(), 8}, {Palette4(), 4},
                 {Palette4(), 8}, {Bilevel(), 1},    {Bilevel(), 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture.name + " at " + std::to_string(c.bits));
        const rasterkit::Image image = c.picture.View();
        const IndexedPicture reduced = ReduceColors(image, c.bits);
        // The result carries the depth asked for, even where the picture's own differs, as with
        // Palette4 at 8 bits.
        EXPECT_EQ(c.bits, reduced.bits);
        // Compared entry for entry, so a reordered palette or one filled up with further entries
        // would fail even if the picture looked the same.
        EXPECT_EQ(SourcePalette(image), reduced.palette);
        EXPECT_EQ(SourceIndexes(image), reduced.indexes);
    }
}

TEST(RasterkitReduction, PicturesOfFewColoursKeepThemExactly) {
    const TestPicture four = FourColors(), bilevel = Bilevel();
    // Four colours just fill a 2-bit palette. At greater depths the palette must still have four
    // entries and not grow to 2^bits.
    for (int bits = 2; bits <= 8; ++bits) {
        const RgbPicture source = ReadRgb(four.View());
        const IndexedPicture reduced = ReduceColors(four.View(), bits);
        EXPECT_EQ(4u, reduced.palette.size()) << bits;
        // Compares expanded pixels instead of indexes, because the order of the palette entries is
        // left open here.
        EXPECT_EQ(source.pixels, Expand(reduced).pixels) << bits;
    }
    // Two colours that are not black and white stay themselves at 1 bit too.
    EXPECT_EQ(ReadRgb(bilevel.View()).pixels, Expand(ReduceColors(ReadRgb(bilevel.View()), 1)).pixels);
}

TEST(RasterkitReduction, ManyColoursTakeTheNearestEntryOfTheFixedPalette) {
    for (const TestPicture& picture : {Photo(), Noise(), Palette8()}) {
        const RgbPicture source = ReadRgb(picture.View());
        // A palette of 256 entries is kept at 8 bits.
        for (int bits = 2; bits <= (picture.bits == 8 ? 7 : 8); ++bits) {
            SCOPED_TRACE(picture.name + " at " + std::to_string(bits));
            const IndexedPicture reduced = ReduceColors(picture.View(), bits);
            const std::vector<Rgb> fixed = FixedPalette(bits);
            ASSERT_EQ(size_t(1) << bits, fixed.size());
            ASSERT_EQ(fixed, reduced.palette);
            for (size_t i = 0; i < reduced.indexes.size(); ++i) {
                const uint8_t* p = source.pixels.data() + i * 3;
                // The expected value is the smallest distance, not an entry number. Where two
                // entries are equally near, either passes here; the exhaustive test below settles
                // which one it must be.
                int best = Distance(fixed[0], p);
                for (const Rgb& entry : fixed) best = std::min(best, Distance(entry, p));
                ASSERT_EQ(best, Distance(fixed[reduced.indexes[i]], p)) << "pixel " << i;
            }
        }
    }
}

// Every colour of the 2^24 finds the entry a search of the whole palette
// finds: the nearest by squared distance, ties to the first entry.
TEST(RasterkitReduction, EveryColourTakesTheEntryASearchOfTheFixedPaletteFinds) {
    // Starts at 2 because one bit is decided by luminance and not by distance, as a later test
    // shows.
    for (int bits = 2; bits <= 8; ++bits) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const std::vector<Rgb> palette = FixedPalette(bits);
        const size_t n = palette.size();
        ASSERT_EQ(size_t(1) << bits, n);
        // Squared differences of every level to every entry's channels.
        std::vector<int> red(256 * n), green(256 * n), blue(256 * n);
        for (int v = 0; v < 256; ++v) {
            for (size_t e = 0; e < n; ++e) {
                red[v * n + e] = (palette[e].r - v) * (palette[e].r - v);
                green[v * n + e] = (palette[e].g - v) * (palette[e].g - v);
                blue[v * n + e] = (palette[e].b - v) * (palette[e].b - v);
            }
        }
        std::vector<int> redGreen(n);
        size_t differences = 0;
        for (int r = 0; r < 256; ++r) {
            for (int g = 0; g < 256; ++g) {
                // The red and green parts stay the same for all 256 blue levels, so they are added
                // once for each pair.
                for (size_t e = 0; e < n; ++e) redGreen[e] = red[r * n + e] + green[g * n + e];
                for (int b = 0; b < 256; ++b) {
                    const int* square = &blue[b * n];
                    size_t nearest = 0;
                    int best = redGreen[0] + square[0];
                    for (size_t e = 1; e < n; ++e) {
                        const int d = redGreen[e] + square[e];
                        // The strict comparison keeps the earlier entry on a tie. Using <= would
                        // choose the last one and disagree with the rule being checked.
                        if (d < best) {
                            best = d;
                            nearest = e;
                        }
                    }
                    const uint8_t found = NearestFixedEntry(bits, uint8_t(r), uint8_t(g), uint8_t(b));
                    // The counter goes up only for a wrong entry, since && skips its right side
                    // otherwise. The first five are described and the rest just counted, which
                    // keeps a broken table from flooding the log. The int cast below makes the
                    // entry print as a number and not as a character.
                    if (found != nearest && differences++ < 5) {
                        ADD_FAILURE() << "colour " << r << ", " << g << ", " << b << ": entry " << int(found)
                                      << ", the search finds " << nearest;
                    }
                }
            }
        }
        EXPECT_EQ(0u, differences);
    }
}

// Pure green lies 255^2 = 65025 from black and 130050 from white, so a search by distance would
// make it black. Each row rises from black to one colour at x = 63, which puts pixels on both
// sides of the threshold and gives far more than two colours, so the fixed palette is used.
TEST(RasterkitReduction, OneBitIsBlackOrWhiteByLuminance) {
    // Pure green is nearer black than white by distance, but bright.
    const TestPicture picture = MakeRgbPicture("mixed", 64, 4, 24, [](int x, int y) {
        const Rgb colors[4] = {{0, 255, 0}, {0, 0, 255}, {255, 0, 0}, {128, 128, 128}};
        return Rgb{static_cast<uint8_t>(colors[y].r * x / 63), static_cast<uint8_t>(colors[y].g * x / 63),
                   static_cast<uint8_t>(colors[y].b * x / 63)};
    });
    const RgbPicture source = ReadRgb(picture.View());
    const IndexedPicture reduced = ReduceColors(picture.View(), 1);
    ASSERT_EQ(FixedPalette(1), reduced.palette);
    for (size_t i = 0; i < reduced.indexes.size(); ++i) {
        const uint8_t* p = source.pixels.data() + i * 3;
        // A luminance of exactly 128 already counts as white, index 1.
        EXPECT_EQ(Luminance(p[0], p[1], p[2]) >= 128 ? 1 : 0, reduced.indexes[i]) << "pixel " << i;
    }
}

TEST(RasterkitReduction, GreyPictureTakesTheNearestOfEvenlySpacedGreys) {
    const TestPicture grey = GreyPhoto();
    const RgbPicture source = ReadRgb(grey.View());
    const IndexedPicture reduced = ReduceColors(grey.View(), 4);
    ASSERT_EQ(16u, reduced.palette.size());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((Rgb{uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17)}), reduced.palette[i]);
    for (size_t i = 0; i < reduced.indexes.size(); ++i) {
        // The greys are 17 apart, so no level is more than 8 from its nearest: 8 goes to 0, and 9
        // goes to 17. Red alone is enough, as the loop above has shown the palette's channels to
        // be equal.
        EXPECT_LE(std::abs(reduced.palette[reduced.indexes[i]].r - source.pixels[i * 3]), 8) << "pixel " << i;
    }
}

TEST(RasterkitPictureReading, SixteenBitPixelsAreFiveFiveFive) {
    // 5-5-5 words, least significant byte first; the top bit is not colour.
    const uint8_t bits[8] = {0xFF, 0x7F, 0x00, 0x80, 0x10, 0x42, 0x1F, 0x00};
    rasterkit::Image image;
    image.width = 4;
    image.height = 1;
    image.bitsPerPixel = 16;
    image.bits = bits;
    image.length = sizeof bits;
    const std::vector<uint8_t> expected = {255, 255, 255, 0, 0, 0, 132, 132, 132, 0, 0, 255};
    EXPECT_EQ(expected, ReadRgb(image).pixels);
}

TEST(RasterkitPictureReading, PicturesWithoutAPaletteTakeTheStandardOnes) {
    // The same four bytes, one padded row, are read at three depths. The leftmost pixel sits in
    // the highest bits. Without a palette, index 9 of 16 is red and 15 white, bit 1 is white and 0
    // black, and an 8-bit index is its own grey level.
    const uint8_t bits[4] = {0x9F, 0, 0, 0};  // indexes 9 and 15, or 1 0 0 1 1 1 1 1
    rasterkit::Image image;
    image.width = 2;
    image.height = 1;
    image.bits = bits;
    image.length = sizeof bits;
    image.bitsPerPixel = 4;
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255, 255, 255}), ReadRgb(image).pixels);
    image.bitsPerPixel = 1;
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 0, 0, 0}), ReadRgb(image).pixels);
    image.bitsPerPixel = 8;
    EXPECT_EQ((std::vector<uint8_t>{0x9F, 0x9F, 0x9F, 0, 0, 0}), ReadRgb(image).pixels);
}

// Everything past `length` is black, also for a palette without black, and
// nothing past it is touched: the picture ends at a page that may not be read.
TEST(RasterkitPictureReading, ShortLengthReadsBlackWithoutReadingPastIt) {
    std::vector<Rgb> palette;
    for (int i = 0; i < 256; ++i) palette.push_back({200, static_cast<uint8_t>(i), 50});
    const TestPicture pictures[] = {
        Photo(),
        Rgb555(),
        Rgb32(),
        MakeIndexPicture("pal8", 37, 11, 8, palette, [](int x, int y) { return (x * y) % 256; }),
        MakeIndexPicture("pal4", 37, 11, 4, std::vector<Rgb>(palette.begin(), palette.begin() + 16),
                         [](int x, int y) { return (x + y) % 16; }),
        MakeIndexPicture("pal1", 37, 11, 1, {{10, 20, 30}, {200, 210, 220}}, [](int x, int y) { return (x ^ y) & 1; }),
    };
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    for (const TestPicture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const size_t stride = DibStride(picture.width, picture.bits);
        // The lengths are nothing, three whole rows, one byte more, which cuts a pixel of 16 or
        // more bits, and all but the last byte.
        for (size_t length : {size_t(0), stride * 3, stride * 3 + 1, picture.data.size() - 1}) {
            uint8_t* memory =
                static_cast<uint8_t*>(VirtualAlloc(nullptr, page * 16, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
            ASSERT_NE(nullptr, memory);
            // Rounds the length up to whole pages and adds one, so with pages of 4096 bytes a
            // length of 1 gives 8192. The protected page follows directly, so the length may be at
            // most 14 pages to stay inside the 16 allocated.
            const size_t committed = (length + page - 1) / page * page + page;
            DWORD old = 0;
            ASSERT_TRUE(VirtualProtect(memory + committed, page, PAGE_NOACCESS, &old));
            // Puts the end of the data right against the protected page, so reading even one byte
            // too many raises an access violation. For length 0 the pointer is the start of that
            // page itself.
            uint8_t* bits = memory + committed - length;
            std::memcpy(bits, picture.data.data(), length);
            rasterkit::Image image = picture.View();
            image.bits = bits;
            image.length = length;

            // Whole bytes stand; the pixels of a byte past the end are black.
            const RgbPicture full = ReadRgb(picture.View());
            RgbPicture expected = full;
            for (int y = 0; y < picture.height; ++y) {
                // Rows are stored bottom up, so a short length loses the top of the picture. With
                // 11 rows and a length of three strides, rows 8 to 10 remain and rows 0 to 7 are
                // black.
                const size_t rowStart = (picture.height - 1 - y) * stride;
                for (int x = 0; x < picture.width; ++x) {
                    const size_t firstByte = rowStart + static_cast<size_t>(x) * picture.bits / 8;
                    // At 8 bits or fewer both bytes are the same, so such a pixel is either whole
                    // or black. At 24 bits pixel 1 spans bytes 3 to 5 of its row and can be cut.
                    const size_t lastByte = rowStart + (static_cast<size_t>(x + 1) * picture.bits - 1) / 8;
                    uint8_t* out = expected.Row(y) + x * 3;
                    if (firstByte >= length) {
                        out[0] = out[1] = out[2] = 0;
                    } else if (lastByte >= length) {
                        // A 16-, 24- or 32-bit pixel cut inside: its missing bytes are 0.
                        TestPicture cut = picture;
                        // Reads a copy of full length with zeros after the cut, which gives the
                        // value the short picture must show for this one pixel.
                        std::fill(cut.data.begin() + length, cut.data.end(), 0);
                        std::memcpy(out, ReadRgb(cut.View()).Row(y) + x * 3, 3);
                    }
                }
            }
            EXPECT_EQ(expected.pixels, ReadRgb(image).pixels) << "length " << length;
            // Reducing colours starts from the same pixels: a short palettised
            // picture does not keep a palette that may lack black.
            EXPECT_EQ(Expand(ReduceColors(expected, 8)).pixels, Expand(ReduceColors(image, 8)).pixels)
                << "length " << length;
            // MEM_RELEASE requires a size of 0 and frees the whole allocation, protected page
            // included.
            VirtualFree(memory, 0, MEM_RELEASE);
        }
    }
}

// Factors 2 to 255 run opposite to the encoder's scale, from 100 down to 1. A straight line
// between those ends gives 50.7 at 128, which agrees with the expected 51.
TEST(RasterkitJpegQuality, FactorsFromBestToSmallestMapOntoTheEncodersScale) {
    EXPECT_EQ(100, JpegQuality(2));
    EXPECT_EQ(1, JpegQuality(255));
    EXPECT_EQ(51, JpegQuality(128));
    for (int q : {0, -1, -5, -9}) EXPECT_EQ(85, JpegQuality(q)) << q;
    // Values just outside both ranges, and one far outside, give 0, which lies below the lowest
    // quality of 1 and so cannot be mistaken for one.
    for (int q : {1, 256, -10, 1000}) EXPECT_EQ(0, JpegQuality(q)) << q;
    // Starts at 3 because each factor is compared with the one before it, and factor 1 gives 0.
    // Equal neighbours are allowed, since 254 factors share 100 qualities.
    for (int q = 3; q <= 255; ++q) EXPECT_LE(JpegQuality(q), JpegQuality(q - 1)) << q;
}

}  // namespace
