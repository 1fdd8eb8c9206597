// Fixtures of the buffer tests: buffers of the counting allocator, and a
// list node that counts its deletions.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestAllocator.h"
#include "common/Buffer.h"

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
