/*
 * Enters filters in DirectShow filter mapper categories and takes them out again. The two
 * functions that work from a setup record make a mapper of their own and drop it on return, while
 * RegisterFilterInCategory uses the one its caller passes in, so a single mapper can serve several
 * categories. Failures come back as the HRESULT of the step that failed.
 */
#include "common/registration/FilterRegistration.h"

#include <objbase.h>
#include <dshow.h>

#include <comsupport/ComPtr.h>

#include "common/win32/GuidText.h"

using comsupport::ComPtr;

HRESULT CreateFilterMapper(IFilterMapper2** mapper) {
    if (!mapper) return E_POINTER;
    *mapper = nullptr;
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                            reinterpret_cast<void**>(mapper));
}

HRESULT RegisterFilterFromSetup(const AMOVIESETUP_FILTER* setup) {
    if (!setup || !setup->clsID) return E_POINTER;
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateFilterMapper(mapper.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    REGFILTER2 filter = {};
    filter.dwVersion = 1;
    filter.dwMerit = setup->dwMerit;
    filter.cPins = setup->nPins;
    filter.rgPins = setup->lpPin;
    // The name passed as the instance is the one UnregisterFilterFromSetup passes again, so a
    // setup record must keep its strName and clsID between the two calls.
    return mapper->RegisterFilter(*setup->clsID, setup->strName, nullptr, &CLSID_LegacyAmFilterCategory, setup->strName,
                                  &filter);
}

HRESULT UnregisterFilterFromSetup(const AMOVIESETUP_FILTER* setup) {
    if (!setup || !setup->clsID) return E_POINTER;
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateFilterMapper(mapper.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, setup->strName, *setup->clsID);
}

HRESULT RegisterFilterInCategory(IFilterMapper2* mapper, REFCLSID category, const wchar_t* description,
                                 const CFactoryTemplate* factory) {
    if (!mapper || !factory || !factory->m_ClsID) return E_POINTER;
    wchar_t instance[kGuidTextBufferCharacters];
    FormatGuidText(instance, *factory->m_ClsID);
    HRESULT hr = mapper->CreateCategory(category, MERIT_DO_NOT_USE, description);
    if (FAILED(hr)) return hr;

    // Zero initialisation leaves the pin count 0 and the pin array null, which makes this an entry
    // without pins.
    REGFILTER2 filter = {};
    filter.dwVersion = 1;
    filter.dwMerit = MERIT_DO_NOT_USE;
    ComPtr<IMoniker> moniker;
    return mapper->RegisterFilter(*factory->m_ClsID, factory->m_Name, moniker.ReleaseAndGetAddressOf(), &category,
                                  instance, &filter);
}
