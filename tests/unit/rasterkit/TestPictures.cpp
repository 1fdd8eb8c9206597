/*
 * Builds test pictures from formulas, so a picture has the same pixels on each run and no image
 * files are needed. Two builders do the storing: one takes a rule that gives a colour for x and y,
 * the other a palette and a rule that gives an index. Both call the rule once per pixel with y
 * counted from the top and write the rows bottom-up with padding. The named pictures pick a size,
 * a depth and a rule and hand them to one of the builders. View then describes the finished
 * picture to a writer.
 */
#include "TestPictures.h"

#include <algorithm>

using rasterkit::detail::Rgb;

// The image gets pointers into data and palette, so this picture must stay alive and its vectors
// unchanged for as long as the image is used.
rasterkit::Image TestPicture::View() const {
    rasterkit::Image image;
    image.width = width;
    image.height = height;
    image.bitsPerPixel = bits;
    image.bits = data.data();
    image.length = data.size();
    // Pictures from MakeRgbPicture have no palette and pass null together with zero entries.
    image.palette = palette.empty() ? nullptr : palette.data();
    image.paletteEntries = static_cast<int>(palette.size());
    return image;
}

TestPicture MakeRgbPicture(const std::string& name, int width, int height, int bits, const PixelRule& rule) {
    TestPicture p;
    p.name = name;
    p.width = width;
    p.height = height;
    p.bits = bits;
    // The stride includes the padding: 61 pixels of 24 bits take 183 bytes and are stored in 184.
    const size_t stride = rasterkit::detail::DibStride(width, bits);
    p.data.assign(stride * height, 0);
    for (int y = 0; y < height; ++y) {
        // The top row of the picture goes last in memory: with a height of 37, y = 0 lands at 36 *
        // stride and y = 36 at offset 0.
        uint8_t* row = p.data.data() + (height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const Rgb c = rule(x, y);
            if (bits == 16) {
                const uint16_t v = rasterkit::detail::To555(c.r, c.g, c.b);
                // The low byte goes first, the order of 16-bit pixels in a DIB.
                row[x * 2] = static_cast<uint8_t>(v);
                row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
            } else {
                uint8_t* px = row + x * (bits / 8);
                px[0] = c.b;
                px[1] = c.g;
                px[2] = c.r;
                if (bits == 32) px[3] = 0x5A;  // not alpha: whatever the source left there
            }
        }
    }
    return p;
}

TestPicture MakeIndexPicture(const std::string& name, int width, int height, int bits, const std::vector<Rgb>& palette,
                             const IndexRule& rule) {
    TestPicture p;
    p.name = name;
    p.width = width;
    p.height = height;
    p.bits = bits;
    // RGBQUAD holds blue first and ends with a reserved byte, hence the reversed order.
    for (const Rgb& c : palette) p.palette.push_back({c.b, c.g, c.r, 0});
    const size_t stride = rasterkit::detail::DibStride(width, bits);
    p.data.assign(stride * height, 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = p.data.data() + (height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const size_t bit = static_cast<size_t>(x) * bits;
            // The leftmost pixel takes the highest bits of a byte. With 4 bits, x = 0 shifts by 4
            // and x = 1 by 0; with 1 bit, x = 10 goes to byte 1 shifted by 5. The OR relies on the
            // zeroed data, and the rule must stay below 2^bits: an index of 16 at x = 1 in a 4-bit
            // picture would spill into its left neighbour.
            row[bit / 8] |= static_cast<uint8_t>(rule(x, y) << (8 - bits - bit % 8));
        }
    }
    return p;
}

namespace {
// Wraps instead of clamping: 256 becomes 0 and -5 becomes 251. The rules use this to get jumps in
// colour from simple products.
uint8_t U8(int v) { return static_cast<uint8_t>(v & 255); }
}  // namespace

TestPicture Photo(int width, int height) {
    return MakeRgbPicture("photo", width, height, 24, [=](int x, int y) {
        // The max keeps the division valid for a picture one pixel wide or high. At the default
        // width, x = 60 gives 60 * 255 / 60 = 255.
        return Rgb{U8(x * 255 / std::max(1, width - 1)), U8(y * 255 / std::max(1, height - 1)),
                   U8((x * y * 3 + 40) % 256)};
    });
}

