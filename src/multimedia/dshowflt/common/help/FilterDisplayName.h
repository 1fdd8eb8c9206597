// The name a filter goes by on the About page.
#pragma once

#include <windows.h>
#include <strmif.h>

// The default when the filter says nothing of itself.
extern const wchar_t kDefaultFilterDisplayName[];

// The first that answers: the filter's own IKMAVBase name, the name its
// class is registered under, the name it has in its graph. S_OK with such
// a name, S_FALSE with kDefaultFilterDisplayName, cut to outUnits units;
// E_POINTER without an output.
HRESULT GetFilterDisplayName(IBaseFilter* filter, wchar_t* out, int outUnits);
