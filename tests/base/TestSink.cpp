/*
 * Ends a DirectShow stream in a renderer that logs control calls and records each sample the base
 * pin accepts. Control calls are logged and then passed to the base classes; samples go through
 * the pin's Receive, which records them and then applies the configured delay or failure. m_lock
 * is handed to the base classes, m_receiveLock spans a whole frame or end of stream, and
 * m_recordLock guards settings and records for short moments. m_recordLock may be taken while
 * m_receiveLock is held, not the reverse, and it is released before any sleep, so a test can read
 * records during a held frame.
 */
#include "TestSink.h"

#include <algorithm>
#include <new>

#include <evcode.h>
#include <vfwmsgs.h>

const CLSID TestSink::kClsid = {0x5b7b0c52, 0x2e0b, 0x4f43, {0x9a, 0x61, 0x4c, 0x4b, 0x56, 0xa3, 0x1e, 0x02}};

class TestSink::Pin : public CRenderedInputPin {
public:
    Pin(TestSink* filter, CCritSec* lock, HRESULT* result)
        : CRenderedInputPin(L"TestSink pin", filter, lock, result, L"Input"), m_sink(filter) {}

    HRESULT CheckMediaType(const CMediaType* type) override {
        if (!type) return E_POINTER;
        if (!IsEqualGUID(type->majortype, MEDIATYPE_Video) || !IsEqualGUID(type->formattype, FORMAT_VideoInfo) ||
            !type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER)) {
            return S_FALSE;
        }
        // The accepted list can be replaced from another thread, so it is searched under the lock.
        std::lock_guard<std::mutex> guard(m_sink->m_recordLock);
        for (const GUID& subtype : m_sink->m_accepted) {
            if (IsEqualGUID(subtype, type->subtype)) return S_OK;
        }
        return S_FALSE;
    }

    HRESULT GetMediaType(int position, CMediaType* type) override {
        if (position < 0) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_sink->m_recordLock);
        // With two proposed types, positions 0 and 1 return them and position 2 ends the
        // enumeration.
        if (static_cast<size_t>(position) >= m_sink->m_proposed.size()) return VFW_S_NO_MORE_ITEMS;
        return type->Set(m_sink->m_proposed[static_cast<size_t>(position)]);
    }

    HRESULT Active() override {
        m_sink->Log("Active");
        return CRenderedInputPin::Active();
    }

    HRESULT Inactive() override {
        m_sink->Log("Inactive");
        // The base goes first and m_receiveLock is taken only afterwards. Receive keeps that lock
        // through its delay, so this call can last as long as the rest of a held frame.
        HRESULT hr = CRenderedInputPin::Inactive();
        // Waits until the frame in progress is done.
        CAutoLock wait(&m_sink->m_receiveLock);
        return hr;
    }

    HRESULT Run(REFERENCE_TIME start) override {
        m_sink->Log("PinRun");
        HRESULT hr = CRenderedInputPin::Run(start);
        DWORD linger = 0;
        {
            std::lock_guard<std::mutex> guard(m_sink->m_recordLock);
            linger = m_sink->m_runLingerMs;
        }
        // Sleeps with m_recordLock released, so other threads can still log calls and change
        // settings meanwhile.
        if (linger) Sleep(linger);
        return hr;
    }

    STDMETHODIMP Receive(IMediaSample* sample) override {
        CAutoLock frame(&m_sink->m_receiveLock);
        HRESULT hr = CRenderedInputPin::Receive(sample);
        // A sample the base turns away, for example during a flush, is neither signalled nor
        // recorded.
        if (hr != S_OK) return hr;

        // Signalled before the record is stored: a thread woken by this event may not find the
        // sample in Samples() yet.
        SetEvent(m_sink->m_entered);
        ReceivedSample record = {};
        BYTE* data = nullptr;
        record.length = sample->GetActualDataLength();
        // An empty sample leaves first at 0, so length must be checked before first is believed.
        if (SUCCEEDED(sample->GetPointer(&data)) && data && record.length > 0) record.first = data[0];
        // Without a time stamp start and stop stay 0; timeResult tells that apart from a real time
        // of 0.
        record.timeResult = sample->GetTime(&record.start, &record.stop);
        AM_MEDIA_TYPE* changed = nullptr;
        if (sample->GetMediaType(&changed) == S_OK && changed) {
            record.typeChanged = true;
            // GetMediaType hands over an allocated copy, which the receiver must free.
            DeleteMediaType(changed);
        }
        DWORD hold = 0;
        HRESULT failure = S_OK;
        {
            std::lock_guard<std::mutex> guard(m_sink->m_recordLock);
            hold = m_sink->m_holdMs;
            // The length test keeps an empty sample, whose first is 0, from matching a fill of 0.
            if (m_sink->m_failEnabled && record.length > 0 && record.first == m_sink->m_failFill) {
                failure = m_sink->m_failResult;
            }
            // Stored before the delay and whatever the outcome, so held and failing samples show
            // up in Samples() too.
            m_sink->m_samples.push_back(record);
        }
        if (hold) Sleep(hold);
        if (failure != S_OK) {
            // The flag is raised before EndOfStream so that the base already sees the pin in error
            // and does not treat this as a normal completion.
            m_bRunTimeError = TRUE;
            // This is the pin's own override, so a failed sample also adds "EndOfStream" to the
            // log.
            EndOfStream();
            m_pFilter->NotifyEvent(EC_ERRORABORT, failure, 0);
        }
        return failure;
    }

    STDMETHODIMP EndOfStream() override {
        // Receive calls this with the lock already held, which works because a CCritSec can be
        // entered again by its owner. From another thread the call waits, and is logged only once
        // the current frame is done.
        CAutoLock frame(&m_sink->m_receiveLock);
        m_sink->Log("EndOfStream");
        return CRenderedInputPin::EndOfStream();
    }

    STDMETHODIMP BeginFlush() override {
        // Takes no receive lock, so a flush gets through while a frame is being held.
        m_sink->Log("BeginFlush");
        return CRenderedInputPin::BeginFlush();
    }

    STDMETHODIMP EndFlush() override {
        m_sink->Log("EndFlush");
        return CRenderedInputPin::EndFlush();
    }

    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        m_sink->Log("NewSegment");
        return CRenderedInputPin::NewSegment(start, stop, rate);
    }

