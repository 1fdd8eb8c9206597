// A predefined root key of this process (HKEY_CURRENT_USER,
// HKEY_CLASSES_ROOT or HKEY_LOCAL_MACHINE) redirected to a private key of
// its own for the life of the object, so that test processes running side
// by side never see each other's keys and the prefix's stay as they were.
// The keys named as kept are copied from the real root first, so that what
// the process needs of it stays visible:
//
//   PrivateRootKey machine(HKEY_LOCAL_MACHINE, {L"SOFTWARE\\KOVA\\KOVAKITPath"});
//   machine.SetString(L"SOFTWARE\\KOVA\\DShow\\Help", L"Path", L"C:\\Help");
#pragma once

#include <string>
#include <vector>

#include <windows.h>

class PrivateRootKey {
public:
    explicit PrivateRootKey(HKEY root, const std::vector<std::wstring>& kept = {});
    ~PrivateRootKey();
    PrivateRootKey(const PrivateRootKey&) = delete;
    PrivateRootKey& operator=(const PrivateRootKey&) = delete;

    bool IsActive() const { return m_active; }
    // The private key, which the process now sees as the root.
    HKEY Key() const { return m_key; }
    // Where it lives, below the real HKEY_CURRENT_USER\Software.
    const std::wstring& RealSubKey() const { return m_subKey; }

    // A value stored exactly as given, its key made as needed.
    void SetValue(const wchar_t* subKey, const wchar_t* name, DWORD type, const void* data, DWORD bytes);
    // A REG_SZ value with its terminator counted.
    void SetString(const wchar_t* subKey, const wchar_t* name, const std::wstring& value);
    void CreateKey(const wchar_t* subKey);

private:
    HKEY m_predefined;
    HKEY m_parent = nullptr;  // the real HKEY_CURRENT_USER\Software
    std::wstring m_name;      // of the private key below it
    std::wstring m_subKey;
    HKEY m_key = nullptr;
    bool m_active = false;
};
