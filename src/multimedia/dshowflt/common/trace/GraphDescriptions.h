// Pins, filters and media samples in words for the trace, each text in a
// ring of 4 static buffers: use it at once, never free it.
#pragma once

#include <windows.h>
#include <strmif.h>

// "<filter> PinName=<name>"; "(NULL)" for no pin.
const char* PinDescription(IPin* pin);
// "Filter=(Name=<name>, CLSID=<class>[, Name2=<registered name>])".
const char* FilterDescription(IBaseFilter* filter);
// A pin's or a filter's description, else "Unknown".
const char* ObjectDescription(IUnknown* object);
// The start time ("1.000s"), "NO TIME" or "NULL".
const char* SampleStartTime(IMediaSample* sample);
// "<start>, <stop>"; the stop "NULL" when the sample has none.
const char* SampleTimes(IMediaSample* sample);
// "<start>, <length>[, Preroll][, Sync]".
const char* SampleDescription(IMediaSample* sample);
