/*
 * Finds a display name by asking three sources in turn and stopping at the first that answers: the
 * filter's own interface, the registered class name and the name in the graph. Each helper writes
 * to the caller's buffer and reports whether it succeeded; a later source or the default
 * overwrites what was there.
 */
#include "common/help/FilterDisplayName.h"

#include <cwchar>

#include <strsafe.h>

#include <comsupport/Bstr.h>
#include <comsupport/ComPtr.h>

#include "common/IKMAVBase.h"
#include "common/trace/ClsidNames.h"

const wchar_t kDefaultFilterDisplayName[] = L"KOVA Multimedia Component";

namespace {

bool OwnName(IBaseFilter* filter, wchar_t* out, size_t outUnits) {
    comsupport::ComPtr<IKMAVBase> named;
    if (FAILED(filter->QueryInterface(IID_IKMAVBase, named.ReleaseAndGetVoidAddress())) || !named) return false;
    comsupport::Bstr name;
    if (FAILED(named->GetDisplayName(name.ReleaseAndGetAddressOf()))) return false;
    // Copies at most Length() units and still terminates when the buffer cuts the name. An empty
    // name counts as an answer here, unlike in NameInGraph.
    StringCchCopyNW(out, outUnits, name.Get() ? name.Get() : L"", name.Length());
    return true;
}

bool RegisteredName(IBaseFilter* filter, wchar_t* out, int outUnits) {
    CLSID clsid = {};
    return SUCCEEDED(filter->GetClassID(&clsid)) && GetClsidFriendlyName(clsid, out, outUnits);
}

bool NameInGraph(IBaseFilter* filter, wchar_t* out, size_t outUnits) {
    FILTER_INFO info = {};
    const HRESULT hr = filter->QueryFilterInfo(&info);
    // The graph comes with a reference whatever the answer.
    comsupport::ComPtr<IFilterGraph> graph = comsupport::ComPtr<IFilterGraph>::Attach(info.pGraph);
    // The count stops at the array's end, even if no terminator is found there.
    const size_t length = wcsnlen(info.achName, sizeof(info.achName) / sizeof(info.achName[0]));
    if (hr != S_OK || length == 0) return false;
    StringCchCopyNW(out, outUnits, info.achName, length);
    return true;
}

}  // namespace

HRESULT GetFilterDisplayName(IBaseFilter* filter, wchar_t* out, int outUnits) {
    if (!out || outUnits < 1) return E_POINTER;
    const auto units = static_cast<size_t>(outUnits);
    // A null filter skips the sources and gets the default name with S_FALSE.
    if (filter &&
        (OwnName(filter, out, units) || RegisteredName(filter, out, outUnits) || NameInGraph(filter, out, units))) {
        return S_OK;
    }
    StringCchCopyW(out, units, kDefaultFilterDisplayName);
    return S_FALSE;
}
