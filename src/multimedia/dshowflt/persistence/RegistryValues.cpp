#include "persistence/RegistryValues.h"

#include <cstring>
#include <cwchar>
#include <new>

#include <comsupport/Handle.h>

using comsupport::RegKey;

namespace {

HRESULT OpenKey(HKEY root, const wchar_t* subkey, RegKey* key) {
    const LONG opened = key->Create(root, subkey ? subkey : L"", KEY_ALL_ACCESS);
    return opened == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(opened);
}

HRESULT SetValue(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    RegKey key;
    HRESULT hr = OpenKey(root, subkey, &key);
    if (FAILED(hr)) return hr;
    const LONG set = RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size);
    return set == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(set);
}

// A value of the given type read whole into a new block (of at least one
// byte, so that an empty value is not taken for a failed allocation). With
// a required size, a value of another size is refused before it is read; a
// value that changes size between measuring and reading fails rather than
// being cut.
HRESULT ReadWholeValue(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD expectedType,
                       const DWORD* requiredSize, std::unique_ptr<BYTE[]>* block, DWORD* size) {
    RegKey key;
    HRESULT hr = OpenKey(root, subkey, &key);
    if (FAILED(hr)) return hr;
    DWORD type = 0;
    DWORD stored = 0;
    LONG result = RegQueryValueExW(key.Get(), name, nullptr, &type, nullptr, &stored);
    if (result != ERROR_SUCCESS) return HRESULT_FROM_WIN32(result);
    if (type != expectedType) return HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE);
    if (requiredSize && stored != *requiredSize) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[stored ? stored : 1]);
    if (!bytes) return E_OUTOFMEMORY;
    DWORD read = stored;
    result = RegQueryValueExW(key.Get(), name, nullptr, &type, bytes.get(), &read);
    if (result != ERROR_SUCCESS) return HRESULT_FROM_WIN32(result);
    if (type != expectedType || read != stored) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    *block = std::move(bytes);
    *size = stored;
    return S_OK;
}

}  // namespace

HRESULT ReadRegistryBinaryExact(HKEY root, const wchar_t* subkey, const wchar_t* name, void* buffer, DWORD size) {
    if (!buffer && size) return E_POINTER;
    // Read aside, so that a failure leaves the buffer alone.
    std::unique_ptr<BYTE[]> block;
    DWORD stored = 0;
    const HRESULT hr = ReadWholeValue(root, subkey, name, REG_BINARY, &size, &block, &stored);
    if (FAILED(hr)) return hr;
    if (size) std::memcpy(buffer, block.get(), size);
    return S_OK;
}

HRESULT ReadRegistryBinary(HKEY root, const wchar_t* subkey, const wchar_t* name, std::unique_ptr<BYTE[]>* buffer,
                           DWORD* size) {
    if (!buffer || !size) return E_POINTER;
    buffer->reset();
    *size = 0;
    return ReadWholeValue(root, subkey, name, REG_BINARY, nullptr, buffer, size);
}

HRESULT ReadRegistryString(HKEY root, const wchar_t* subkey, const wchar_t* name, BSTR* value) {
    if (!value) return E_POINTER;
    std::unique_ptr<BYTE[]> block;
    DWORD stored = 0;
    const HRESULT hr = ReadWholeValue(root, subkey, name, REG_SZ, nullptr, &block, &stored);
    if (FAILED(hr)) return hr;
    // An odd last byte is no unit; the data need not hold a terminator.
    const wchar_t* units = reinterpret_cast<const wchar_t*>(block.get());
    const size_t length = wcsnlen(units, stored / sizeof(wchar_t));
    BSTR text = SysAllocStringLen(units, static_cast<UINT>(length));
    if (!text) return E_OUTOFMEMORY;
    SysFreeString(*value);
    *value = text;
    return S_OK;
}

HRESULT WriteRegistryBinary(HKEY root, const wchar_t* subkey, const wchar_t* name, const void* data, DWORD size) {
    if (!data && size) return E_POINTER;
    return SetValue(root, subkey, name, REG_BINARY, data, size);
}

HRESULT WriteRegistryString(HKEY root, const wchar_t* subkey, const wchar_t* name, const wchar_t* text) {
    if (!text) text = L"";
    const size_t units = std::wcslen(text) + 1;
    if (units > MAXDWORD / sizeof(wchar_t)) return E_INVALIDARG;
    return SetValue(root, subkey, name, REG_SZ, text, static_cast<DWORD>(units * sizeof(wchar_t)));
}
