// The module-level entry points over the module's table of templates.
#include "dshowbase/ClassFactory.h"

#include <new>

// Stores the module handle, which AMovieDllRegisterServer2 later needs to find the module's path,
// then runs each template's optional init routine with TRUE on load and FALSE on unload. Thread
// notifications do nothing, and a load is never refused here.
BOOL WINAPI DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID /*reserved*/) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        g_hInst = instance;
        for (int i = 0; i < g_cTemplates; ++i) {
            if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(TRUE, g_Templates[i].m_ClsID);
        }
        break;
    case DLL_PROCESS_DETACH:
        for (int i = 0; i < g_cTemplates; ++i) {
            if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(FALSE, g_Templates[i].m_ClsID);
        }
        break;
    default:
        break;
    }
    return TRUE;
}

HRESULT BaseDllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Tested before the table search, so an unsupported interface gives E_NOINTERFACE even when
    // the class is unknown too.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;

    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate* factory = &g_Templates[i];
        if (!factory->IsClassID(clsid)) continue;
        CClassFactory* classFactory = new (std::nothrow) CClassFactory(factory);
        if (!classFactory) return E_OUTOFMEMORY;
        // A new factory starts with a count of zero; this first reference becomes the caller's.
        classFactory->AddRef();
        *ppv = static_cast<IClassFactory*>(classFactory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Either a server lock or a live object is enough to keep the module loaded.
HRESULT BaseDllCanUnloadNow() {
    return (CClassFactory::IsLocked() || CBaseObject::ObjectsActive() != 0) ? S_FALSE : S_OK;
}
