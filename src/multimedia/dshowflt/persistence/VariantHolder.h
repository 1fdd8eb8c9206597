// A VARIANT that clears itself.
#pragma once

#include <windows.h>
#include <oleauto.h>

// Copying is deleted because two holders of the same BSTR or interface pointer would each release
// it on destruction.
class CVariantHolder {
public:
    CVariantHolder() { VariantInit(&m_value); }
    CVariantHolder(const CVariantHolder&) = delete;
    CVariantHolder& operator=(const CVariantHolder&) = delete;
    ~CVariantHolder() { (void)VariantClear(&m_value); }

    VARIANT* Get() { return &m_value; }
    const VARIANT* Get() const { return &m_value; }

private:
    VARIANT m_value;
};
