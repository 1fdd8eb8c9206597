// A predefined registry key of this process (HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE, ...) redirected to a private key of its own for the
// life of the object, so that test processes running side by side never see
// each other's settings and the prefix's own keys stay as they were. The
// private key starts empty and lives below the real HKEY_CURRENT_USER, where
// another process can find it by RealSubKey(). Redirections of one key nest:
// the end of one brings back the one it replaced.
//
// The keys named as kept are copied from the real key first, so that what
// the process needs of it stays visible:
//
//   PrivateRegistryKey machine(HKEY_LOCAL_MACHINE, {L"SOFTWARE\\KOVA\\KOVAKITPath"});
//   EXPECT_TRUE(machine.SetString(L"SOFTWARE\\KOVA\\DShow\\Help", L"Path", L"C:\\Help"));
//
// Without GoogleTest, so that the benchmarks can use it too: a test asserts
// IsActive() and the helpers' answers itself.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

class PrivateRegistryKey {
public:
    explicit PrivateRegistryKey(HKEY predefined, const std::vector<std::wstring>& kept = {});
    ~PrivateRegistryKey();
    PrivateRegistryKey(const PrivateRegistryKey&) = delete;
    PrivateRegistryKey& operator=(const PrivateRegistryKey&) = delete;

    bool IsActive() const { return m_active; }
    // Why the key is not active: the registry's error.
    LONG Error() const { return m_error; }
    // The private key itself, which the predefined key now means.
    HKEY Root() const { return m_root; }
    // The private key below the real HKEY_CURRENT_USER.
    const std::wstring& RealSubKey() const { return m_subKey; }

    // A value stored exactly as given, its key made as needed; false when
    // the registry refused.
    bool SetValue(const wchar_t* subKey, const wchar_t* name, DWORD type, const void* data, DWORD bytes);
    // A REG_SZ value with its terminator counted.
    bool SetString(const wchar_t* subKey, const wchar_t* name, const std::wstring& value);
    bool CreateKey(const wchar_t* subKey);

    HKEY Predefined() const { return m_predefined; }

private:
    // Copies a key of what the predefined key meant before this object.
    void CopyFromReal(const std::wstring& subKey);

    HKEY m_predefined;
    std::wstring m_name;    // below the parent
    std::wstring m_subKey;  // below the real HKEY_CURRENT_USER
    HKEY m_root = nullptr;
    bool m_active = false;
    LONG m_error = ERROR_SUCCESS;
};
