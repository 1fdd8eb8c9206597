// Self-registration of the module's classes and filters.
#include <cwchar>

#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <dshow.h>

#include <comsupport/ComPtr.h>
#include <comsupport/Handle.h>

#include "dshowbase/ClassFactory.h"
#include "dshowbase/Setup.h"

using comsupport::ComPtr;
using comsupport::RegKey;

namespace {

// Error 2, ERROR_FILE_NOT_FOUND, becomes 0x80070002, the form IgnoreMissing compares against.
HRESULT FromWin32(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

// The registry takes the size in bytes with the terminator included: "Both" is 5 characters and so
// 10 bytes. A null name sets the key's default value.
HRESULT SetStringValue(HKEY key, const wchar_t* name, const wchar_t* value) {
    const DWORD bytes = static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t));
    return FromWin32(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes));
}

// The braced GUID text takes 38 characters and a terminator, so 40 is enough. With the six
// characters of the prefix the result needs 45, which fits the 64 that both callers pass.
HRESULT ClassKeyName(REFCLSID clsid, wchar_t* buffer, size_t capacity) {
    wchar_t text[40];
    if (StringFromGUID2(clsid, text, 40) == 0) return E_UNEXPECTED;
    swprintf(buffer, capacity, L"CLSID\\%ls", text);
    return S_OK;
}

// Writes the class key with its display name, then InprocServer32 below it with the module path
// and threading model. The first failing step ends the work and its error is returned.
HRESULT RegisterServer(const CFactoryTemplate& factory, const wchar_t* modulePath) {
    wchar_t keyName[64];
    HRESULT hr = ClassKeyName(*factory.m_ClsID, keyName, 64);
    if (FAILED(hr)) return hr;
    RegKey classKey;
    hr = FromWin32(classKey.Create(HKEY_CLASSES_ROOT, keyName, KEY_WRITE));
    if (FAILED(hr)) return hr;
    hr = SetStringValue(classKey.Get(), nullptr, factory.m_Name);
    if (FAILED(hr)) return hr;
    RegKey serverKey;
    hr = FromWin32(serverKey.Create(classKey.Get(), L"InprocServer32", KEY_WRITE));
    if (FAILED(hr)) return hr;
    hr = SetStringValue(serverKey.Get(), nullptr, modulePath);
    if (FAILED(hr)) return hr;
    return SetStringValue(serverKey.Get(), L"ThreadingModel", L"Both");
}

HRESULT UnregisterServer(const CFactoryTemplate& factory) {
    wchar_t keyName[64];
    HRESULT hr = ClassKeyName(*factory.m_ClsID, keyName, 64);
    if (FAILED(hr)) return hr;
    // Deletes the class key with everything below it, InprocServer32 included. A key that is
    // already gone counts as success, so unregistering twice does not fail.
    LONG error = RegDeleteTreeW(HKEY_CLASSES_ROOT, keyName);
    return (error == ERROR_FILE_NOT_FOUND) ? S_OK : FromWin32(error);
}

// Removing what is not registered is no failure.
HRESULT IgnoreMissing(HRESULT hr) {
    return (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == VFW_E_NOT_FOUND) ? S_OK : hr;
}

HRESULT RegisterWithMapper2(IFilterMapper2* mapper, const AMOVIESETUP_FILTER& setup, BOOL doRegister) {
    if (!doRegister) {
        return IgnoreMissing(mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *setup.clsID));
    }
    REGFILTER2 filter = {};
    // Version 1 of REGFILTER2 is the form whose pins are read from cPins and rgPins, which are
    // filled in below.
    filter.dwVersion = 1;
    filter.dwMerit = setup.dwMerit;
    filter.cPins = setup.nPins;
    filter.rgPins = setup.lpPin;
    return mapper->RegisterFilter(*setup.clsID, setup.strName, nullptr, &CLSID_LegacyAmFilterCategory, nullptr,
                                  &filter);
}

