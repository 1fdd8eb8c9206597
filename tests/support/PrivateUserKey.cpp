#include "PrivateUserKey.h"

#include <atomic>

#include <gtest/gtest.h>

namespace {
// Directly below Software, which nobody deletes: a shared parent that one
// process removed while another created below it would fail that creation.
constexpr wchar_t kPrivatePrefix[] = L"Software\\KOVA-Tests-UserKey-";
}  // namespace

PrivateUserKey::PrivateUserKey() {
    static std::atomic<int> made{0};
    m_subKey = kPrivatePrefix + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount()) + L"-" +
               std::to_wstring(++made);
    RegDeleteTreeW(HKEY_CURRENT_USER, m_subKey.c_str());
    const LONG created =
        RegCreateKeyExW(HKEY_CURRENT_USER, m_subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_root, nullptr);
    if (created != ERROR_SUCCESS) {
        ADD_FAILURE() << "no private user key (error " << created << ")";
        return;
    }
    m_active = RegOverridePredefKey(HKEY_CURRENT_USER, m_root) == ERROR_SUCCESS;
    EXPECT_TRUE(m_active) << "HKEY_CURRENT_USER cannot be redirected";
}

PrivateUserKey::~PrivateUserKey() {
    if (m_active) RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (m_root) RegCloseKey(m_root);
    RegDeleteTreeW(HKEY_CURRENT_USER, m_subKey.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, m_subKey.c_str());
}
