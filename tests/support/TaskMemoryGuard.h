// While one lives, every block of the COM task allocator (CoTaskMemAlloc,
// CoTaskMemRealloc, and so every CMediaType format block) ends right before
// a no-access page, so that a read or a write past its end faults at once.
// The blocks are the guard's own pages (Wine's allocator ignores the larger
// size a spy asks for). One guard at a time; free what was allocated under
// it before it goes.
#pragma once

#include <objbase.h>

class TaskMemoryGuard {
public:
    TaskMemoryGuard();
    ~TaskMemoryGuard();
    TaskMemoryGuard(const TaskMemoryGuard&) = delete;
    TaskMemoryGuard& operator=(const TaskMemoryGuard&) = delete;

    // The result of registering the spy.
    HRESULT Result() const { return m_result; }
    // Blocks allocated under the guard and not yet freed.
    LONG Outstanding() const;

private:
    HRESULT m_result;
};
