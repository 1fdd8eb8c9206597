/*
 * Loads the filter module and calls its COM exports directly, so a class can be created without
 * being registered. The constructor loads the library and each method looks its export up by name
 * on every call. When the load or the lookup failed, the method answers E_FAIL.
 */
#include "ModuleLoader.h"

#include "TestPaths.h"

using comsupport::ComPtr;

const CLSID kClsidFilter = {0x99cbe1b3, 0xa7ef, 0x4fd4, {0x96, 0xf8, 0xc2, 0xe9, 0x14, 0x9b, 0xfb, 0x20}};
const CLSID kClsidPropertyPage = {0x467a3073, 0xe283, 0x4cb3, {0x83, 0x35, 0x67, 0x78, 0xf3, 0xb2, 0x76, 0xb6}};
const CLSID kClsidAboutPage = {0x42806735, 0x9283, 0x4bb8, {0xaf, 0x5e, 0xa2, 0x60, 0x85, 0x7d, 0x8d, 0x27}};

namespace {
template <class F>
F Export(HMODULE module, const char* name) {
    // GetProcAddress returns a generic function pointer, so F must match the export's real
    // signature and calling convention; the cast checks neither.
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}
}  // namespace

FilterModule::FilterModule() : m_module(LoadLibraryW(ModulePath().c_str())) {}

HRESULT FilterModule::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) const {
    auto get = Export<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(m_module.Get(), "DllGetClassObject");
    return get ? get(clsid, riid, ppv) : E_FAIL;
}

HRESULT FilterModule::CanUnloadNow() const {
    auto canUnload = Export<HRESULT(WINAPI*)()>(m_module.Get(), "DllCanUnloadNow");
    return canUnload ? canUnload() : E_FAIL;
}

HRESULT FilterModule::Register() const {
    auto reg = Export<HRESULT(WINAPI*)()>(m_module.Get(), "DllRegisterServer");
    return reg ? reg() : E_FAIL;
}

HRESULT FilterModule::Unregister() const {
    auto unreg = Export<HRESULT(WINAPI*)()>(m_module.Get(), "DllUnregisterServer");
    return unreg ? unreg() : E_FAIL;
}

// The factory is released on return, while the created object keeps its own reference. COM lets a
// non-null outer ask only for IID_IUnknown here.
HRESULT FilterModule::CreateRaw(REFCLSID clsid, IUnknown* outer, REFIID riid, void** ppv) const {
    ComPtr<IClassFactory> factory;
    HRESULT hr = GetClassObject(clsid, IID_IClassFactory, factory.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(outer, riid, ppv);
}
