// Below the front ends: the line prefix and where a finished line goes.
#pragma once

#include <windows.h>

class CStopwatch;

// A formatted text and a finished line: 2047 characters and the terminator.
constexpr size_t kTraceLineBytes = 2048;

// A text that begins with "\n" gets the prefix ("\r\n" per leading newline,
// at most 24; an extra "\n" after a gap of more than 100 ms; the stamp, the
// handle count and the thread id, as switched; 49 characters at most) and is
// written into the buffer; any other text is the line as it stands.
const char* FormatTraceLine(char* line, size_t size, const char* text);
// The line to the debugger and to the trace file, as switched.
void EmitTraceLine(const char* text);

// The process's handle count, -1 when it cannot be had.
int GetTraceHandleCount();
// The stamp of a line now, in milliseconds of the day (above a day once the
// process has passed its second midnight), without touching the last stamp.
LONGLONG GetTraceTimeOfDay();

// The stopwatch that the stamps follow, for tests that move time.
CStopwatch* TraceStampsStopwatch();
