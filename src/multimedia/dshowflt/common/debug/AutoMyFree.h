// Frees a block of the run-time heap through the debug memory tracker when
// it goes out of scope, so that the tracker forgets it.
#pragma once

#include "common/debug/DebugAllocation.h"

class CAutoMyFree {
public:
    explicit CAutoMyFree(void* block) : m_block(block) {}
    ~CAutoMyFree() {
        if (m_block) DebugFree(m_block, kLine, kFile);
    }
    CAutoMyFree(const CAutoMyFree&) = delete;
    CAutoMyFree& operator=(const CAutoMyFree&) = delete;
    void* Get() const { return m_block; }

private:
    // The source position the tracker is given.
    static constexpr const char* kFile = "automyfree";
    static constexpr int kLine = 29;

    void* m_block;
};
