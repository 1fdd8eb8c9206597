// Small stand-ins for pins, filters, graphs and samples whose answers a test
// chooses, for the texts of the graph traces and descriptions. Each counts
// its references; the test's own reference counts as one.
#pragma once

#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>
#include <dshow.h>

// A class identifier as the descriptions show it: "{...}".
inline std::string ClassText(REFCLSID clsid) {
    // A class identifier in braces has 38 characters, 39 with the terminator, so 40 is enough for
    // both arrays. It is plain ASCII, which makes the narrowing exact.
    wchar_t text[40];
    StringFromGUID2(clsid, text, 40);
    char narrow[40];
    snprintf(narrow, sizeof(narrow), "%ls", text);
    return narrow;
}

// Supplies the IUnknown part for one COM interface, which leaves a stub to write just the
// interface's own methods. Release deletes nothing even at zero, so stubs can live on the stack,
// but a test must keep them alive for as long as anything may call them. A count other than 1
// after the call reveals a reference leaked or released once too often.
template <class Interface>
class StubObject : public Interface {
public:
    // The identifier must be that of Interface, since QueryInterface answers it with a pointer to
    // that type.
    StubObject(REFIID iid) : m_iid(iid) {}
    virtual ~StubObject() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, m_iid) || Answers(riid)) {
            *ppv = static_cast<Interface*>(this);
            // The pointer handed out carries its own reference, which the caller has to release.
            this->AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        // The output is set to null before this, as COM demands, so a caller is not left with an
        // old pointer.
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&m_references)); }
    LONG References() const { return m_references; }

protected:
    // A subclass can accept more identifiers here. They get the same Interface pointer, so they
    // must belong to an interface that Interface derives from.
    virtual bool Answers(REFIID) const { return false; }

private:
    IID m_iid;
    volatile LONG m_references = 1;
};

// The results of GetClassID and QueryFilterInfo are chosen separately, so either can fail while
// the other works. The remaining filter methods answer E_NOTIMPL and keep no state.
class StubFilter : public StubObject<IBaseFilter> {
public:
    StubFilter(const wchar_t* name, HRESULT classResult = S_OK, HRESULT infoResult = S_OK,
               IFilterGraph* graph = nullptr)
        : StubObject(IID_IBaseFilter), m_classResult(classResult), m_infoResult(infoResult), m_graph(graph) {
        // wcsncpy fills the rest of the array with zeros after a short name, and writes no
        // terminator when the name has MAX_FILTER_NAME characters or more. Either way the whole
        // array is set.
        wcsncpy(m_name, name, MAX_FILTER_NAME);
    }
    // {6C1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F5}
    static constexpr CLSID kClsid = {0x6C1D2E3F, 0x4A5B, 0x4C6D, {0x8E, 0x9F, 0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}};

    STDMETHODIMP GetClassID(CLSID* clsid) override {
        // On failure the caller's variable stays as it was, so code that ignores the result would
        // show its old content.
        if (SUCCEEDED(m_classResult)) *clsid = kClsid;
        return m_classResult;
    }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
        // A failure leaves the structure untouched and hands out no graph, so the caller has
        // nothing to release.
        if (FAILED(m_infoResult)) return m_infoResult;
        // Copies the full array and not just up to a terminator, so a name of full length reaches
        // the caller unterminated.
        memcpy(info->achName, m_name, sizeof(m_name));
        info->pGraph = m_graph;
        // By the DirectShow contract the graph in FILTER_INFO comes with a reference that the
        // caller releases. Null means that the filter is in no graph.
        if (m_graph) m_graph->AddRef();
        return S_OK;
    }
    STDMETHODIMP Stop() override { return E_NOTIMPL; }
    STDMETHODIMP Pause() override { return E_NOTIMPL; }
    STDMETHODIMP Run(REFERENCE_TIME) override { return E_NOTIMPL; }
    STDMETHODIMP GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSyncSource(IReferenceClock*) override { return E_NOTIMPL; }
    STDMETHODIMP GetSyncSource(IReferenceClock**) override { return E_NOTIMPL; }
    STDMETHODIMP EnumPins(IEnumPins**) override { return E_NOTIMPL; }
    STDMETHODIMP FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
    STDMETHODIMP JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

private:
    // Filled to the end, as a careless filter might: no terminator of its own.
    wchar_t m_name[MAX_FILTER_NAME];
    HRESULT m_classResult;
    HRESULT m_infoResult;
    // Not owned: no reference is held for it, so the test has to keep the graph alive. This also
    // avoids a reference circle between a graph and its filter.
    IFilterGraph* m_graph;
};

