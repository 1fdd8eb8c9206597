/*
 * Answers questions about a pin by way of the filter that owns it or the media type of its
 * connection. GetPinOwner is the base of the name, class and renderer queries, which hold the
 * owner only for the length of the call. Queries that return a kind or a name turn failures into a
 * "none" value, NULL or FALSE, while those returning HRESULT pass the error on.
 */
#include "common/graph/PinQueries.h"

#include <cwchar>

#include <oleauto.h>
#include <dshow.h>

#include <comsupport/ComPtr.h>

#include "common/graph/ConnectionType.h"
#include "common/help/FilterDisplayName.h"

using comsupport::ComPtr;

namespace {

// Not in the platform's headers.
// {FA10746C-9B63-4B6C-BC49-FC300EA5F256}
const CLSID kEnhancedVideoRenderer = {0xfa10746c, 0x9b63, 0x4b6c, {0xbc, 0x49, 0xfc, 0x30, 0x0e, 0xa5, 0xf2, 0x56}};

// Ties a renderer's class ID to the kind that GetPinRendererKind answers.
struct RendererRow {
    const CLSID* clsid;
    int kind;
};

// clang-format off
const RendererRow kRenderers[] = {
    {&CLSID_VideoMixingRenderer, PIN_RENDERER_VIDEO_MIXING},
    {&kEnhancedVideoRenderer,    PIN_RENDERER_ENHANCED_VIDEO},
    {&CLSID_OverlayMixer,        PIN_RENDERER_OVERLAY_MIXER},
    {&CLSID_VideoRenderer,       PIN_RENDERER_VIDEO},
};
// clang-format on

// The filter's name ends within its field even when the filter wrote no
// terminator there.
class PinFilterName {
public:
    // Any failure leaves an empty text and Read() false, which tells a name that could not be read
    // from one that is empty.
    explicit PinFilterName(IPin* pin) : m_read(false) {
        m_text[0] = L'\0';
        ComPtr<IBaseFilter> owner;
        if (FAILED(GetPinOwner(pin, owner.ReleaseAndGetAddressOf())) || !owner) return;
        FILTER_INFO info = {};
        if (FAILED(owner->QueryFilterInfo(&info))) return;
        // QueryFilterInfo hands out a reference on the graph; only the name is wanted, so it is
        // given back at once.
        if (info.pGraph) info.pGraph->Release();
        // The search for the end stops at the field's size. A name filling all 128 characters
        // gives a length of 128, and the terminator goes into the extra element m_text[128].
        const size_t length = wcsnlen(info.achName, MAX_FILTER_NAME);
        wmemcpy(m_text, info.achName, length);
        m_text[length] = L'\0';
        m_read = true;
    }
    bool Read() const { return m_read; }
    const wchar_t* Text() const { return m_text; }

private:
    wchar_t m_text[MAX_FILTER_NAME + 1];
    bool m_read;
};

}  // namespace

HRESULT GetPinOwner(IPin* pin, IBaseFilter** owner) {
    if (!owner) return E_POINTER;
    *owner = nullptr;
    if (!pin) return E_POINTER;
    PIN_INFO info = {};
    const HRESULT hr = pin->QueryPinInfo(&info);
    // QueryPinInfo has already added a reference for the filter, which passes to the caller. The
    // filter can be NULL even on success, so callers test both the result and the pointer.
    if (SUCCEEDED(hr)) *owner = info.pFilter;
    return hr;
}

BSTR GetPinFilterName(IPin* pin) {
    const PinFilterName name(pin);
    // The caller frees the string with SysFreeString. A filter with an empty name gives an empty
    // string, not NULL.
    return name.Read() ? SysAllocString(name.Text()) : nullptr;
}

BOOL PinFilterHasName(IPin* pin, const wchar_t* name) {
    if (!name) return FALSE;
    const PinFilterName filterName(pin);
    // The whole name must match, including upper and lower case.
    return filterName.Read() && wcscmp(filterName.Text(), name) == 0 ? TRUE : FALSE;
}

HRESULT GetPinFilterClassId(IPin* pin, CLSID* clsid) {
    if (!pin || !clsid) return E_POINTER;
    ComPtr<IBaseFilter> owner;
    const HRESULT hr = GetPinOwner(pin, owner.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    if (!owner) return E_POINTER;
    return owner->GetClassID(clsid);
}

HRESULT GetObjectFilterDisplayName(IUnknown* object, wchar_t* name, int nameCharacters) {
    if (!object) return E_POINTER;
    ComPtr<IBaseFilter> filter;
    const HRESULT hr = object->QueryInterface(IID_IBaseFilter, filter.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    return GetFilterDisplayName(filter.Get(), name, nameCharacters);
}

int GetPinStreamKind(IPin* pin) {
    const CConnectionType connection(pin);
    // An unconnected pin ends here, because ConnectionMediaType fails without a connection.
    if (connection.Result() != S_OK) return PIN_STREAM_NONE;
    if (IsEqualGUID(connection.Type().majortype, MEDIATYPE_Video)) return PIN_STREAM_VIDEO;
    if (IsEqualGUID(connection.Type().majortype, MEDIATYPE_Audio)) return PIN_STREAM_AUDIO;
    return PIN_STREAM_OTHER;
}

int GetPinRendererKind(IPin* pin) {
    ComPtr<IBaseFilter> owner;
    // A NULL pin also ends here, through the E_POINTER of GetPinOwner.
    if (FAILED(GetPinOwner(pin, owner.ReleaseAndGetAddressOf())) || !owner) return PIN_RENDERER_NONE;
    CLSID clsid = {};
    if (FAILED(owner->GetClassID(&clsid))) return PIN_RENDERER_NONE;
    for (const RendererRow& row : kRenderers) {
        if (IsEqualCLSID(clsid, *row.clsid)) return row.kind;
    }
    return PIN_RENDERER_NONE;
}
