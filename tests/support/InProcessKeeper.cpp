/*
 * Builds the filter object directly through its class, without COM registration, and holds one
 * pointer for each interface the tests use. The catalogue user is added before the object is
 * created and removed after it is released, so the object lives wholly within that catalogue.
 */
#include "InProcessKeeper.h"

#include "kit/KitTestHooks.h"

KnownModules::KnownModules(std::initializer_list<const wchar_t*> present) {
    for (const wchar_t* name : present) m_present.insert(name);
}

// The match is exact, including upper and lower case.
BOOL KnownModules::IsFormatModulePresent(const wchar_t* baseName) { return m_present.count(baseName) ? TRUE : FALSE; }

InProcessKeeper::InProcessKeeper(std::initializer_list<const wchar_t*> modules) : m_modules(modules) {
    // A catalogue user made first decides the rows the object sees.
    FormatCatalogue::AddUser(&m_modules);
    // Set before creation can fail, so the destructor gives the user back on each path.
    m_catalogueUser = true;
    HRESULT hr = S_OK;
    m_object = CKVFrmKeep::CreateInstance(nullptr, &hr);
    if (!m_object) return;
    // A CUnknown object starts with a count of zero; this reference is the one Release gives back.
    m_object->NonDelegatingAddRef();
    if (FAILED(hr)) {
        Release();
        return;
    }
    m_keeper = static_cast<CKVFrmKeep*>(m_object);
    m_object->NonDelegatingQueryInterface(IID_IKVFrmKeep, m_automation.ReleaseAndGetVoidAddress());
    m_object->NonDelegatingQueryInterface(IID_IDispatch, m_dispatch.ReleaseAndGetVoidAddress());
    m_object->NonDelegatingQueryInterface(IID_IBaseFilter, m_filter.ReleaseAndGetVoidAddress());
    m_object->NonDelegatingQueryInterface(IID_IFileSinkFilter, m_sink.ReleaseAndGetVoidAddress());
    m_object->NonDelegatingQueryInterface(IID_IPersistStream, m_persist.ReleaseAndGetVoidAddress());
    m_object->NonDelegatingQueryInterface(IID_IKMMCommon, m_common.ReleaseAndGetVoidAddress());
}

InProcessKeeper::~InProcessKeeper() {
    Release();
    if (m_catalogueUser) FormatCatalogue::RemoveUser();
}

// Needs a live object, so check Created() first.
void InProcessKeeper::Select(LONG row, LONG subType) {
    WriterSettings& settings = m_keeper->Settings();
    settings.fileTypeIndex = row;
    settings.fileSubTypeIndex = subType;
    m_keeper->SelectFormatByIndex();
}

bool InProcessKeeper::FailToolkitCall(const char* entry, int code, LONG count) {
    HMODULE file = m_keeper ? m_keeper->GetFileModule() : nullptr;
    if (!file) return false;
    auto failNext =
        reinterpret_cast<PFN_KVKit_FailNext>(reinterpret_cast<void*>(GetProcAddress(file, "KVKit_FailNext")));
    return failNext && failNext(entry, code, count);
}

// Stops the filter while its interface is still held, then drops the interfaces before the
// object's own reference. The pointers end up null, so the destructor may call this again after a
// test has.
void InProcessKeeper::Release() {
    if (m_filter) m_filter->Stop();
    m_automation.Reset();
    m_dispatch.Reset();
    m_filter.Reset();
    m_sink.Reset();
    m_persist.Reset();
    m_common.Reset();
    if (m_object) m_object->NonDelegatingRelease();
    m_object = nullptr;
    m_keeper = nullptr;
}
