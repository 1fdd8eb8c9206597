// Numbers, durations and variants as narrow text for the trace, each in a
// small ring of static buffers: use a text at once, never free it.
#pragma once

#include <windows.h>
#include <oaidl.h>

const char* FormatDouble(double value);
const char* FormatInt64(LONGLONG value);
const char* FormatUInt64(ULONGLONG value);
// Integers, reals and strings by their value; other types by type and bits.
const char* FormatVariant(const VARIANT* value);
// "999ms", "1.000s", "-1.500s"; the empty text while tracing is off.
const char* FormatMs64(LONGLONG ms);
// Digit groups ("1 234 567"), or byte sizes ("20KB", "1.500MB") while
// TRACE_DIGIT_GROUPS is clear; the extremes by name.
const char* FormatInt64Human(LONGLONG value);
