// The filter module loaded into the test process, as COM would load it.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <comsupport/ComPtr.h>
#include <comsupport/Module.h>

class FilterModule {
public:
    FilterModule();
    FilterModule(const FilterModule&) = delete;
    FilterModule& operator=(const FilterModule&) = delete;

    bool Loaded() const { return static_cast<bool>(m_module); }
    HMODULE Handle() const { return m_module.Get(); }

    HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) const;
    HRESULT CanUnloadNow() const;
    HRESULT Register() const;
    HRESULT Unregister() const;

    // A new object of the class through the module's class factory.
    template <class T>
    HRESULT Create(REFCLSID clsid, REFIID riid, comsupport::ComPtr<T>* object, IUnknown* outer = nullptr) const {
        return CreateRaw(clsid, outer, riid, object->ReleaseAndGetVoidAddress());
    }
    HRESULT CreateRaw(REFCLSID clsid, IUnknown* outer, REFIID riid, void** ppv) const;

private:
    comsupport::UniqueModule m_module;
};

// Class identifiers of the module.
extern const CLSID kClsidFilter;
extern const CLSID kClsidPropertyPage;
extern const CLSID kClsidAboutPage;
