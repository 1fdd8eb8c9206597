#include "formats/ColorReduction.h"

#include <cstdlib>
#include <unordered_map>

namespace rasterkit::detail {

namespace {

int Distance(const Rgb& a, uint8_t r, uint8_t g, uint8_t b) {
    const int dr = a.r - r, dg = a.g - g, db = a.b - b;
    return dr * dr + dg * dg + db * db;
}

uint8_t Level(int i, int levels) { return static_cast<uint8_t>((i * 255 + (levels - 1) / 2) / (levels - 1)); }

// A fixed palette: an optional colour cube first, then single entries that
// are searched one by one (greys, or the 16 standard colours).
class Approximation {
public:
    explicit Approximation(int bits) {
        switch (bits) {
        case 2: AddGreys(4, false); break;
        case 3: AddCube(2); break;
        case 4:
            entries_.assign(kStandardColors, kStandardColors + 16);
            break;
        case 5:
            AddCube(3);
            AddGreys(5, true);
            break;
        case 6: AddCube(4); break;
        case 7:
            AddCube(5);
            AddGreys(3, true);
            break;
        default:
            AddCube(6);
            AddGreys(40, true);
            break;
        }
    }

    const std::vector<Rgb>& Entries() const { return entries_; }

    uint8_t Nearest(uint8_t r, uint8_t g, uint8_t b) const {
        int best = -1, bestDistance = 0;
        if (cube_) {
            const int index = (NearestLevel(r) * cube_ + NearestLevel(g)) * cube_ + NearestLevel(b);
            best = index;
            bestDistance = Distance(entries_[index], r, g, b);
        }
        for (size_t i = cubeEntries_; i < entries_.size(); ++i) {
            const int d = Distance(entries_[i], r, g, b);
            if (best < 0 || d < bestDistance) {
                best = static_cast<int>(i);
                bestDistance = d;
            }
        }
        return static_cast<uint8_t>(best);
    }

private:
    void AddCube(int levels) {
        cube_ = levels;
        for (int r = 0; r < levels; ++r)
            for (int g = 0; g < levels; ++g)
                for (int b = 0; b < levels; ++b)
                    entries_.push_back({Level(r, levels), Level(g, levels), Level(b, levels)});
        cubeEntries_ = entries_.size();
    }
    // Greys strictly between black and white when a cube holds those.
    void AddGreys(int count, bool inner) {
        for (int i = 0; i < count; ++i) {
            const uint8_t v = inner ? Level(i + 1, count + 2) : Level(i, count);
            entries_.push_back({v, v, v});
        }
    }
    int NearestLevel(uint8_t v) const {
        int best = 0;
        for (int i = 1; i < cube_; ++i) {
            if (std::abs(Level(i, cube_) - v) < std::abs(Level(best, cube_) - v)) best = i;
        }
        return best;
    }

    std::vector<Rgb> entries_;
    int cube_ = 0;
    size_t cubeEntries_ = 0;
};

bool IsGreyPicture(const RgbPicture& picture) {
    for (size_t i = 0; i < picture.pixels.size(); i += 3) {
        if (picture.pixels[i] != picture.pixels[i + 1] || picture.pixels[i + 1] != picture.pixels[i + 2]) return false;
    }
    return true;
}

// The exact palette of a picture of few colours, in the order they appear.
bool ExactColors(const RgbPicture& picture, size_t limit, IndexedPicture* out) {
    std::unordered_map<uint32_t, uint8_t> seen;
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
    out->indexes.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = picture.pixels.data() + i * 3;
        const uint32_t key = uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
        auto found = seen.find(key);
        if (found == seen.end()) {
            if (out->palette.size() == limit) return false;
            found = seen.emplace(key, static_cast<uint8_t>(out->palette.size())).first;
            out->palette.push_back({p[0], p[1], p[2]});
        }
        out->indexes[i] = found->second;
    }
    return true;
}

}  // namespace

std::vector<Rgb> FixedPalette(int bits) {
    if (bits == 1) return {{0, 0, 0}, {255, 255, 255}};
    return Approximation(bits).Entries();
}

IndexedPicture ReduceColors(const Image& image, int bits) {
    // A short picture is black past its length, which its palette may lack.
    if (image.bitsPerPixel <= 8 && IsComplete(image)) {
        IndexedPicture kept;
        kept.palette = SourcePalette(image);
        if (kept.palette.size() <= (1u << bits)) {
            kept.width = image.width;
            kept.height = image.height;
            kept.bits = bits;
            kept.indexes = SourceIndexes(image);
            bool inside = true;
            for (uint8_t index : kept.indexes) inside = inside && index < kept.palette.size();
            if (inside) return kept;
        }
    }
    return ReduceColors(ReadRgb(image), bits);
}

IndexedPicture ReduceColors(const RgbPicture& picture, int bits) {
    IndexedPicture out;
    out.width = picture.width;
    out.height = picture.height;
    out.bits = bits;
    const size_t limit = size_t(1) << bits;
    if (ExactColors(picture, limit, &out)) return out;

    out.palette.clear();
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
    out.indexes.resize(count);
    const uint8_t* p = picture.pixels.data();
    if (bits == 1) {
        out.palette = FixedPalette(1);
        for (size_t i = 0; i < count; ++i, p += 3) out.indexes[i] = Luminance(p[0], p[1], p[2]) >= 128 ? 1 : 0;
        return out;
    }
    if (IsGreyPicture(picture)) {
        const int levels = static_cast<int>(limit);
        for (int i = 0; i < levels; ++i) out.palette.push_back({Level(i, levels), Level(i, levels), Level(i, levels)});
        for (size_t i = 0; i < count; ++i, p += 3) {
            int best = 0;
            for (int l = 1; l < levels; ++l) {
                if (std::abs(out.palette[l].r - p[0]) < std::abs(out.palette[best].r - p[0])) best = l;
            }
            out.indexes[i] = static_cast<uint8_t>(best);
        }
        return out;
    }
    const Approximation approximation(bits);
    out.palette = approximation.Entries();
    // Neighbouring pixels of a frame often repeat a colour.
    uint32_t lastKey = 0xFFFFFFFF;
    uint8_t lastIndex = 0;
    for (size_t i = 0; i < count; ++i, p += 3) {
        const uint32_t key = uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
        if (key != lastKey) {
            lastKey = key;
            lastIndex = approximation.Nearest(p[0], p[1], p[2]);
        }
        out.indexes[i] = lastIndex;
    }
    return out;
}

RgbPicture Expand(const IndexedPicture& picture) {
    RgbPicture out;
    out.width = picture.width;
    out.height = picture.height;
    out.pixels.resize(picture.indexes.size() * 3);
    for (size_t i = 0; i < picture.indexes.size(); ++i) {
        const Rgb& c = picture.palette[picture.indexes[i]];
        out.pixels[i * 3] = c.r;
        out.pixels[i * 3 + 1] = c.g;
        out.pixels[i * 3 + 2] = c.b;
    }
    return out;
}

std::vector<uint8_t> GreyLevels(const RgbPicture& picture) {
    std::vector<uint8_t> levels(picture.pixels.size() / 3);
    for (size_t i = 0; i < levels.size(); ++i) {
        levels[i] = Luminance(picture.pixels[i * 3], picture.pixels[i * 3 + 1], picture.pixels[i * 3 + 2]);
    }
    return levels;
}

RgbPicture Through555(const RgbPicture& picture) {
    RgbPicture out = picture;
    for (uint8_t& v : out.pixels) v = Expand5(v >> 3);
    return out;
}

}  // namespace rasterkit::detail
