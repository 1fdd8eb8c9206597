/*
 * Negotiates, holds and ends the connection between two pins. Connect chooses candidate types
 * through AgreeMediaType and TryMediaTypes, and AttemptConnection offers one of them to the peer's
 * ReceiveConnection. Both sides run the same hooks in order: CheckConnect, CheckMediaType,
 * SetMediaType, CompleteConnect, with BreakConnect to undo them. A non-null m_Connected marks the
 * pin as connected and holds a reference to the peer. Connecting and disconnecting require a
 * stopped filter and happen under m_pLock.
 */
#include "dshowbase/BasePin.h"

#include <cstring>
#include <new>

#include <vfwmsgs.h>

#include <comsupport/ComPtr.h>

#include "dshowbase/BaseFilter.h"
#include "dshowbase/EnumMediaTypes.h"

using comsupport::ComPtr;

CBasePin::CBasePin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* /*result*/, LPCWSTR pinName,
                   PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr),
      m_pName(nullptr),
      m_Connected(nullptr),
      m_dir(direction),
      m_pLock(lock),
      m_pFilter(filter),
      m_pQSink(nullptr),
      m_TypeVersion(1),
      m_tStart(0),
      m_tStop(MAXLONGLONG),
      m_dRate(1.0),
      m_bRunTimeError(FALSE) {
    if (pinName) {
        const size_t length = wcslen(pinName) + 1;
        m_pName = new (std::nothrow) WCHAR[length];
        // If the allocation fails the name stays null, which QueryId and QueryPinInfo report as an
        // empty string.
        if (m_pName) memcpy(m_pName, pinName, length * sizeof(WCHAR));
    }
}

CBasePin::~CBasePin() {
    if (m_Connected) m_Connected->Release();
    delete[] m_pName;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IPin)) return GetInterface(static_cast<IPin*>(this), ppv);
    if (IsEqualIID(riid, IID_IQualityControl)) return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin has no lifetime of its own: references to it count on the filter, so a client that holds
// just a pin keeps the whole filter alive.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

BOOL CBasePin::IsStopped() const { return m_pFilter->IsStopped(); }

STDMETHODIMP CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    if (!receivePin) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped()) return VFW_E_NOT_STOPPED;

    CMediaType wanted;
    if (type && FAILED(wanted.Set(*type))) return E_OUTOFMEMORY;
    HRESULT hr = AgreeMediaType(receivePin, type ? &wanted : nullptr);
    // AttemptConnection has often called BreakConnect already, so an override must cope with being
    // called twice and with nothing to undo.
    if (FAILED(hr)) BreakConnect();
    return hr;
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* type) {
    // A complete type is offered once, with no fallback. A partial one serves as a filter on the
    // types that both pins enumerate.
    if (type && !type->IsPartiallySpecified()) return AttemptConnection(receivePin, type);

    // The receiving pin's preferences first, then our own.
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    ComPtr<IEnumMediaTypes> theirs;
    if (SUCCEEDED(receivePin->EnumMediaTypes(theirs.ReleaseAndGetAddressOf())) && theirs) {
        HRESULT hr = TryMediaTypes(receivePin, type, theirs.Get());
        if (SUCCEEDED(hr)) return hr;
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES) failure = hr;
    }
    ComPtr<IEnumMediaTypes> ours;
    if (SUCCEEDED(EnumMediaTypes(ours.ReleaseAndGetAddressOf())) && ours) {
        HRESULT hr = TryMediaTypes(receivePin, type, ours.Get());
        if (SUCCEEDED(hr)) return hr;
        // The latest specific error wins. If the peer's list ends with E_NOINTERFACE and ours with
        // VFW_E_NO_ACCEPTABLE_TYPES, the caller gets E_NOINTERFACE.
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES) failure = hr;
    }
    return failure;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types) {
    if (FAILED(types->Reset())) return VFW_E_NO_ACCEPTABLE_TYPES;
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* candidate = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &candidate, &fetched) != S_OK || fetched != 1 || !candidate) break;
        CMediaType proposal;
        HRESULT hr = proposal.Set(*candidate);
        // Freed as soon as it is copied, so none of the exits below has to release it.
        DeleteMediaType(candidate);
        if (FAILED(hr)) return hr;
        if (partial && !proposal.MatchesPartial(partial)) continue;
        hr = AttemptConnection(receivePin, &proposal);
        if (SUCCEEDED(hr)) return hr;
        // Keep a specific reason, unless it only says that a type was refused.
        if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED) failure = hr;
    }
    return failure;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(type);
    if (hr != S_OK) {
        BreakConnect();
        // S_FALSE from CheckMediaType is a refusal too, but as a success code it would look like a
        // connection, so it is turned into an error. Specific failures such as E_OUTOFMEMORY pass
        // through.
        return (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }

    // Set before the peer is called, so that SetMediaType, CompleteConnect and calls coming back
    // from the peer find the connection in place.
    m_Connected = receivePin;
    m_Connected->AddRef();
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) {
        hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), type);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(receivePin);
            if (SUCCEEDED(hr)) return hr;
            // The peer has already stored this pin as its partner and must be told to let go. When
            // ReceiveConnection itself fails, the peer is expected to have undone its own side.
            receivePin->Disconnect();
        }
    }
    // On this path m_Connected is null by the time BreakConnect runs, while Disconnect calls the
    // hook with it still set. An override can't rely on reaching the peer through it.
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
    return hr;
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped()) return VFW_E_NOT_STOPPED;

    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType offered;
    hr = offered.Set(*type);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(&offered);
    if (hr != S_OK) {
        BreakConnect();
        return (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }

    m_Connected = connector;
    m_Connected->AddRef();
    hr = SetMediaType(&offered);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(connector);
        if (SUCCEEDED(hr)) return S_OK;
    }
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
    return hr;
}

