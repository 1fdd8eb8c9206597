#include "Trace.h"

#include <cstdio>

volatile DWORD TraceFlags = TRACE_DIGIT_GROUPS;

namespace {

constexpr size_t kTraceTextBytes = 2048;

// Lines go to the debugger only for now; the trace file writer is shared
// across the modules of a process and lives elsewhere.
void EmitTraceLine(const char* text) {
    if (TraceFlags & TRACE_TO_DEBUGGER) {
        OutputDebugStringA(text);
        if (!(TraceFlags & TRACE_TO_FILE)) Sleep(0);
    }
}

}  // namespace

void TraceV(const char* format, va_list args) {
    if (!IsTraceEnabled() || !format) return;
    char text[kTraceTextBytes];
    vsnprintf(text, sizeof(text), format, args);
    text[sizeof(text) - 1] = '\0';
    EmitTraceLine(text);
}

void Trace(const char* format, ...) {
    if (!IsTraceEnabled() || !format) return;
    va_list args;
    va_start(args, format);
    TraceV(format, args);
    va_end(args);
}

const char* GetErrorName(HRESULT hr) {
    if (!IsTraceEnabled()) return "";
    // A small ring, so that a caller can use a few names in one line.
    static char ring[4][16];
    static volatile LONG next = 0;
    char* text = ring[static_cast<ULONG>(InterlockedIncrement(&next)) % 4];
    snprintf(text, sizeof(ring[0]), "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}
