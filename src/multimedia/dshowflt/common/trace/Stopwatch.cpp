/*
 * Measures elapsed milliseconds from a start point and turns them into short texts or trace lines.
 * Restart records a tick start and, where it can, a counter start; GetElapsedMs decides on each
 * call which of the two clocks to use. Accumulate and AddMs change that stored state, so the
 * formatting and tracing methods see their effect through GetElapsedMs.
 */
#include "common/trace/Stopwatch.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/Win32Helpers.h"
#include "common/trace/Trace.h"

PerformanceCounterSource g_performanceCounter = {QueryPerformanceFrequency, QueryPerformanceCounter};

namespace {

// Keeps a counter-mode result within a LONG, so the casts before the threshold comparisons cannot
// turn it negative.
constexpr LONGLONG kElapsedCap = 0x7FFFFFFF;

bool ReadCounter(LONGLONG* value) {
    LARGE_INTEGER now;
    if (!g_performanceCounter.counter(&now)) return false;
    *value = now.QuadPart;
    return true;
}

}  // namespace

CStopwatch::CStopwatch(const char* name, LONG threshold, HRESULT* result)
    : m_name(nullptr), m_frequency(0), m_start(-1), m_accumulated(0), m_startTicks(0), m_threshold(threshold) {
    m_text[0] = '\0';
    HRESULT hr = CopyName(name);
    if (SUCCEEDED(hr)) hr = Restart();
    if (result) *result = hr;
}

CStopwatch::~CStopwatch() {
    if (m_name) {
        const LONG elapsed = static_cast<LONG>(GetElapsedMs());
        if (elapsed > m_threshold) Trace(m_name, FormatMs(static_cast<DWORD>(elapsed)));
    }
    FreeName();
}

HRESULT CStopwatch::CopyName(const char* name) {
    if (!name) return S_OK;
    const size_t bytes = strlen(name) + 1;
    m_name = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, bytes));
    if (!m_name) return E_OUTOFMEMORY;
    memcpy(m_name, name, bytes);
    return S_OK;
}

void CStopwatch::FreeName() {
    if (m_name) HeapFree(GetProcessHeap(), 0, m_name);
    m_name = nullptr;
}

HRESULT CStopwatch::Restart() {
    // Taken before the counter can fail, so that tick mode has a valid start even when this
    // returns an error.
    m_startTicks = GetTickCount();
    if (m_frequency == 0) {
        LARGE_INTEGER frequency;
        if (!g_performanceCounter.frequency(&frequency) || frequency.QuadPart <= 0) {
            m_start = -1;
            return HResultFromLastError();
        }
        m_frequency = frequency.QuadPart;
    }
    if (!ReadCounter(&m_start)) {
        m_start = -1;
        return HResultFromLastError();
    }
    return S_OK;
}

HRESULT CStopwatch::RestartWithName(const char* name) {
    FreeName();
    HRESULT hr = CopyName(name);
    if (FAILED(hr)) return hr;
    return Restart();
}

LONGLONG CStopwatch::GetElapsedMs() {
    LONGLONG now = 0;
    if (UsesCounter() && ReadCounter(&now)) {
        // At 10,000,000 counts a second, 25,000,000 counts give 2500 ms.
        const LONGLONG ms = ((now - m_start) + m_accumulated) * 1000 / m_frequency;
        return ms > kElapsedCap ? kElapsedCap : ms;
    }
    // Unsigned subtraction stays right across a wrap of the tick count: a start of 0xFFFFFFF0 and
    // a count of 0x10 give 32 ms.
    return static_cast<DWORD>(GetTickCount() - m_startTicks + static_cast<DWORD>(m_accumulated));
}

// Follow this with Restart to leave a pause out of the total; without it, GetElapsedMs counts the
// span just added a second time.
HRESULT CStopwatch::Accumulate() {
    LONGLONG now = 0;
    if (UsesCounter() && ReadCounter(&now)) {
        m_accumulated += now - m_start;
    } else {
        m_accumulated += static_cast<DWORD>(GetTickCount() - m_startTicks);
    }
    return S_OK;
}

void CStopwatch::AddMs(LONGLONG ms) {
    // Both starts move back, since GetElapsedMs falls back to the tick count whenever a counter
    // read fails.
    m_startTicks -= static_cast<DWORD>(ms);
    if (!UsesCounter()) return;
    m_start -= ms * m_frequency / 1000;
    // -1 means "no counter start".
    if (m_start == -1) m_start = 0;
}

const char* CStopwatch::FormatMs(DWORD ms) {
    if (ms < 1000) {
        snprintf(m_text, sizeof(m_text), "%03lums", static_cast<unsigned long>(ms));
    } else {
        snprintf(m_text, sizeof(m_text), "%lu.%03lus", static_cast<unsigned long>(ms / 1000),
                 static_cast<unsigned long>(ms % 1000));
    }
    return m_text;
}

const char* CStopwatch::FormatElapsed() { return FormatMs(static_cast<DWORD>(GetElapsedMs())); }

void CStopwatch::TraceIfOver(LONG threshold, const char* format, ...) {
    if (static_cast<LONG>(GetElapsedMs()) <= threshold) return;
    va_list args;
    va_start(args, format);
    TraceV(format, args);
    va_end(args);
}

void CStopwatch::TraceElapsedIfOver(LONG threshold, const char* format) {
    const LONGLONG elapsed = GetElapsedMs();
    if (static_cast<LONG>(elapsed) > threshold) Trace(format, FormatMs(static_cast<DWORD>(elapsed)));
}
