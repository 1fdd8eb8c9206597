#include "PrivateRegistryKey.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Directly below Software, which nobody deletes: a shared parent that one
// process removed while another created below it would fail that creation.
constexpr wchar_t kParent[] = L"Software";
constexpr wchar_t kPrivatePrefix[] = L"KOVA-Tests-Key-";

// The active redirections of the process, oldest first.
std::mutex g_redirectionsLock;
std::vector<const PrivateRegistryKey*> g_redirections;

// The parent below the real HKEY_CURRENT_USER, opened before any
// redirection of it: the private keys live there whatever HKEY_CURRENT_USER
// means at the moment. (The predefined key itself cannot be opened for
// that: without a subkey name the open answers the predefined handle.)
HKEY RealParentKey() {
    static const HKEY real = [] {
        HKEY key = nullptr;
        return RegOpenKeyExW(HKEY_CURRENT_USER, kParent, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS ? key : nullptr;
    }();
    return real;
}

// The key as the predefined key means it now: the real key, or the private
// key of the newest redirection of it. Called under the lock.
HKEY CurrentMeaning(HKEY predefined) {
    HKEY current = predefined;
    for (const PrivateRegistryKey* other : g_redirections) {
        if (other->Predefined() == predefined) current = other->Root();
    }
    return current;
}

}  // namespace

void PrivateRegistryKey::CopyFromReal(const std::wstring& subKey) {
    HKEY source = nullptr;
    if (RegOpenKeyExW(CurrentMeaning(m_predefined), subKey.c_str(), 0, KEY_READ, &source) != ERROR_SUCCESS) return;
    HKEY copy = nullptr;
    if (RegCreateKeyExW(m_root, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &copy, nullptr) ==
        ERROR_SUCCESS) {
        if (RegCopyTreeW(source, nullptr, copy) != ERROR_SUCCESS) m_error = ERROR_CANTREAD;
        RegCloseKey(copy);
    }
    RegCloseKey(source);
}

bool PrivateRegistryKey::SetValue(const wchar_t* subKey, const wchar_t* name, DWORD type, const void* data,
                                  DWORD bytes) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(m_root, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const bool stored = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes) == ERROR_SUCCESS;
    RegCloseKey(key);
    return stored;
}

bool PrivateRegistryKey::SetString(const wchar_t* subKey, const wchar_t* name, const std::wstring& value) {
    return SetValue(subKey, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool PrivateRegistryKey::CreateKey(const wchar_t* subKey) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(m_root, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

PrivateRegistryKey::PrivateRegistryKey(HKEY predefined, const std::vector<std::wstring>& kept)
    : m_predefined(predefined) {
    static std::atomic<int> made{0};
    const std::lock_guard<std::mutex> lock(g_redirectionsLock);
    const HKEY parent = RealParentKey();
    if (!parent) {
        m_error = ERROR_INVALID_HANDLE;
        return;
    }
    // Two keys of one process made in the same millisecond must differ too.
    m_name = kPrivatePrefix + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount()) + L"-" +
             std::to_wstring(++made);
    m_subKey = std::wstring(kParent) + L"\\" + m_name;
    RegDeleteTreeW(parent, m_name.c_str());
    m_error = RegCreateKeyExW(parent, m_name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_root, nullptr);
    if (m_error != ERROR_SUCCESS) {
        m_root = nullptr;
        return;
    }
    for (const std::wstring& subKey : kept) CopyFromReal(subKey);
    m_error = RegOverridePredefKey(m_predefined, m_root);
    m_active = m_error == ERROR_SUCCESS;
    if (m_active) g_redirections.push_back(this);
}

PrivateRegistryKey::~PrivateRegistryKey() {
    const std::lock_guard<std::mutex> lock(g_redirectionsLock);
    if (m_active) {
        g_redirections.erase(std::find(g_redirections.begin(), g_redirections.end(), this));
        // The newest redirection of the same key left, else the key itself.
        HKEY previous = nullptr;
        for (const PrivateRegistryKey* other : g_redirections) {
            if (other->m_predefined == m_predefined) previous = other->m_root;
        }
        RegOverridePredefKey(m_predefined, previous);
    }
    if (m_root) RegCloseKey(m_root);
    const HKEY parent = RealParentKey();
    if (parent && !m_name.empty()) {
        RegDeleteTreeW(parent, m_name.c_str());
        RegDeleteKeyW(parent, m_name.c_str());
    }
}
