// A byte vector whose storage is kept for the next save when it goes: the
// blocks a writer needs for a frame (pixels, indexes, the file's bytes) are
// then made once for a stream of frames instead of afresh for every one.
// A fresh block of a frame's size costs far more than filling a kept one
// (its pages are mapped and zeroed by the system each time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rasterkit::detail {

class ReusedBytes : public std::vector<uint8_t> {
public:
    ReusedBytes() = default;
    // `count` zero bytes, in a kept block when one is there.
    explicit ReusedBytes(size_t count);
    // Empty, with room for `capacity` bytes.
    static ReusedBytes WithRoom(size_t capacity);

    ReusedBytes(const ReusedBytes& other) = default;
    ReusedBytes(ReusedBytes&& other) noexcept = default;
    ReusedBytes& operator=(const ReusedBytes& other) = default;
    ReusedBytes& operator=(ReusedBytes&& other) noexcept;
    ~ReusedBytes();

private:
    void Keep();
};

}  // namespace rasterkit::detail