// Only QueryPinInfo gives an answer. A null filter makes a pin without an owner.
class StubPin : public StubObject<IPin> {
public:
    StubPin(const wchar_t* name, IBaseFilter* filter, HRESULT infoResult = S_OK)
        : StubObject(IID_IPin), m_filter(filter), m_infoResult(infoResult) {
        wcsncpy(m_name, name, MAX_PIN_NAME);
    }

    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override {
        if (FAILED(m_infoResult)) return m_infoResult;
        info->pFilter = m_filter;
        // As with the graph in FILTER_INFO, the caller receives a reference and must release it,
        // whatever it does next.
        if (m_filter) m_filter->AddRef();
        // Fixed, so this stub cannot take the part of an output pin.
        info->dir = PINDIR_INPUT;
        memcpy(info->achName, m_name, sizeof(m_name));
        return S_OK;
    }
    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect() override { return E_NOTIMPL; }
    STDMETHODIMP ConnectedTo(IPin**) override { return E_NOTIMPL; }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryDirection(PIN_DIRECTION*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return E_NOTIMPL; }
    STDMETHODIMP BeginFlush() override { return E_NOTIMPL; }
    STDMETHODIMP EndFlush() override { return E_NOTIMPL; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return E_NOTIMPL; }

private:
    wchar_t m_name[MAX_PIN_NAME];
    IBaseFilter* m_filter;
    HRESULT m_infoResult;
};

// Hands out its filters one at a time.
class StubFilterEnum : public StubObject<IEnumFilters> {
public:
    explicit StubFilterEnum(std::vector<IBaseFilter*> filters)
        : StubObject(IID_IEnumFilters), m_filters(std::move(filters)) {}
    // Allows a filter that needs the graph in its constructor: make the enumerator, then the graph
    // over it, then the filter, and add the filter here.
    void Add(IBaseFilter* filter) { m_filters.push_back(filter); }

    STDMETHODIMP Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        // Asking for more than one filter gets the same answer as the end of the list: S_FALSE and
        // nothing fetched.
        if (count != 1 || m_next >= m_filters.size()) return S_FALSE;
        // The position only moves forward, and Reset is not implemented, so one enumerator is good
        // for a single pass.
        filters[0] = m_filters[m_next++];
        // The list itself holds no references; the one added here belongs to the caller.
        filters[0]->AddRef();
        if (fetched) *fetched = 1;
        return S_OK;
    }
    STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Reset() override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IEnumFilters**) override { return E_NOTIMPL; }

private:
    std::vector<IBaseFilter*> m_filters;
    size_t m_next = 0;
};

// EnumFilters hands out the same enumerator each time, so a second call goes on where the first
// pass stopped and does not start again.
class StubGraph : public StubObject<IFilterGraph> {
public:
    // Without an enumerator EnumFilters fails with the result given.
    StubGraph(StubFilterEnum* filters, HRESULT enumResult = S_OK)
        : StubObject(IID_IFilterGraph), m_filters(filters), m_enumResult(enumResult) {}

    STDMETHODIMP EnumFilters(IEnumFilters** filters) override {
        *filters = nullptr;
        // This return comes before m_filters is used, so the enumerator may be null only together
        // with a failing result.
        if (FAILED(m_enumResult)) return m_enumResult;
        *filters = m_filters;
        m_filters->AddRef();
        return S_OK;
    }
    STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }

private:
    StubFilterEnum* m_filters;
    HRESULT m_enumResult;
};

// Gives fixed values for the times, the length and the two flags, with the result of GetTime
// chosen apart from the times themselves.
class StubSample : public StubObject<IMediaSample> {
public:
    StubSample(HRESULT timeResult, REFERENCE_TIME start, REFERENCE_TIME stop, long length, bool preroll = false,
               bool sync = false)
        : StubObject(IID_IMediaSample),
          m_timeResult(timeResult),
          m_start(start),
          m_stop(stop),
          m_length(length),
          m_preroll(preroll),
          m_sync(sync) {}

    STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
        *start = m_start;
        *stop = m_stop;
        // The times are written even when the result is a failure, so a caller that uses them
        // without looking at the result shows it in its text.
        return m_timeResult;
    }
    STDMETHODIMP_(long) GetActualDataLength() override { return m_length; }
    // S_FALSE is a success code too. Callers have to compare with S_OK, as SUCCEEDED would be true
    // for both answers.
    STDMETHODIMP IsPreroll() override { return m_preroll ? S_OK : S_FALSE; }
    STDMETHODIMP IsSyncPoint() override { return m_sync ? S_OK : S_FALSE; }
    STDMETHODIMP GetPointer(BYTE**) override { return E_NOTIMPL; }
    STDMETHODIMP_(long) GetSize() override { return 0; }
    STDMETHODIMP SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSyncPoint(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP SetPreroll(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP SetActualDataLength(long) override { return E_NOTIMPL; }
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE**) override { return E_NOTIMPL; }
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP IsDiscontinuity() override { return S_FALSE; }
    STDMETHODIMP SetDiscontinuity(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

private:
    HRESULT m_timeResult;
    REFERENCE_TIME m_start;
    REFERENCE_TIME m_stop;
    long m_length;
    bool m_preroll;
    bool m_sync;
};
