// While one lives, every block of the COM task allocator (CoTaskMemAlloc,
// CoTaskMemRealloc, and so every CMediaType format block) ends right before
// a no-access page, so that a read or a write past its end faults at once.
// One at a time, on the thread that made it; free what was allocated under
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
