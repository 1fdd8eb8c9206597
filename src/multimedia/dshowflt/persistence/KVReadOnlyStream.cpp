/*
 * Supplies the COM identity, the reference count and the refusal to write for a stream whose Read
 * is left to a derived class; the Release that brings the count to 0 deletes the object.
 */
#include "persistence/KVReadOnlyStream.h"

STDMETHODIMP CKVReadOnlyStream::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISequentialStream)) {
        *ppv = static_cast<ISequentialStream*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CKVReadOnlyStream::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }

STDMETHODIMP_(ULONG) CKVReadOnlyStream::Release() {
    // The new count is kept in a local because the object may be gone by the return.
    const LONG references = InterlockedDecrement(&m_references);
    if (references == 0) delete this;
    return static_cast<ULONG>(references);
}

STDMETHODIMP CKVReadOnlyStream::Write(const void* /*data*/, ULONG /*size*/, ULONG* written) {
    if (written) *written = 0;
    return STG_E_ACCESSDENIED;
}
