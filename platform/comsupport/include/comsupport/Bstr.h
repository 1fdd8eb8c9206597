// A BSTR that frees itself (SysFreeString).
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace comsupport {

class Bstr {
public:
    Bstr() = default;
    // Takes over a string that the caller owns, such as an out-parameter's.
    explicit Bstr(BSTR text) : m_text(text) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& other) noexcept : m_text(other.Detach()) {}
    Bstr& operator=(Bstr&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }
    ~Bstr() { Reset(); }

    // A new string with the text up to its terminator; empty when the text
    // is NULL or the string cannot be allocated.
    static Bstr Copy(const wchar_t* text) { return Bstr(text ? SysAllocString(text) : nullptr); }
    // A new string of `length` units, which may hold nulls.
    static Bstr Copy(const wchar_t* text, UINT length) { return Bstr(SysAllocStringLen(text, length)); }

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
    // For out-parameters: frees what is held and hands out the slot.
    BSTR* ReleaseAndGetAddressOf() {
        Reset();
        return &m_text;
    }
    explicit operator bool() const { return m_text != nullptr; }
    // Units of the string (a NULL string has none).
    UINT Length() const { return SysStringLen(m_text); }

    // A copy for an interface method's out-parameter.
    HRESULT CopyTo(BSTR* out) const {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!m_text) return S_OK;
        *out = SysAllocStringLen(m_text, SysStringLen(m_text));
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    BSTR m_text = nullptr;
};

}  // namespace comsupport
