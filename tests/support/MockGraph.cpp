/*
 * Acts as a filter graph that does little itself: connections are passed on to the output pin,
 * names are looked up by asking the filters, and Run, Pause and Stop only set the state that
 * GetState reports. Connection attempts and the state methods go to the call log when there is
 * one, before they take effect, so the log shows attempts and not successes. The graph holds
 * references to its filters, while they point back at it without counting, so it has to leave them
 * before it goes.
 */
#include "MockGraph.h"

#include <cwchar>

#include "MockPin.h"
#include "TextConversion.h"

using comsupport::ComPtr;

class MockGraph::Enumerator : public TestComObject<IEnumFilters> {
public:
    // Copies the list, so filters added to the graph later are not seen, and the copy holds its
    // own references for as long as the enumerator lives.
    explicit Enumerator(const std::vector<ComPtr<IBaseFilter>>& filters)
        : TestComObject<IEnumFilters>(ComLifetime::References), m_filters(filters) {}

    // With three filters, Next(2) hands out two with S_OK and a second Next(2) hands out the last
    // one with S_FALSE.
    STDMETHODIMP Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override {
        if (!filters) return E_POINTER;
        ULONG done = 0;
        while (done < count && m_position < m_filters.size()) m_filters[m_position++].CopyTo(&filters[done++]);
        if (fetched) *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        // The position may pass the end; Next then finds nothing and Reset brings it back.
        // Skipping exactly to the end is still S_OK.
        m_position += count;
        return m_position <= m_filters.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        m_position = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumFilters**) override { return E_NOTIMPL; }

private:
    std::vector<ComPtr<IBaseFilter>> m_filters;
    size_t m_position = 0;
};

MockGraph::MockGraph(MockCallLog* log) : m_log(log) {}

MockGraph::~MockGraph() {
    // Makes each filter forget the graph while the list still holds it; the references go only
    // after this body, when m_filters is destroyed.
    for (ComPtr<IBaseFilter>& filter : m_filters) filter->JoinFilterGraph(nullptr, nullptr);
}

STDMETHODIMP MockGraph::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IFilterGraph)) {
        *ppv = static_cast<IFilterGraph*>(static_cast<IGraphBuilder*>(this));
        AddRef();
        return S_OK;
    }
    // Checked ahead of the base class, so that a test can have a graph without media control.
    if (!answersMediaControl && IsEqualIID(riid, IID_IMediaControl)) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return TestComObject<IGraphBuilder, IMediaControl>::QueryInterface(riid, ppv);
}

std::string MockGraph::Link(IPin* output, IPin* input) const {
    // Every pin the graph is given in these tests is a MockPin.
    return static_cast<MockPin*>(output)->Name() + "->" + static_cast<MockPin*>(input)->Name();
}

STDMETHODIMP MockGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
    if (!filter) return E_POINTER;
    m_filters.emplace_back(filter);
    return filter->JoinFilterGraph(static_cast<IGraphBuilder*>(this), name);
}

STDMETHODIMP MockGraph::RemoveFilter(IBaseFilter*) { return E_NOTIMPL; }

STDMETHODIMP MockGraph::EnumFilters(IEnumFilters** filters) {
    if (!filters) return E_POINTER;
    *filters = new Enumerator(m_filters);
    return S_OK;
}

// The graph keeps no names of its own, so each filter is asked for the one it has. The first match
// in the order of adding wins, and a filter that fails to answer is passed over.
STDMETHODIMP MockGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter) {
    if (!name || !filter) return E_POINTER;
    *filter = nullptr;
    for (ComPtr<IBaseFilter>& candidate : m_filters) {
        FILTER_INFO info = {};
        if (FAILED(candidate->QueryFilterInfo(&info))) continue;
        // QueryFilterInfo hands out a counted graph pointer, which would leak a reference on every
        // candidate if it were kept.
        if (info.pGraph) info.pGraph->Release();
        if (wcscmp(info.achName, name) == 0) return candidate.CopyTo(filter);
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP MockGraph::ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) {
    if (m_log) m_log->Add("ConnectDirect " + Link(output, input) + (type ? " typed" : ""));
    // Stores the caller's pointer, null included, and not a copy: compare it freely, but read
    // through it only while the caller's type exists.
    directTypes.push_back(type);
    return output->Connect(input, type);
}

STDMETHODIMP MockGraph::Connect(IPin* output, IPin* input) {
    if (m_log) m_log->Add("Connect " + Link(output, input));
    // No type is given and no other filter is tried in between; a MockPin then offers its own
    // type.
    return output->Connect(input, nullptr);
}

STDMETHODIMP MockGraph::Reconnect(IPin*) { return E_NOTIMPL; }
// Breaks one end only; the other pin keeps its peer until it is disconnected too.
STDMETHODIMP MockGraph::Disconnect(IPin* pin) { return pin ? pin->Disconnect() : E_POINTER; }
STDMETHODIMP MockGraph::SetDefaultSyncSource() { return S_OK; }
STDMETHODIMP MockGraph::Render(IPin*) { return E_NOTIMPL; }
STDMETHODIMP MockGraph::RenderFile(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }
STDMETHODIMP MockGraph::AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter**) { return E_NOTIMPL; }
STDMETHODIMP MockGraph::SetLogFile(DWORD_PTR) { return E_NOTIMPL; }
STDMETHODIMP MockGraph::Abort() { return E_NOTIMPL; }
STDMETHODIMP MockGraph::ShouldOperationContinue() { return S_OK; }
STDMETHODIMP MockGraph::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
STDMETHODIMP MockGraph::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
STDMETHODIMP MockGraph::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP MockGraph::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
}

STDMETHODIMP MockGraph::Run() {
    if (m_log) m_log->Add("Run");
    state = State_Running;
    m_stopping = false;
    return S_OK;
}

STDMETHODIMP MockGraph::Pause() {
    if (m_log) m_log->Add("Pause");
    state = State_Paused;
    m_stopping = false;
    return S_OK;
}

STDMETHODIMP MockGraph::Stop() {
    if (m_log) m_log->Add("Stop");
    m_stopping = true;
    // A stuck graph keeps its old state here. If it was running, GetState answers State_Stopped
    // with VFW_S_STATE_INTERMEDIATE, and once `stuck` is cleared it answers State_Running again,
    // until another Stop.
    if (!stuck) state = State_Stopped;
    return S_OK;
}

STDMETHODIMP MockGraph::GetState(LONG, OAFilterState* filterState) {
    if (!filterState) return E_POINTER;
    if (m_log) m_log->Add("GetState");
    // A transition that has not ended answers the state it is going to.
    if (stuck && m_stopping) {
        *filterState = State_Stopped;
        return VFW_S_STATE_INTERMEDIATE;
    }
    *filterState = state;
    return S_OK;
}

STDMETHODIMP MockGraph::RenderFile(BSTR) { return E_NOTIMPL; }
STDMETHODIMP MockGraph::AddSourceFilter(BSTR, IDispatch**) { return E_NOTIMPL; }
STDMETHODIMP MockGraph::get_FilterCollection(IDispatch**) { return E_NOTIMPL; }
STDMETHODIMP MockGraph::get_RegFilterCollection(IDispatch**) { return E_NOTIMPL; }
STDMETHODIMP MockGraph::StopWhenReady() { return E_NOTIMPL; }
