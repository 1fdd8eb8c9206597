// A filter graph of the test's own for the graph operations: its state
// changes (and a graph that stays in transition), direct and intelligent
// connections logged with the type they were given, and the filters it
// holds. The pins connect themselves, as in a real graph.
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <dshow.h>

#include <comsupport/ComPtr.h>

#include "MockCallLog.h"
#include "TestComObject.h"

class MockGraph : public TestComObject<IGraphBuilder, IMediaControl> {
public:
    explicit MockGraph(MockCallLog* log);
    ~MockGraph() override;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;

    OAFilterState state = State_Stopped;
    // Stop leaves the graph in a transition that does not end: GetState then
    // answers VFW_S_STATE_INTERMEDIATE.
    bool stuck = false;
    bool answersMediaControl = true;
    // The type that each ConnectDirect was given, in order.
    std::vector<const AM_MEDIA_TYPE*> directTypes;

    // IFilterGraph
    STDMETHODIMP AddFilter(IBaseFilter* filter, LPCWSTR name) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* filter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** filters) override;
    STDMETHODIMP FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
    STDMETHODIMP ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP Reconnect(IPin* pin) override;
    STDMETHODIMP Disconnect(IPin* pin) override;
    STDMETHODIMP SetDefaultSyncSource() override;
    // IGraphBuilder
    STDMETHODIMP Connect(IPin* output, IPin* input) override;
    STDMETHODIMP Render(IPin* output) override;
    STDMETHODIMP RenderFile(LPCWSTR file, LPCWSTR playList) override;
    STDMETHODIMP AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) override;
    STDMETHODIMP SetLogFile(DWORD_PTR file) override;
    STDMETHODIMP Abort() override;
    STDMETHODIMP ShouldOperationContinue() override;
    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                        EXCEPINFO* exception, UINT* argument) override;
    // IMediaControl
    STDMETHODIMP Run() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP GetState(LONG timeout, OAFilterState* filterState) override;
    STDMETHODIMP RenderFile(BSTR file) override;
    STDMETHODIMP AddSourceFilter(BSTR file, IDispatch** filter) override;
    STDMETHODIMP get_FilterCollection(IDispatch** collection) override;
    STDMETHODIMP get_RegFilterCollection(IDispatch** collection) override;
    STDMETHODIMP StopWhenReady() override;

private:
    class Enumerator;

    std::string Link(IPin* output, IPin* input) const;

    MockCallLog* m_log;
    std::vector<comsupport::ComPtr<IBaseFilter>> m_filters;
    bool m_stopping = false;
};
