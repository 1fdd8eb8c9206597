#include "common/registration/FileExtensionRegistration.h"

#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <new>

#include <comsupport/Handle.h>

#include "common/win32/GuidText.h"

using comsupport::RegKey;

namespace {

const wchar_t kPlayerExtensionsKey[] = L"SOFTWARE\\Microsoft\\MediaPlayer\\Player\\Extensions\\";
const wchar_t kPlayerTypes[] = L"Types";
const wchar_t kPlayerDescriptions[] = L"Descriptions";
const wchar_t kPlayerMuiDescriptions[] = L"MUIDescriptions";
const wchar_t kPlayerPermissionsKey[] = L"SOFTWARE\\Microsoft\\Multimedia\\WMPlayer\\Extensions";
const wchar_t kThumbnailHandlerKey[] = L"\\ShellEx\\{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}";
const wchar_t kThumbnailHandler[] = L"{c5a40261-cd64-4ccf-84cb-c394da41d590}";
constexpr DWORD kPlayerRuntime = 7;
constexpr DWORD kPlayerPermissions = 15;

// Registry key names are at most 255 characters, so every path built here
// fits when its extension is a usable key name.
constexpr size_t kPathCharacters = 512;

// Two texts joined, when they fit.
class KeyPath {
public:
    KeyPath(const wchar_t* first, const wchar_t* second) : m_fits(false) {
        const size_t firstLength = wcslen(first);
        const size_t secondLength = wcslen(second);
        if (firstLength + secondLength >= kPathCharacters) return;
        wmemcpy(m_text, first, firstLength);
        wmemcpy(m_text + firstLength, second, secondLength + 1);
        m_fits = true;
    }
    const wchar_t* Get() const { return m_text; }
    bool Fits() const { return m_fits; }

private:
    wchar_t m_text[kPathCharacters];
    bool m_fits;
};

LONG SetText(HKEY key, const wchar_t* name, const wchar_t* text) {
    const DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
}

LONG SetNumber(HKEY key, const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

bool IsUsable(const FileExtensionRecord& record) {
    return record.description && record.muiDescription && record.typeListText && record.extension &&
           record.extension[0] == L'.' && !wcschr(record.extension, L'\\');
}

// Step 1: the run time's extension key; its status is the record's.
LONG RegisterSourceExtension(const FileExtensionRecord& record, REFGUID majorType, REFGUID subtype,
                             REFCLSID sourceFilter) {
    const KeyPath path(L"Media Type\\Extensions\\", record.extension);
    if (!path.Fits()) return ERROR_FILENAME_EXCED_RANGE;
    RegKey key;
    LONG status = key.Create(HKEY_CLASSES_ROOT, path.Get(), KEY_WRITE);
    if (status != ERROR_SUCCESS) return status;
    wchar_t text[kGuidTextBufferCharacters];
    FormatGuidText(text, sourceFilter);
    status = SetText(key.Get(), L"Source Filter", text);
    if (status != ERROR_SUCCESS) return status;
    FormatGuidText(text, majorType);
    status = SetText(key.Get(), L"Media Type", text);
    if (status != ERROR_SUCCESS) return status;
    FormatGuidText(text, subtype);
    SetText(key.Get(), L"Subtype", text);
    return ERROR_SUCCESS;
}

// The values of the player's Types list, each read whole: the buffers grow
// to the key's longest name and data when a value does not fit.
class TypesListReader {
public:
    TypesListReader() { Allocate(256, 256); }

    bool Ready() const { return m_name && m_data; }
    // ERROR_SUCCESS with the value's name and text (which ends at the end of
    // its data), ERROR_NO_MORE_ITEMS past the last value, or another error
    // for a value that cannot be read.
    LONG Read(HKEY key, DWORD index) {
        for (;;) {
            DWORD nameLength = m_nameCharacters;
            DWORD dataSize = m_dataBytes;
            const LONG result =
                RegEnumValueW(key, index, m_name.get(), &nameLength, nullptr, nullptr, m_data.get(), &dataSize);
            if (result == ERROR_SUCCESS) {
                reinterpret_cast<wchar_t*>(m_data.get())[dataSize / sizeof(wchar_t)] = L'\0';
                return result;
            }
            if (result != ERROR_MORE_DATA || !Grow(key)) return result;
        }
    }
    const wchar_t* Name() const { return m_name.get(); }
    const wchar_t* Text() const { return reinterpret_cast<const wchar_t*>(m_data.get()); }

private:
    bool Grow(HKEY key) {
        DWORD longestName = 0;
        DWORD longestData = 0;
        if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                             &longestData, nullptr, nullptr) != ERROR_SUCCESS ||
            longestName >= UINT32_MAX / sizeof(wchar_t) || longestData > UINT32_MAX - 2 * sizeof(wchar_t)) {
            return false;
        }
        const DWORD names = longestName + 1;
        // A value that outgrew what the key reports does not fit again.
        if (names <= m_nameCharacters && longestData <= m_dataBytes) return false;
        return Allocate(names > m_nameCharacters ? names : m_nameCharacters,
                        longestData > m_dataBytes ? longestData : m_dataBytes);
    }
    bool Allocate(DWORD nameCharacters, DWORD dataBytes) {
        m_name.reset(new (std::nothrow) wchar_t[nameCharacters]);
        // With room for a terminator behind the data.
        m_data.reset(new (std::nothrow) BYTE[dataBytes + sizeof(wchar_t)]);
        m_nameCharacters = nameCharacters;
        m_dataBytes = dataBytes;
        return Ready();
    }