private:
    TestSink* m_sink;
};

TestSink::TestSink()
    : CBaseFilter(L"TestSink", nullptr, &m_lock, kClsid),
      m_pin(nullptr),
      m_entered(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_accepted{MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB555, MEDIASUBTYPE_RGB8},
      m_failEnabled(false),
      m_failFill(0),
      m_failResult(S_OK),
      m_holdMs(0),
      m_runLingerMs(0) {
    HRESULT hr = S_OK;
    // A constructor cannot return an error, so a failed allocation leaves m_pin null for Create to
    // find.
    m_pin = new (std::nothrow) Pin(this, &m_lock, &hr);
}

TestSink::~TestSink() {
    delete m_pin;
    if (m_entered) CloseHandle(m_entered);
}

HRESULT TestSink::Create(IBaseFilter** filter, TestSink** sink) {
    if (!filter) return E_POINTER;
    *filter = nullptr;
    if (sink) *sink = nullptr;
    TestSink* created = new (std::nothrow) TestSink();
    if (!created) return E_OUTOFMEMORY;
    if (!created->m_pin || !created->m_entered) {
        delete created;
        return E_OUTOFMEMORY;
    }
    *filter = static_cast<IBaseFilter*>(created);
    // The object starts with a count of zero; this is the caller's one reference. The sink pointer
    // carries none and is valid only as long as the filter is referenced.
    created->AddRef();
    if (sink) *sink = created;
    return S_OK;
}

STDMETHODIMP TestSink::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IAMFilterMiscFlags)) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Callers must not hold m_recordLock, as a std::mutex cannot be locked twice by one thread.
// Overrides log before calling the base, so "Stop" comes before the "Inactive" it causes, and a
// call that then fails is still listed.
void TestSink::Log(const char* name) {
    std::lock_guard<std::mutex> guard(m_recordLock);
    m_calls.emplace_back(name);
}

STDMETHODIMP TestSink::Stop() {
    Log("Stop");
    return CBaseFilter::Stop();
}

STDMETHODIMP TestSink::Pause() {
    Log("Pause");
    return CBaseFilter::Pause();
}

STDMETHODIMP TestSink::Run(REFERENCE_TIME start) {
    Log("Run");
    return CBaseFilter::Run(start);
}

STDMETHODIMP TestSink::SetSyncSource(IReferenceClock* clock) {
    Log(clock ? "SetSyncSource" : "SetSyncSource(null)");
    return CBaseFilter::SetSyncSource(clock);
}

STDMETHODIMP TestSink::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    Log(graph ? "JoinFilterGraph" : "JoinFilterGraph(null)");
    return CBaseFilter::JoinFilterGraph(graph, name);
}

int TestSink::GetPinCount() { return 1; }

CBasePin* TestSink::GetPin(int n) { return n == 0 ? m_pin : nullptr; }

IPin* TestSink::InputPin() { return static_cast<IPin*>(m_pin); }

CRenderedInputPin* TestSink::InputPinObject() { return m_pin; }

IMemInputPin* TestSink::MemInputPin() { return static_cast<IMemInputPin*>(m_pin); }

void TestSink::AcceptSubtypes(const std::vector<GUID>& subtypes) {
    std::lock_guard<std::mutex> guard(m_recordLock);
    m_accepted = subtypes;
}

void TestSink::ProposeTypes(const std::vector<CMediaType>& types) {
    {
        std::lock_guard<std::mutex> guard(m_recordLock);
        m_proposed = types;
    }
    // Changes the pin's type version so that media type enumerators made earlier notice that their
    // list is out of date.
    m_pin->IncrementTypeVersion();
}

void TestSink::FailSamplesFilledWith(BYTE fill, HRESULT hr) {
    std::lock_guard<std::mutex> guard(m_recordLock);
    m_failEnabled = true;
    m_failFill = fill;
    // S_OK here turns the failure off again, since Receive acts only on other values.
    m_failResult = hr;
}

void TestSink::HoldSamples(DWORD milliseconds) {
    std::lock_guard<std::mutex> guard(m_recordLock);
    m_holdMs = milliseconds;
}

void TestSink::LingerInRun(DWORD milliseconds) {
    std::lock_guard<std::mutex> guard(m_recordLock);
    m_runLingerMs = milliseconds;
}

std::vector<ReceivedSample> TestSink::Samples() const {
    std::lock_guard<std::mutex> guard(m_recordLock);
    return m_samples;
}

std::vector<std::string> TestSink::Calls() const {
    std::lock_guard<std::mutex> guard(m_recordLock);
    return m_calls;
}

size_t TestSink::CountOfCalls(const char* name) const {
    std::lock_guard<std::mutex> guard(m_recordLock);
    // Compares whole names: "SetSyncSource" does not count "SetSyncSource(null)".
    return static_cast<size_t>(std::count(m_calls.begin(), m_calls.end(), std::string(name)));
}

// Empties the records only; accepted and proposed types, failure and delays stay as set.
void TestSink::ClearRecords() {
    std::lock_guard<std::mutex> guard(m_recordLock);
    m_samples.clear();
    m_calls.clear();
}
