#include "common/win32/MatchingStringValues.h"

#include <climits>
#include <cwchar>

#include "common/Buffer.h"

namespace {

// The longest value name and its terminator.
constexpr DWORD kValueNameCharacters = 16384;

// An empty text is part of every text, the empty one too (which not every
// run time's wcsstr says).
bool Contains(const wchar_t* text, const wchar_t* part) { return !*part || wcsstr(text, part); }

bool Matches(const wchar_t* value, const wchar_t* const* texts, int count) {
    for (int i = 0; i < count; ++i) {
        if (texts[i] && (Contains(value, texts[i]) || Contains(texts[i], value))) return true;
    }
    return false;
}

// The text of the string value at `index` (its name in `name`), ending at
// the end of its data whether or not that holds a terminator; NULL when it
// cannot be read.
const wchar_t* ReadText(HKEY key, DWORD index, wchar_t* name, DWORD dataSize, CBaseBuffer* data) {
    // Room for a terminator behind the data.
    if (dataSize > static_cast<DWORD>(LONG_MAX) - sizeof(wchar_t)) return nullptr;
    if (!data->Reserve(static_cast<LONG>(dataSize + sizeof(wchar_t)))) return nullptr;
    DWORD nameLength = kValueNameCharacters;
    DWORD type = 0;
    DWORD read = dataSize;
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data->Data(), &read) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return nullptr;
    }
    // An odd last byte is no character.
    wchar_t* text = reinterpret_cast<wchar_t*>(data->Data());
    text[read / sizeof(wchar_t)] = L'\0';
    return text;
}

}  // namespace

HRESULT DeleteMatchingStringValues(HKEY key, const wchar_t* const* texts, int count) {
    CBuffer names;
    CBuffer data;
    if (!names.Reserve(static_cast<LONG>(kValueNameCharacters * sizeof(wchar_t)))) return E_OUTOFMEMORY;
    wchar_t* name = reinterpret_cast<wchar_t*>(names.Data());
    if (!texts) count = 0;

    DWORD index = 0;
    for (;;) {
        DWORD nameLength = kValueNameCharacters;
        DWORD type = 0;
        DWORD dataSize = 0;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &dataSize) != ERROR_SUCCESS) break;
        const wchar_t* text = type == REG_SZ ? ReadText(key, index, name, dataSize, &data) : nullptr;
        // A deleted value's followers move down into its index.
        if (text && Matches(text, texts, count) && RegDeleteValueW(key, name) == ERROR_SUCCESS) continue;
        ++index;
    }
    return S_OK;
}
