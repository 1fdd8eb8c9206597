// A pin of a MockFilter that counts the references held on it and can be
// told to fail: its filter's name and its own, a connection held as a
// counted reference to the other pin, a connection type, and the calls that
// change the connection logged.
//
//   MockFilter source(L"P"), sink(L"A");
//   MockPin* out = source.AddPin(L"P", PINDIR_OUTPUT);
//   MockPin* in = sink.AddPin(L"A.in", PINDIR_INPUT);
//   MockPin::Link(out, in, type);         // connected as a graph would connect them
#pragma once

#include <string>

#include <windows.h>
#include <strmif.h>

#include <dshowbase/MediaType.h>

#include "MockCallLog.h"
#include "TestComObject.h"

class MockFilter;

class MockPin : public TestComObject<IPin> {
public:
    MockPin(MockFilter* owner, const std::wstring& name, PIN_DIRECTION direction, MockCallLog* log);
    // Peers are not released at the end: every mock belongs to the test.
    ~MockPin() override = default;

    // Connects an output pin to an input pin with the type, without a graph.
    static void Link(MockPin* output, MockPin* input, const AM_MEDIA_TYPE& type);

    std::string Name() const;
    MockFilter* Owner() const { return m_owner; }
    IPin* Peer() const { return m_peer; }
    // The type the pin is connected with, and that Connect offers when it is
    // given none.
    CMediaType type;

    // Answers of QueryPinInfo and QueryDirection; whether QueryPinInfo names
    // the filter.
    HRESULT pinInfoResult = S_OK;
    bool namesOwner = true;
    HRESULT directionResult = S_OK;
    // Connect refuses this many more calls with VFW_E_NO_ACCEPTABLE_TYPES.
    int refusals = 0;

    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mediaType) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* mediaType) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* mediaType) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    MockFilter* m_owner;
    std::wstring m_name;
    PIN_DIRECTION m_direction;
    MockCallLog* m_log;
    IPin* m_peer = nullptr;  // counted
};
