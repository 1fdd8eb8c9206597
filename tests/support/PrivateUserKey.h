// HKEY_CURRENT_USER of this process redirected to a private key of its own
// for the life of the object, so that test processes running side by side
// never see each other's settings and the prefix's user key stays as it was.
#pragma once

#include <string>

#include <windows.h>

class PrivateUserKey {
public:
    PrivateUserKey();
    ~PrivateUserKey();
    PrivateUserKey(const PrivateUserKey&) = delete;
    PrivateUserKey& operator=(const PrivateUserKey&) = delete;

    bool IsActive() const { return m_active; }
    // The private key under the real HKEY_CURRENT_USER.
    const std::wstring& RealSubKey() const { return m_subKey; }

private:
    std::wstring m_subKey;
    HKEY m_root = nullptr;
    bool m_active = false;
};
