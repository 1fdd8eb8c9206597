// Position and seeking requests of a filter passed to the upstream pin.
#pragma once

#include <windows.h>
#include <control.h>
#include <strmif.h>

#include <comsupport/ComPtr.h>

#include "Unknown.h"

// Offers the seeking and position interfaces on behalf of a filter, working from one of its pins.
// Requests are meant for the filter upstream of that pin, while GetMediaTime lets a derived class
// supply the current position itself. Identity and lifetime go to the owner given at construction,
// so a client sees these interfaces as part of the filter.
class CPosPassThru : public CUnknown, public IMediaSeeking, public IMediaPosition {
public:
    // The pin is not counted: it lives as long as the filter that owns us.
    CPosPassThru(const wchar_t* name, IUnknown* owner, HRESULT* result, IPin* pin);

    // Both interfaces bring their own IUnknown methods; this one set overrides them all and sends
    // them to the owner.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // The current position of the stream as this filter has seen it; the
    // upstream filter is asked only when this fails.
    virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop);

    // IMediaSeeking
    STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
    // The argument works both ways: the caller passes the capabilities it wants and reads back
    // those that are present.
    STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    // Both positions are in the current time format, and each has its own flags, so one can be
    // changed while the other is left alone.
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

    // IDispatch of IMediaPosition: no type information is offered.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override;

    // IMediaPosition
    STDMETHODIMP get_Duration(REFTIME* length) override;
    // REFTIME is a double in seconds, unlike the integer units of IMediaSeeking: 1.5 here equals
    // 15000000 in 100-nanosecond media time.
    STDMETHODIMP put_CurrentPosition(REFTIME time) override;
    STDMETHODIMP get_CurrentPosition(REFTIME* time) override;
    STDMETHODIMP get_StopTime(REFTIME* time) override;
    STDMETHODIMP put_StopTime(REFTIME time) override;
    STDMETHODIMP get_PrerollTime(REFTIME* time) override;
    STDMETHODIMP put_PrerollTime(REFTIME time) override;
    STDMETHODIMP put_Rate(double rate) override;
    STDMETHODIMP get_Rate(double* rate) override;
    STDMETHODIMP CanSeekForward(LONG* canSeek) override;
    STDMETHODIMP CanSeekBackward(LONG* canSeek) override;

protected:
    // The ComPtr holds the interface's reference, so the caller's variable releases it on every
    // way out.
    HRESULT GetPeerSeeking(comsupport::ComPtr<IMediaSeeking>* seeking);
    HRESULT GetPeerPosition(comsupport::ComPtr<IMediaPosition>* position);

private:
    // Must not be released here: no reference was taken, and a pin counts its references on its
    // filter, so a stray release would lower the filter's count.
    IPin* m_pPin;
};
