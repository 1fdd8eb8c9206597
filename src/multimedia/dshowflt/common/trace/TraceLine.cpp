/*
 * Builds finished trace lines and sends them to the debugger, the trace file or both. Emitting a
 * line first formats it into a stack buffer, then passes the result to the outputs that are
 * switched on, attaching the process-wide writer when the file needs it. The time in a prefix is a
 * local time read once and moved on by a stopwatch, so later changes to the system clock do not
 * show in it.
 */
#include "common/trace/TraceLine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/trace/SharedTraceWriter.h"
#include "common/trace/Stopwatch.h"
#include "common/trace/Trace.h"
#include "common/trace/TraceWriterLink.h"

namespace {

constexpr int kMaxLeadingNewlines = 24;
constexpr int kPrefixChars = 49;
constexpr LONGLONG kBlankLineGapMs = 100;
constexpr LONGLONG kElapsedCap = 0x7FFFFFFF;
constexpr LONGLONG kSecondMs = 1000;
constexpr LONGLONG kMinuteMs = 60 * kSecondMs;
constexpr LONGLONG kHourMs = 60 * kMinuteMs;
constexpr LONGLONG kDayMs = 24 * kHourMs;

// The time-stamp state of this module. No lock: concurrent first stamps
// may both read the local time, which only moves the base a little.
CStopwatch g_stampsStopwatch;
bool g_firstStamp = true;
SYSTEMTIME g_baseTime;
LONGLONG g_lastStamp = -1;

// The line prefix; a piece that does not fit whole is left out.
class CLinePrefix {
public:
    CLinePrefix() : m_length(0) { m_text[0] = '\0'; }

    void Add(const char* format, ...) {
        char piece[kPrefixChars + 1];
        va_list args;
        va_start(args, format);
        const int length = vsnprintf(piece, sizeof(piece), format, args);
        va_end(args);
        // vsnprintf answers the length the whole piece needs, so this test also rejects a piece
        // cut by its own buffer. After 24 newlines 48 characters are taken: a gap newline still
        // fits, but the 14 characters of a time stamp do not.
        if (length < 0 || m_length + length > kPrefixChars) return;
        memcpy(m_text + m_length, piece, static_cast<size_t>(length) + 1);
        m_length += length;
    }
    const char* Text() const { return m_text; }

private:
    char m_text[kPrefixChars + 1];
    int m_length;
};

// The base time of day moved on by the stopwatch. Seconds and minutes carry
// modulo 60; the hours lose 24 only once, so that a process past its second
// midnight shows the day.
LONGLONG StampNow() {
    // The stopwatch restarts together with the reading of the base time, so that elapsed time
    // counts from that base.
    if (g_firstStamp) {
        GetLocalTime(&g_baseTime);
        g_stampsStopwatch.Restart();
        g_firstStamp = false;
    }
    LONGLONG elapsed = g_stampsStopwatch.GetElapsedMs();
    if (elapsed < 0) elapsed = 0;
    // The cap is about 24.8 days; from then on the stamp stands still.
    if (elapsed > kElapsedCap) elapsed = kElapsedCap;
    LONGLONG ms = g_baseTime.wMilliseconds + elapsed;
    LONGLONG seconds = g_baseTime.wSecond + ms / 1000;
    ms %= 1000;
    LONGLONG minutes = g_baseTime.wMinute + seconds / 60;
    seconds %= 60;
    LONGLONG hours = g_baseTime.wHour + minutes / 60;
    minutes %= 60;
    // With a base of 23:59:59.900 and 200 ms elapsed, the carries give 24:00:00.100, shown as
    // 00:00:00.100.
    if (hours >= 24) hours -= 24;
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + ms;
}

void AddStamp(CLinePrefix* prefix, LONGLONG stamp) {
    const int ms = static_cast<int>(stamp % 1000);
    const int seconds = static_cast<int>((stamp % kMinuteMs) / kSecondMs);
    const int minutes = static_cast<int>((stamp % kHourMs) / kMinuteMs);
    // A stamp of 90061001 becomes "+1d 01:01:01.001: ".
    if (stamp > kDayMs) {
        prefix->Add("+%dd %02d:%02d:%02d.%03d: ", static_cast<int>(stamp / kDayMs),
                    static_cast<int>((stamp % kDayMs) / kHourMs), minutes, seconds, ms);
    } else {
        prefix->Add("%02d:%02d:%02d.%03d: ", static_cast<int>(stamp / kHourMs), minutes, seconds, ms);
    }
}

}  // namespace

CStopwatch* TraceStampsStopwatch() { return &g_stampsStopwatch; }

LONGLONG GetTraceTimeOfDay() { return StampNow(); }

int GetTraceHandleCount() {
    DWORD count = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &count) ? static_cast<int>(count) : -1;
}

// The result is either the buffer or the text passed in, so a caller must use the returned pointer
// and keep both alive while it does.
const char* FormatTraceLine(char* line, size_t size, const char* text) {
    if (text[0] != '\n') return text;
    const DWORD flags = TraceFlags;
    CLinePrefix prefix;
    int newlines = 0;
    for (; *text == '\n'; ++text) {
        if (newlines++ < kMaxLeadingNewlines) prefix.Add("\r\n");
    }
    if (flags & TRACE_TIME) {
        const LONGLONG stamp = StampNow();
        // A stamp is never negative, so -1 can mark that no line has been stamped yet.
        if (g_lastStamp != -1 && stamp - g_lastStamp > kBlankLineGapMs) prefix.Add("\n");
        AddStamp(&prefix, stamp);
        g_lastStamp = stamp;
    }
    if (flags & TRACE_HANDLE_COUNT) prefix.Add("%4d ", GetTraceHandleCount());
    if (flags & TRACE_THREAD_ID) prefix.Add("%08lx: ", static_cast<unsigned long>(GetCurrentThreadId()));
    // An overlong line loses the end of its text, not its prefix.
    snprintf(line, size, "%s%s", prefix.Text(), text);
    return line;
}

void EmitTraceLine(const char* text) {
    char buffer[kTraceLineBytes];
    const char* line = FormatTraceLine(buffer, sizeof(buffer), text);
    const DWORD flags = TraceFlags;
    if (flags & TRACE_TO_DEBUGGER) OutputDebugStringA(line);
    if (flags & TRACE_TO_FILE) {
        CSharedTraceWriter* writer = g_traceWriterLink.Attach(TraceFilePath, kTraceWriterNumber);
        // Without a writer the line skips the file; the debugger has already had it if switched
        // on.
        if (writer) writer->AppendLine(line);
    } else if (flags & TRACE_TO_DEBUGGER) {
        Sleep(0);
    }
}
