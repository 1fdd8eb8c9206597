/*
 * Runs the settings commands by passing this object to m_persistence, with the derived object's
 * Serialize supplying the values. The registry pair first asks GetSettingsKey where to go and the
 * file pair first asks get_FilterName; both are virtual, and a failure there ends the command
 * before the front end is called. The memory pair needs neither. The pin and stream questions are
 * plain E_NOTIMPL stubs for a derived filter to replace.
 */
#include "persistence/KDAVCmnImp.h"

#include <comsupport/ComPtr.h>

#include "persistence/XmlDom.h"

using comsupport::Bstr;
using comsupport::ComPtr;

// *result is written only on failure, so the caller sets it to a success code beforehand. A NULL
// key leaves it alone.
CKDAVCmnImp::CKDAVCmnImp(const wchar_t* settingsKey, HRESULT* result) {
    if (!settingsKey) return;
    m_settingsKey.Reset(SysAllocString(settingsKey));
    if (!m_settingsKey && result) *result = E_OUTOFMEMORY;
}

// Both registry commands come through here, so an override moves load and commit together.
HRESULT CKDAVCmnImp::GetSettingsKey(BSTR* key) {
    if (!m_settingsKey) return E_NOTIMPL;
    return m_settingsKey.CopyTo(key);
}

// Leaves the archive untouched, so a derived object without its own Serialize exchanges no values.
HRESULT CKDAVCmnImp::Serialize(CKVArchive* /*archive*/) { return E_NOTIMPL; }

// ------------------------------------------------------- settings commands

STDMETHODIMP CKDAVCmnImp::CommitSettings() {
    Bstr key;
    const HRESULT hr = GetSettingsKey(key.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return m_persistence.SaveToRegistry(HKEY_CURRENT_USER, key.Get(), this);
}

STDMETHODIMP CKDAVCmnImp::LoadSettings() {
    Bstr key;
    const HRESULT hr = GetSettingsKey(key.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return m_persistence.LoadFromRegistry(HKEY_CURRENT_USER, key.Get(), this);
}

STDMETHODIMP CKDAVCmnImp::ExportSettings(BSTR file) {
    comsupport::Bstr name;
    const HRESULT hr = get_FilterName(name.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return m_persistence.SaveToXmlFile(file, name.Get(), this);
}

STDMETHODIMP CKDAVCmnImp::ImportSettings(BSTR file) {
    comsupport::Bstr name;
    // The name is asked for before the format is known, so even an XML import fails without a
    // FilterName.
    const HRESULT hr = get_FilterName(name.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    // The file is parsed once: a document that loads is the one read.
    ComPtr<IXMLDOMDocument> document;
    // Only a document that does not load leads to the INI attempt. Once it has loaded, a failure
    // to take values from it is the final answer.
    if (SUCCEEDED(LoadXmlFile(file, &document))) return m_persistence.LoadFromXmlDocument(document.Get(), this);
    return m_persistence.LoadFromIniFile(file, name.Get(), this);
}

STDMETHODIMP CKDAVCmnImp::LoadFromMemory(char* buffer) {
    // No length comes with the buffer, so it must hold a complete image.
    return m_persistence.LoadFromBuffer(reinterpret_cast<const BYTE*>(buffer), this);
}

STDMETHODIMP CKDAVCmnImp::WriteToMemory(char* buffer, LONG* size) {
    if (!buffer) {
        if (!size) return E_INVALIDARG;
        // A size of 0 tells the caller that no image could be made.
        *size = static_cast<LONG>(static_cast<ULONG>(m_persistence.GetSerializedSize(this)));
        // Still S_OK when the size is 0, so the caller has to test the size as well as the result.
        return S_OK;
    }
    // Without a size there is no room check: the caller must have measured the image first.
    if (!size) return m_persistence.SaveToBuffer(reinterpret_cast<BYTE*>(buffer), this);
    // A negative size counts as no room, where a bare cast would turn -1 into about 4 billion
    // bytes.
    const ULONG room = *size > 0 ? static_cast<ULONG>(*size) : 0;
    // Starts at 0 because it is copied to *size on failure as well as on success.
    ULONG need = 0;
    const HRESULT hr = m_persistence.SaveToSizedBuffer(reinterpret_cast<BYTE*>(buffer), room, &need, this);
    *size = static_cast<LONG>(need);
    return hr;
}

// --------------------------------------- questions the derived object answers

STDMETHODIMP CKDAVCmnImp::get_FilterName(BSTR* /*value*/) { return E_NOTIMPL; }
// This stub and those below leave *value unwritten, so a caller must test the result before using
// it.
STDMETHODIMP CKDAVCmnImp::get_FilterState(LONG* /*value*/) { return E_NOTIMPL; }
STDMETHODIMP CKDAVCmnImp::get_InWidth(LONG /*pin*/, LONG* /*value*/) { return E_NOTIMPL; }
STDMETHODIMP CKDAVCmnImp::get_InHeight(LONG /*pin*/, LONG* /*value*/) { return E_NOTIMPL; }
STDMETHODIMP CKDAVCmnImp::get_OutWidth(LONG /*pin*/, LONG* /*value*/) { return E_NOTIMPL; }
STDMETHODIMP CKDAVCmnImp::get_OutHeight(LONG /*pin*/, LONG* /*value*/) { return E_NOTIMPL; }
STDMETHODIMP CKDAVCmnImp::get_InBits(LONG /*pin*/, LONG* /*value*/) { return E_NOTIMPL; }
STDMETHODIMP CKDAVCmnImp::get_OutBits(LONG /*pin*/, LONG* /*value*/) { return E_NOTIMPL; }
STDMETHODIMP CKDAVCmnImp::get_InChannels(LONG /*pin*/, LONG* /*value*/) { return E_NOTIMPL; }
STDMETHODIMP CKDAVCmnImp::get_OutChannels(LONG /*pin*/, LONG* /*value*/) { return E_NOTIMPL; }
STDMETHODIMP CKDAVCmnImp::get_InBitsPerSample(LONG /*pin*/, LONG* /*value*/) { return E_NOTIMPL; }
STDMETHODIMP CKDAVCmnImp::get_OutBitsPerSample(LONG /*pin*/, LONG* /*value*/) { return E_NOTIMPL; }
STDMETHODIMP CKDAVCmnImp::get_InSamplesPerSec(LONG /*pin*/, LONG* /*value*/) { return E_NOTIMPL; }
STDMETHODIMP CKDAVCmnImp::get_OutSamplesPerSec(LONG /*pin*/, LONG* /*value*/) { return E_NOTIMPL; }
STDMETHODIMP CKDAVCmnImp::get_InputAspectRatioX(LONG /*pin*/, LONG* /*value*/) { return E_NOTIMPL; }
STDMETHODIMP CKDAVCmnImp::get_InputAspectRatioY(LONG /*pin*/, LONG* /*value*/) { return E_NOTIMPL; }
STDMETHODIMP CKDAVCmnImp::get_InputPinStreamSubType(LONG /*pin*/, BSTR* /*value*/) { return E_NOTIMPL; }
