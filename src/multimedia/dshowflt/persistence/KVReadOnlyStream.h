// A stream that a load pass reads from on demand: it hands out bytes only as
// the pass asks for them, so a load takes exactly the bytes of the image and
// none beyond. Writing is refused.
#pragma once

#include <windows.h>
#include <objidl.h>

class CKVReadOnlyStream : public ISequentialStream {
public:
    // Made with no reference: the first holder takes one.
    CKVReadOnlyStream() : m_references(0) {}
    virtual ~CKVReadOnlyStream() = default;
    CKVReadOnlyStream(const CKVReadOnlyStream&) = delete;
    CKVReadOnlyStream& operator=(const CKVReadOnlyStream&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Write(const void* data, ULONG size, ULONG* written) override;

private:
    volatile LONG m_references;
};
