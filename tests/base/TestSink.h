// A sink filter on the base classes that records what reaches it. Like a
// real sink it holds a receive lock of its own for a whole frame and for an
// end of stream, and its pin's Inactive waits for that lock; it can be told
// to fail a sample or to hold one for a while.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <windows.h>
#include <dshow.h>

#include <dshowbase/BaseClasses.h>

struct ReceivedSample {
    BYTE first;
    long length;
    HRESULT timeResult;
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    bool typeChanged;
};

class TestSink : public CBaseFilter, public IAMFilterMiscFlags {
public:
    // {5B7B0C52-2E0B-4F43-9A61-4C4B56A31E02}
    static const CLSID kClsid;

    // The filter with one reference for the caller, and the C++ object.
    static HRESULT Create(IBaseFilter** filter, TestSink** sink);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IAMFilterMiscFlags: Wine's graph passes EC_COMPLETE on only from
    // filters that call themselves renderers.
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    // Logged, then the base.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    IPin* InputPin();
    CRenderedInputPin* InputPinObject();
    IMemInputPin* MemInputPin();

    // Subtypes accepted with FORMAT_VideoInfo (default RGB24, RGB555, RGB8).
    void AcceptSubtypes(const std::vector<GUID>& subtypes);
    // The types the pin proposes while connecting (none by default).
    void ProposeTypes(const std::vector<CMediaType>& types);
    // Samples whose first byte is `fill` fail with `hr` as a failed frame
    // does in a real sink: run-time error, end of stream, EC_ERRORABORT.
    void FailSamplesFilledWith(BYTE fill, HRESULT hr);
    // Each accepted sample is held this long inside the receive lock.
    void HoldSamples(DWORD milliseconds);
    // The pin's Run lingers this long after the base has run, as a pin that
    // prepares its stream would.
    void LingerInRun(DWORD milliseconds);
    // Set (auto-reset) when an accepted sample starts being processed.
    HANDLE FrameEntered() const { return m_entered; }

    std::vector<ReceivedSample> Samples() const;
    // Names of the calls in order: "Stop", "Pause", "Run", "SetSyncSource",
    // "SetSyncSource(null)", "JoinFilterGraph", "JoinFilterGraph(null)",
    // "Active", "Inactive", "PinRun", "EndOfStream", "BeginFlush", "EndFlush",
    // "NewSegment".
    std::vector<std::string> Calls() const;
    size_t CountOfCalls(const char* name) const;
    void ClearRecords();

private:
    class Pin;
    friend class Pin;
    TestSink();
    ~TestSink() override;
    void Log(const char* name);

    CCritSec m_lock;
    CCritSec m_receiveLock;
    Pin* m_pin;
    HANDLE m_entered;

    mutable std::mutex m_recordLock;
    std::vector<GUID> m_accepted;
    std::vector<CMediaType> m_proposed;
    bool m_failEnabled;
    BYTE m_failFill;
    HRESULT m_failResult;
    DWORD m_holdMs;
    DWORD m_runLingerMs;
    std::vector<ReceivedSample> m_samples;
    std::vector<std::string> m_calls;
};
