/*
 * Moves a filter between stopped, paused and running and passes these changes on to its connected
 * pins. Stop, Pause and Run hold m_pLock while they walk the pins by index, until the count or a
 * null pin ends the walk. The new m_State is written under a second lock, m_streamStateLock, taken
 * inside the first. JoinFilterGraph supplies the name and the event sink that NotifyEvent later
 * uses.
 */
#include "dshowbase/BaseFilter.h"

#include <cstring>
#include <new>

#include <evcode.h>
#include <vfwmsgs.h>

#include "dshowbase/BasePin.h"
#include "dshowbase/EnumPins.h"

CBaseFilter::CBaseFilter(const wchar_t* name, IUnknown* owner, CCritSec* lock, REFCLSID clsid)
    : CUnknown(name, owner),
      m_State(State_Stopped),
      m_pClock(nullptr),
      m_tStart(0),
      m_clsid(clsid),
      m_pLock(lock),
      m_pName(nullptr),
      m_pGraph(nullptr),
      m_pSink(nullptr),
      m_PinVersion(1),
      m_errorNotification(TRUE) {}

// The graph and sink pointers carry no reference, so just the name and the clock are given back.
CBaseFilter::~CBaseFilter() {
    delete[] m_pName;
    if (m_pClock) m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IBaseFilter)) return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IMediaFilter)) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
    if (IsEqualIID(riid, IID_IPersist)) return GetInterface(static_cast<IPersist*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetState(DWORD /*milliseconds*/, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* clock) {
    CAutoLock lock(m_pLock);
    // AddRef comes before Release: if the same clock is set again and this filter holds its last
    // reference, the other order would destroy it before it is stored.
    if (clock) clock->AddRef();
    if (m_pClock) m_pClock->Release();
    m_pClock = clock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    CAutoLock lock(m_pLock);
    *clock = m_pClock;
    if (m_pClock) m_pClock->AddRef();
    return S_OK;
}

// Stop and Pause call this with m_pLock already held. Code that needs both locks must take them in
// that order, or two threads can deadlock.
void CBaseFilter::SetState(FILTER_STATE state) {
    CAutoLock streamState(&m_streamStateLock);
    m_State = state;
}

STDMETHODIMP CBaseFilter::Stop() {
    CAutoLock lock(m_pLock);
    HRESULT result = S_OK;
    if (m_State != State_Stopped) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin) break;
            if (pin->IsConnected()) {
                HRESULT hr = pin->Inactive();
                // The first failure is kept and the walk goes on: if pin 0 fails, a connected pin
                // 1 is still made inactive, the filter ends up stopped, and pin 0's error is
                // returned.
                if (FAILED(hr) && SUCCEEDED(result)) result = hr;
            }
        }
    }
    SetState(State_Stopped);
    return result;
}

STDMETHODIMP CBaseFilter::Pause() {
    CAutoLock lock(m_pLock);
    if (m_State == State_Stopped) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin) break;
            if (!pin->IsConnected()) continue;
            // If pin 2 fails here, connected pins 0 and 1 are made inactive again but pin 2 is
            // not, so an Active that fails has to undo its own partial work.
            HRESULT hr = pin->Active();
            if (FAILED(hr)) {
                // The filter stays stopped: so do the pins already started.
                for (int j = 0; j < i; ++j) {
                    CBasePin* started = GetPin(j);
                    if (started && started->IsConnected()) started->Inactive();
                }
                return hr;
            }
        }
    }
    SetState(State_Paused);
    return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME start) {
    CAutoLock lock(m_pLock);
    m_tStart = start;
    if (m_State == State_Stopped) {
        // The derived filter's own Pause, so that a direct Run from stopped
        // goes through everything a Pause does.
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    if (m_State != State_Running) {
        // Held across the pins' Run calls and the write to m_State, so code under this lock can't
        // find pins already running while the state still says paused. A failing pin leaves
        // m_State as it was.
        CAutoLock streamState(&m_streamStateLock);
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin) break;
            if (pin->IsConnected()) {
                HRESULT hr = pin->Run(start);
                if (FAILED(hr)) return hr;
            }
        }
        m_State = State_Running;
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** pins) {
    if (!pins) return E_POINTER;
    CEnumPins* enumerator = new (std::nothrow) CEnumPins(this, nullptr);
    *pins = enumerator;
    if (!enumerator) return E_OUTOFMEMORY;
    enumerator->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (!id || !pin) return E_POINTER;
    *pin = nullptr;
    CAutoLock lock(m_pLock);
    const int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* candidate = GetPin(i);
        if (!candidate) break;
        // Ids are pin names, the same text that CBasePin::QueryId hands out. If two pins share a
        // name, the lower index wins.
        if (lstrcmpW(candidate->Name(), id) == 0) {
            *pin = candidate;
            candidate->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    if (m_pName) {
        lstrcpynW(info->achName, m_pName, MAX_FILTER_NAME);
    } else {
        info->achName[0] = L'\0';
    }
    info->pGraph = m_pGraph;
    if (m_pGraph) m_pGraph->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    CAutoLock lock(m_pLock);
    // The name first: a failed copy changes nothing.
    WCHAR* copy = nullptr;
    if (name) {
        const size_t length = wcslen(name) + 1;
        copy = new (std::nothrow) WCHAR[length];
        if (!copy) return E_OUTOFMEMORY;
        memcpy(copy, name, length * sizeof(WCHAR));
    }
    // Not counted, because the graph holds references to its filters and a cycle would keep both
    // alive. A null graph means leaving, which clears graph and sink together.
    m_pGraph = graph;
    m_pSink = nullptr;
    if (graph) {
        // The graph outlives its filters, so the sink is kept uncounted.
        if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&m_pSink)))) {
            m_pSink->Release();
        } else {
            m_pSink = nullptr;
        }
    }
    delete[] m_pName;
    m_pName = copy;
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* /*vendorInfo*/) { return E_NOTIMPL; }

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
    IMediaEventSink* sink = m_pSink;
    if (!sink) return E_NOTIMPL;
    // EC_COMPLETE reports this filter, whatever the caller passed as param2. The cast picks the
    // IBaseFilter address, which can differ from that of the object's other bases.
    if (code == EC_COMPLETE) param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(code, param1, param2);
}
