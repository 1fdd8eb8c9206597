// CKVFrmKeep, the common automation answers: this filter's name, state, single input pin and its video geometry.
#include "filter/KVFrmKeep.h"
#include "filter/KVFrmKeepFilter.h"
#include "filter/KVFrmKeepInputPin.h"

namespace {

// The one input pin is pin 0; the filter has no output pin.
constexpr LONG kInputPin = 0;
constexpr LONG kVideoStream = 1;
constexpr DWORD kStateTimeoutMs = 1000;

constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// Whether `bytes` bytes at `address` can be written, asked of the memory
// manager: probing by writing could swallow a guard page's fault.
bool IsWritable(void* address, SIZE_T bytes) {
    BYTE* next = static_cast<BYTE*>(address);
    BYTE* const end = next + bytes;
    if (!address || end < next) return false;
    while (next < end) {
        MEMORY_BASIC_INFORMATION region;
        if (VirtualQuery(next, &region, sizeof(region)) != sizeof(region)) return false;
        if (region.State != MEM_COMMIT || (region.Protect & PAGE_GUARD) || !(region.Protect & kWritable)) return false;
        next = static_cast<BYTE*>(region.BaseAddress) + region.RegionSize;
    }
    return true;
}

}  // namespace

STDMETHODIMP CKVFrmKeep::get_FilterName(BSTR* value) { return GetDisplayName(value); }

STDMETHODIMP CKVFrmKeep::get_FilterState(LONG* value) {
    if (!value) return E_POINTER;
    FILTER_STATE state = State_Stopped;
    const HRESULT hr = m_filter->GetState(kStateTimeoutMs, &state);
    *value = state;
    return hr;
}

STDMETHODIMP CKVFrmKeep::get_InputPinsCount(LONG* value) {
    if (!value) return E_POINTER;
    *value = 1;
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::get_InputPinName(LONG pin, BSTR* value) {
    if (pin != kInputPin) return E_INVALIDARG;
    if (!value) return E_POINTER;
    PIN_INFO info = {};
    const HRESULT hr = m_pin->QueryPinInfo(&info);
    if (FAILED(hr)) return hr;
    if (info.pFilter) info.pFilter->Release();
    *value = SysAllocString(info.achName);
    return *value ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CKVFrmKeep::get_IsKOVAInputPinConnected(LONG pin, VARIANT_BOOL* value) {
    if (pin != kInputPin) return E_INVALIDARG;
    if (!value) return E_POINTER;
    *value = m_pin->IsConnected() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::get_InputPinStreamType(LONG pin, LONG* value) {
    if (pin != kInputPin) return E_INVALIDARG;
    if (!IsWritable(value, sizeof(*value))) return E_INVALIDARG;
    *value = kVideoStream;
    return S_OK;
}

HRESULT CKVFrmKeep::GetInputHeader(LONG pin, LONG* value, LONG (*field)(const BITMAPINFOHEADER& header)) {
    if (pin != kInputPin) return E_INVALIDARG;
    if (!value) return E_POINTER;
    // The connection may go on another thread at any moment: only a type
    // fetched whole, of the format that carries the header, is read.
    CMediaType connection;
    const bool video = m_pin->ConnectionMediaType(&connection) == S_OK &&
                       *connection.FormatType() == FORMAT_VideoInfo && connection.Format() &&
                       connection.FormatLength() >= sizeof(VIDEOINFOHEADER);
    *value = video ? field(reinterpret_cast<const VIDEOINFOHEADER*>(connection.Format())->bmiHeader) : -1;
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::get_InWidth(LONG pin, LONG* value) {
    return GetInputHeader(pin, value, [](const BITMAPINFOHEADER& header) { return header.biWidth; });
}

// Negative for frames stored top-down, as the header says.
STDMETHODIMP CKVFrmKeep::get_InHeight(LONG pin, LONG* value) {
    return GetInputHeader(pin, value, [](const BITMAPINFOHEADER& header) { return header.biHeight; });
}

STDMETHODIMP CKVFrmKeep::get_InBits(LONG pin, LONG* value) {
    return GetInputHeader(pin, value, [](const BITMAPINFOHEADER& header) { return LONG{header.biBitCount}; });
}

// ------------------------------------------------------- no output pin

STDMETHODIMP CKVFrmKeep::get_OutputPinsCount(LONG* /*value*/) { return E_UNEXPECTED; }
STDMETHODIMP CKVFrmKeep::get_OutputPinName(LONG /*pin*/, BSTR* /*value*/) { return E_UNEXPECTED; }
STDMETHODIMP CKVFrmKeep::get_IsKOVAOutputPinConnected(LONG /*pin*/, VARIANT_BOOL* /*value*/) { return E_UNEXPECTED; }
STDMETHODIMP CKVFrmKeep::get_OutputPinStreamType(LONG /*pin*/, LONG* /*value*/) { return E_UNEXPECTED; }
STDMETHODIMP CKVFrmKeep::get_OutWidth(LONG /*pin*/, LONG* /*value*/) { return E_UNEXPECTED; }
STDMETHODIMP CKVFrmKeep::get_OutHeight(LONG /*pin*/, LONG* /*value*/) { return E_UNEXPECTED; }
STDMETHODIMP CKVFrmKeep::get_OutBits(LONG /*pin*/, LONG* /*value*/) { return E_UNEXPECTED; }
