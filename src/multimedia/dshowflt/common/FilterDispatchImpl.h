// IDispatch over the module's own type library for one dual interface: the
// type information, loaded once per instance, dispatches to the vtable. The
// library is read from the module's own file (the base classes' module
// handle); a program that carries the library as its own TYPELIB 1 serves
// as the module.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <dshowbase/ClassFactory.h>

template <class Interface, const IID* InterfaceId>
class CFilterDispatchImpl : public Interface {
public:
    CFilterDispatchImpl() : m_typeInfo(nullptr) {}
    virtual ~CFilterDispatchImpl() { ReleaseTypeInfo(); }
    CFilterDispatchImpl(const CFilterDispatchImpl&) = delete;
    CFilterDispatchImpl& operator=(const CFilterDispatchImpl&) = delete;

    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }

    STDMETHODIMP GetTypeInfo(UINT index, LCID /*lcid*/, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return TYPE_E_ELEMENTNOTFOUND;
        HRESULT hr = LoadTypeInfo();
        if (FAILED(hr)) return hr;
        *info = m_typeInfo;
        (*info)->AddRef();
        return S_OK;
    }

    STDMETHODIMP GetIDsOfNames(REFIID /*riid*/, LPOLESTR* names, UINT count, LCID /*lcid*/, DISPID* ids) override {
        // The type information takes the arrays unchecked.
        if (!ids || (count && !names)) return E_INVALIDARG;
        HRESULT hr = LoadTypeInfo();
        if (FAILED(hr)) return hr;
        return m_typeInfo->GetIDsOfNames(names, count, ids);
    }

    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID /*lcid*/, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        HRESULT hr = LoadTypeInfo();
        if (FAILED(hr)) return hr;
        return m_typeInfo->Invoke(static_cast<Interface*>(this), id, flags, params, result, exception, argumentError);
    }

protected:
    // The first call loads; two threads racing keep the first result and
    // release the second.
    HRESULT LoadTypeInfo() {
        if (m_typeInfo) return S_OK;
        wchar_t path[MAX_PATH];
        const DWORD length = GetModuleFileNameW(g_hInst, path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) {
            const DWORD error = GetLastError();
            return error ? static_cast<HRESULT>(0x80070000u | (error & 0xFFFF)) : E_FAIL;
        }
        ITypeLib* library = nullptr;
        HRESULT hr = LoadTypeLib(path, &library);
        if (FAILED(hr)) return hr;
        ITypeInfo* info = nullptr;
        hr = library->GetTypeInfoOfGuid(*InterfaceId, &info);
        library->Release();
        if (FAILED(hr)) return hr;
        if (InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&m_typeInfo), info, nullptr) !=
            nullptr) {
            info->Release();
        }
        return S_OK;
    }

    void ReleaseTypeInfo() {
        ITypeInfo* info = static_cast<ITypeInfo*>(
            InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&m_typeInfo), nullptr));
        if (info) info->Release();
    }

private:
    ITypeInfo* volatile m_typeInfo;
};
