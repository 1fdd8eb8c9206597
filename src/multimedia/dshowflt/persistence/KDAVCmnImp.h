// The common automation base of the maker's filter objects: IKMMCommon and
// IKMMCommon1 with the settings commands (registry load and commit under the
// object's settings key, settings files, memory images) over the persistence
// front end, and
// E_NOTIMPL for the questions about the filter, its pins and its streams,
// which a derived filter object answers. The derived object supplies
// IUnknown, the pin members and its values (IKVSerializable::Serialize).
//
// IDispatch comes from the type library of the module that carries the
// base: the filter's module, or a test program with the library as its own.
#pragma once

#include <windows.h>

#include <KVFrmKeep_h.h>
#include <comsupport/Bstr.h>

#include "common/FilterDispatchImpl.h"
#include "persistence/IKVSerializable.h"
#include "persistence/KVPersistenceImpl.h"

class CKDAVCmnImp : public CFilterDispatchImpl<IKMMCommon, &IID_IKMMCommon>, public IKVSerializable {
public:
    // The settings live below HKEY_CURRENT_USER\settingsKey; NULL: nowhere,
    // and the registry commands answer E_NOTIMPL. A key that cannot be
    // copied sets *result to E_OUTOFMEMORY.
    CKDAVCmnImp(const wchar_t* settingsKey, HRESULT* result);
    ~CKDAVCmnImp() override = default;

    // IKMMCommon1
    STDMETHODIMP get_FilterName(BSTR* value) override;
    // An XML settings file titled with FilterName; a FilterName that fails
    // (E_NOTIMPL here) is the answer, and no file is touched.
    STDMETHODIMP ExportSettings(BSTR file) override;
    // An XML settings file, or else (an INI file, a missing, empty or
    // malformed file) the section named FilterName of an INI file. Imports
    // are all or nothing.
    STDMETHODIMP ImportSettings(BSTR file) override;
    STDMETHODIMP LoadSettings() override;
    STDMETHODIMP CommitSettings() override;
    // A memory image as WriteToMemory wrote it; NULL is E_INVALIDARG.
    STDMETHODIMP LoadFromMemory(char* buffer) override;
    // (NULL, &size) measures the image; (buffer, &size) writes it when *size,
    // the room, holds it, else writes nothing, sets *size to the need and
    // answers HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER); (buffer, NULL)
    // writes it whole; (NULL, NULL) is E_INVALIDARG.
    STDMETHODIMP WriteToMemory(char* buffer, LONG* size) override;
    STDMETHODIMP get_FilterState(LONG* value) override;
    STDMETHODIMP get_InWidth(LONG pin, LONG* value) override;
    STDMETHODIMP get_InHeight(LONG pin, LONG* value) override;
    STDMETHODIMP get_OutWidth(LONG pin, LONG* value) override;
    STDMETHODIMP get_OutHeight(LONG pin, LONG* value) override;
    STDMETHODIMP get_InBits(LONG pin, LONG* value) override;
    STDMETHODIMP get_OutBits(LONG pin, LONG* value) override;
    STDMETHODIMP get_InChannels(LONG pin, LONG* value) override;
    STDMETHODIMP get_OutChannels(LONG pin, LONG* value) override;
    STDMETHODIMP get_InBitsPerSample(LONG pin, LONG* value) override;
    STDMETHODIMP get_OutBitsPerSample(LONG pin, LONG* value) override;
    STDMETHODIMP get_InSamplesPerSec(LONG pin, LONG* value) override;
    STDMETHODIMP get_OutSamplesPerSec(LONG pin, LONG* value) override;
    // IKMMCommon
    STDMETHODIMP get_InputAspectRatioX(LONG pin, LONG* value) override;
    STDMETHODIMP get_InputAspectRatioY(LONG pin, LONG* value) override;
    STDMETHODIMP get_InputPinStreamSubType(LONG pin, BSTR* value) override;

    // A copy of the settings key; E_NOTIMPL without one.
    virtual HRESULT GetSettingsKey(BSTR* key);

    // IKVSerializable: the derived object supplies its values.
    HRESULT Serialize(CKVArchive* archive) override;

    // The front end of every command, with the version of its passes.
    CKVPersistenceImpl& Persistence() { return m_persistence; }

private:
    CKVPersistenceImpl m_persistence;
    comsupport::Bstr m_settingsKey;
};
