/*
 * Places a buffer so that it ends exactly where a no-access page begins, and touching the byte
 * after it faults at once.
 */
#include "GuardedBuffer.h"

#include <gtest/gtest.h>

GuardedBuffer::GuardedBuffer(size_t bytes) : m_size(bytes) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    const size_t usable = (bytes + page - 1) / page * page;
    m_base = static_cast<BYTE*>(VirtualAlloc(nullptr, usable + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!m_base) {
        ADD_FAILURE() << "no memory for a guarded buffer of " << bytes << " bytes";
        return;
    }
    DWORD previous = 0;
    EXPECT_TRUE(VirtualProtect(m_base + usable, page, PAGE_NOACCESS, &previous));
    // With 4096-byte pages, 100 bytes take one usable page and start at offset 3996.
    m_data = m_base + usable - bytes;
}

GuardedBuffer::~GuardedBuffer() {
    if (m_base) VirtualFree(m_base, 0, MEM_RELEASE);
}
