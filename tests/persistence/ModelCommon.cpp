/*
 * Answers the base's questions about name and pins with fixed values and hands loads and stores to
 * the ModelSettings member. The reference count starts at one, and the Release that brings it to
 * zero deletes the object, so one made on the stack must get no more Release than AddRef calls.
 */
#include "ModelCommon.h"

const wchar_t kModelSettingsKey[] = L"SOFTWARE\\KOVA\\DShow\\Filters\\KVFrmKeep2";
const wchar_t kFilterName[] = L"KOVA Framekeep (2)";

namespace {

HRESULT Answer(LONG* value, LONG answer) {
    if (!value) return E_POINTER;
    *value = answer;
    return S_OK;
}

}  // namespace

// m_named keeps a null name apart from an empty one: null leaves get_FilterName to the base, while
// L"" is answered with S_OK and an empty string.
ModelCommon::ModelCommon(const wchar_t* key, const wchar_t* name)
    : CKDAVCmnImp(key, &constructed), m_named(name != nullptr), m_name(name ? name : L"") {
    Persistence().SetVersion(1);
}

comsupport::ComPtr<IKMMCommon> ModelCommon::Create(const wchar_t* name) {
    return comsupport::ComPtr<IKMMCommon>::Attach(new ModelCommon(kModelSettingsKey, name));
}

STDMETHODIMP ModelCommon::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // All four interfaces get the same pointer, which keeps the object's IUnknown identity the
    // same whichever one is asked for.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IKMMCommon1) ||
        IsEqualIID(riid, IID_IKMMCommon)) {
        *ppv = static_cast<IKMMCommon*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) ModelCommon::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }

STDMETHODIMP_(ULONG) ModelCommon::Release() {
    const LONG references = InterlockedDecrement(&m_references);
    if (references == 0) delete this;
    // The count comes from the local copy, since the member is gone after delete.
    return static_cast<ULONG>(references);
}

STDMETHODIMP ModelCommon::get_FilterName(BSTR* value) {
    if (!m_named) return CKDAVCmnImp::get_FilterName(value);
    if (!value) return E_POINTER;
    *value = SysAllocStringLen(m_name.c_str(), static_cast<UINT>(m_name.size()));
    return *value ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ModelCommon::get_InputPinsCount(LONG* value) { return Answer(value, 1); }
// There is no output pin, so every question about one is E_UNEXPECTED and leaves the caller's
// value alone. The input pin methods ignore the pin number.
STDMETHODIMP ModelCommon::get_OutputPinsCount(LONG* /*value*/) { return E_UNEXPECTED; }

STDMETHODIMP ModelCommon::get_InputPinName(LONG /*pin*/, BSTR* value) {
    if (!value) return E_POINTER;
    *value = SysAllocString(L"Input");
    return *value ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ModelCommon::get_OutputPinName(LONG /*pin*/, BSTR* /*value*/) { return E_UNEXPECTED; }

STDMETHODIMP ModelCommon::get_IsKOVAInputPinConnected(LONG /*pin*/, VARIANT_BOOL* value) {
    if (!value) return E_POINTER;
    *value = VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP ModelCommon::get_IsKOVAOutputPinConnected(LONG /*pin*/, VARIANT_BOOL* /*value*/) { return E_UNEXPECTED; }
STDMETHODIMP ModelCommon::get_InputPinStreamType(LONG /*pin*/, LONG* value) { return Answer(value, 1); }
STDMETHODIMP ModelCommon::get_OutputPinStreamType(LONG /*pin*/, LONG* /*value*/) { return E_UNEXPECTED; }

HRESULT ModelCommon::Serialize(CKVArchive* archive) {
    // Loads and stores both come through here, so the flag fails either kind of pass before the
    // settings see the archive. CreateLoadScratch does not look at it.
    return failPasses ? STG_E_ACCESSDENIED : settings.Serialize(archive);
}

HRESULT ModelCommon::CreateLoadScratch(IKVLoadScratch** scratch) { return settings.CreateLoadScratch(scratch); }
