// CKVFrmKeep: creation and the order of its parts, interface lookup, IFileSinkFilter, the pages, IKMAVBase.
#include "filter/KVFrmKeep.h"

#include <cwchar>
#include <memory>
#include <new>
#include <utility>

#include <comsupport/TaskMem.h>

#include "common/FilterSettingsKey.h"
#include "common/Trace.h"
#include "filter/KVFrmKeepFilter.h"
#include "filter/KVFrmKeepGuids.h"
#include "filter/KVFrmKeepInputPin.h"
#include "filter/MuxPosPassThru.h"
#include "persistence/ArchiveVersioningEnabled.h"

using comsupport::TaskMem;

const wchar_t kFilterSettingsKey[] = L"SOFTWARE\\KOVA\\DShow\\Filters\\KVFrmKeep2";

namespace {
const wchar_t kDisplayName[] = L"KOVA Framekeep (2)";
}  // namespace

CUnknown* WINAPI CKVFrmKeep::CreateInstance(IUnknown* outer, HRESULT* result) {
    CKVFrmKeep* object = new (std::nothrow) CKVFrmKeep(outer, result);
    if (!object) {
        if (result) *result = E_OUTOFMEMORY;
        return nullptr;
    }
    return object;
}

CKVFrmKeep::CKVFrmKeep(IUnknown* outer, HRESULT* result)
    : CUnknown(L"CKVFrmKeep", outer),
      CPersistStream(GetOwner(), result),
      CKDAVCmnImp(kFilterSettingsKey, result),
      m_writingActive(false),
      m_defaultFileTypeIndex(-1),
      m_defaultFileTypeFormat(0xFFFFFFFF),
      m_bitmap(this),
      m_saveOptions(this),
      m_fileInfo(this),
      m_catalogueJoined(false),
      m_settingsLoaded(false),
      m_keepUserSettings(false),
      m_lastErrorText(),
      m_lastErrorCode(1),
      m_lastPromptAnswer(1),
      m_hasPalette(false),
      m_palette(),
      m_width(0),
      m_height(0),
      m_frameCount(0),
      m_bitCount(0),
      m_avgTimePerFrame(0),
      m_applyToAll(0),
      m_ownerWindow(nullptr),
      m_fileExists(false),
      m_currentNameUsed(false),
      m_imageSize(0),
      m_moduleDirectory(),
      m_savedDirectory(),
      m_directoryChanged(false),
      m_uniqueIdentifier() {
    // The settings key could not be copied.
    if (result && FAILED(*result)) return;
    // Every pass begins with the version value; this object's are version 1.
    ArchiveVersioningEnabled = 1;
    Persistence().SetVersion(1);

    HRESULT hr = S_OK;
    m_filter.reset(new (std::nothrow) CKVFrmKeepFilter(this, GetOwner(), &m_filterLock, &hr));
    if (!m_filter || FAILED(hr)) {
        if (result) *result = m_filter ? hr : E_OUTOFMEMORY;
        return;
    }
    m_prompts.SetFilter(m_filter.get());
    m_pin.reset(new (std::nothrow) CKVFrmKeepInputPin(this, m_filter.get(), &m_filterLock, &m_receiveLock, &hr));
    if (!m_pin || FAILED(hr)) {
        if (result) *result = m_pin ? hr : E_OUTOFMEMORY;
        return;
    }

    RecordModuleDirectory();
    FormatCatalogue::AddUser(this);
    m_catalogueJoined = true;
    // The object starts with the settings that a load begins with, so that
    // a load that exchanges nothing leaves a valid selection and a first
    // creation ends with the defaults.
    SelectDefaultFileType();
    StoredSettings defaults;
    TakeStoredSettings(&defaults);
    ApplyLoadDefaults(&defaults);
    (void)PutStoredSettings(defaults);  // no sequence yet
    // No key yet, or values edited by hand: the defaults stand. Stored
    // values that the load refused are still the user's: they are not
    // overwritten by the defaults merely because this object ends.
    if (FAILED(LoadSettings())) m_keepUserSettings = UserKeyHoldsSettings();
    m_settingsLoaded = true;

    wcscpy(m_lastErrorText, L"SUCCESS");
    m_callbackEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

CKVFrmKeep::~CKVFrmKeep() {
    // First, while the serialiser is still this object's; a commit that
    // fails changes nothing. A partly built object loaded nothing to commit.
    if (m_settingsLoaded && !m_keepUserSettings) (void)CommitSettings();
    // The pin, the filter, the pass-through and the callback go next, as
    // their declaration orders them.
    if (m_catalogueJoined) FormatCatalogue::RemoveUser();
}

STDMETHODIMP CKVFrmKeep::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    CAutoLock lock(&m_filterLock);
    if (IsEqualIID(riid, IID_IKMAVBase)) return GetInterface(static_cast<IKMAVBase*>(this), ppv);
    if (IsEqualIID(riid, IID_IFileSinkFilter)) return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IPersistStream)) return GetInterface(static_cast<IPersistStream*>(this), ppv);
    if (IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) || IsEqualIID(riid, IID_IPersist) ||
        IsEqualIID(riid, IID_IMediaEventSink)) {
        return m_filter->NonDelegatingQueryInterface(riid, ppv);
    }
    if (IsEqualIID(riid, IID_IKVFrmKeep) || IsEqualIID(riid, IID_IKVFrmKeep1) || IsEqualIID(riid, IID_IDispatch)) {
        return GetInterface(static_cast<IKVFrmKeep*>(this), ppv);
    }
    if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IMediaSeeking)) return GetPassThru(riid, ppv);
    if (IsEqualIID(riid, IID_IKMMCommon) || IsEqualIID(riid, IID_IKMMCommon1)) {
        return GetInterface(static_cast<IKMMCommon*>(this), ppv);
    }
    if (IsEqualIID(riid, IID_ISpecifyPropertyPages)) {
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CKVFrmKeep::GetPassThru(REFIID riid, void** ppv) {
    if (!m_posPassThru) {
        HRESULT hr = S_OK;
        std::unique_ptr<CMuxPosPassThru> passThru(
            new (std::nothrow) CMuxPosPassThru(GetOwner(), &hr, static_cast<IPin*>(m_pin.get())));
        if (!passThru || FAILED(hr)) {
            *ppv = nullptr;
            return passThru ? hr : E_OUTOFMEMORY;
        }
        m_posPassThru = std::move(passThru);
    }
    return m_posPassThru->NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CKVFrmKeep::StoreFileName(const wchar_t* name) {
    if (!name) return E_POINTER;
    // Under the settings lock, a sequence that Run is starting either took
    // the name before or finds the new one.
    CAutoLock lock(&m_settingsLock);
    if (m_writingActive) return S_FALSE;
    if (wcsnlen(name, kPathUnits) >= kPathUnits) return S_FALSE;
    SetBaseName(name);
    SyncFormatWithFileName();
    return SettingChanged();
}

void CKVFrmKeep::SetTemporaryName(const wchar_t* name) {
    CAutoLock lock(&m_settingsLock);
    SetBaseName(name);
}

bool CKVFrmKeep::IsExistingFilePolicy(LONG value) {
    return value == SAVE_OPTION_OVERWRITE || value == SAVE_OPTION_SKIP || value == SAVE_OPTION_USE_NEXT_NAME;
}

STDMETHODIMP CKVFrmKeep::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* /*type*/) {
    if (!name) return E_POINTER;
    if (wcsnlen(name, kPathUnits) >= kPathUnits) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    return StoreFileName(name);
}

STDMETHODIMP CKVFrmKeep::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) {
    if (!name) return E_POINTER;
    {
        // One name, never half of one that a setter is replacing.
        CAutoLock lock(&m_settingsLock);
        const wchar_t* current = GetBaseName();
        const size_t bytes = (wcslen(current) + 1) * sizeof(wchar_t);
        TaskMem<wchar_t> copy = TaskMem<wchar_t>::Allocate(bytes);
        if (!copy) {
            *name = nullptr;
            return E_OUTOFMEMORY;
        }
        memcpy(copy.Get(), current, bytes);
        *name = copy.Detach();
    }
    // Unconnected, the pin answers VFW_E_NOT_CONNECTED with an empty type; the name is the answer.
    if (type) (void)m_pin->ConnectionMediaType(type);
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::GetPages(CAUUID* pages) {
    if (!pages) return E_FAIL;
    pages->cElems = 2;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(2 * sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    pages->pElems[0] = CLSID_KVFrmKeepProperties;
    pages->pElems[1] = CLSID_KVFrmKeepAbout;
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::GetDisplayName(BSTR* name) {
    if (!name) return E_POINTER;
    *name = SysAllocString(kDisplayName);
    return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CKVFrmKeep::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_KVFrmKeep;
    return S_OK;
}

const wchar_t* CKVFrmKeep::MakeUniqueIdentifier() {
    static const wchar_t kIdentifierRoot[] = L"1.2.999.7";
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const DWORD sum = now.dwHighDateTime + 1338356;
    const DWORD ticks = GetTickCount();
    swprintf(m_uniqueIdentifier, 64, L"%ls.0.1%10lu%05lu%05lu%05u%05lu%05lu%05u", kIdentifierRoot,
             static_cast<unsigned long>(now.dwLowDateTime), static_cast<unsigned long>(sum & 0xFFFF),
             static_cast<unsigned long>((sum >> 16) | (1UL << 28)), static_cast<unsigned>(rand()),
             static_cast<unsigned long>(ticks >> 16), static_cast<unsigned long>(ticks & 0xFFFF),
             static_cast<unsigned>(rand()));
    return m_uniqueIdentifier;
}
