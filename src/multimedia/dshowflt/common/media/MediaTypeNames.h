// Readable names of the GUIDs met in media types and seeking, for traces
// and diagnostics. Each answer is a constant text or one of a few static
// buffers used in turn: use it at once (before four more calls of the same
// operation) and never free it.
#pragma once

#include <windows.h>

const char* GetFormatTypeName(const GUID* formatType);
const char* GetMajorTypeName(const GUID* majorType);
// "(NULL)" for a null pointer.
const char* GetTimeFormatName(const GUID* timeFormat);
// The bitmap compression or FOURCC of a FOURCC subtype.
const char* GetCompressionName(const GUID* subtype);
// The registry form of any GUID but the named ones.
const char* GetGuidName(const GUID* guid);

// prefix, then the local time as hh_mm_ss_mmm, then suffix; cut to 259
// characters.
const char* MakeTimeStampedName(const char* prefix, const char* suffix);
// The same for a given time.
const char* MakeTimeStampedNameAt(const char* prefix, const char* suffix, const SYSTEMTIME& time);
