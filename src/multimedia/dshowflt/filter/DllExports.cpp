// The module's four exports and its entry point.
#include <dshowbase/BaseClasses.h>

#include <KVFrmKeep_h.h>

#include "common/TypeLibraryRegistration.h"
#include "common/trace/TraceWriterLink.h"
#include "filter/ModuleInstance.h"

// The base classes' entry keeps the instance handle (g_moduleInstance).
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    // Before the static objects go: at process end the trace writer's link
    // must neither wait nor delete timers.
    if (reason == DLL_PROCESS_DETACH) RecordProcessDetach(reserved);
    return DllEntryPoint(instance, reason, reserved);
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) { return BaseDllGetClassObject(clsid, riid, ppv); }

STDAPI DllCanUnloadNow() {
    const HRESULT hr = BaseDllCanUnloadNow();
    if (hr == S_OK) DetachTraceWriter();
    return hr;
}

STDAPI DllRegisterServer() {
    // A type library that cannot be registered is shown, but only the
    // classes and the filter decide the result.
    RegisterModuleTypeLibrary(g_moduleInstance, TRUE);
    return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer() {
    if (!CanUnregisterServer()) return S_OK;
    UnregisterTypeLibrary(LIBID_KVFrmKeepLib);
    return AMovieDllRegisterServer2(FALSE);
}
