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

HRESULT QueryValue(const RegKey& key, const wchar_t* name, DWORD* type, DWORD* size) {
    const LONG queried = RegQueryValueExW(key.Get(), name, nullptr, type, nullptr, size);
    return queried == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(queried);
}

// The value read whole; a value that changed size since it was measured
// fails rather than being cut.
HRESULT ReadValue(const RegKey& key, const wchar_t* name, DWORD expectedType, BYTE* buffer, DWORD size) {
    DWORD type = 0;
    DWORD read = size;
    const LONG result = RegQueryValueExW(key.Get(), name, nullptr, &type, buffer, &read);
    if (result != ERROR_SUCCESS) return HRESULT_FROM_WIN32(result);
    if (type != expectedType) return HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE);
    return read == size ? S_OK : HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
}

HRESULT SetValue(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    RegKey key;
    HRESULT hr = OpenKey(root, subkey, &key);
    if (FAILED(hr)) return hr;
    const LONG set = RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size);
    return set == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(set);
}

// Opens the key and measures a value that must be of the given type.
HRESULT MeasureValue(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD expectedType, RegKey* key,
                     DWORD* size) {
    HRESULT hr = OpenKey(root, subkey, key);
    if (FAILED(hr)) return hr;
    DWORD type = 0;
    hr = QueryValue(*key, name, &type, size);
    if (FAILED(hr)) return hr;
    return type == expectedType ? S_OK : HRESULT_FROM_WIN32(ERROR_UNSUPPORTED_TYPE);
}

// A block of at least one byte, so that an empty value is not taken for a
// failed allocation.
std::unique_ptr<BYTE[]> AllocateBlock(DWORD size) {
    return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[size ? size : 1]);
}

}  // namespace

HRESULT ReadRegistryBinaryExact(HKEY root, const wchar_t* subkey, const wchar_t* name, void* buffer, DWORD size) {
    if (!buffer && size) return E_POINTER;
    RegKey key;
    DWORD stored = 0;
    HRESULT hr = MeasureValue(root, subkey, name, REG_BINARY, &key, &stored);
    if (FAILED(hr)) return hr;
    if (stored != size) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    // Read aside, so that a value changed in between leaves the buffer alone.
    std::unique_ptr<BYTE[]> block = AllocateBlock(size);
    if (!block) return E_OUTOFMEMORY;
    hr = ReadValue(key, name, REG_BINARY, block.get(), size);
    if (FAILED(hr)) return hr;
    if (size) std::memcpy(buffer, block.get(), size);
    return S_OK;
}

HRESULT ReadRegistryBinary(HKEY root, const wchar_t* subkey, const wchar_t* name, std::unique_ptr<BYTE[]>* buffer,
                           DWORD* size) {
    if (!buffer || !size) return E_POINTER;
    buffer->reset();
    *size = 0;
    RegKey key;
    DWORD stored = 0;
    HRESULT hr = MeasureValue(root, subkey, name, REG_BINARY, &key, &stored);
    if (FAILED(hr)) return hr;
    std::unique_ptr<BYTE[]> block = AllocateBlock(stored);
    if (!block) return E_OUTOFMEMORY;
    hr = ReadValue(key, name, REG_BINARY, block.get(), stored);
    if (FAILED(hr)) return hr;
    *buffer = std::move(block);
    *size = stored;
    return S_OK;
}

HRESULT ReadRegistryString(HKEY root, const wchar_t* subkey, const wchar_t* name, BSTR* value) {
    if (!value) return E_POINTER;
    RegKey key;
    DWORD stored = 0;
    HRESULT hr = MeasureValue(root, subkey, name, REG_SZ, &key, &stored);
    if (FAILED(hr)) return hr;
    std::unique_ptr<BYTE[]> block = AllocateBlock(stored);
    if (!block) return E_OUTOFMEMORY;
    hr = ReadValue(key, name, REG_SZ, block.get(), stored);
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
