#include "formats/ColorReduction.h"

#include <cstdlib>
#include <unordered_map>

namespace rasterkit::detail {

namespace {

uint8_t Level(int i, int levels) { return static_cast<uint8_t>((i * 255 + (levels - 1) / 2) / (levels - 1)); }

int Square(int v) { return v * v; }

// A fixed palette, and the nearest of its entries for any colour (by
// squared distance, ties to the first entry) found without a search. The
// palette is made of lattices, every combination of a few levels per
// channel, where each channel takes its nearest level by itself; and of
// greys, of which only the two beside the colour's mean can be the nearest.
class Approximation {
public:
    explicit Approximation(int bits) {
        switch (bits) {
        case 1:
            entries_ = {{0, 0, 0}, {255, 255, 255}};
            break;
        case 2:
            AddGreys(4, false);
            break;
        case 3:
            AddCube(2);
            break;
        case 4:
            // The standard colours: the levels 0 and 128, the levels 0 and
            // 255, and silver.
            entries_.assign(kStandardColors, kStandardColors + 16);
            lattices_.push_back(MakeLattice({0, 128}));
            lattices_.push_back(MakeLattice({0, 255}));
            greys_.push_back({192, 7});
            break;
        case 5:
            AddCube(3);
            AddGreys(5, true);
            break;
        case 6:
            AddCube(4);
            break;
        case 7:
            AddCube(5);
            AddGreys(3, true);
            break;
        default:
            AddCube(6);
            AddGreys(40, true);
            break;
        }
        // The greys beside each mean, by the sum of the three channels.
        for (int sum = 0; sum <= 765; ++sum) {
            int below = 0;
            while (below + 1 < static_cast<int>(greys_.size()) && greys_[below + 1].level * 3 <= sum) ++below;
            greyBelow_[sum] = static_cast<uint8_t>(below);
        }
    }

    const std::vector<Rgb>& Entries() const { return entries_; }

    uint8_t Nearest(uint8_t r, uint8_t g, uint8_t b) const {
        int best = 1 << 30, bestIndex = 0;
        auto consider = [&](int distance, int index) {
            if (distance < best || (distance == best && index < bestIndex)) {
                best = distance;
                bestIndex = index;
            }
        };
        for (const Lattice& lattice : lattices_) {
            const int n = lattice.levels;
            const int combination = (lattice.nearest[r] * n + lattice.nearest[g]) * n + lattice.nearest[b];
            consider(lattice.square[r] + lattice.square[g] + lattice.square[b], lattice.index[combination]);
        }
        if (!greys_.empty()) {
            const size_t below = greyBelow_[r + g + b];
            for (size_t i = below; i <= below + 1 && i < greys_.size(); ++i) {
                const int level = greys_[i].level;
                consider(Square(r - level) + Square(g - level) + Square(b - level), greys_[i].index);
            }
        }
        return static_cast<uint8_t>(bestIndex);
    }

private:
    struct Lattice {
        int levels = 0;
        uint8_t nearest[256] = {};   // the channel's nearest level, ties to the lower
        int square[256] = {};        // its squared distance
        std::vector<uint8_t> index;  // palette index of each combination
    };
    struct Grey {
        int level;
        uint8_t index;
    };