    std::unique_ptr<wchar_t[]> m_name;
    std::unique_ptr<BYTE[]> m_data;
    DWORD m_nameCharacters = 0;
    DWORD m_dataBytes = 0;
};

// The number at the start of a value's name; a name without one counts as 0.
uint64_t LeadingNumber(const wchar_t* name) {
    uint64_t number = 0;
    for (; iswdigit(*name) && number <= UINT32_MAX; ++name) number = number * 10 + static_cast<uint64_t>(*name - L'0');
    return number;
}

bool ValueExists(HKEY key, const wchar_t* name) {
    return RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// Reads the whole Types list: whether a text names the extension already,
// and the name for a new entry: one more than the highest number, never a
// name that exists. FALSE in `free` when there is none.
void SurveyPlayerTypes(HKEY types, const wchar_t* extension, bool* registered, wchar_t* newName, bool* free) {
    *registered = false;
    *free = false;
    TypesListReader reader;
    if (!reader.Ready()) return;
    uint64_t highest = 0;
    for (DWORD index = 0;; ++index) {
        const LONG result = reader.Read(types, index);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS) continue;  // an entry that cannot be read is passed over
        if (wcsstr(reader.Text(), extension)) *registered = true;
        const uint64_t number = LeadingNumber(reader.Name());
        if (number > highest) highest = number;
    }
    for (uint64_t candidate = highest + 1; candidate <= UINT32_MAX; ++candidate) {
        _ultow(static_cast<unsigned long>(candidate), newName, 10);
        if (!ValueExists(types, newName)) {
            *free = true;
            return;
        }
    }
}

void SetPlayerListText(const wchar_t* list, const wchar_t* name, const wchar_t* text) {
    const KeyPath path(kPlayerExtensionsKey, list);
    RegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, path.Get(), KEY_ALL_ACCESS) == ERROR_SUCCESS) SetText(key.Get(), name, text);
}

// Step 2: the player's lists, unless the extension is in them already.
void RegisterPlayerType(const FileExtensionRecord& record) {
    const KeyPath path(kPlayerExtensionsKey, kPlayerTypes);
    RegKey types;
    if (types.Open(HKEY_LOCAL_MACHINE, path.Get(), KEY_ALL_ACCESS) != ERROR_SUCCESS) return;
    bool registered = false;
    bool free = false;
    wchar_t name[11];
    SurveyPlayerTypes(types.Get(), record.extension, &registered, name, &free);
    if (registered || !free) return;
    SetText(types.Get(), name, record.typeListText);
    SetPlayerListText(kPlayerDescriptions, name, record.description);
    SetPlayerListText(kPlayerMuiDescriptions, name, record.muiDescription);
}

// Step 3: what the player may do with files of the extension.
void RegisterPlayerPermissions(const FileExtensionRecord& record) {
    RegKey extensions;
    if (extensions.Open(HKEY_LOCAL_MACHINE, kPlayerPermissionsKey, KEY_ALL_ACCESS) != ERROR_SUCCESS) return;
    RegKey key;
    if (key.Create(extensions.Get(), record.extension, KEY_WRITE) != ERROR_SUCCESS) return;
    SetNumber(key.Get(), L"Runtime", kPlayerRuntime);
    SetNumber(key.Get(), L"Permissions", kPlayerPermissions);
}

// Step 4: the shell's thumbnail extractor for the extension.
void RegisterThumbnailHandler(const FileExtensionRecord& record) {
    const KeyPath path(record.extension, kThumbnailHandlerKey);
    RegKey key;
    if (path.Fits() && key.Create(HKEY_CLASSES_ROOT, path.Get(), KEY_WRITE) == ERROR_SUCCESS) {
        SetText(key.Get(), nullptr, kThumbnailHandler);
    }
}

}  // namespace

LONG RegisterFileExtensions(const FileExtensionRecord* records, int count, REFGUID majorType, REFGUID subtype,
                            REFCLSID sourceFilter) {
    if (count > 0 && !records) return E_INVALIDARG;
    for (int i = 0; i < count; ++i) {
        if (!IsUsable(records[i])) return E_INVALIDARG;
    }
    LONG status = ERROR_SUCCESS;
    for (int i = 0; i < count; ++i) {
        status = RegisterSourceExtension(records[i], majorType, subtype, sourceFilter);
        if (status != ERROR_SUCCESS) continue;
        RegisterPlayerType(records[i]);
        RegisterPlayerPermissions(records[i]);
        RegisterThumbnailHandler(records[i]);
    }
    return status;
}
