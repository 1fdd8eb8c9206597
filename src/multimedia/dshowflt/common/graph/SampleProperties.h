// One media sample's properties copied to another.
#pragma once

#include <windows.h>
#include <strmif.h>

// What CopySampleProperties copies, in this order.
constexpr DWORD SAMPLE_COPY_TIME = 0x01;        // start and stop time, when the source has both
constexpr DWORD SAMPLE_COPY_MEDIA_TIME = 0x02;  // start and stop media time, likewise
constexpr DWORD SAMPLE_COPY_MEDIA_TYPE = 0x04;  // the attached type; none clears the destination's
constexpr DWORD SAMPLE_COPY_PREROLL = 0x08;
constexpr DWORD SAMPLE_COPY_DISCONTINUITY = 0x10;
constexpr DWORD SAMPLE_COPY_SYNC_POINT = 0x20;
constexpr DWORD SAMPLE_COPY_DATA = 0x40;  // the bytes and the actual data length

// S_OK; E_UNEXPECTED when a flag or a buffer cannot be read, or the source's
// data length does not lie within its own buffer; VFW_E_BUFFER_OVERFLOW,
// before any byte is copied, when the data does not fit the destination's
// buffer. What came before such a failure is copied.
HRESULT CopySampleProperties(IMediaSample* source, IMediaSample* destination, DWORD flags);
