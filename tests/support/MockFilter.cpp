/*
 * Plays a filter in a graph without any streaming: it owns mock pins, hands them out through its
 * enumerator and returns the failures a test has set. The state and clock calls accept what they
 * are given and keep nothing. Enumerators read the filter's live pin list and its outOfSyncAfter
 * setting, so changes to either reach those already handed out.
 */
#include "MockFilter.h"

#include <cwchar>

#include <vfwmsgs.h>

#include <comsupport/ComPtr.h>

// Over the filter's pins; it holds a reference to the filter, as an
// enumerator of a real filter does.
class MockFilter::Enumerator : public TestComObject<IEnumPins> {
public:
    Enumerator(MockFilter* filter, size_t position)
        : TestComObject<IEnumPins>(ComLifetime::References), m_held(filter), m_filter(filter), m_position(position) {}

    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override {
        if (!pins) return E_POINTER;
        ULONG done = 0;
        while (done < count && m_position < m_filter->m_pins.size()) {
            // With outOfSyncAfter at 1, Next(3) hands out pin 0, then fails with fetched at 1; the
            // caller still owns that pin's reference. The setting clears itself, so a retry goes
            // through, and a value at or past the pin count does not fire.
            if (m_filter->outOfSyncAfter >= 0 && m_position == static_cast<size_t>(m_filter->outOfSyncAfter)) {
                m_filter->outOfSyncAfter = -1;
                if (fetched) *fetched = done;
                return VFW_E_ENUM_OUT_OF_SYNC;
            }
            pins[done] = m_filter->m_pins[m_position++].get();
            pins[done++]->AddRef();
        }
        if (fetched) *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        // May run past the end; Next then finds nothing and answers S_FALSE until a Reset.
        m_position += count;
        return m_position <= m_filter->m_pins.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        m_position = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumPins** copy) override {
        if (!copy) return E_POINTER;
        *copy = new Enumerator(m_filter, m_position);
        return S_OK;
    }

private:
    comsupport::ComPtr<IBaseFilter> m_held;
    MockFilter* m_filter;
    size_t m_position;
};

MockFilter::MockFilter(const std::wstring& name, MockCallLog* log, const CLSID& classId)
    : clsid(classId), m_name(name), m_log(log) {}

MockFilter::~MockFilter() = default;

// The filter owns the pin, so the pointer lasts as long as the filter. Pins are held by
// unique_ptr, and later additions do not move them.
MockPin* MockFilter::AddPin(const std::wstring& pinName, PIN_DIRECTION direction) {
    m_pins.push_back(std::make_unique<MockPin>(this, pinName, direction, m_log));
    return m_pins.back().get();
}

// The filter's count comes first, then the pins' in the order added. A living enumerator raises
// the first number.
std::vector<LONG> MockFilter::AllReferences() const {
    std::vector<LONG> references = {References()};
    for (const auto& pin : m_pins) references.push_back(pin->References());
    return references;
}

STDMETHODIMP MockFilter::GetClassID(CLSID* classId) {
    if (!classId) return E_POINTER;
    // A failure set by the test leaves the caller's variable untouched.
    if (FAILED(classIdResult)) return classIdResult;
    *classId = clsid;
    return S_OK;
}

STDMETHODIMP MockFilter::Stop() { return S_OK; }
STDMETHODIMP MockFilter::Pause() { return S_OK; }
STDMETHODIMP MockFilter::Run(REFERENCE_TIME) { return S_OK; }

// Reports stopped even after Pause or Run, which record nothing.
STDMETHODIMP MockFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = State_Stopped;
    return S_OK;
}

STDMETHODIMP MockFilter::SetSyncSource(IReferenceClock*) { return S_OK; }

STDMETHODIMP MockFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    *clock = nullptr;
    return S_OK;
}

// Can fail, succeed with an enumerator, or succeed with a null pointer when givesNoEnumerator is
// set, which tests callers that check the result alone.
STDMETHODIMP MockFilter::EnumPins(IEnumPins** pins) {
    if (!pins) return E_POINTER;
    *pins = nullptr;
    if (FAILED(enumPinsResult)) return enumPinsResult;
    if (!givesNoEnumerator) *pins = new Enumerator(this, 0);
    return enumPinsResult;
}

STDMETHODIMP MockFilter::FindPin(LPCWSTR, IPin** pin) {
    if (pin) *pin = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP MockFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    // wcsncpy adds no terminator when the name fills the space, so the last place is set by hand.
    wcsncpy(info->achName, m_name.c_str(), MAX_FILTER_NAME - 1);
    info->achName[MAX_FILTER_NAME - 1] = L'\0';
    info->pGraph = m_graph;
    // The caller of QueryFilterInfo has to release the graph pointer it receives.
    if (m_graph) m_graph->AddRef();
    return S_OK;
}

// A null graph means the filter is leaving; a null name keeps the present one.
STDMETHODIMP MockFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    m_graph = graph;
    if (name) m_name = name;
    return S_OK;
}

STDMETHODIMP MockFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }
