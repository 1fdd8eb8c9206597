/*
 * Keeps two lists under one lock: the member filters, each with a reference held from AddFilter
 * until RemoveFilter or the destructor, and the events that Notify records for the counting and
 * waiting methods. JoinFilterGraph is called without the lock, because a filter may call back into
 * the graph from there and the mutex is not recursive. The function at the end uses neither list:
 * it polls the event queue of the graph it is given.
 */
#include "FakeGraph.h"

#include <chrono>
#include <new>

#include <vfwmsgs.h>

using comsupport::ComPtr;

ComPtr<FakeGraph> FakeGraph::Create() {
    FakeGraph* graph = new (std::nothrow) FakeGraph();
    return ComPtr<FakeGraph>::Attach(graph);
}

FakeGraph::FakeGraph() : TestComObject(ComLifetime::References) {}

FakeGraph::~FakeGraph() {
    // Leave before the last reference goes, as a real graph's filters do.
    std::vector<Member> members;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        members.swap(m_members);
    }
    for (Member& member : members) {
        member.filter->JoinFilterGraph(nullptr, nullptr);
        member.filter->Release();
    }
}

STDMETHODIMP FakeGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
    if (!filter) return E_POINTER;
    // The filter joins first, so a refusal leaves no entry and no reference to undo.
    HRESULT hr = filter->JoinFilterGraph(this, name);
    if (FAILED(hr)) return hr;
    filter->AddRef();
    std::lock_guard<std::mutex> guard(m_lock);
    // A null name is stored as empty text, since a std::wstring cannot be made from a null
    // pointer.
    m_members.push_back(Member{filter, name ? name : L""});
    return S_OK;
}

STDMETHODIMP FakeGraph::RemoveFilter(IBaseFilter* filter) {
    IBaseFilter* removed = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_members.begin(); it != m_members.end(); ++it) {
            if (it->filter == filter) {
                // The entry's reference passes to this method and keeps the filter alive through
                // the leave call, until the Release after it.
                removed = it->filter;
                m_members.erase(it);
                break;
            }
        }
    }
    // A null filter ends here too, as AddFilter lets none into the list.
    if (!removed) return VFW_E_NOT_FOUND;
    removed->JoinFilterGraph(nullptr, nullptr);
    removed->Release();
    return S_OK;
}

STDMETHODIMP FakeGraph::EnumFilters(IEnumFilters** filters) {
    if (filters) *filters = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP FakeGraph::FindFilterByName(LPCWSTR name, IBaseFilter** filter) {
    if (!name || !filter) return E_POINTER;
    *filter = nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const Member& member : m_members) {
        if (member.name == name) {
            *filter = member.filter;
            // The caller's reference is taken under the lock, so RemoveFilter on another thread
            // cannot drop the list's own one first.
            member.filter->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP FakeGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) {
    if (!out || !in) return E_POINTER;
    return out->Connect(in, type);
}

STDMETHODIMP FakeGraph::Reconnect(IPin* /*pin*/) { return E_NOTIMPL; }

STDMETHODIMP FakeGraph::Disconnect(IPin* pin) {
    if (!pin) return E_POINTER;
    return pin->Disconnect();
}

STDMETHODIMP FakeGraph::SetDefaultSyncSource() { return S_OK; }

STDMETHODIMP FakeGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(RecordedEvent{code, param1, param2});
    }
    // Wakes every waiter, since each may be waiting for a different code or count.
    m_arrived.notify_all();
    return S_OK;
}

std::vector<RecordedEvent> FakeGraph::Events() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_events;
}

std::vector<RecordedEvent> FakeGraph::EventsOf(long code) const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<RecordedEvent> found;
    for (const RecordedEvent& event : m_events) {
        if (event.code == code) found.push_back(event);
    }
    return found;
}

size_t FakeGraph::CountOf(long code) const {
    std::lock_guard<std::mutex> guard(m_lock);
    size_t count = 0;
    for (const RecordedEvent& event : m_events) {
        if (event.code == code) ++count;
    }
    return count;
}

bool FakeGraph::WaitForCount(long code, size_t count, DWORD timeoutMs) const {
    std::unique_lock<std::mutex> guard(m_lock);
    // The count is made afresh at each check and includes events recorded before the call, so a
    // spurious wake-up does no harm and a count of 0 is met at once.
    return m_arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        size_t seen = 0;
        for (const RecordedEvent& event : m_events) {
            if (event.code == code) ++seen;
        }
        return seen >= count;
    });
}

void FakeGraph::ClearEvents() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.clear();
}

HRESULT WaitForGraphEvent(IMediaEvent* events, long code, DWORD timeoutMs, LONG_PTR* param1, LONG_PTR* param2,
                          std::vector<long>* seen) {
    if (!events) return E_POINTER;
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        // Waits in slices of at most 50 ms: with 120 ms left it asks for 50, with 30 left for 30.
        // Past the deadline it asks for 0, so even a timeout of 0 reads the queue once.
        const long wait = now >= deadline ? 0 : static_cast<long>(deadline - now > 50 ? 50 : deadline - now);
        long got = 0;
        LONG_PTR first = 0;
        LONG_PTR second = 0;
        if (events->GetEvent(&got, &first, &second, wait) == S_OK) {
            events->FreeEventParams(got, first, second);
            if (seen) seen->push_back(got);
            if (got == code) {
                if (param1) *param1 = first;
                if (param2) *param2 = second;
                return S_OK;
            }
            // Another code leads straight to the next read without a look at the deadline, so
            // events already queued are still gone through when the time is up.
            continue;
        }
        if (GetTickCount64() >= deadline) return E_ABORT;
    }
}
