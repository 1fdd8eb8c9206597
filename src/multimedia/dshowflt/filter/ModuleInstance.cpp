/*
 * Defines the module's instance handle, null until something assigns it.
 */
#include "filter/ModuleInstance.h"

HINSTANCE g_moduleInstance = nullptr;
