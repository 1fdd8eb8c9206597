/*
 * Loads a type library from a file and enters it in the registry, or removes such an entry by
 * library id. RegisterModuleTypeLibrary finds the module's own path and hands it to
 * K_RegisterTypeLibrary, whose result it drops, so its caller learns of a failure through the
 * trace or the message box.
 */
#include "common/TypeLibraryRegistration.h"

#include <cstdio>
#include <cwchar>

#include <oleauto.h>

#include "common/Trace.h"

namespace {
constexpr size_t kMessageUnits = 260;
}

HRESULT K_RegisterTypeLibrary(const wchar_t* path, BOOL showErrors) {
    ITypeLib* library = nullptr;
    HRESULT hr = LoadTypeLib(path, &library);
    if (FAILED(hr)) {
        Trace("\nK_RegisterTypeLibrary: LoadTypeLib failed 0x%08x", static_cast<unsigned>(hr));
        if (showErrors) {
            // The zero fill, with the last byte withheld from the conversion, keeps this
            // terminated even when the path does not fit.
            char narrowPath[kMessageUnits] = {};
            // A path the code page cannot hold shows what it can.
            WideCharToMultiByte(CP_THREAD_ACP, 0, path, -1, narrowPath, sizeof(narrowPath) - 1, nullptr, nullptr);
            char text[kMessageUnits];
            snprintf(text, sizeof(text), "Failed %s to register type library: %s", GetErrorName(hr), narrowPath);
            MessageBoxA(nullptr, text, "Error", MB_OK);
        }
        return hr;
    }
    hr = RegisterTypeLib(library, const_cast<wchar_t*>(path), nullptr);
    if (FAILED(hr)) {
        Trace("\nK_RegisterTypeLibrary: RegisterTypeLib failed 0x%08x", static_cast<unsigned>(hr));
        if (showErrors) {
            wchar_t text[kMessageUnits];
            swprintf(text, kMessageUnits, L"Failed to register type library: %ls", path);
            MessageBoxW(nullptr, text, L"Error", MB_OK);
        }
    }
    // Reached whether or not registration worked, so the loaded library is released on both paths.
    library->Release();
    return hr;
}

void RegisterModuleTypeLibrary(HINSTANCE module, BOOL showErrors) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut short, so nothing is registered.
    if (length == 0 || length >= MAX_PATH) return;
    K_RegisterTypeLibrary(path, showErrors);
}

HRESULT UnregisterTypeLibrary(REFGUID libraryId) { return UnRegisterTypeLib(libraryId, 1, 0, 0, SYS_WIN32); }

BOOL CanUnregisterServer() { return TRUE; }
