// The frame rate of the video upstream of a filter or pin, and media times
// as frame numbers.
#pragma once

#include <windows.h>
#include <strmif.h>

// The rate of the pin's connection type (a type without a video block
// counts as 30 frames per second, a frame duration of 0 as an infinite
// rate); when it is not above 0, the search goes on upstream: from an input
// pin through the pin it is connected to, from an output pin through its
// filter. S_OK only with a rate above 0; VFW_E_NOT_FOUND when the search
// found nowhere to go on, VFW_E_CIRCULAR_GRAPH when it went deeper than any
// real graph. `rate` holds the last rate computed.
HRESULT FindFrameRateFromPin(IPin* pin, double* rate);
// The first of the filter's video input pins whose search succeeds.
// VFW_E_NOT_FOUND and a rate of 0 when the filter has no connected video
// input; else the last pin's failure.
HRESULT FindUpstreamFrameRate(IBaseFilter* filter, double* rate);

// The frame number of a media time, through the object's IMediaSeeking: the
// low 32 bits of what ConvertTimeFormat gives. E_UNEXPECTED without an
// object.
HRESULT MediaTimeToFrame(IUnknown* object, REFERENCE_TIME mediaTime, LONG* frame);
