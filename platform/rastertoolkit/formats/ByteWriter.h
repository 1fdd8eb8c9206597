// A growing byte image of a file or of a part of one, in either byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/ReusedBytes.h"

namespace rasterkit::detail {

// The byte order is fixed at construction and governs U16, U32 and Patch32; Bytes, Text and Zeros
// append their bytes as they are.
class ByteWriter {
public:
    explicit ByteWriter(bool bigEndian = false) : bigEndian_(bigEndian) {}
    // With room for `capacity` bytes, kept from earlier saves when it can be.
    ByteWriter(bool bigEndian, size_t capacity) : bigEndian_(bigEndian), bytes_(ReusedBytes::WithRoom(capacity)) {}

    // Keeps only the low 8 bits, so U16 can pass its value unmasked: 0x1234 in little-endian order
    // goes out as 0x34, 0x12.
    void U8(unsigned value) { bytes_.push_back(static_cast<uint8_t>(value)); }
    void U16(unsigned value) {
        if (bigEndian_) {
            U8(value >> 8);
            U8(value);
        } else {
            U8(value);
            U8(value >> 8);
        }
    }
    void U32(uint32_t value) {
        if (bigEndian_) {
            U16(value >> 16);
            U16(value & 0xFFFF);
        } else {
            U16(value & 0xFFFF);
            U16(value >> 16);
        }
    }
    void Bytes(const void* data, size_t count) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + count);
    }
    void Bytes(const std::vector<uint8_t>& data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
    // The terminating null is not written.
    void Text(const char* text) { Bytes(text, std::strlen(text)); }
    void Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    // Counts from the start of this writer's bytes, not of the file: 5 bytes aligned to 4 gain
    // three zeros, 8 gain none. `multiple` must not be 0.
    void AlignTo(size_t multiple) {
        while (bytes_.size() % multiple) U8(0);
    }
    // Overwrites four bytes already written, so at + 4 must not exceed Size().
    void Patch32(size_t at, uint32_t value) {
        ByteWriter word(bigEndian_);
        word.U32(value);
        std::memcpy(bytes_.data() + at, word.bytes_.data(), 4);
    }

    size_t Size() const { return bytes_.size(); }
    bool BigEndian() const { return bigEndian_; }
    ReusedBytes& Data() { return bytes_; }
    const ReusedBytes& Data() const { return bytes_; }

private:
    bool bigEndian_;
    ReusedBytes bytes_;
};

inline uint16_t Get16(const uint8_t* p, bool bigEndian) {
    return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}
// The upper half is widened before the shift, since a 16-bit value would promote to signed int and
// 0x8000 << 16 does not fit there.
inline uint32_t Get32(const uint8_t* p, bool bigEndian) {
    return bigEndian ? (uint32_t(Get16(p, true)) << 16 | Get16(p + 2, true))
                     : (uint32_t(Get16(p + 2, false)) << 16 | Get16(p, false));
}

}  // namespace rasterkit::detail
