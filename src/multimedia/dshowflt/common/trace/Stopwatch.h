// Elapsed milliseconds by the performance counter, or by the tick count
// where the counter cannot be read. A named stopwatch traces its time when it
// is destroyed after more than its threshold; its name is the trace format,
// with one "%s" for the time.
//
//   CStopwatch watch("\nLoad took %s", 100);  // traces at scope end if > 100 ms
#pragma once

#include <windows.h>

class CStopwatch {
public:
    // The name is copied to the process heap, so that a stopwatch inside
    // process-heap memory can be destroyed by any module. A name that cannot
    // be copied leaves the stopwatch unnamed and unstarted (E_OUTOFMEMORY);
    // a counter that cannot be read leaves it on the tick count.
    explicit CStopwatch(const char* name = nullptr, LONG threshold = 0, HRESULT* result = nullptr);
    ~CStopwatch();
    CStopwatch(const CStopwatch&) = delete;
    CStopwatch& operator=(const CStopwatch&) = delete;

    // Counter mode: capped at 0x7FFFFFFF ms; tick mode: wraps after 49.7 days.
    LONGLONG GetElapsedMs();
    // A new start; what Accumulate added stays.
    HRESULT Restart();
    HRESULT RestartWithName(const char* name);
    // Adds the span since the start; the start stays.
    HRESULT Accumulate();
    // Makes the elapsed time larger by ms.
    void AddMs(LONGLONG ms);

    // "007ms", "61.234s"; the text lives in the stopwatch until the next call.
    const char* FormatMs(DWORD ms);
    const char* FormatElapsed();

    void TraceIfOver(LONG threshold, const char* format, ...);
    // Traces the format with the formatted elapsed time as its argument.
    void TraceElapsedIfOver(LONG threshold, const char* format);

private:
    HRESULT CopyName(const char* name);
    void FreeName();
    bool UsesCounter() const { return m_frequency != 0 && m_start != -1; }

    char* m_name;
    LONGLONG m_frequency;
    LONGLONG m_start;
    LONGLONG m_accumulated;  // counter counts, or milliseconds in tick mode
    DWORD m_startTicks;
    char m_text[50];
    LONG m_threshold;
};

// The performance counter as stopwatches read it; tests put failing
// functions here to reach the tick-count mode.
struct PerformanceCounterSource {
    BOOL(WINAPI* frequency)(LARGE_INTEGER* value);
    BOOL(WINAPI* counter)(LARGE_INTEGER* value);
};
extern PerformanceCounterSource g_performanceCounter;
