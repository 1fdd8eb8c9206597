/*
 * Reads an object's reference count and finds services through its site, using nothing but the
 * object's own COM interfaces.
 */
#include "common/graph/ObjectQueries.h"

#include <ocidl.h>
#include <servprov.h>

#include <comsupport/ComPtr.h>

using comsupport::ComPtr;

ULONG GetReferenceCount(IUnknown* object) {
    if (!object) return 0;
    // Only a snapshot: other threads may change the count before the caller looks at it.
    const ULONG count = object->AddRef();
    object->Release();
    return count;
}

HRESULT QueryServiceFromSite(IUnknown* object, REFGUID service, REFIID riid, void** ppv) {
    if (!object || !ppv) return E_POINTER;
    *ppv = nullptr;
    ComPtr<IObjectWithSite> withSite;
    HRESULT hr = object->QueryInterface(IID_IObjectWithSite, withSite.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    ComPtr<IServiceProvider> provider;
    hr = withSite->GetSite(IID_IServiceProvider, provider.ReleaseAndGetVoidAddress());
    // A failing GetSite is not final. An object without IObjectWithSite, however, has already
    // returned that failure above.
    if (FAILED(hr) || !provider) {
        hr = object->QueryInterface(IID_IServiceProvider, provider.ReleaseAndGetVoidAddress());
        if (FAILED(hr)) return hr;
    }
    return provider->QueryService(service, riid, ppv);
}
