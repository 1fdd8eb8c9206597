// Task-memory blocks (CoTaskMemAlloc) that free themselves.
#pragma once

#include <objbase.h>

namespace comsupport {

// Owns one CoTaskMemAlloc block and frees it on destruction or replacement, with moves passing it
// on through Detach. Only memory is managed: no constructor or destructor of T runs.
template <class T>
class TaskMem {
public:
    TaskMem() = default;
    explicit TaskMem(T* p) : m_p(p) {}
    TaskMem(const TaskMem&) = delete;
    TaskMem& operator=(const TaskMem&) = delete;
    TaskMem(TaskMem&& other) noexcept : m_p(other.Detach()) {}
    TaskMem& operator=(TaskMem&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }
    ~TaskMem() { Reset(); }

    // The size is in bytes, not elements. A failed allocation gives an empty object, so test the
    // result before use.
    static TaskMem Allocate(size_t bytes) { return TaskMem(static_cast<T*>(CoTaskMemAlloc(bytes))); }

    void Reset(T* p = nullptr) {
        if (m_p) CoTaskMemFree(m_p);
        m_p = p;
    }
    T* Detach() {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    T* Get() const { return m_p; }
    // Frees the held block first, because a callee that writes to the slot would otherwise leak
    // it.
    T** ReleaseAndGetAddressOf() {
        Reset();
        return &m_p;
    }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace comsupport
