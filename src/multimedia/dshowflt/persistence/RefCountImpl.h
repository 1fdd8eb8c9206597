// The reference count of a store: made at 0, deleted by the Release that
// brings it back to 0.
#pragma once

#include <windows.h>

template <class Interface>
class CRefCountImpl : public Interface {
public:
    CRefCountImpl() : m_references(0) {}
    virtual ~CRefCountImpl() = default;
    CRefCountImpl(const CRefCountImpl&) = delete;
    CRefCountImpl& operator=(const CRefCountImpl&) = delete;

    ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    ULONG Release() override {
        // The count is read from the decrement, never from the object after it.
        const LONG references = InterlockedDecrement(&m_references);
        if (references == 0) delete this;
        return static_cast<ULONG>(references);
    }

private:
    volatile LONG m_references;
};
