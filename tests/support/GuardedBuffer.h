// A block of memory that ends exactly where a page that may not be touched
// begins: a read or write past its end faults at once, where a heap block
// would let it pass unseen.
#pragma once

#include <cstddef>

#include <windows.h>

class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t bytes);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    BYTE* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    template <class T>
    T* As() const {
        return reinterpret_cast<T*>(m_data);
    }

private:
    BYTE* m_base = nullptr;
    BYTE* m_data = nullptr;
    size_t m_size;
};
