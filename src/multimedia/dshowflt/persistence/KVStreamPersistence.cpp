#include "persistence/KVStreamPersistence.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

CKVStreamPersistence::CKVStreamPersistence(ISequentialStream* stream) : m_stream(stream) {}

HRESULT CKVStreamPersistence::Read(void* data, ULONG size, const wchar_t* /*name*/, PersistValueKind kind,
                                   VARTYPE /*vt*/) {
    if (!data) return E_POINTER;
    if (kind == PERSIST_STRING) return ReadString(static_cast<wchar_t*>(data));
    return ReadBlock(data, size);
}

HRESULT CKVStreamPersistence::Write(const void* data, ULONG size, const wchar_t* /*name*/, PersistValueKind kind,
                                    VARTYPE /*vt*/) {
    if (kind == PERSIST_STRING) return WriteString(static_cast<const wchar_t*>(data));
    return WriteBlock(data, size);
}

HRESULT CKVStreamPersistence::ReadFully(void* buffer, ULONG size, ULONG* read) {
    *read = 0;
    HRESULT hr = S_OK;
    while (*read < size) {
        ULONG got = 0;
        hr = m_stream->Read(static_cast<BYTE*>(buffer) + *read, size - *read, &got);
        if (FAILED(hr)) return hr;
        // A stream that reports more than it was asked for is not believed.
        if (got == 0 || got > size - *read) break;
        *read += got;
    }
    return hr;
}

// The value is read aside first, so that data ending inside it leave the
// caller's copy as it was. Data ending before it are the end of the image:
// the value keeps its present content and the read succeeds.
HRESULT CKVStreamPersistence::ReadBlock(void* data, ULONG size) {
    if (size == 0) return S_OK;
    BYTE local[16];
    std::unique_ptr<BYTE[]> heap;
    BYTE* buffer = local;
    if (size > sizeof(local)) {
        heap.reset(new (std::nothrow) BYTE[size]);
        if (!heap) return E_OUTOFMEMORY;
        buffer = heap.get();
    }
    ULONG read = 0;
    const HRESULT hr = ReadFully(buffer, size, &read);
    if (FAILED(hr) || read == 0) return hr;
    if (read < size) return E_FAIL;
    std::memcpy(data, buffer, size);
    return hr;
}

// A string is refused before its units are read when it does not fit the
// caller's buffer, whatever the image claims.
HRESULT CKVStreamPersistence::ReadString(wchar_t* text) {
    DWORD count = 0;
    ULONG read = 0;
    HRESULT hr = ReadFully(&count, sizeof(count), &read);
    if (FAILED(hr) || read == 0) return hr;
    if (read < sizeof(count)) return E_FAIL;
    if (count == kStringMarker) {
        hr = ReadFully(&count, sizeof(count), &read);
        if (FAILED(hr)) return hr;
        if (read < sizeof(count)) return E_FAIL;
    }
    if (count >= kPersistStringUnits) return E_FAIL;
    wchar_t units[kPersistStringUnits];
    const ULONG bytes = count * sizeof(wchar_t);
    hr = ReadFully(units, bytes, &read);
    if (FAILED(hr)) return hr;
    if (read < bytes) return E_FAIL;
    units[count] = L'\0';
    std::memcpy(text, units, (count + 1) * sizeof(wchar_t));
    return S_OK;
}

HRESULT CKVStreamPersistence::WriteBlock(const void* data, ULONG size) {
    ULONG written = 0;
    const HRESULT hr = m_stream->Write(data, size, &written);
    if (FAILED(hr)) return hr;
    return written == size ? hr : E_FAIL;
}

HRESULT CKVStreamPersistence::WriteString(const wchar_t* text) {
    // A null string is the empty one, as in every store.
    if (!text) text = L"";
    const size_t length = std::wcslen(text);
    if (length >= kStringLimit) return E_FAIL;
    const DWORD count = static_cast<DWORD>(length);
    const DWORD marker = kStringMarker;
    HRESULT hr = WriteBlock(&marker, sizeof(marker));
    if (FAILED(hr)) return hr;
    hr = WriteBlock(&count, sizeof(count));
    if (FAILED(hr)) return hr;
    return WriteBlock(text, count * static_cast<ULONG>(sizeof(wchar_t)));
}
