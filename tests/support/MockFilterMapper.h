// A filter mapper of the test's own that records every call and fails the
// ones it is told to. While installed it is what CoCreateInstance makes for
// CLSID_FilterMapper2 in this process: a class object registered with
// CoRegisterClassObject comes before the registered class.
//
//   ComInit com;
//   MockFilterMapper mapper;
//   mapper.Install();
//   mapper.Fail("RegisterFilter", 0, E_FAIL);    // the first RegisterFilter
//   ...  mapper.calls, mapper.Created()
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>
#include <strmif.h>

#include <comsupport/ComPtr.h>

#include "TestComObject.h"

class MockFilterMapper : public TestComObject<IFilterMapper2> {
public:
    struct Call {
        std::string method;  // "CreateCategory", "RegisterFilter" or "UnregisterFilter"
        CLSID category = GUID_NULL;
        CLSID filter = GUID_NULL;
        std::wstring name;  // the filter's name, or the category's description
        bool instanceGiven = false;
        std::wstring instance;
        bool monikerWanted = false;
        DWORD merit = 0;
        DWORD version = 0;
        ULONG pins = 0;
    };

    MockFilterMapper();
    ~MockFilterMapper() override;

    // Registers the class object (COM must be initialised); every creation
    // answers `creation` (the mapper itself when it succeeds).
    void Install();
    void Uninstall();
    HRESULT creation = S_OK;
    // How many mappers were asked for, whatever they answered.
    int Created() const { return m_created; }

    // The nth call (from 0) of the method answers the result.
    void Fail(const std::string& method, int nth, HRESULT result) { m_failures[{method, nth}] = result; }

    std::vector<Call> calls;
    // The moniker that RegisterFilter hands out; the mapper keeps a reference.
    IMoniker* Moniker() const { return m_moniker.Get(); }

    STDMETHODIMP CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) override;
    STDMETHODIMP UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) override;
    STDMETHODIMP RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category,
                                LPCOLESTR instance, const REGFILTER2* registration) override;
    STDMETHODIMP EnumMatchingFilters(IEnumMoniker**, DWORD, WINBOOL, DWORD, WINBOOL, DWORD, const GUID*,
                                     const REGPINMEDIUM*, const CLSID*, WINBOOL, WINBOOL, DWORD, const GUID*,
                                     const REGPINMEDIUM*, const CLSID*) override;

private:
    class Factory;
    friend class Factory;

    HRESULT Answer(const std::string& method);

    std::map<std::pair<std::string, int>, HRESULT> m_failures;
    std::map<std::string, int> m_counts;
    comsupport::ComPtr<IMoniker> m_moniker;
    Factory* m_factory;
    DWORD m_cookie = 0;
    int m_created = 0;
};
