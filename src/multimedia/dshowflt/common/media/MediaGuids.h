// Media types, subtypes and formats that the family's filters meet and the
// platform headers lack, and the family's own; declared once for the whole
// library. FORMAT_KGRYVideoInfo lives with the video format matching.
#pragma once

#include <windows.h>

#include "common/VideoFormatMatching.h"

// FOURCC subtypes: {XXXXXXXX-0000-0010-8000-00AA00389B71}.
EXTERN_C const GUID MEDIASUBTYPE_IYU1;
EXTERN_C const GUID MEDIASUBTYPE_IYU2;
EXTERN_C const GUID MEDIASUBTYPE_IY41;
EXTERN_C const GUID MEDIASUBTYPE_IUYV;
EXTERN_C const GUID MEDIASUBTYPE_V210;
EXTERN_C const GUID MEDIASUBTYPE_v210;
EXTERN_C const GUID MEDIASUBTYPE_Y800;
EXTERN_C const GUID MEDIASUBTYPE_P010;
// Declared here, defined by the import library of the DirectShow GUIDs.
EXTERN_C const GUID MEDIASUBTYPE_I420;
// The family's grey-scale video, 12 or 16 bits per pixel.
EXTERN_C const GUID MEDIASUBTYPE_KGRY;

EXTERN_C const GUID MEDIATYPE_DTVCCData;
EXTERN_C const GUID MEDIATYPE_MSTVCaption;

// The family's own major type, UDP stream subtype and absolute time format.
EXTERN_C const GUID MEDIATYPE_KMRT;
EXTERN_C const GUID MEDIASUBTYPE_UDPStream;
EXTERN_C const GUID TIME_FORMAT_ABSOLUTE_TIME;
