/*
 * Moves registry values between a key and plain structs of type and exact bytes, so that tests can
 * compare them byte for byte. Small builders shape the bytes, one pair of functions reads or
 * stores a single value, and the map versions walk a key on top of that pair. A key or value that
 * cannot be opened or found reads as a value that does not exist, while a key that cannot be
 * created or a value that cannot be set fails the test.
 */
#include "RegistryContents.h"

#include <cstdio>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>

using comsupport::RegKey;

StoredValue Bytes(DWORD type, const std::vector<BYTE>& bytes) {
    StoredValue value;
    value.exists = true;
    value.type = type;
    value.bytes = bytes;
    return value;
}

StoredValue Text(const std::wstring& text, DWORD type) {
    const BYTE* units = reinterpret_cast<const BYTE*>(text.c_str());
    return Bytes(type, std::vector<BYTE>(units, units + (text.size() + 1) * sizeof(wchar_t)));
}

StoredValue TextWithoutTerminator(const std::wstring& text) {
    const BYTE* units = reinterpret_cast<const BYTE*>(text.c_str());
    return Bytes(REG_SZ, std::vector<BYTE>(units, units + text.size() * sizeof(wchar_t)));
}

StoredValue Dword(DWORD number) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&number);
    return Bytes(REG_DWORD, std::vector<BYTE>(bytes, bytes + sizeof(number)));
}

StoredValue Missing() { return StoredValue(); }

StoredValue ReadStoredValue(HKEY root, const std::wstring& subkey, const wchar_t* name) {
    StoredValue value;
    RegKey key;
    if (key.Open(root, subkey.c_str(), KEY_READ) != ERROR_SUCCESS) return value;
    DWORD size = 0;
    // The first query passes no buffer and learns just the type and size; the second fetches that
    // many bytes.
    if (RegQueryValueExW(key.Get(), name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS) return value;
    value.bytes.resize(size);
    if (RegQueryValueExW(key.Get(), name, nullptr, &value.type, size ? value.bytes.data() : nullptr, &size) !=
        ERROR_SUCCESS) {
        ADD_FAILURE() << "value changed while it was read";
        return StoredValue();
    }
    // The second query sets size to the bytes it really returned, so a value that shrank in
    // between loses its zero padding.
    value.bytes.resize(size);
    value.exists = true;
    return value;
}

void StoreValue(HKEY root, const std::wstring& subkey, const wchar_t* name, const StoredValue& value) {
    RegKey key;
    ASSERT_EQ(key.Create(root, subkey.c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
    // Storing a missing value deletes it. The result is ignored because the name may not be there,
    // but the key has been created by now.
    if (!value.exists) {
        RegDeleteValueW(key.Get(), name);
        return;
    }
    // Wine counts a string's terminator in when one follows the data given,
    // so the data is followed by something else: texts stored without their
    // terminator keep their size.
    std::vector<BYTE> data = value.bytes;
    data.push_back(0xFF);
    data.push_back(0xFF);
    // The size leaves out the two extra bytes: a DWORD is passed as 4 bytes out of a buffer of 6.
    ASSERT_EQ(RegSetValueExW(key.Get(), name, 0, value.type, value.bytes.empty() ? nullptr : data.data(),
                             static_cast<DWORD>(value.bytes.size())),
              ERROR_SUCCESS);
}

ValueMap ReadValues(HKEY root, const std::wstring& subkey) {
    ValueMap values;
    for (const std::wstring& name : ValueNames(root, subkey))
        values[name] = ReadStoredValue(root, subkey, name.c_str());
    return values;
}

void StoreValues(HKEY root, const std::wstring& subkey, const ValueMap& values) {
    // Creating the key first means an empty map still leaves a key behind. Values already in the
    // key but not in the map stay.
    CreateRegistryKey(root, subkey);
    for (const auto& value : values) StoreValue(root, subkey, value.first.c_str(), value.second);
}

bool KeyExists(HKEY root, const std::wstring& subkey) {
    RegKey key;
    return key.Open(root, subkey.c_str(), KEY_READ) == ERROR_SUCCESS;
}

void CreateRegistryKey(HKEY root, const std::wstring& subkey) {
    RegKey key;
    ASSERT_EQ(key.Create(root, subkey.c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
}

std::vector<std::wstring> ValueNames(HKEY root, const std::wstring& subkey) {
    std::vector<std::wstring> names;
    RegKey key;
    if (key.Open(root, subkey.c_str(), KEY_READ) != ERROR_SUCCESS) return names;
    // A value name has at most 16383 characters, so this also holds the terminator.
    std::vector<wchar_t> name(16384);
    for (DWORD index = 0;; ++index) {
        // The call overwrites length with the name's own length, so it must be reset to the full
        // buffer each round.
        DWORD length = static_cast<DWORD>(name.size());
        if (RegEnumValueW(key.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name.data(), length);
    }
    return names;
}

std::wstring KeyClass(HKEY root, const std::wstring& subkey) {
    RegKey key;
    if (key.Open(root, subkey.c_str(), KEY_READ) != ERROR_SUCCESS) return L"<no key>";
    wchar_t text[256] = {};
    DWORD length = 256;
    if (RegQueryInfoKeyW(key.Get(), text, &length, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS) {
        return L"<unreadable>";
    }
    return std::wstring(text, length);
}

std::string Describe(const StoredValue& value) {
    if (!value.exists) return "(missing)";
    std::string text = "type " + std::to_string(value.type) + ":";
    // Room for a space, two digits and the terminator. Dword(1) comes out as "type 4: 01 00 00
    // 00".
    char hex[4];
    for (BYTE b : value.bytes) {
        snprintf(hex, sizeof(hex), " %02x", b);
        text += hex;
    }
    return text;
}
