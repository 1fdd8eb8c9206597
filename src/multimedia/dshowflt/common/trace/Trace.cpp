/*
 * Turns caller formats, error codes and raw bytes into trace lines. A printf-style call normally
 * tests the enabled flag, fills a stack buffer of fixed size and passes it to EmitTraceLine; a hex
 * row is built by hand and ends at the same call. AppendToTraceFile and TraceAndFlush also reach
 * the shared writer that g_traceWriterLink attaches for TraceFilePath. TraceFlags is module-wide
 * state, which some functions change for the length of one call.
 */
#include "common/trace/Trace.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/trace/ErrorNames.h"
#include "common/trace/SharedTraceWriter.h"
#include "common/trace/TraceLine.h"
#include "common/trace/TraceWriterLink.h"

volatile DWORD TraceFlags = TRACE_DIGIT_GROUPS;

wchar_t TraceFilePath[MAX_PATH] = L"c:\\KOVATrace.txt";

namespace {

constexpr DWORD kForcedBits = TRACE_TIME | TRACE_THREAD_ID | TRACE_ENABLED | TRACE_TO_DEBUGGER;
constexpr int kRowBytes = 16;
constexpr size_t kTitleBytes = 1024;

void FormatAndEmit(const char* format, va_list args) {
    char text[kTraceLineBytes];
    // Longer text is cut to kTraceLineBytes - 1 characters and still ends in a null.
    vsnprintf(text, sizeof(text), format, args);
    EmitTraceLine(text);
}

CSharedTraceWriter* AttachModuleWriter() { return g_traceWriterLink.Attach(TraceFilePath, kTraceWriterNumber); }

// Gives the bits back the values they had, leaving the others as they are now.
void RestoreBits(DWORD bits, DWORD saved) { TraceFlags = (TraceFlags & ~bits) | (saved & bits); }

}  // namespace

void TraceV(const char* format, va_list args) {
    if (!IsTraceEnabled() || !format) return;
    FormatAndEmit(format, args);
}

void Trace(const char* format, ...) {
    if (!IsTraceEnabled() || !format) return;
    va_list args;
    va_start(args, format);
    FormatAndEmit(format, args);
    va_end(args);
}

void TraceAndFlush(const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceV(format, args);
    va_end(args);
    // FALSE skips the writer's minimum gap between writes. Pending text is written on the calling
    // thread, even when tracing is off.
    if (CSharedTraceWriter* writer = AttachModuleWriter()) writer->Flush(FALSE);
}

void TraceForced(const char* format, ...) {
    const DWORD saved = TraceFlags;
    TraceFlags |= kForcedBits;
    if (format) {
        va_list args;
        va_start(args, format);
        // Called directly, without the enabled test that Trace and TraceV make.
        FormatAndEmit(format, args);
        va_end(args);
    }
    RestoreBits(kForcedBits, saved);
}

HRESULT TraceHResult(HRESULT hr, int line, const char* file) {
    if (IsTraceEnabled()) Trace("\n %s(%d): KOVA Error: %s \n", file, line, HResultToString(hr));
    // Handed back unchanged, so that a caller can trace and return in one expression.
    return hr;
}

void TraceHResultWithThread(HRESULT hr, int line, const char* file) {
    const DWORD saved = TraceFlags;
    TraceFlags |= TRACE_THREAD_ID;
    TraceHResult(hr, line, file);
    RestoreBits(TRACE_THREAD_ID, saved);
}

void TraceErrorText(const char* text, int line, const char* file) {
    Trace("\n %s(%d): Error: %s \n", file, line, text);
}

void TraceAt(int line, const char* file, const char* format, ...) {
    if (!IsTraceEnabled() || !format) return;
    // The file name is text, not format: each "%" in it is doubled.
    char escaped[2 * MAX_PATH];
    size_t used = 0;
    // A pass may add two characters, so room for both and the terminator is required and a doubled
    // "%" is never split. "a%b" becomes "a%%b" and prints as "a%b".
    for (const char* c = file ? file : ""; *c && used + 2 < sizeof(escaped); ++c) {
        if (*c == '%') escaped[used++] = '%';
        escaped[used++] = *c;
    }
    escaped[used] = '\0';
    char composed[kTraceLineBytes];
    snprintf(composed, sizeof(composed), "\n %s(%d): %s", escaped, line, format);
    va_list args;
    va_start(args, format);
    FormatAndEmit(composed, args);
    va_end(args);
}

void TraceHexBytes(const BYTE* bytes, int count) {
    if (!IsTraceEnabled()) return;
    char text[kTraceLineBytes];
    size_t used = 0;
    text[0] = '\0';
    // A byte takes three characters, such as " 0a"; the strict comparison keeps one more for the
    // terminator.
    for (int i = 0; bytes && i < count && used + 3 < sizeof(text); ++i) {
        used += static_cast<size_t>(snprintf(text + used, sizeof(text) - used, " %02x", bytes[i]));
    }
    // Hexadecimal digits and blanks only, so the text is a safe format.
    Trace(text);
}

void TraceHexRow(const BYTE* bytes, int count) {
    count = std::max(0, std::min(count, bytes ? kRowBytes : 0));
    char row[2 + 3 * kRowBytes + 1 + kRowBytes + 1] = "\n ";
    char* cell = row + 2;
    for (int i = 0; i < kRowBytes; ++i, cell += 3) {
        if (i < count) {
            // The terminator lands on the next cell's first character and is overwritten there,
            // the last one by the blank after the loop.
            snprintf(cell, 4, "%02X ", bytes[i]);
        } else {
            memcpy(cell, "   ", 4);
        }
    }
    *cell++ = ' ';
    for (int i = 0; i < count; ++i) *cell++ = isprint(bytes[i]) ? static_cast<char>(bytes[i]) : '.';
    *cell = '\0';
    // Does not go through Trace, because a "%" in the character column would be read as a format.
    EmitTraceLine(row);
}

void TraceHexDump(const char* title, const BYTE* bytes, int count) {
    if (!IsTraceEnabled()) return;
    if (title) Trace("%s", title);
    for (int offset = 0; bytes && offset < count; offset += kRowBytes) {
        TraceHexRow(bytes + offset, std::min(kRowBytes, count - offset));
    }
}

void TraceHeadAndTail(const char* title, const BYTE* bytes, int count) {
    if (!IsTraceEnabled()) return;
    char heading[kTitleBytes];
    snprintf(heading, sizeof(heading), "\n%s (%d):", title ? title : "", count);
    TraceHexDump(heading, bytes, std::min(count, kRowBytes));
    if (count > kRowBytes) {
        // Head and tail never overlap: with 20 bytes the tail is the last 4; with 40 it is bytes
        // 24 to 39, and 16 to 23 are left out.
        const int tail = std::min(count - kRowBytes, kRowBytes);
        TraceHexDump("", bytes ? bytes + count - tail : nullptr, tail);
    }
}

void TraceRefTime(LONGLONG time) {
    if (!IsTraceEnabled()) return;
    char ms[24];
    // Units of 100 ns become whole milliseconds: 12345678 gives 1234, the remainder dropped.
    snprintf(ms, sizeof(ms), "%lld", time / 10000);
    Trace(" %-8s", ms);
}

void AppendToTraceFile(const char* line) {
    if (!line) return;
    if (CSharedTraceWriter* writer = AttachModuleWriter()) writer->AppendLine(line);
}
