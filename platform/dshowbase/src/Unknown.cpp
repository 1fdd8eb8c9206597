/*
 * Reference counting and interface lookup for COM objects that can be aggregated, plus a count of
 * live objects. The non-delegating methods work on the object's own m_cRef, while m_pUnknown holds
 * the outer unknown or, without one, the object's own. m_cRef starts at 0, so a creator must take
 * a reference before anyone releases one.
 */
#include "dshowbase/Unknown.h"

namespace {
volatile LONG g_objectsActive = 0;
}

CBaseObject::CBaseObject(const wchar_t* name) : m_pName(name) { InterlockedIncrement(&g_objectsActive); }

CBaseObject::~CBaseObject() { InterlockedDecrement(&g_objectsActive); }

LONG CBaseObject::ObjectsActive() { return g_objectsActive; }

CUnknown::CUnknown(const wchar_t* name, IUnknown* outer)
    : CBaseObject(name), m_cRef(0), m_pUnknown(outer ? outer : AsUnknown(static_cast<INonDelegatingUnknown*>(this))) {}

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown)) {
        return GetInterface(AsUnknown(static_cast<INonDelegatingUnknown*>(this)), ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
    LONG ref = InterlockedDecrement(&m_cRef);
    if (ref == 0) {
        // A destructor that hands out and releases interfaces of the dying
        // object must not bring it back to zero a second time.
        m_cRef = 1;
        delete this;
        // The members are gone after the delete, so the result is a literal and not m_cRef.
        return 0;
    }
    return static_cast<ULONG>(ref);
}

HRESULT GetInterface(IUnknown* unk, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = unk;
    unk->AddRef();
    return S_OK;
}
