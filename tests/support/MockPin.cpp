/*
 * Models one end of a connection: each pin keeps a counted reference to its peer and a copy of the
 * agreed type. Connect asks the other pin through ReceiveConnection and records its own side only
 * if that succeeds, while Disconnect undoes one side, so both pins have to be disconnected to drop
 * both references.
 */
#include "MockPin.h"

#include <cwchar>

#include <vfwmsgs.h>

#include "MockFilter.h"
#include "TextConversion.h"

MockPin::MockPin(MockFilter* owner, const std::wstring& name, PIN_DIRECTION direction, MockCallLog* log)
    : m_owner(owner), m_name(name), m_direction(direction), m_log(log) {}

// Both pins must be unconnected, since an earlier peer would be overwritten without being
// released.
void MockPin::Link(MockPin* output, MockPin* input, const AM_MEDIA_TYPE& mediaType) {
    output->m_peer = input;
    input->AddRef();
    input->m_peer = output;
    output->AddRef();
    output->type = mediaType;
    input->type = mediaType;
}

std::string MockPin::Name() const { return Narrow(m_name); }

STDMETHODIMP MockPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType) {
    if (!receivePin) return E_POINTER;
    if (m_peer) return VFW_E_ALREADY_CONNECTED;
    // With refusals at 2, two calls fail and the third goes on. Calls that stop at the checks
    // above use up none.
    if (refusals > 0) {
        --refusals;
        return VFW_E_NO_ACCEPTABLE_TYPES;
    }
    const CMediaType offered = mediaType ? CMediaType(*mediaType) : type;
    const HRESULT hr = receivePin->ReceiveConnection(this, &offered);
    if (FAILED(hr)) return hr;
    m_peer = receivePin;
    m_peer->AddRef();
    type = offered;
    return S_OK;
}

STDMETHODIMP MockPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mediaType) {
    if (!connector || !mediaType) return E_POINTER;
    if (m_peer) return VFW_E_ALREADY_CONNECTED;
    m_peer = connector;
    m_peer->AddRef();
    type = *mediaType;
    return S_OK;
}

STDMETHODIMP MockPin::Disconnect() {
    if (m_log) m_log->Add("Disconnect " + Name());
    if (!m_peer) return S_FALSE;
    IPin* peer = m_peer;
    // Cleared before the release, so the pin does not point at a peer it no longer holds. The type
    // stays, and a later Connect without one offers it again.
    m_peer = nullptr;
    peer->Release();
    return S_OK;
}

STDMETHODIMP MockPin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    *pin = m_peer;
    if (!m_peer) return VFW_E_NOT_CONNECTED;
    m_peer->AddRef();
    return S_OK;
}

STDMETHODIMP MockPin::ConnectionMediaType(AM_MEDIA_TYPE* mediaType) {
    if (!mediaType) return E_POINTER;
    if (!m_peer) {
        // Leaves the caller an empty type with no format block to free.
        ZeroMemory(mediaType, sizeof(*mediaType));
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(mediaType, &type);
}

STDMETHODIMP MockPin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    if (FAILED(pinInfoResult)) return pinInfoResult;
    info->pFilter = namesOwner ? m_owner : nullptr;
    // The caller owns this reference and has to release it.
    if (info->pFilter) info->pFilter->AddRef();
    info->dir = m_direction;
    wcsncpy(info->achName, m_name.c_str(), MAX_PIN_NAME - 1);
    // wcsncpy adds no terminator when the name fills the space, so a longer name is cut to
    // MAX_PIN_NAME - 1 units.
    info->achName[MAX_PIN_NAME - 1] = L'\0';
    return pinInfoResult;
}

STDMETHODIMP MockPin::QueryDirection(PIN_DIRECTION* direction) {
    if (!direction) return E_POINTER;
    *direction = m_direction;
    // The direction is written even when the result is a failure.
    return directionResult;
}

STDMETHODIMP MockPin::QueryId(LPWSTR*) { return E_NOTIMPL; }
STDMETHODIMP MockPin::QueryAccept(const AM_MEDIA_TYPE*) { return S_OK; }
STDMETHODIMP MockPin::EnumMediaTypes(IEnumMediaTypes**) { return E_NOTIMPL; }
STDMETHODIMP MockPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP MockPin::EndOfStream() { return S_OK; }
STDMETHODIMP MockPin::BeginFlush() { return S_OK; }
STDMETHODIMP MockPin::EndFlush() { return S_OK; }
STDMETHODIMP MockPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }
