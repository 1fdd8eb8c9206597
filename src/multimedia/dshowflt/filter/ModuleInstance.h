// The module's instance handle: the dialogs, string resources and the
// module's own path come from it. It is the base classes' g_hInst, which
// DllEntryPoint keeps when the module is attached, under the name the
// filter's code uses.
#pragma once

#include <windows.h>

#include <dshowbase/ClassFactory.h>

inline HINSTANCE& g_moduleInstance = g_hInst;
