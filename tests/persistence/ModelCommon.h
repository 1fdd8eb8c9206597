// A filter object as far as the common automation base needs one: its
// IUnknown, one input pin, its values (the stand-in settings) and, when a
// test gives one, its name. Made on the stack, it lives as long as its
// scope; made by Create, it goes with its last reference.
#pragma once

#include <string>

#include <windows.h>

#include <comsupport/ComPtr.h>

#include "ModelSettings.h"
#include "persistence/KDAVCmnImp.h"

// The settings key of the filter.
extern const wchar_t kModelSettingsKey[];
// The filter's name, which titles its settings files and names their INI
// section.
extern const wchar_t kFilterName[];

class ModelCommon : public CKDAVCmnImp {
public:
    // No name: FilterName answers as the base does (E_NOTIMPL).
    explicit ModelCommon(const wchar_t* key = kModelSettingsKey, const wchar_t* name = nullptr);
    static comsupport::ComPtr<IKMMCommon> Create(const wchar_t* name);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP get_FilterName(BSTR* value) override;
    STDMETHODIMP get_InputPinsCount(LONG* value) override;
    STDMETHODIMP get_OutputPinsCount(LONG* value) override;
    STDMETHODIMP get_InputPinName(LONG pin, BSTR* value) override;
    STDMETHODIMP get_OutputPinName(LONG pin, BSTR* value) override;
    STDMETHODIMP get_IsKOVAInputPinConnected(LONG pin, VARIANT_BOOL* value) override;
    STDMETHODIMP get_IsKOVAOutputPinConnected(LONG pin, VARIANT_BOOL* value) override;
    STDMETHODIMP get_InputPinStreamType(LONG pin, LONG* value) override;
    STDMETHODIMP get_OutputPinStreamType(LONG pin, LONG* value) override;

    HRESULT Serialize(CKVArchive* archive) override;
    HRESULT CreateLoadScratch(IKVLoadScratch** scratch) override;

    HRESULT constructed = S_OK;
    ModelSettings settings;
    bool failPasses = false;

private:
    volatile LONG m_references = 1;
    bool m_named;
    std::wstring m_name;
};
