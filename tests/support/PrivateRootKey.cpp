/*
 * Creates a uniquely named key below Software, copies the kept keys into it and then makes the
 * predefined root mean it. The destructor undoes this in reverse: redirection first, then the
 * handles and the key itself. The setters write through m_key, so they need the key but not an
 * active redirection.
 */
#include "PrivateRootKey.h"

#include <atomic>

#include <gtest/gtest.h>

namespace {

// Puts the root's kind into the key name, so keys left in the registry can be told apart.
const wchar_t* KindOf(HKEY root) {
    if (root == HKEY_CURRENT_USER) return L"UserKey";
    if (root == HKEY_CLASSES_ROOT) return L"ClassesKey";
    if (root == HKEY_LOCAL_MACHINE) return L"MachineKey";
    return L"RootKey";
}

}  // namespace

PrivateRootKey::PrivateRootKey(HKEY root, const std::vector<std::wstring>& kept) : m_predefined(root) {
    // Two keys of one process made in the same millisecond must differ too.
    static std::atomic<int> made{0};
    m_name = std::wstring(L"KOVA-Tests-") + KindOf(root) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(++made);
    m_subKey = L"Software\\" + m_name;
    // Directly below Software, which nobody deletes: a shared parent that one
    // process removed while another created below it would fail that creation.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_parent, nullptr) !=
        ERROR_SUCCESS) {
        // A constructor cannot use the ASSERT macros, so it records the failure and returns with
        // m_active still false.
        ADD_FAILURE() << "no HKEY_CURRENT_USER\\Software";
        return;
    }
    RegDeleteTreeW(m_parent, m_name.c_str());
    const LONG created =
        RegCreateKeyExW(m_parent, m_name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
    if (created != ERROR_SUCCESS) {
        ADD_FAILURE() << "no private key (error " << created << ")";
        return;
    }
    // Copying must come before the redirection, while root still reaches the source keys. A kept
    // key that cannot be opened is skipped without a failure.
    for (const std::wstring& subKey : kept) {
        HKEY source = nullptr;
        if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &source) != ERROR_SUCCESS) continue;
        HKEY copy = nullptr;
        if (RegCreateKeyExW(m_key, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &copy, nullptr) ==
            ERROR_SUCCESS) {
            EXPECT_EQ(RegCopyTreeW(source, nullptr, copy), ERROR_SUCCESS) << "cannot keep a key of the real root";
            RegCloseKey(copy);
        }
        RegCloseKey(source);
    }
    m_active = RegOverridePredefKey(root, m_key) == ERROR_SUCCESS;
    EXPECT_TRUE(m_active) << "the root key cannot be redirected";
}

PrivateRootKey::~PrivateRootKey() {
    // A null key gives the predefined root its default meaning back. m_parent was opened before
    // the redirection, so it still reaches the private key for the deletion below.
    if (m_active) RegOverridePredefKey(m_predefined, nullptr);
    if (m_key) RegCloseKey(m_key);
    if (m_parent) {
        RegDeleteTreeW(m_parent, m_name.c_str());
        RegDeleteKeyW(m_parent, m_name.c_str());
        RegCloseKey(m_parent);
    }
}

void PrivateRootKey::SetValue(const wchar_t* subKey, const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
    HKEY key = nullptr;
    // ASSERT_EQ leaves only this function; the caller runs on and has to check for the failure
    // itself.
    ASSERT_EQ(RegCreateKeyExW(m_key, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
    RegCloseKey(key);
}

void PrivateRootKey::SetString(const wchar_t* subKey, const wchar_t* name, const std::wstring& value) {
    // The size is in bytes: "C:\Help" has 7 units, so (7 + 1) * 2 = 16 bytes are stored.
    SetValue(subKey, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void PrivateRootKey::CreateKey(const wchar_t* subKey) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(m_key, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
}
