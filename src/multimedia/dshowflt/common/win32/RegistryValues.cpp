/*
 * Each function on a root and subkey opens or creates the key in a local RegKey, does its work and
 * lets the key close on return. Number reads end in ReadExactly, which judges a value by its size
 * alone; number writes go through WriteRegistryNumber and texts through SetText. A read that fails
 * for whatever reason gives the caller's default, so callers cannot tell a missing value from one
 * of the wrong size.
 */
#include "common/win32/RegistryValues.h"

#include <cwchar>

#include <comsupport/Handle.h>

#include "common/win32/GuidText.h"

using comsupport::RegKey;

const wchar_t kRegistryWriterClass[] = L"lpClass";

namespace {

// The value's bytes when it has exactly `size` of them, whatever its type.
bool ReadExactly(HKEY key, const wchar_t* name, void* value, DWORD size) {
    // Goes in as the buffer's capacity and comes back as the size of the data. A longer value
    // fails in the query; a shorter one succeeds and is refused by the comparison, as when a
    // 2-byte value is read as a DWORD and leaves 2 here.
    DWORD stored = size;
    return RegQueryValueExW(key, name, nullptr, nullptr, static_cast<BYTE*>(value), &stored) == ERROR_SUCCESS &&
           stored == size;
}

template <class T>
T ReadKeyNumber(HKEY key, const wchar_t* name, T defaultValue) {
    T value = 0;
    // A value that is too short may already have overwritten part of the local, so it is returned
    // only when the size matched.
    return ReadExactly(key, name, &value, sizeof(value)) ? value : defaultValue;
}

template <class T>
T ReadRegistryNumber(HKEY root, const wchar_t* subkey, const wchar_t* name, T defaultValue) {
    RegKey key;
    if (key.Open(root, subkey, KEY_READ) != ERROR_SUCCESS) return defaultValue;
    return ReadKeyNumber(key.Get(), name, defaultValue);
}

BOOL WriteRegistryNumber(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD type, const void* value,
                         DWORD size) {
    RegKey key;
    if (key.Create(root, subkey, KEY_WRITE, kRegistryWriterClass, nullptr) != ERROR_SUCCESS) return FALSE;
    RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(value), size);
    return TRUE;
}

bool SetText(HKEY key, const wchar_t* name, const wchar_t* text) {
    // Bytes, not characters, with the terminator included: "abc" gives (3 + 1) * 2 = 8. The text
    // must not be NULL.
    const DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) == ERROR_SUCCESS;
}

}  // namespace

DWORD ReadRegistryDword(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD defaultValue) {
    return ReadRegistryNumber(root, subkey, name, defaultValue);
}

double ReadRegistryDouble(HKEY root, const wchar_t* subkey, const wchar_t* name, double defaultValue) {
    return ReadRegistryNumber(root, subkey, name, defaultValue);
}

DWORD ReadKeyDword(HKEY key, const wchar_t* name, DWORD defaultValue) { return ReadKeyNumber(key, name, defaultValue); }

double ReadKeyDouble(HKEY key, const wchar_t* name, double defaultValue) {
    return ReadKeyNumber(key, name, defaultValue);
}

BOOL WriteRegistryDword(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD value) {
    return WriteRegistryNumber(root, subkey, name, REG_DWORD, &value, sizeof(value));
}

BOOL WriteRegistryDouble(HKEY root, const wchar_t* subkey, const wchar_t* name, double value) {
    return WriteRegistryNumber(root, subkey, name, REG_BINARY, &value, sizeof(value));
}

BOOL WriteRegistrySz(HKEY root, const wchar_t* subkey, const wchar_t* name, const wchar_t* text) {
    // Refused before the key is created, so a NULL text leaves no empty key behind.
    if (!text) return FALSE;
    RegKey key;
    if (key.Create(root, subkey, KEY_WRITE) != ERROR_SUCCESS) return FALSE;
    return SetText(key.Get(), name, text) ? TRUE : FALSE;
}

BOOL SetSourceFilterValue(const wchar_t* subkey, REFCLSID clsid) {
    wchar_t text[kGuidTextBufferCharacters];
    // Formatted first, so that a failure here leaves the registry untouched.
    if (FormatGuidText(text, clsid) != kGuidTextCharacters) return FALSE;
    RegKey key;
    if (key.Create(HKEY_CLASSES_ROOT, subkey, KEY_WRITE) != ERROR_SUCCESS) return FALSE;
    return SetText(key.Get(), L"Source Filter", text) ? TRUE : FALSE;
}

DWORD ReadDwordRenamingValue(HKEY key, const wchar_t* oldName, const wchar_t* newName, HKEY root, const wchar_t* subkey,
                             DWORD defaultValue) {
    DWORD value = 0;
    if (ReadExactly(key, newName, &value, sizeof(value))) {
        // Read only to learn whether the old name holds a 4-byte number; the number itself is
        // dropped, because the new name wins. An old value of another size is left in place.
        DWORD old = 0;
        RegKey target;
        if (ReadExactly(key, oldName, &old, sizeof(old)) && target.Open(root, subkey, KEY_WRITE) == ERROR_SUCCESS) {
            RegDeleteValueW(target.Get(), oldName);
        }
        return value;
    }
    if (!ReadExactly(key, oldName, &value, sizeof(value))) return defaultValue;
    // Changes go through a second handle opened for writing, so the caller's key needs only query
    // rights.
    RegKey target;
    if (target.Open(root, subkey, KEY_WRITE) == ERROR_SUCCESS) {
        RegDeleteValueW(target.Get(), oldName);
        RegSetValueExW(target.Get(), newName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
    // The answer even when the move could not be made; with the key not writable, the old name
    // stays and serves the next call too.
    return value;
}
