#include "dshowbase/ClassFactory.h"

#include <new>

namespace {
volatile LONG g_serverLocks = 0;
}

HINSTANCE g_hInst = nullptr;

CClassFactory::CClassFactory(const CFactoryTemplate* factory)
    : CBaseObject(L"Class factory"), m_pTemplate(factory), m_cRef(0) {}

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CClassFactory::Release() {
    LONG ref = InterlockedDecrement(&m_cRef);
    if (ref == 0) delete this;
    return static_cast<ULONG>(ref);
}

STDMETHODIMP CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // An aggregated object can only hand its inner IUnknown to the outer one.
    if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;

    HRESULT hr = S_OK;
    CUnknown* object = m_pTemplate->CreateInstance(outer, &hr);
    if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        delete object;
        return hr;
    }
    // The temporary reference makes a failed lookup destroy the object.
    object->NonDelegatingAddRef();
    hr = object->NonDelegatingQueryInterface(riid, ppv);
    object->NonDelegatingRelease();
    return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL lock) {
    if (lock) {
        InterlockedIncrement(&g_serverLocks);
        return S_OK;
    }
    // An unlock without its lock never counts below none: a later lock
    // must still keep the module loaded.
    LONG locks = g_serverLocks;
    while (locks > 0) {
        const LONG seen = InterlockedCompareExchange(&g_serverLocks, locks - 1, locks);
        if (seen == locks) break;
        locks = seen;
    }
    return S_OK;
}

BOOL CClassFactory::IsLocked() { return g_serverLocks > 0; }
