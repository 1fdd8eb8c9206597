// The trace facility's front ends: narrow printf-style lines that get a
// prefix (time of day, handle count, thread id, as switched) and go to the
// debugger, to the trace file through the process-wide writer, or both.
// Every front end returns at once while TRACE_ENABLED is clear, and nothing
// in the system sets it; TraceAndFlush, TraceForced, TraceHexRow and
// AppendToTraceFile ignore the switch by design, and nothing calls them.
//
//   Trace("\nCKVFrmKeepFilter::Run");   // a new line with its prefix
//   Trace(" %d frames", count);          // continues the current line
#pragma once

#include <cstdarg>

#include <windows.h>

enum TraceFlagBits : DWORD {
    TRACE_TO_FILE = 0x01,
    TRACE_TIME = 0x02,
    TRACE_THREAD_ID = 0x04,
    TRACE_ENABLED = 0x08,
    TRACE_DIGIT_GROUPS = 0x10,
    TRACE_HANDLE_COUNT = 0x20,
    TRACE_TO_DEBUGGER = 0x40,
};

// One word per module; starts at TRACE_DIGIT_GROUPS.
extern volatile DWORD TraceFlags;

// The trace file of this module, initially "c:\KOVATrace.txt"; writable.
extern wchar_t TraceFilePath[MAX_PATH];

inline bool IsTraceEnabled() { return (TraceFlags & TRACE_ENABLED) != 0; }

// A formatted text has room for 2047 characters; longer texts are cut.
void Trace(const char* format, ...);
void TraceV(const char* format, va_list args);
// As Trace; then, switched on or not, what the writer holds goes to the file.
void TraceAndFlush(const char* format, ...);
// Traces with time, thread id and the debugger forced on for this call.
void TraceForced(const char* format, ...);

// "\n file(line): KOVA Error: name \n"; returns hr, traced or not.
HRESULT TraceHResult(HRESULT hr, int line, const char* file);
void TraceHResultWithThread(HRESULT hr, int line, const char* file);
void TraceErrorText(const char* text, int line, const char* file);
// "\n file(line): " and the formatted text.
void TraceAt(int line, const char* file, const char* format, ...);

// " 0a 1b ..." continuing the current line.
void TraceHexBytes(const BYTE* bytes, int count);
// The title, then a row line of hexadecimal cells and characters per 16 bytes.
void TraceHexDump(const char* title, const BYTE* bytes, int count);
// One row line of at most 16 bytes (more are cut).
void TraceHexRow(const BYTE* bytes, int count);
// "\ntitle (count):" with the first 16 bytes, then the last 16 of the rest.
void TraceHeadAndTail(const char* title, const BYTE* bytes, int count);
// " %-8s" with the time in whole milliseconds.
void TraceRefTime(LONGLONG time);

// The line as it stands to the trace file: no switch, no prefix.
void AppendToTraceFile(const char* line);
