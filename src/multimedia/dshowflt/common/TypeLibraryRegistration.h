// Registration of a module's type library (its TYPELIB 1 resource).
#pragma once

#include <windows.h>

// Registers the type library in the file; with showErrors, a failure is
// also shown in a message box.
HRESULT K_RegisterTypeLibrary(const wchar_t* path, BOOL showErrors);
void RegisterModuleTypeLibrary(HINSTANCE module, BOOL showErrors);
// Removes the registration of version 1.0 of the library.
HRESULT UnregisterTypeLibrary(REFGUID libraryId);
// The place for checks before a module unregisters; there are none.
BOOL CanUnregisterServer();
