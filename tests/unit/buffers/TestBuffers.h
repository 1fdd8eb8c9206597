// Fixtures of the buffer tests: a buffer whose allocator can be told to fail
// and always moves a block that grows, and a list node that counts its
// deletions.
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/Buffer.h"

// The storage of CTestBuffer. Every block is tracked, so that leaks and
// frees of blocks it never handed out show; a block that grows always
// moves and the old one is overwritten before it is freed, so that a
// pointer kept into old storage reads garbage.
class TestAllocator {
public:
    static void Reset() {
        State& s = state();
        s.live.clear();
        s.remaining = -1;
        s.attempts = 0;
        s.badFrees = 0;
    }
    // The next n allocations succeed and every later one fails; -1: no limit.
    static void Allow(int n) { state().remaining = n; }
    static int Attempts() { return state().attempts; }
    static size_t LiveBlocks() { return state().live.size(); }
    static int BadFrees() { return state().badFrees; }

    static void Free(void* block) {
        State& s = state();
        auto it = s.live.find(block);
        if (it == s.live.end()) {
            ++s.badFrees;
            return;
        }
        Poison(it->first, it->second);
        s.live.erase(it);
        free(block);
    }

    static void* Realloc(void* block, size_t bytes) {
        State& s = state();
        ++s.attempts;
        if (s.remaining == 0) return nullptr;
        if (s.remaining > 0) --s.remaining;
        size_t old = 0;
        if (block) {
            auto it = s.live.find(block);
            if (it == s.live.end()) {
                ++s.badFrees;
                return nullptr;
            }
            old = it->second;
        }
        void* grown = malloc(bytes ? bytes : 1);
        if (!grown) return nullptr;
        if (block) {
            memcpy(grown, block, old < bytes ? old : bytes);
            Free(block);
        }
        s.live[grown] = bytes;
        return grown;
    }

private:
    struct State {
        std::map<void*, size_t> live;
        int remaining = -1;
        int attempts = 0;
        int badFrees = 0;
    };
    static State& state() {
        static State s;
        return s;
    }
    static void Poison(void* block, size_t bytes) { memset(block, 0xDD, bytes); }
};

class CTestBuffer : public CBaseBuffer {
public:
    CTestBuffer() : CBaseBuffer(TestAllocator::Free, TestAllocator::Realloc) {}
};

// Every test of CTestBuffer starts with an unlimited allocator and ends with
// nothing leaked and nothing freed twice.
class AllocatorTest : public ::testing::Test {
protected:
    void SetUp() override { TestAllocator::Reset(); }
    void TearDown() override {
        EXPECT_EQ(TestAllocator::LiveBlocks(), 0u);
        EXPECT_EQ(TestAllocator::BadFrees(), 0);
    }
};

inline std::string Bytes(const CBaseBuffer& buffer) {
    return buffer.Length() > 0 ? std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Length())
                               : std::string();
}

// Contents at exactly their own size, as a fresh buffer reserves them.
inline void Fill(CBaseBuffer& buffer, const std::string& bytes) {
    ASSERT_EQ(buffer.SetData(bytes.data(), static_cast<LONG>(bytes.size())), S_OK);
    ASSERT_EQ(buffer.Capacity(), static_cast<LONG>(bytes.size()));
}

// Everything a failed operation must leave as it was.
struct Snapshot {
    const BYTE* data;
    LONG length;
    LONG capacity;
    std::string bytes;

    explicit Snapshot(const CBaseBuffer& b)
        : data(b.Data()), length(b.Length()), capacity(b.Capacity()), bytes(Bytes(b)) {}
    bool operator==(const Snapshot& o) const {
        return data == o.data && length == o.length && capacity == o.capacity && bytes == o.bytes;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
    os << "{data " << static_cast<const void*>(s.data) << ", length " << s.length << ", capacity " << s.capacity
       << ", bytes";
    for (unsigned char c : s.bytes) os << ' ' << static_cast<int>(c);
    return os << '}';
}

// A list node that records its deletions by serial number, and can be told
// to refuse to grow.
class CCountedBuffer : public CBuffer {
public:
    CCountedBuffer() : m_serial(static_cast<int>(deletions().size())) { deletions().push_back(0); }
    ~CCountedBuffer() override { ++deletions()[m_serial]; }

    BOOL Reserve(LONG n) override {
        if (m_refuseGrowth && n > Capacity()) return FALSE;
        return CBuffer::Reserve(n);
    }

    int Serial() const { return m_serial; }
    bool m_refuseGrowth = false;

    // deletions()[serial]: how often that node was deleted.
    static std::vector<int>& deletions() {
        static std::vector<int> counts;
        return counts;
    }

private:
    int m_serial;
};

// Test names of a table taken from its cases' name fields.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};
