// JPEG, baseline, through stb's encoder: 24-bit colour, and 8-bit grey (by
// luminance) as a one-component file. The 4:2:2 and 4:1:1 sub-types are
// written like the plain format: the encoder picks its own sampling.
#include <map>

#include "formats/ByteWriter.h"
#include "formats/ColorReduction.h"
#include "formats/FileIo.h"
#include "formats/Writers.h"
#include "toolkit/ToolkitApi.h"

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include "stb_image_write.h"
#pragma GCC diagnostic pop

namespace rasterkit::detail {

namespace {

constexpr int kDefaultQuality = 85;

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// stb codes every picture with three components; for a grey picture the
// two chroma components are flat. The grey file keeps the luminance: the
// scan's Huffman symbols are decoded and coded again as a scan of that one
// component, so nothing is transformed or quantised twice.

class ScanReader {
public:
    ScanReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    int Bit() {
        if (count_ == 0) {
            if (p_ < end_) {
                byte_ = *p_++;
                if (byte_ == 0xFF && p_ < end_ && *p_ == 0) ++p_;  // a stuffed zero
            } else {
                overrun_ = true;
                byte_ = 0;
            }
            count_ = 8;
        }
        return (byte_ >> --count_) & 1;
    }
    int Bits(int count) {
        int value = 0;
        while (count--) value = value << 1 | Bit();
        return value;
    }
    // Bits were asked for beyond the scan; using up its last byte exactly is
    // no overrun.
    bool Overrun() const { return overrun_; }

private:
    const uint8_t* p_;
    const uint8_t* end_;
    uint8_t byte_ = 0;
    int count_ = 0;
    bool overrun_ = false;
};

class ScanWriter {
public:
    void Put(unsigned code, int length) {
        while (length--) {
            byte_ = static_cast<uint8_t>(byte_ << 1 | ((code >> length) & 1));
            if (++count_ == 8) Flush();
        }
    }
    std::vector<uint8_t> Finish() {
        while (count_) Put(1, 1);  // padded with ones
        return std::move(out_);
    }

private:
    void Flush() {
        out_.push_back(byte_);
        if (byte_ == 0xFF) out_.push_back(0);
        byte_ = 0;
        count_ = 0;
    }
    std::vector<uint8_t> out_;
    uint8_t byte_ = 0;
    int count_ = 0;
};

// A Huffman table of a DHT segment: 16 counts of code lengths, then the
// symbols; codes are canonical.
class Huffman {
public:
    const uint8_t* Load(const uint8_t* p, const uint8_t* end) {
        if (end - p < 16) return nullptr;
        raw_.assign(p, p + 16);
        int total = 0;
        for (int i = 0; i < 16; ++i) total += p[i];
        if (end - p < 16 + total) return nullptr;
        raw_.insert(raw_.end(), p + 16, p + 16 + total);
        unsigned code = 0;
        int index = 0;
        for (int length = 1; length <= 16; ++length) {
            const int count = p[length - 1];
            first_[length] = code;
            offset_[length] = index;
            counts_[length] = count;
            for (int i = 0; i < count; ++i, ++code, ++index) {
                codes_[p[16 + index]] = code;
                lengths_[p[16 + index]] = static_cast<uint8_t>(length);
            }
            code <<= 1;
        }
        return p + 16 + total;
    }
    int Decode(ScanReader& in) const {
        unsigned code = 0;
        for (int length = 1; length <= 16; ++length) {
            code = code << 1 | in.Bit();
            if (code - first_[length] < static_cast<unsigned>(counts_[length])) {
                return raw_[16 + offset_[length] + (code - first_[length])];
            }
        }
        return -1;
    }
    bool Encode(ScanWriter& out, uint8_t symbol) const {
        if (!lengths_[symbol]) return false;
        out.Put(codes_[symbol], lengths_[symbol]);
        return true;
    }
    const std::vector<uint8_t>& Raw() const { return raw_; }

private:
    std::vector<uint8_t> raw_;
    unsigned first_[17] = {};
    int offset_[17] = {};
    int counts_[17] = {};
    uint16_t codes_[256] = {};
    uint8_t lengths_[256] = {};
};

struct Block {
    int dc = 0;
    std::vector<std::pair<uint8_t, uint16_t>> ac;  // symbol (run and size) and its extra bits
};

bool DecodeBlock(ScanReader& in, const Huffman& dc, const Huffman& ac, int* predictor, Block* block) {
    const int size = dc.Decode(in);
    if (size < 0 || size > 11) return false;
    int diff = in.Bits(size);
    if (size && diff < (1 << (size - 1))) diff -= (1 << size) - 1;
    *predictor += diff;
    if (block) block->dc = *predictor;
    for (int k = 1; k < 64;) {
        const int symbol = ac.Decode(in);
        if (symbol < 0) return false;
        const int run = symbol >> 4, bits = symbol & 15;
        const uint16_t extra = static_cast<uint16_t>(in.Bits(bits));
        if (block) block->ac.push_back({static_cast<uint8_t>(symbol), extra});
        if (bits == 0 && run != 15) break;  // end of block
        k += run + 1;
    }
    return !in.Overrun();
}

std::vector<uint8_t> GreyFromThreeComponents(const std::vector<uint8_t>& jpeg, int width, int height) {
    const uint8_t* p = jpeg.data();
    const uint8_t* end = p + jpeg.size();
    if (jpeg.size() < 4 || p[0] != 0xFF || p[1] != 0xD8) return {};
    std::vector<uint8_t> app0, quantisation;
    std::map<int, Huffman> tables;  // class << 4 | id
    int lumaTable = 0, h = 1, v = 1, components = 0;
    uint8_t selectors[3] = {};
    p += 2;
    while (end - p >= 4 && p[0] == 0xFF) {
        const uint8_t marker = p[1];
        const size_t length = p[2] << 8 | p[3];
        const uint8_t* data = p + 4;
        const uint8_t* next = p + 2 + length;
        if (length < 2 || next > end) return {};
        if (marker == 0xE0) {
            app0.assign(p, next);
        } else if (marker == 0xDB) {
            for (const uint8_t* q = data; q + 65 <= next; q += 65) {
                if ((q[0] & 15) == 0) quantisation.assign(q, q + 65);
            }
        } else if (marker == 0xC0) {
            if (length != 17 || data[5] != 3) return {};
            h = data[7] >> 4;
            v = data[7] & 15;
            lumaTable = data[8];
        } else if (marker == 0xC4) {
            for (const uint8_t* q = data; q && q < next;) {
                const int key = q[0];
                q = tables[key].Load(q + 1, next);
            }
        } else if (marker == 0xDA) {
            components = data[0];
            if (components != 3 || length != 12) return {};
            for (int i = 0; i < 3; ++i) selectors[i] = data[2 + i * 2];
            p = next;
            break;
        }
        p = next;
    }
    if (components != 3 || quantisation.empty() || lumaTable != 0 || h < 1 || v < 1 || h > 2 || v > 2) return {};
    auto table = [&](int key) -> const Huffman* {
        const auto found = tables.find(key);
        return found == tables.end() ? nullptr : &found->second;
    };
    const Huffman* dc[3];
    const Huffman* ac[3];
    for (int i = 0; i < 3; ++i) {
        dc[i] = table(selectors[i] >> 4);
        ac[i] = table(0x10 | (selectors[i] & 15));
        if (!dc[i] || !ac[i]) return {};
    }

    // The scan runs to the end-of-image marker that stb writes last.
    const size_t scanSize = static_cast<size_t>(end - p) - 2;
    ScanReader in(p, scanSize);
    const int mcusAcross = (width + 8 * h - 1) / (8 * h), mcusDown = (height + 8 * v - 1) / (8 * v);
    const int blocksAcross = mcusAcross * h;
    std::vector<Block> luma(static_cast<size_t>(blocksAcross) * mcusDown * v);
    int predictors[3] = {};
    for (int my = 0; my < mcusDown; ++my) {
        for (int mx = 0; mx < mcusAcross; ++mx) {
            for (int by = 0; by < v; ++by) {
                for (int bx = 0; bx < h; ++bx) {
                    Block& block = luma[static_cast<size_t>(my * v + by) * blocksAcross + mx * h + bx];
                    if (!DecodeBlock(in, *dc[0], *ac[0], &predictors[0], &block)) return {};
                }
            }
            for (int c = 1; c < 3; ++c) {
                if (!DecodeBlock(in, *dc[c], *ac[c], &predictors[c], nullptr)) return {};
            }
        }
    }

    // One component: its blocks in rows, as far as the picture reaches.
    ScanWriter out;
    int previous = 0;
    for (int y = 0; y < (height + 7) / 8; ++y) {
        for (int x = 0; x < (width + 7) / 8; ++x) {
            const Block& block = luma[static_cast<size_t>(y) * blocksAcross + x];
            const int diff = block.dc - previous;
            previous = block.dc;
            int size = 0;
            for (int magnitude = diff < 0 ? -diff : diff; magnitude; magnitude >>= 1) ++size;
            if (!dc[0]->Encode(out, static_cast<uint8_t>(size))) return {};
            out.Put(static_cast<unsigned>(diff < 0 ? diff + (1 << size) - 1 : diff), size);
            for (const auto& symbol : block.ac) {
                if (!ac[0]->Encode(out, symbol.first)) return {};
                out.Put(symbol.second, symbol.first & 15);
            }
        }
    }
    const std::vector<uint8_t> scan = out.Finish();

    ByteWriter file(true);
    file.U16(0xFFD8);
    file.Bytes(app0);
    file.U16(0xFFDB);
    file.U16(2 + 65);
    file.Bytes(quantisation);
    file.U16(0xFFC0);
    file.U16(11);
    file.U8(8);
    file.U16(height);
    file.U16(width);
    file.U8(1);
    file.U8(1);     // component 1
    file.U8(0x11);  // no subsampling of a single component
    file.U8(quantisation[0] & 15);
    const std::vector<uint8_t>& dcRaw = dc[0]->Raw();
    const std::vector<uint8_t>& acRaw = ac[0]->Raw();
    file.U16(0xFFC4);
    file.U16(static_cast<unsigned>(2 + 2 + dcRaw.size() + acRaw.size()));
    file.U8(0x00);
    file.Bytes(dcRaw);
    file.U8(0x10);
    file.Bytes(acRaw);
    file.U16(0xFFDA);
    file.U16(8);
    file.U8(1);
    file.U8(1);
    file.U8(0x00);
    file.U8(0);  // spectral selection 0 to 63, no approximation
    file.U8(63);
    file.U8(0);
    file.Bytes(scan);
    file.U16(0xFFD9);
    return std::move(file.Data());
}

}  // namespace

// The toolkit's factor runs from 2 (best picture, largest file) to 255
// (smallest file): it maps linearly onto the encoder's 100 down to 1. No
// factor (0), and the range -9 to -1 that another format gives a meaning,
// stand for the encoder's default of 85.
int JpegQuality(int qFactor) {
    if (qFactor == 0 || (qFactor >= -9 && qFactor <= -1)) return kDefaultQuality;
    if (qFactor < 2 || qFactor > 255) return 0;
    return 100 - ((qFactor - 2) * 99 + 126) / 253;
}

int SaveJpeg(const wchar_t* path, int bits, int qFactor, const Image& image) {
    const int quality = JpegQuality(qFactor);
    if (quality == 0) return KT_ERROR_INVALID_QFACTOR;
    const RgbPicture picture = ReadRgb(image);
    std::vector<uint8_t> grey;
    const uint8_t* pixels = picture.pixels.data();
    int components = 3;
    if (bits == 8) {
        grey = GreyLevels(picture);
        pixels = grey.data();
        components = 1;
    }
    std::vector<uint8_t> out;
    // Room for the usual file at once, so that the encoder's output does not
    // move through ever larger fresh blocks; a larger one still grows.
    out.reserve(static_cast<size_t>(picture.width) * picture.height * components / 2 + 1024);
    if (!stbi_write_jpg_to_func(Append, &out, picture.width, picture.height, components, pixels, quality)) {
        return KT_ERROR_NO_MEMORY;
    }
    if (bits == 8) {
        out = GreyFromThreeComponents(out, picture.width, picture.height);
        if (out.empty()) return KT_FAILURE;
    }
    return WriteWholeFile(path, out);
}

}  // namespace rasterkit::detail