TestPicture GreyPhoto() {
    return MakeRgbPicture("grey", 33, 20, 24, [](int x, int y) {
        // The sum reaches 32 * 7 + 19 * 13 = 471, which wraps to 215, so the ramp has breaks in
        // it.
        const uint8_t v = U8(x * 7 + y * 13);
        return Rgb{v, v, v};
    });
}

TestPicture Palette8() {
    std::vector<Rgb> palette;
    for (int i = 0; i < 256; ++i) palette.push_back({U8(i * 37), U8(255 - i), U8(i * i / 3)});
    // The index is the running pixel number modulo 256, so the first 256 of the 1200 pixels
    // already use the whole palette.
    return MakeIndexPicture("pal8", 40, 30, 8, palette, [](int x, int y) { return (x + y * 40) % 256; });
}

TestPicture FewColors8() {
    std::vector<Rgb> palette;
    for (int i = 0; i < 12; ++i) palette.push_back({U8(i * 20), U8(200 - i * 15), U8(i * 90)});
    // The remainder keeps the index inside the 12 entries; a larger one would point past the
    // palette.
    return MakeIndexPicture("few8", 27, 14, 8, palette, [](int x, int y) { return (x / 3 + y) % 12; });
}

TestPicture Palette4() {
    std::vector<Rgb> palette;
    for (int i = 0; i < 16; ++i) palette.push_back({U8(i * 16 + 3), U8(i * 9), U8(250 - i * 13)});
    // 23 pixels of 4 bits fill 11 and a half bytes, so the last half byte of a row stays zero.
    return MakeIndexPicture("pal4", 23, 9, 4, palette, [](int x, int y) { return (x * 3 + y) % 16; });
}

TestPicture Bilevel() {
    // 45 pixels end 5 bits into the sixth byte, so a writer meets a partly used byte on each row.
    return MakeIndexPicture("bilevel", 45, 13, 1, {{0, 0, 128}, {255, 255, 0}},
                            [](int x, int y) { return ((x / 4) + (y / 3)) % 2; });
}

TestPicture Rgb555() {
    return MakeRgbPicture("rgb555", 29, 17, 16, [](int x, int y) { return Rgb{U8(x * 9), U8(y * 15), U8(x * y)}; });
}

TestPicture Rgb32() {
    return MakeRgbPicture("rgb32", 19, 11, 32, [](int x, int y) {
        return Rgb{U8(x * 13), U8(y * 23), U8(x * 5 + y * 7)};
    });
}

TestPicture Noise(int width, int height) {
    uint32_t state = 12345;
    std::vector<Rgb> pixels;
    for (int i = 0; i < width * height; ++i) {
        // Unsigned arithmetic wraps at 32 bits, and the fixed start value makes the sequence
        // repeat on each run. The colours come from the upper three bytes because the low bits of
        // such a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        pixels.push_back({U8(state >> 24), U8(state >> 16), U8(state >> 8)});
    }
    return MakeRgbPicture("noise", width, height, 24, [=](int x, int y) { return pixels[y * width + x]; });
}

TestPicture Runs8() {
    std::vector<Rgb> palette;
    for (int i = 0; i < 256; ++i) palette.push_back({U8(i), U8(i * 3), U8(255 - i)});
    // Long runs, stretches of differing pixels, and pairs.
    return MakeIndexPicture("runs", 600, 5, 8, palette, [](int x, int y) {
        // A row is a run of 300 equal pixels, more than a count of one byte can hold, then 40
        // differing pixels (44 to 83), 30 pairs (170 to 199) and a run of 200.
        if (x < 300) return y * 10;
        if (x < 340) return x % 256;
        if (x < 400) return (x / 2) % 256;
        return 200 + y;
    });
}

