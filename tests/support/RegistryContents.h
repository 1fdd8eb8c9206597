// What a registry key holds, read and written as the tests state it: values
// with their type and exact bytes, value names, key classes.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <windows.h>

struct StoredValue {
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;

    bool operator==(const StoredValue& other) const {
        return exists == other.exists && type == other.type && bytes == other.bytes;
    }
};

// A value with these bytes; a text's units with its terminator.
StoredValue Bytes(DWORD type, const std::vector<BYTE>& bytes);
StoredValue Text(const std::wstring& text, DWORD type = REG_SZ);
StoredValue TextWithoutTerminator(const std::wstring& text);
StoredValue Dword(DWORD value);
StoredValue Missing();

StoredValue ReadStoredValue(HKEY root, const std::wstring& subkey, const wchar_t* name);
void StoreValue(HKEY root, const std::wstring& subkey, const wchar_t* name, const StoredValue& value);
bool KeyExists(HKEY root, const std::wstring& subkey);

// A key's values by name.
using ValueMap = std::map<std::wstring, StoredValue>;
ValueMap ReadValues(HKEY root, const std::wstring& subkey);
void StoreValues(HKEY root, const std::wstring& subkey, const ValueMap& values);
void CreateRegistryKey(HKEY root, const std::wstring& subkey);
// Names in the registry's order of enumeration.
std::vector<std::wstring> ValueNames(HKEY root, const std::wstring& subkey);
// The class string the key was created with.
std::wstring KeyClass(HKEY root, const std::wstring& subkey);

// For failure messages.
std::string Describe(const StoredValue& value);
inline void PrintTo(const StoredValue& value, std::ostream* os) { *os << Describe(value); }
