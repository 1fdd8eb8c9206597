// A VARIANT that clears itself (VariantClear): a string or interface it
// holds is freed or released with it.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace comsupport {

class Variant {
public:
    Variant() { VariantInit(&m_value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    Variant(Variant&& other) noexcept : m_value(other.m_value) { VariantInit(&other.m_value); }
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            (void)Clear();
            m_value = other.m_value;
            VariantInit(&other.m_value);
        }
        return *this;
    }
    ~Variant() { (void)Clear(); }  // fails only for a type no VARIANT can hold

    HRESULT Clear() { return VariantClear(&m_value); }
    const VARIANT& Value() const { return m_value; }
    VARTYPE Type() const { return m_value.vt; }
    // For out-parameters: clears what is held and hands out the slot.
    VARIANT* ReleaseAndGetAddressOf() {
        (void)Clear();
        return &m_value;
    }

    // The value given, copied (a string is duplicated, an interface AddRef'd).
    HRESULT CopyFrom(const VARIANT& value) {
        // The declaration takes the source as non-const; it is only read.
        return VariantCopy(&m_value, const_cast<VARIANT*>(&value));
    }
    // Converts the value in place; on failure it stays as it was.
    HRESULT ChangeType(VARTYPE type) { return VariantChangeType(&m_value, &m_value, 0, type); }
    // Hands the value to a caller's VARIANT, which must be empty; this one
    // is left empty.
    void Detach(VARIANT* out) {
        *out = m_value;
        VariantInit(&m_value);
    }

    void SetLong(LONG value) {
        (void)Clear();
        m_value.vt = VT_I4;
        m_value.lVal = value;
    }
    // A copy of the text; E_OUTOFMEMORY leaves the variant empty.
    HRESULT SetString(const wchar_t* text) {
        (void)Clear();
        BSTR copy = SysAllocString(text ? text : L"");
        if (!copy) return E_OUTOFMEMORY;
        m_value.vt = VT_BSTR;
        m_value.bstrVal = copy;
        return S_OK;
    }

private:
    VARIANT m_value;
};

}  // namespace comsupport