TestPicture Runs4() {
    std::vector<Rgb> palette;
    for (int i = 0; i < 16; ++i) palette.push_back({U8(i * 17), U8(255 - i * 17), U8(i * 40)});
    return MakeIndexPicture("runs4", 620, 4, 4, palette, [](int x, int y) {
        // Runs of 280 and 290 pixels enclose 50 pixels whose index changes at each step. The
        // indexes stay within 1 to 4 and 9 to 12 in the runs, so they fit 4 bits.
        if (x < 280) return y + 1;
        if (x < 330) return x % 16;
        return 12 - y;
    });
}

namespace {
Rgb Gentle(int x, int y, int width, int height) {
    // For x and y inside the picture red stays in 40 to 229, green in 60 to 249 and blue in 41 to
    // 200, so U8 never wraps here and the gradient has no jumps.
    return Rgb{U8(40 + x * 190 / width), U8(60 + y * 190 / height), U8(200 - (x + y) * 160 / (width + height))};
}
}  // namespace

TestPicture Smooth(int bits) {
    const std::string name = "smooth" + std::to_string(bits);
    if (bits == 8) {
        // A palette of 256 gradient colours along the diagonal.
        std::vector<Rgb> palette;
        for (int i = 0; i < 256; ++i) palette.push_back(Gentle(i * 96 / 256, i * 64 / 256, 96, 64));
        // The index follows the same diagonal as the palette: x = 48, y = 32 gives 6144 * 256 /
        // 12288 = 128, and entry 128 is Gentle(48, 32). The last pixel gives 252, so the index
        // stays in range.
        return MakeIndexPicture(name, 96, 64, 8, palette,
                                [](int x, int y) { return (x * 64 + y * 96) * 256 / (2 * 96 * 64); });
    }
    return MakeRgbPicture(name, 96, 64, bits, [](int x, int y) { return Gentle(x, y, 96, 64); });
}

TestPicture Smooth(int width, int height) {
    TestPicture picture =
        MakeRgbPicture("smooth", width, height, 24, [=](int x, int y) { return Gentle(x, y, width, height); });
    // The size goes into the name, as in "smooth96x64", to tell the pictures of different sizes
    // apart.
    picture.name += std::to_string(width) + "x" + std::to_string(height);
    return picture;
}

TestPicture FourColors() {
    return MakeRgbPicture("four", 18, 12, 24, [](int x, int y) {
        static const Rgb colors[4] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {200, 200, 200}};
        return colors[(x / 5 + y / 4) % 4];
    });
}

TestPicture VideoFrame(int frame) {
    const int width = 640, height = 480;
    // The seed depends on the frame number alone, so a frame can be made again with the same noise
    // while its neighbours differ.
    uint32_t state = 12345u + static_cast<uint32_t>(frame);
    std::vector<int> noise(static_cast<size_t>(width) * height);
    for (int& n : noise) {
        state = state * 1664525u + 1013904223u;
        // The top bits give 0 to 15, shifted to -8 to 7.
        n = static_cast<int>((state >> 24) & 15) - 8;
    }
    // The block moves 24 pixels right and 12 down per frame. It lies wholly inside the picture up
    // to frame 18; from 19 the right edge cuts it, and from 25 it is gone.
    const int blockX = 40 + frame * 24, blockY = 60 + frame * 12;
    return MakeRgbPicture("video" + std::to_string(frame), width, height, 24, [=](int x, int y) {
        // Red wraps at 256, which gives an edge in the gradient: in frame 0 the last pixel has 279
        // & 255 = 23.
        int b = x * 255 / (width - 1), g = y * 255 / (height - 1), r = ((x + y) / 4 + frame * 8) & 0xFF;
        if (x >= blockX && x < blockX + 160 && y >= blockY && y < blockY + 120) {
            b = 230;
            g = 180 - (x - blockX);
            r = 40;
        }
        const int n = noise[static_cast<size_t>(y) * width + x];
        // Noise has to clamp, not wrap: 255 + 7 stays 255, where U8 would turn a bright pixel into
        // 6.
        auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
        return Rgb{clamp(r + n), clamp(g + n), clamp(b + n)};
    });
}
