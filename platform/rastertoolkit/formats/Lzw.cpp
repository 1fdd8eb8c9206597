// The two LZW codes of the formats: TIFF's and GIF's. Both start with a
// clear code, grow codes from 9 (TIFF) or minimumCodeSize + 1 (GIF) up to
// 12 bits and clear the table when it is full; they differ in bit order and
// in when a code grows: a TIFF reader widens one code earlier.
#include <cstring>

#include "formats/Writers.h"

namespace rasterkit::detail {

namespace {

// Strings of the table as (prefix code, next byte) -> code, open addressing.
class Dictionary {
public:
    Dictionary() : keys_(kSlots), codes_(kSlots) { Clear(); }

    void Clear() { std::fill(keys_.begin(), keys_.end(), -1); }

    int Find(int prefix, uint8_t next) const {
        const int32_t key = prefix << 8 | next;
        for (size_t slot = Hash(key);; slot = (slot + 1) & (kSlots - 1)) {
            if (keys_[slot] == key) return codes_[slot];
            if (keys_[slot] < 0) return -1;
        }
    }

    void Add(int prefix, uint8_t next, int code) {
        const int32_t key = prefix << 8 | next;
        size_t slot = Hash(key);
        while (keys_[slot] >= 0) slot = (slot + 1) & (kSlots - 1);
        keys_[slot] = key;
        codes_[slot] = static_cast<int16_t>(code);
    }

private:
    static constexpr size_t kSlots = 1 << 13;  // twice the 4096 codes at most
    static size_t Hash(int32_t key) { return (static_cast<uint32_t>(key) * 2654435761u >> 19) & (kSlots - 1); }

    std::vector<int32_t> keys_;
    std::vector<int16_t> codes_;
};

class MsbFirstBits {
public:
    void Put(unsigned code, int bits) {
        buffer_ = buffer_ << bits | code;
        count_ += bits;
        while (count_ >= 8) {
            count_ -= 8;
            out.push_back(static_cast<uint8_t>(buffer_ >> count_));
        }
    }
    void Flush() {
        if (count_) out.push_back(static_cast<uint8_t>(buffer_ << (8 - count_)));
        count_ = 0;
    }
    ReusedBytes out;

private:
    uint32_t buffer_ = 0;
    int count_ = 0;
};

class LsbFirstBits {
public:
    void Put(unsigned code, int bits) {
        buffer_ |= static_cast<uint32_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            out.push_back(static_cast<uint8_t>(buffer_));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }
    void Flush() {
        if (count_) out.push_back(static_cast<uint8_t>(buffer_));
        buffer_ = 0;
        count_ = 0;
    }
    ReusedBytes out;

private:
    uint32_t buffer_ = 0;
    int count_ = 0;
};

// Room for the code of `count` bytes that compress badly: at most 12 bits a
// byte, and the clear and end codes.
size_t CodeRoom(size_t count) { return count + count / 2 + 16; }

}  // namespace

ReusedBytes TiffLzw(const uint8_t* data, size_t count) {
    constexpr int kClear = 256, kEnd = 257, kFirst = 258, kLimit = 4094;
    Dictionary table;
    MsbFirstBits bits;
    bits.out = ReusedBytes::WithRoom(CodeRoom(count));
    int width = 9, free = kFirst;
    bits.Put(kClear, width);
    if (count) {
        int current = data[0];
        for (size_t i = 1; i < count; ++i) {
            const int found = table.Find(current, data[i]);
            if (found >= 0) {
                current = found;
                continue;
            }
            bits.Put(current, width);
            table.Add(current, data[i], free++);
            current = data[i];
            if (free == kLimit) {
                bits.Put(kClear, width);
                table.Clear();
                free = kFirst;
                width = 9;
            } else if (free > (1 << width) - 1) {
                ++width;
            }
        }
        bits.Put(current, width);
        // The reader adds an entry for this last code too and may widen
        // before it reads the end code.
        if (++free == kLimit) {
            bits.Put(kClear, width);
            width = 9;
        } else if (free > (1 << width) - 1) {
            ++width;
        }
    }
    bits.Put(kEnd, width);
    bits.Flush();
    return std::move(bits.out);
}

ReusedBytes GifLzw(const uint8_t* data, size_t count, int minimumCodeSize) {
    const int clear = 1 << minimumCodeSize, end = clear + 1;
    constexpr int kLimit = 4095;
    Dictionary table;
    LsbFirstBits bits;
    bits.out = ReusedBytes::WithRoom(CodeRoom(count));
    int width = minimumCodeSize + 1, free = clear + 2;
    // A code grows once the next entry no longer fits its width.
    auto put = [&](int code) {
        bits.Put(code, width);
        if (free >= (1 << width) && width < 12) ++width;
    };
    put(clear);
    if (count) {
        int current = data[0];
        for (size_t i = 1; i < count; ++i) {
            const int found = table.Find(current, data[i]);
            if (found >= 0) {
                current = found;
                continue;
            }
            put(current);
            if (free >= kLimit) {
                put(clear);
                table.Clear();
                free = clear + 2;
                width = minimumCodeSize + 1;
            } else {
                table.Add(current, data[i], free++);
            }
            current = data[i];
        }
        put(current);
    }
    put(end);
    bits.Flush();
    return std::move(bits.out);
}

}  // namespace rasterkit::detail
