// The module's instance handle, kept when the module is attached: the
// dialogs, string resources and the module's own path come from it.
#pragma once

#include <windows.h>

extern HINSTANCE g_moduleInstance;
