/*
 * Moves one value at a time between the caller and the registry. A block goes as raw bytes, while
 * any other kind passes through the shared text conversion on its way in or out. Nothing is kept
 * between calls, so values may be read and written in any order.
 */
#include "persistence/KVRegReadablePersistence.h"

#include <comsupport/Bstr.h>

#include "persistence/RegistryValues.h"
#include "persistence/ValueText.h"

namespace {

// The registry's own reasons are not passed on; running out of memory is.
HRESULT StoreResult(HRESULT hr) { return SUCCEEDED(hr) || hr == E_OUTOFMEMORY ? hr : E_FAIL; }

}  // namespace

CKVRegReadablePersistence::CKVRegReadablePersistence(HKEY root, const wchar_t* subkey)
    : m_root(root), m_subkey(subkey ? subkey : L"") {}

HRESULT CKVRegReadablePersistence::Read(void* data, ULONG size, const wchar_t* name, PersistValueKind kind,
                                        VARTYPE vt) {
    if (!data) return E_POINTER;
    if (kind == PERSIST_BINARY) {
        // The stored size must equal `size`: 12 stored bytes read for a block of 16 fail.
        return StoreResult(ReadRegistryBinaryExact(m_root, m_subkey.c_str(), name, data, size));
    }
    comsupport::Bstr text;
    const HRESULT hr = ReadRegistryString(m_root, m_subkey.c_str(), name, text.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return StoreResult(hr);
    return ApplyStoredText(text.Get(), data, size, kind, vt);
}

HRESULT CKVRegReadablePersistence::Write(const void* data, ULONG size, const wchar_t* name, PersistValueKind kind,
                                         VARTYPE vt) {
    if (kind == PERSIST_BINARY) {
        return StoreResult(WriteRegistryBinary(m_root, m_subkey.c_str(), name, data, size));
    }
    comsupport::Bstr text;
    const HRESULT hr = MakeStoredText(data, size, kind, vt, text.ReleaseAndGetAddressOf());
    // The text is made before the registry is touched, so a value that has no text form leaves the
    // stored one as it was.
    if (FAILED(hr)) return hr;
    return StoreResult(WriteRegistryString(m_root, m_subkey.c_str(), name, text.Get()));
}
