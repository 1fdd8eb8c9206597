// The trace facility's entry: narrow printf-style lines, silent unless the
// module's TraceFlags enable it (nothing in the system does).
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

inline bool IsTraceEnabled() { return (TraceFlags & TRACE_ENABLED) != 0; }

void Trace(const char* format, ...);
void TraceV(const char* format, va_list args);

// The name of an HRESULT for messages; empty while tracing is off.
const char* GetErrorName(HRESULT hr);
