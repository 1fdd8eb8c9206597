#include "common/win32/NumberedValueList.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "common/Buffer.h"

namespace {

// Texts whose stored size, (characters + 1) * 2 bytes, a buffer can hold.
constexpr size_t kMaxTextCharacters = LONG_MAX / sizeof(wchar_t) - 1;

// "4294967295" and its terminator.
class IndexName {
public:
    explicit IndexName(DWORD index) { _ultow(index, m_text, 10); }
    const wchar_t* Get() const { return m_text; }

private:
    wchar_t m_text[11];
};

HRESULT FromWin32(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

// S_OK with the value's type and size when the entry exists, S_FALSE when
// it does not (the list ends there), else why it could not be queried.
HRESULT QueryEntry(HKEY key, DWORD index, DWORD* type, DWORD* size) {
    const LONG result = RegQueryValueExW(key, IndexName(index).Get(), nullptr, type, nullptr, size);
    if (result == ERROR_FILE_NOT_FOUND) return S_FALSE;
    return FromWin32(result);
}

// The entry's data, which must still have the type and size it was queried
// with.
HRESULT ReadEntry(HKEY key, DWORD index, DWORD type, DWORD size, BYTE* data) {
    DWORD readType = 0;
    DWORD read = size;
    const LONG result = RegQueryValueExW(key, IndexName(index).Get(), nullptr, &readType, data, &read);
    if (result != ERROR_SUCCESS) return HRESULT_FROM_WIN32(result);
    return (readType == type && read == size) ? S_OK : HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
}

HRESULT WriteEntry(HKEY key, DWORD index, DWORD type, const void* data, DWORD size) {
    return FromWin32(RegSetValueExW(key, IndexName(index).Get(), 0, type, static_cast<const BYTE*>(data), size));
}

HRESULT DeleteEntry(HKEY key, DWORD index) { return FromWin32(RegDeleteValueW(key, IndexName(index).Get())); }

// An entry read into the scratch storage, behind the ones read before it.
struct EntryHeader {
    DWORD type;
    DWORD size;
};

// Appends every entry from `first` to the end of the list, each as its
// header and its data; `count` says how many.
HRESULT ReadEntriesFrom(HKEY key, DWORD first, CBaseBuffer* scratch, DWORD* count) {
    *count = 0;
    scratch->Empty();
    for (DWORD index = first;; ++index) {
        EntryHeader header = {};
        HRESULT hr = QueryEntry(key, index, &header.type, &header.size);
        if (hr == S_FALSE) return S_OK;
        if (FAILED(hr)) return hr;
        if (header.size > static_cast<DWORD>(LONG_MAX) - sizeof(header)) return E_OUTOFMEMORY;
        const LONG offset = scratch->Length();
        hr = scratch->Append(&header, sizeof(header));
        if (SUCCEEDED(hr)) hr = scratch->Append(nullptr, static_cast<LONG>(header.size));
        if (FAILED(hr)) return hr;
        hr = ReadEntry(key, index, header.type, header.size, scratch->Data() + offset + sizeof(header));
        if (FAILED(hr)) return hr;
        ++*count;
    }
}

// Moves the `count` entries read into the scratch storage, which stood
// behind `gap`, down by one.
HRESULT MoveEntriesDown(HKEY key, DWORD gap, const CBaseBuffer& entries, DWORD count) {
    const BYTE* next = entries.Data();
    for (DWORD k = gap + 1; k <= gap + count; ++k) {
        EntryHeader header;
        std::memcpy(&header, next, sizeof(header));
        next += sizeof(header);
        HRESULT hr = WriteEntry(key, k - 1, header.type, next, header.size);
        if (FAILED(hr)) return hr;
        hr = DeleteEntry(key, k);
        if (FAILED(hr)) return hr;
        next += header.size;
    }
    return S_OK;
}

bool MeasureText(const wchar_t* text, DWORD* length) {
    const size_t characters = wcslen(text);
    if (characters > kMaxTextCharacters) return false;
    *length = static_cast<DWORD>(characters);
    return true;
}

}  // namespace

HRESULT SearchNumberedList(HKEY key, const wchar_t* text, DWORD length, DWORD* index, CBaseBuffer* scratch) {
    if (!index) return E_POINTER;
    *index = 0;
    if (!text || !scratch) return E_POINTER;
    if (length > kMaxTextCharacters) return E_INVALIDARG;

    const DWORD wanted = (length + 1) * sizeof(wchar_t);
    for (DWORD i = 0;; ++i) {
        *index = i;
        DWORD type = 0;
        DWORD size = 0;
        HRESULT hr = QueryEntry(key, i, &type, &size);
        if (hr == S_FALSE) return S_FALSE;
        if (FAILED(hr)) return hr;
        if (type != REG_SZ || size != wanted) continue;
        // One block of the candidates' size serves them all.
        if (!scratch->Reserve(static_cast<LONG>(wanted))) return E_OUTOFMEMORY;
        hr = ReadEntry(key, i, REG_SZ, wanted, scratch->Data());
        if (FAILED(hr)) return hr;
        const wchar_t* stored = reinterpret_cast<const wchar_t*>(scratch->Data());
        if (std::memcmp(stored, text, length * sizeof(wchar_t)) == 0 && stored[length] == L'\0') return S_OK;
    }
}

BOOL FindInNumberedList(HKEY key, const wchar_t* text, DWORD length, DWORD* index) {
    CBuffer scratch;
    return SearchNumberedList(key, text, length, index, &scratch) == S_OK ? TRUE : FALSE;
}

HRESULT AddToNumberedList(HKEY key, const wchar_t* text, CBaseBuffer* scratch) {
    if (!text) return E_POINTER;
    DWORD length = 0;
    if (!MeasureText(text, &length)) return E_INVALIDARG;
    DWORD index = 0;
    const HRESULT hr = SearchNumberedList(key, text, length, &index, scratch);
    // Found (nothing to write), or the search could not tell: the entry where
    // it stopped is no free index.
    if (hr != S_FALSE) return hr;
    return WriteEntry(key, index, REG_SZ, text, (length + 1) * sizeof(wchar_t));
}

HRESULT AddToNumberedList(HKEY key, const wchar_t* text) {
    CBuffer scratch;
    return AddToNumberedList(key, text, &scratch);
}

HRESULT RemoveFromNumberedList(HKEY key, const wchar_t* text, CBaseBuffer* scratch) {
    if (!text) return E_POINTER;
    DWORD length = 0;
    if (!MeasureText(text, &length)) return E_INVALIDARG;
    DWORD found = 0;
    HRESULT hr = SearchNumberedList(key, text, length, &found, scratch);
    if (hr == S_FALSE) return S_OK;
    if (FAILED(hr)) return hr;

    DWORD behind = 0;
    hr = ReadEntriesFrom(key, found + 1, scratch, &behind);
    if (FAILED(hr)) return hr;
    hr = DeleteEntry(key, found);
    if (FAILED(hr)) return hr;
    return MoveEntriesDown(key, found, *scratch, behind);
}

HRESULT RemoveFromNumberedList(HKEY key, const wchar_t* text) {
    CBuffer scratch;
    return RemoveFromNumberedList(key, text, &scratch);
}