// Fallback for the older mapper, which takes the filter, its pins and their media types in
// separate calls instead of one structure.
HRESULT RegisterWithMapper(IFilterMapper* mapper, const AMOVIESETUP_FILTER& setup, BOOL doRegister) {
    // Runs when registering as well, so that pins and types from an earlier registration do not
    // mix with the new ones.
    HRESULT hr = IgnoreMissing(mapper->UnregisterFilter(*setup.clsID));
    if (!doRegister || FAILED(hr)) return hr;
    hr = mapper->RegisterFilter(*setup.clsID, setup.strName, setup.dwMerit);
    for (UINT p = 0; SUCCEEDED(hr) && p < setup.nPins; ++p) {
        const AMOVIESETUP_PIN& pin = setup.lpPin[p];
        // The connecting filter's class is passed by value here, so an absent one has to become
        // CLSID_NULL.
        hr = mapper->RegisterPin(*setup.clsID, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                                 pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : CLSID_NULL, pin.strConnectsToPin);
        for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; ++t) {
            const AMOVIESETUP_MEDIATYPE& type = pin.lpMediaType[t];
            hr = mapper->RegisterPinType(*setup.clsID, pin.strName, *type.clsMajorType, *type.clsMinorType);
        }
    }
    // Takes back a half-finished registration; the error that caused it is still the one returned.
    if (FAILED(hr)) mapper->UnregisterFilter(*setup.clsID);
    return hr;
}

HRESULT RegisterFilters(BOOL doRegister) {
    ComPtr<IFilterMapper2> mapper2;
    ComPtr<IFilterMapper> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  mapper2.ReleaseAndGetVoidAddress());
    // Only one of the two mappers is ever set, and the loop below picks its path by testing
    // mapper2.
    if (FAILED(hr)) {
        hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                              mapper.ReleaseAndGetVoidAddress());
        if (FAILED(hr)) return hr;
    }
    for (int i = 0; i < g_cTemplates; ++i) {
        const AMOVIESETUP_FILTER* setup = g_Templates[i].m_pAMovieSetup_Filter;
        // A template without setup data is a plain COM class and has nothing to tell the mapper.
        if (!setup) continue;
        hr = mapper2 ? RegisterWithMapper2(mapper2.Get(), *setup, doRegister)
                     : RegisterWithMapper(mapper.Get(), *setup, doRegister);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Joins the multithreaded apartment for the call; a thread already in a
// single-threaded one stays there and can still use the in-process mapper.
class ComForCall {
public:
    ComForCall() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComForCall() {
        // S_FALSE, meaning COM was already initialized on this thread, also counts as success and
        // needs its matching CoUninitialize. RPC_E_CHANGED_MODE took no reference and must not be
        // balanced.
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    HRESULT Usable() const { return (SUCCEEDED(m_hr) || m_hr == RPC_E_CHANGED_MODE) ? S_OK : m_hr; }

private:
    HRESULT m_hr;
};

}  // namespace

// Registers or removes all templates of the module. Registering writes the class keys first and
// then the filters, and stops at the first error; removing goes the other way round and carries on
// past errors.
HRESULT AMovieDllRegisterServer2(BOOL doRegister) {
    wchar_t modulePath[MAX_PATH];
    const DWORD length = GetModuleFileNameW(g_hInst, modulePath, MAX_PATH);
    // A returned length equal to the buffer size means the path was cut off, and a truncated path
    // must not reach the registry.
    if (length == 0 || length >= MAX_PATH) return E_FAIL;

    ComForCall com;
    HRESULT hr = com.Usable();
    if (FAILED(hr)) return hr;

    if (doRegister) {
        for (int i = 0; i < g_cTemplates; ++i) {
            hr = RegisterServer(g_Templates[i], modulePath);
            if (FAILED(hr)) return hr;
        }
        return RegisterFilters(TRUE);
    }
    // The filters first, while their classes are still registered.
    hr = RegisterFilters(FALSE);
    for (int i = 0; i < g_cTemplates; ++i) {
        HRESULT removed = UnregisterServer(g_Templates[i]);
        // Keeps the first error while the remaining classes are still removed.
        if (SUCCEEDED(hr)) hr = removed;
    }
    return hr;
}