    // Per channel, the nearest of `levels` (ascending); each combination is
    // the first palette entry of its colour.
    Lattice MakeLattice(const std::vector<int>& levels) const {
        Lattice lattice;
        const int n = lattice.levels = static_cast<int>(levels.size());
        for (int v = 0; v < 256; ++v) {
            int nearest = 0;
            for (int i = 1; i < n; ++i) {
                if (std::abs(levels[i] - v) < std::abs(levels[nearest] - v)) nearest = i;
            }
            lattice.nearest[v] = static_cast<uint8_t>(nearest);
            lattice.square[v] = Square(levels[nearest] - v);
        }
        for (int r = 0; r < n; ++r) {
            for (int g = 0; g < n; ++g) {
                for (int b = 0; b < n; ++b) {
                    const Rgb colour{uint8_t(levels[r]), uint8_t(levels[g]), uint8_t(levels[b])};
                    size_t i = 0;
                    while (entries_[i] != colour) ++i;
                    lattice.index.push_back(static_cast<uint8_t>(i));
                }
            }
        }
        return lattice;
    }
    void AddCube(int levels) {
        std::vector<int> values;
        for (int i = 0; i < levels; ++i) values.push_back(Level(i, levels));
        for (int r : values)
            for (int g : values)
                for (int b : values) entries_.push_back({uint8_t(r), uint8_t(g), uint8_t(b)});
        lattices_.push_back(MakeLattice(values));
    }
    // Greys strictly between black and white when a cube holds those.
    void AddGreys(int count, bool inner) {
        for (int i = 0; i < count; ++i) {
            const uint8_t v = inner ? Level(i + 1, count + 2) : Level(i, count);
            greys_.push_back({v, static_cast<uint8_t>(entries_.size())});
            entries_.push_back({v, v, v});
        }
    }

    std::vector<Rgb> entries_;
    std::vector<Lattice> lattices_;
    std::vector<Grey> greys_;  // ascending
    uint8_t greyBelow_[766] = {};
};

// Made once for each depth, on first use.
const Approximation& ApproximationFor(int bits) {
    static const std::vector<Approximation> approximations = [] {
        std::vector<Approximation> made;
        for (int b = 1; b <= 8; ++b) made.emplace_back(b);
        return made;
    }();
    return approximations[bits - 1];
}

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
    out->indexes = ReusedBytes(count);
    uint32_t lastKey = 0xFFFFFFFF;
    uint8_t lastIndex = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = picture.pixels.data() + i * 3;
        const uint32_t key = uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
        if (key == lastKey) {
            out->indexes[i] = lastIndex;
            continue;
        }
        auto found = seen.find(key);
        if (found == seen.end()) {
            if (out->palette.size() == limit) return false;
            found = seen.emplace(key, static_cast<uint8_t>(out->palette.size())).first;
            out->palette.push_back({p[0], p[1], p[2]});
        }
        out->indexes[i] = lastIndex = found->second;
        lastKey = key;
    }
    return true;
}

}  // namespace

std::vector<Rgb> FixedPalette(int bits) { return ApproximationFor(bits).Entries(); }

uint8_t NearestFixedEntry(int bits, uint8_t r, uint8_t g, uint8_t b) { return ApproximationFor(bits).Nearest(r, g, b); }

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
    const uint8_t* p = picture.pixels.data();
    if (bits == 1) {
        out.palette = FixedPalette(1);
        for (size_t i = 0; i < count; ++i, p += 3) out.indexes[i] = Luminance(p[0], p[1], p[2]) >= 128 ? 1 : 0;
        return out;
    }
    if (IsGreyPicture(picture)) {
        // The nearest level for every grey, ties to the darker: levels and
        // greys both ascend, so the nearest only moves up.
        const int levels = static_cast<int>(limit);
        for (int i = 0; i < levels; ++i) out.palette.push_back({Level(i, levels), Level(i, levels), Level(i, levels)});
        uint8_t nearest[256];
        int best = 0;
        for (int v = 0; v < 256; ++v) {
            while (best + 1 < levels && std::abs(out.palette[best + 1].r - v) < std::abs(out.palette[best].r - v)) {
                ++best;
            }
            nearest[v] = static_cast<uint8_t>(best);
        }
        for (size_t i = 0; i < count; ++i, p += 3) out.indexes[i] = nearest[p[0]];
        return out;
    }
    const Approximation& approximation = ApproximationFor(bits);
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
    out.pixels = ReusedBytes(picture.indexes.size() * 3);
    for (size_t i = 0; i < picture.indexes.size(); ++i) {
        const Rgb& c = picture.palette[picture.indexes[i]];
        out.pixels[i * 3] = c.r;
        out.pixels[i * 3 + 1] = c.g;
        out.pixels[i * 3 + 2] = c.b;
    }
    return out;
}

ReusedBytes GreyLevels(const RgbPicture& picture) {
    ReusedBytes levels(picture.pixels.size() / 3);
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
