// A BSTR that frees itself.
#pragma once

#include <windows.h>
#include <oleauto.h>

class CBstrHolder {
public:
    CBstrHolder() = default;
    explicit CBstrHolder(BSTR text) : m_text(text) {}
    CBstrHolder(const CBstrHolder&) = delete;
    CBstrHolder& operator=(const CBstrHolder&) = delete;
    CBstrHolder(CBstrHolder&& other) noexcept : m_text(other.Detach()) {}
    CBstrHolder& operator=(CBstrHolder&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }
    ~CBstrHolder() { Reset(); }

    void Reset(BSTR text = nullptr) {
        if (m_text) SysFreeString(m_text);
        m_text = text;
    }
    BSTR Detach() {
        BSTR text = m_text;
        m_text = nullptr;
        return text;
    }
    BSTR Get() const { return m_text; }
    BSTR* ReleaseAndGetAddressOf() {
        Reset();
        return &m_text;
    }
    // For an in-out argument that may replace the string it is given.
    BSTR* GetAddressOf() { return &m_text; }
    // A NULL BSTR is the empty text.
    UINT Length() const { return SysStringLen(m_text); }
    explicit operator bool() const { return m_text != nullptr; }

private:
    BSTR m_text = nullptr;
};
