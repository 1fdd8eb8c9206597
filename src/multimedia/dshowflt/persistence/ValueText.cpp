/*
 * Converts scalars to text and back by placing their bytes in a temporary VARIANT and letting the
 * platform coerce it. MakeStoredText and ApplyStoredText sit on top for the stores: they choose by
 * kind, send scalars through the conversion and copy strings directly. Results are built aside and
 * handed over last, so a failure leaves the caller's output as it was.
 */
#include "persistence/ValueText.h"

#include <cstring>

#include <comsupport/Bstr.h>
#include <comsupport/Variant.h>

namespace {

// The VARIANT's payload area, where the value's bytes lie.
void* Payload(VARIANT* value) { return &value->llVal; }

// A type that is not scalar has 0 bytes, so no size passes for it. A size below the type's is
// allowed.
bool IsUsable(ULONG size, VARTYPE vt) { return size > 0 && size <= ScalarVariantBytes(vt); }

// The coercion's own codes (type mismatch, overflow) mean that the text is
// not a value of the type; only running out of memory is passed on.
HRESULT CoercionFailure(HRESULT hr) { return hr == E_OUTOFMEMORY ? hr : E_FAIL; }

}  // namespace

// The sizes bound the copies into and out of the payload, so a type added here must really lie
// there whole.
ULONG ScalarVariantBytes(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    default:
        return 0;
    }
}

HRESULT ValueToText(const void* data, ULONG size, VARTYPE vt, BSTR* text) {
    if (!data || !text) return E_POINTER;
    if (!IsUsable(size, vt)) return E_FAIL;
    comsupport::Variant value;
    VARIANT* raw = value.ReleaseAndGetAddressOf();
    // A value narrower than its type reads as its own bytes, the rest zero.
    raw->llVal = 0;
    // One byte 0xFF given as VT_I4 becomes 255, not -1: the upper bytes stay zero and no sign is
    // extended.
    std::memcpy(Payload(raw), data, size);
    raw->vt = vt;
    const HRESULT hr = value.ChangeType(VT_BSTR);
    if (FAILED(hr)) return CoercionFailure(hr);
    const BSTR converted = value.Value().bstrVal;
    // The caller gets a string of its own, apart from the one in the temporary VARIANT.
    BSTR copy = SysAllocStringLen(converted, SysStringLen(converted));
    if (!copy) return E_OUTOFMEMORY;
    *text = copy;
    return S_OK;
}

HRESULT TextToValue(BSTR text, void* data, ULONG size, VARTYPE vt) {
    if (!data) return E_POINTER;
    if (!IsUsable(size, vt)) return E_FAIL;
    comsupport::Variant value;
    VARIANT* raw = value.ReleaseAndGetAddressOf();
    raw->vt = VT_BSTR;
    if (SysStringLen(text) > 0) {
        raw->bstrVal = SysAllocStringLen(text, SysStringLen(text));
        if (!raw->bstrVal) return E_OUTOFMEMORY;
    }
    const HRESULT hr = value.ChangeType(vt);
    if (FAILED(hr)) return CoercionFailure(hr);
    // On a little-endian machine these are the low bytes: the text 1000 read as VT_I4 into 2 bytes
    // gives E8 03.
    std::memcpy(data, Payload(raw), size);
    return S_OK;
}

HRESULT MakeStoredText(const void* data, ULONG size, PersistValueKind kind, VARTYPE vt, BSTR* text) {
    if (!text) return E_POINTER;
    comsupport::Bstr made;
    switch (kind) {
    case PERSIST_VALUE: {
        const HRESULT hr = ValueToText(data, size, vt, made.ReleaseAndGetAddressOf());
        if (FAILED(hr)) return hr;
        if (made.Length() == 0) return E_FAIL;
        break;
    }
    case PERSIST_STRING:
        // The string is copied up to its first NUL, and `size` plays no part.
        made.Reset(SysAllocString(data ? static_cast<const wchar_t*>(data) : L""));
        if (!made) return E_OUTOFMEMORY;
        break;
    default:
        return E_INVALIDARG;
    }
    *text = made.Detach();
    return S_OK;
}

HRESULT ApplyStoredText(BSTR text, void* data, ULONG size, PersistValueKind kind, VARTYPE vt) {
    if (!data) return E_POINTER;
    const UINT length = SysStringLen(text);
    switch (kind) {
    case PERSIST_VALUE:
        if (length == 0) return E_FAIL;
        return TextToValue(text, data, size, vt);
    case PERSIST_STRING:
        // MAX_PATH is 260, so 259 units are the most that fit with the terminator.
        if (length >= kPersistStringUnits) return E_FAIL;
        // The text may be null when the length is 0, so nothing is copied then and only the
        // terminator is written.
        if (length > 0) std::memcpy(data, text, length * sizeof(wchar_t));
        static_cast<wchar_t*>(data)[length] = L'\0';
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}
