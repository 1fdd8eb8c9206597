/*
 * Replaces the system's filter mapper with one that records. A class factory, once registered with
 * COM, answers each successful creation with the same mapper object, so the calls of different
 * clients end up in one list. CreateCategory, UnregisterFilter and RegisterFilter record their
 * arguments first and only then ask Answer for the result, so a call told to fail is recorded too.
 */
#include "MockFilterMapper.h"

#include <gtest/gtest.h>

#include <uuids.h>

class MockFilterMapper::Factory : public TestComObject<IClassFactory> {
public:
    explicit Factory(MockFilterMapper* mapper) : m_mapper(mapper) {}

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Counted ahead of the checks below, so a creation refused for aggregation or by
        // `creation` still counts; one with a null ppv does not.
        ++m_mapper->m_created;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (FAILED(m_mapper->creation)) return m_mapper->creation;
        return m_mapper->QueryInterface(riid, ppv);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    MockFilterMapper* m_mapper;
};

MockFilterMapper::MockFilterMapper() : m_factory(new Factory(this)) {
    EXPECT_EQ(CreateItemMoniker(L"!", L"KVMockMapper", m_moniker.ReleaseAndGetAddressOf()), S_OK);
}

MockFilterMapper::~MockFilterMapper() {
    // The class object is revoked first, as COM would otherwise still hold a pointer to the
    // deleted factory.
    Uninstall();
    delete m_factory;
}

void MockFilterMapper::Install() {
    ASSERT_EQ(CoRegisterClassObject(CLSID_FilterMapper2, m_factory->Identity(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &m_cookie),
              S_OK);
}

void MockFilterMapper::Uninstall() {
    if (m_cookie) CoRevokeClassObject(m_cookie);
    m_cookie = 0;
}

// Each method has its own count from 0, which failing calls raise as well. After
// Fail("UnregisterFilter", 1, E_FAIL) the first UnregisterFilter answers S_OK, the second E_FAIL
// and the third S_OK again.
HRESULT MockFilterMapper::Answer(const std::string& method) {
    const int nth = m_counts[method]++;
    const auto failure = m_failures.find({method, nth});
    return failure == m_failures.end() ? S_OK : failure->second;
}

STDMETHODIMP MockFilterMapper::CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) {
    Call call;
    call.method = "CreateCategory";
    call.category = category;
    call.merit = merit;
    call.name = description ? description : L"";
    calls.push_back(call);
    return Answer(call.method);
}

STDMETHODIMP MockFilterMapper::UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) {
    Call call;
    call.method = "UnregisterFilter";
    call.category = category ? *category : GUID_NULL;
    call.filter = filter;
    // Tells a null instance from an empty one, since both are stored as an empty string.
    call.instanceGiven = instance != nullptr;
    call.instance = instance ? instance : L"";
    calls.push_back(call);
    return Answer(call.method);
}

STDMETHODIMP MockFilterMapper::RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category,
                                              LPCOLESTR instance, const REGFILTER2* registration) {
    Call call;
    call.method = "RegisterFilter";
    call.category = category ? *category : GUID_NULL;
    call.filter = filter;
    call.name = name ? name : L"";
    call.instanceGiven = instance != nullptr;
    call.instance = instance ? instance : L"";
    call.monikerWanted = moniker != nullptr;
    if (registration) {
        call.version = registration->dwVersion;
        call.merit = registration->dwMerit;
        call.pins = registration->cPins;
    }
    calls.push_back(call);
    const HRESULT hr = Answer(call.method);
    // A call told to fail leaves *moniker unwritten.
    if (SUCCEEDED(hr) && moniker) m_moniker.CopyTo(moniker);
    return hr;
}

STDMETHODIMP MockFilterMapper::EnumMatchingFilters(IEnumMoniker**, DWORD, WINBOOL, DWORD, WINBOOL, DWORD, const GUID*,
                                                   const REGPINMEDIUM*, const CLSID*, WINBOOL, WINBOOL, DWORD,
                                                   const GUID*, const REGPINMEDIUM*, const CLSID*) {
    return E_NOTIMPL;
}
