// An object that answers IUnknown and nothing else and counts the
// references others hold on it; the test's own reference counts as one.
#pragma once

#include <unknwn.h>

class CountingUnknown : public IUnknown {
public:
    virtual ~CountingUnknown() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&m_references)); }
    LONG References() const { return m_references; }

private:
    volatile LONG m_references = 1;
};
