/*
 * Answers seeking and position calls on a filter by passing them to whatever is connected to one
 * of its pins. Each forwarded call looks up the connected pin afresh and asks it for IMediaSeeking
 * or IMediaPosition, so nothing is cached and a reconnection takes effect at once. The current
 * position is the exception: GetMediaTime is asked first, and the peer only if that fails. The
 * IDispatch methods that come with IMediaPosition are stubs.
 */
#include "dshowbase/PosPassThru.h"

#include <dshow.h>

using comsupport::ComPtr;

namespace {
// Media times count units of 100 nanoseconds, while REFTIME is in seconds.
constexpr double kUnitsPerSecond = 10000000.0;
}

// A null pin is reported through result, if the caller gave one. The lookups below use m_pPin
// without a test, so an object built that way must not be used.
CPosPassThru::CPosPassThru(const wchar_t* name, IUnknown* owner, HRESULT* result, IPin* pin)
    : CUnknown(name, owner), m_pPin(pin) {
    if (!pin && result) *result = E_POINTER;
}

// Adds the two seeking interfaces and leaves everything else, IUnknown included, to CUnknown.
STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    if (IsEqualIID(riid, IID_IMediaPosition)) return GetInterface(static_cast<IMediaPosition*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Gives no time of its own, so with this version both current-position calls fall through to the
// peer. An implementation that succeeds must accept a null stop, as both callers pass one.
HRESULT CPosPassThru::GetMediaTime(LONGLONG* /*start*/, LONGLONG* /*stop*/) { return E_FAIL; }

// An unconnected pin and a peer without IMediaSeeking both end as E_NOTIMPL, so callers cannot
// tell the two apart. On success the caller's pointer holds the interface.
HRESULT CPosPassThru::GetPeerSeeking(ComPtr<IMediaSeeking>* seeking) {
    ComPtr<IPin> connected;
    if (FAILED(m_pPin->ConnectedTo(connected.ReleaseAndGetAddressOf())) || !connected) return E_NOTIMPL;
    if (FAILED(connected.As(IID_IMediaSeeking, seeking))) return E_NOTIMPL;
    return S_OK;
}

// Same lookup for IMediaPosition. A peer may offer one interface and not the other, so the two
// families of calls can succeed independently.
HRESULT CPosPassThru::GetPeerPosition(ComPtr<IMediaPosition>* position) {
    ComPtr<IPin> connected;
    if (FAILED(m_pPin->ConnectedTo(connected.ReleaseAndGetAddressOf())) || !connected) return E_NOTIMPL;
    if (FAILED(connected.As(IID_IMediaPosition, position))) return E_NOTIMPL;
    return S_OK;
}

// Expands to the rest of the method: it returns on every path, so nothing after it runs. The local
// peer pointer holds its reference until the forwarded call has returned. Arguments named peer or
// peerResult would be captured by the macro's own locals.
#define KV_FORWARD_SEEKING(call)                    \
    do {                                            \
        ComPtr<IMediaSeeking> peer;                 \
        HRESULT peerResult = GetPeerSeeking(&peer); \
        if (FAILED(peerResult)) return peerResult;  \
        return peer->call;                          \
    } while (0)

// The counterpart for IMediaPosition, with the same rules.
#define KV_FORWARD_POSITION(call)                    \
    do {                                             \
        ComPtr<IMediaPosition> peer;                 \
        HRESULT peerResult = GetPeerPosition(&peer); \
        if (FAILED(peerResult)) return peerResult;   \
        return peer->call;                           \
    } while (0)

// Arguments of the forwarded calls go through unchecked, and the peer's result comes back
// unchanged, so null handling is up to the peer.
STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* capabilities) { KV_FORWARD_SEEKING(GetCapabilities(capabilities)); }
STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* capabilities) {
    KV_FORWARD_SEEKING(CheckCapabilities(capabilities));
}
STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* format) { KV_FORWARD_SEEKING(IsFormatSupported(format)); }
STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* format) { KV_FORWARD_SEEKING(QueryPreferredFormat(format)); }
STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* format) { KV_FORWARD_SEEKING(GetTimeFormat(format)); }
STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* format) { KV_FORWARD_SEEKING(IsUsingTimeFormat(format)); }
STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* format) { KV_FORWARD_SEEKING(SetTimeFormat(format)); }
STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* duration) { KV_FORWARD_SEEKING(GetDuration(duration)); }
STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* stop) { KV_FORWARD_SEEKING(GetStopPosition(stop)); }

STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* current) {
    if (!current) return E_POINTER;
    // A time from GetMediaTime wins over the peer's, and in that case the pin need not even be
    // connected.
    if (SUCCEEDED(GetMediaTime(current, nullptr))) return S_OK;
    KV_FORWARD_SEEKING(GetCurrentPosition(current));
}

STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                             const GUID* sourceFormat) {
    KV_FORWARD_SEEKING(ConvertTimeFormat(target, targetFormat, source, sourceFormat));
}
STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    KV_FORWARD_SEEKING(SetPositions(current, currentFlags, stop, stopFlags));
}
// Does not consult GetMediaTime, so its current value comes from the peer even where
// GetCurrentPosition answers locally.
STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
    KV_FORWARD_SEEKING(GetPositions(current, stop));
}
STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    KV_FORWARD_SEEKING(GetAvailable(earliest, latest));
}
// Goes to the peer's IMediaSeeking, while put_Rate below uses its IMediaPosition.
STDMETHODIMP CPosPassThru::SetRate(double rate) { KV_FORWARD_SEEKING(SetRate(rate)); }
STDMETHODIMP CPosPassThru::GetRate(double* rate) { KV_FORWARD_SEEKING(GetRate(rate)); }
STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* preroll) { KV_FORWARD_SEEKING(GetPreroll(preroll)); }

// Reports no type information, in line with GetTypeInfo, which returns E_NOTIMPL.
STDMETHODIMP CPosPassThru::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}
STDMETHODIMP CPosPassThru::GetTypeInfo(UINT /*index*/, LCID /*lcid*/, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP CPosPassThru::GetIDsOfNames(REFIID /*riid*/, LPOLESTR* /*names*/, UINT /*count*/, LCID /*lcid*/,
                                         DISPID* /*ids*/) {
    return E_NOTIMPL;
}
// Scripting callers get nothing here; the position methods work only through the interface's own
// vtable.
STDMETHODIMP CPosPassThru::Invoke(DISPID /*id*/, REFIID /*riid*/, LCID /*lcid*/, WORD /*flags*/, DISPPARAMS* /*params*/,
                                  VARIANT* /*result*/, EXCEPINFO* /*exception*/, UINT* /*argError*/) {
    return E_NOTIMPL;
}

STDMETHODIMP CPosPassThru::get_Duration(REFTIME* length) { KV_FORWARD_POSITION(get_Duration(length)); }
STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME time) { KV_FORWARD_POSITION(put_CurrentPosition(time)); }

STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME* time) {
    if (!time) return E_POINTER;
    LONGLONG current = 0;
    // A local time is converted to seconds: 25000000 units become 2.5. The peer's answer below is
    // already a REFTIME and is passed on as it is.
    if (SUCCEEDED(GetMediaTime(&current, nullptr))) {
        *time = static_cast<double>(current) / kUnitsPerSecond;
        return S_OK;
    }
    KV_FORWARD_POSITION(get_CurrentPosition(time));
}

// The stop time has no local source, so reading and setting it both need a connected peer.
STDMETHODIMP CPosPassThru::get_StopTime(REFTIME* time) { KV_FORWARD_POSITION(get_StopTime(time)); }
STDMETHODIMP CPosPassThru::put_StopTime(REFTIME time) { KV_FORWARD_POSITION(put_StopTime(time)); }
STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME* time) { KV_FORWARD_POSITION(get_PrerollTime(time)); }
STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME time) { KV_FORWARD_POSITION(put_PrerollTime(time)); }
STDMETHODIMP CPosPassThru::put_Rate(double rate) { KV_FORWARD_POSITION(put_Rate(rate)); }
STDMETHODIMP CPosPassThru::get_Rate(double* rate) { KV_FORWARD_POSITION(get_Rate(rate)); }
// Whether seeking is possible is likewise the peer's answer; without one the caller gets E_NOTIMPL
// and canSeek is left untouched.
STDMETHODIMP CPosPassThru::CanSeekForward(LONG* canSeek) { KV_FORWARD_POSITION(CanSeekForward(canSeek)); }
STDMETHODIMP CPosPassThru::CanSeekBackward(LONG* canSeek) { KV_FORWARD_POSITION(CanSeekBackward(canSeek)); }