STDMETHODIMP CBasePin::Disconnect() {
    CAutoLock lock(m_pLock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    if (!m_Connected) return S_FALSE;
    // If the hook fails, the pin stays connected and keeps its reference to the peer.
    HRESULT hr = BreakConnect();
    if (FAILED(hr)) return hr;
    m_Connected->Release();
    m_Connected = nullptr;
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    CAutoLock lock(m_pLock);
    *pin = m_Connected;
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    m_Connected->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        // An empty type that the caller can free like any other.
        ZeroMemory(type, sizeof(*type));
        type->lSampleSize = 1;
        type->bFixedSizeSamples = TRUE;
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(type, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = m_pFilter;
    if (m_pFilter) m_pFilter->AddRef();
    if (m_pName) {
        lstrcpynW(info->achName, m_pName, MAX_PIN_NAME);
    } else {
        info->achName[0] = L'\0';
    }
    info->dir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* direction) {
    if (!direction) return E_POINTER;
    *direction = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* id) {
    if (!id) return E_POINTER;
    const wchar_t* name = m_pName ? m_pName : L"";
    // Counts the terminator: a name of two characters takes (2 + 1) * 2 = 6 bytes. The caller
    // frees the string with CoTaskMemFree.
    const size_t bytes = (wcslen(name) + 1) * sizeof(WCHAR);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) return E_OUTOFMEMORY;
    memcpy(*id, name, bytes);
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    CMediaType candidate;
    if (FAILED(candidate.Set(*type))) return E_OUTOFMEMORY;
    HRESULT hr = CheckMediaType(&candidate);
    // Failures are folded into S_FALSE as well, so the caller learns that the type is refused but
    // not why.
    return hr == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types) return E_POINTER;
    CEnumMediaTypes* enumerator = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    *types = enumerator;
    if (!enumerator) return E_OUTOFMEMORY;
    enumerator->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin** /*pins*/, ULONG* /*count*/) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    m_tStart = start;
    m_tStop = stop;
    m_dRate = rate;
    // A new segment also lifts an earlier streaming error, as a flush does on an input pin.
    m_bRunTimeError = FALSE;
    return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter* /*sender*/, Quality /*quality*/) { return E_NOTIMPL; }

STDMETHODIMP CBasePin::SetSink(IQualityControl* sink) {
    CAutoLock lock(m_pLock);
    // Kept without a reference, so the sink has to outlive its use here or be replaced with null.
    m_pQSink = sink;
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) { return m_mt.Set(*type); }

HRESULT CBasePin::CheckConnect(IPin* pin) {
    PIN_DIRECTION theirs;
    HRESULT hr = pin->QueryDirection(&theirs);
    if (FAILED(hr)) return hr;
    // An input pin connects just to an output pin. Overrides such as CBaseOutputPin's call this
    // first and add their own tests.
    return theirs == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::CompleteConnect(IPin* /*receivePin*/) { return S_OK; }

// VFW_S_NO_MORE_ITEMS is a success code, so code that walks the positions has to test for S_OK. By
// default a pin offers no types of its own.
HRESULT CBasePin::GetMediaType(int /*position*/, CMediaType* /*type*/) { return VFW_S_NO_MORE_ITEMS; }

HRESULT CBasePin::Active() { return S_OK; }

HRESULT CBasePin::Inactive() {
    // An override that doesn't call this version has to clear the flag itself, as both derived
    // pins do, or the error would outlast the stop.
    m_bRunTimeError = FALSE;
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME /*start*/) { return S_OK; }
