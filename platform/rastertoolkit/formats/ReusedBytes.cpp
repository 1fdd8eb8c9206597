#include "formats/ReusedBytes.h"

#include <mutex>
#include <utility>

namespace rasterkit::detail {

namespace {

// The kept blocks of the process. Saves of several threads each take their
// own; a few frames' worth are kept, and no block so large that keeping it
// would hold memory a stream of ordinary frames never needs again.
class BlockStore {
public:
    BlockStore() { blocks_.reserve(kBlocks); }

    std::vector<uint8_t> Take(size_t capacity) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t chosen = blocks_.size();
        for (size_t i = 0; i < blocks_.size(); ++i) {
            if (chosen == blocks_.size() || Better(blocks_[i].capacity(), blocks_[chosen].capacity(), capacity)) {
                chosen = i;
            }
        }
        if (chosen == blocks_.size()) return {};
        std::vector<uint8_t> block = std::move(blocks_[chosen]);
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(chosen));
        return block;
    }

    void Give(std::vector<uint8_t>&& block) {
        const size_t room = block.capacity();
        if (room < kSmallest || room > kLargest) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (blocks_.size() == kBlocks) {
            // The smallest goes: the larger serves more saves.
            size_t smallest = 0;
            for (size_t i = 1; i < blocks_.size(); ++i) {
                if (blocks_[i].capacity() < blocks_[smallest].capacity()) smallest = i;
            }
            if (blocks_[smallest].capacity() >= room) return;
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(smallest));
        }
        block.clear();
        blocks_.push_back(std::move(block));
    }

private:
    // The smallest block that fits; else the largest, which then grows.
    static bool Better(size_t room, size_t best, size_t wanted) {
        if ((room >= wanted) != (best >= wanted)) return room >= wanted;
        return room >= wanted ? room < best : room > best;
    }

    static constexpr size_t kSmallest = 64 * 1024;  // smaller blocks cost little to make
    static constexpr size_t kLargest = 64 * 1024 * 1024;
    static constexpr size_t kBlocks = 8;

    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> blocks_;
};

BlockStore& Store() {
    static BlockStore store;
    return store;
}

}  // namespace

ReusedBytes::ReusedBytes(size_t count) {
    static_cast<std::vector<uint8_t>&>(*this) = Store().Take(count);
    assign(count, 0);
}

ReusedBytes ReusedBytes::WithRoom(size_t capacity) {
    ReusedBytes bytes;
    static_cast<std::vector<uint8_t>&>(bytes) = Store().Take(capacity);
    bytes.reserve(capacity);
    return bytes;
}

ReusedBytes& ReusedBytes::operator=(ReusedBytes&& other) noexcept {
    if (this != &other) {
        Keep();
        static_cast<std::vector<uint8_t>&>(*this) = std::move(static_cast<std::vector<uint8_t>&>(other));
        other.clear();
    }
    return *this;
}

ReusedBytes::~ReusedBytes() { Keep(); }

void ReusedBytes::Keep() {
    if (capacity() == 0) return;
    try {
        Store().Give(std::move(static_cast<std::vector<uint8_t>&>(*this)));
    } catch (...) {
        // Not kept, then: a lock that cannot be taken frees the block.
    }
    std::vector<uint8_t>().swap(*this);
}

}  // namespace rasterkit::detail
