// Kernel handles, directory searches and registry keys that close themselves.
#pragma once

#include <windows.h>

namespace comsupport {

class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE h) : m_h(h) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : m_h(other.Detach()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }
    ~UniqueHandle() { Reset(); }

    // CreateFile answers INVALID_HANDLE_VALUE, most others NULL: both mean none.
    bool IsValid() const { return m_h != nullptr && m_h != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_h; }
    HANDLE Detach() {
        HANDLE h = m_h;
        m_h = nullptr;
        return h;
    }
    void Reset(HANDLE h = nullptr) {
        if (IsValid()) CloseHandle(m_h);
        m_h = h;
    }

private:
    HANDLE m_h = nullptr;
};

// A search of FindFirstFile, closed with FindClose.
class UniqueFindHandle {
public:
    UniqueFindHandle() = default;
    explicit UniqueFindHandle(HANDLE h) : m_h(h) {}
    UniqueFindHandle(const UniqueFindHandle&) = delete;
    UniqueFindHandle& operator=(const UniqueFindHandle&) = delete;
    UniqueFindHandle(UniqueFindHandle&& other) noexcept : m_h(other.m_h) { other.m_h = INVALID_HANDLE_VALUE; }
    ~UniqueFindHandle() {
        if (IsValid()) FindClose(m_h);
    }

    bool IsValid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    HANDLE Get() const { return m_h; }

private:
    HANDLE m_h = INVALID_HANDLE_VALUE;
};

class RegKey {
public:
    RegKey() = default;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    RegKey(RegKey&& other) noexcept : m_key(other.m_key) { other.m_key = nullptr; }
    ~RegKey() { Reset(); }

    LONG Open(HKEY root, const wchar_t* subkey, REGSAM access) {
        Reset();
        return RegOpenKeyExW(root, subkey, 0, access, &m_key);
    }
    LONG Create(HKEY root, const wchar_t* subkey, REGSAM access) {
        return Create(root, subkey, access, nullptr, nullptr);
    }
    // With a class string for a key that is created, and whether it was
    // (REG_CREATED_NEW_KEY) or existed (REG_OPENED_EXISTING_KEY).
    LONG Create(HKEY root, const wchar_t* subkey, REGSAM access, const wchar_t* className, DWORD* disposition) {
        Reset();
        return RegCreateKeyExW(root, subkey, 0, const_cast<wchar_t*>(className), REG_OPTION_NON_VOLATILE, access,
                               nullptr, &m_key, disposition);
    }
    void Reset() {
        if (m_key) RegCloseKey(m_key);
        m_key = nullptr;
    }
    HKEY Get() const { return m_key; }
    // Hands the open key to the caller, who closes it.
    HKEY Detach() {
        HKEY key = m_key;
        m_key = nullptr;
        return key;
    }
    explicit operator bool() const { return m_key != nullptr; }

private:
    HKEY m_key = nullptr;
};

}  // namespace comsupport
