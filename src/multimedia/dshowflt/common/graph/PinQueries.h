// Questions about a pin: its filter, that filter's name and class, the kind
// of stream it carries and the kind of video renderer it belongs to.
#pragma once

#include <windows.h>
#include <strmif.h>

// Stream kinds of GetPinStreamKind.
enum PinStreamKind : int {
    PIN_STREAM_NONE = 0,  // not connected, or no connection type
    PIN_STREAM_VIDEO = 1,
    PIN_STREAM_AUDIO = 2,
    PIN_STREAM_OTHER = 3,
};

// Renderer kinds of GetPinRendererKind: the class of the pin's filter.
enum PinRendererKind : int {
    PIN_RENDERER_NONE = 0,  // another class, or the class cannot be read
    PIN_RENDERER_VIDEO_MIXING = 1,
    PIN_RENDERER_ENHANCED_VIDEO = 2,
    PIN_RENDERER_OVERLAY_MIXER = 3,
    PIN_RENDERER_VIDEO = 4,
};

// The filter that owns the pin, with a reference for the caller; NULL when
// the pin names none. The answer of QueryPinInfo.
HRESULT GetPinOwner(IPin* pin, IBaseFilter** owner);

// A copy of the name of the pin's filter (the caller frees it), or NULL when
// the pin or its filter cannot say.
BSTR GetPinFilterName(IPin* pin);
// TRUE when the name of the pin's filter equals the name exactly.
BOOL PinFilterHasName(IPin* pin, const wchar_t* name);
// The class of the pin's filter; E_POINTER when the pin names no filter.
HRESULT GetPinFilterClassId(IPin* pin, CLSID* clsid);
// The display name of the filter that the object is an interface of, as
// GetFilterDisplayName gives it: S_OK, S_FALSE for the default name, or why
// the object is no filter.
HRESULT GetObjectFilterDisplayName(IUnknown* object, wchar_t* name, int nameCharacters);

int GetPinStreamKind(IPin* pin);
int GetPinRendererKind(IPin* pin);
