// The toolkit format ids and the sub-type the filter's own rules name; the
// ids are the type library's FileTypeConstants.
#pragma once

#include <windows.h>

#include <KVFrmKeep_h.h>

// Its quality factor reaches down to -9; every other format's starts at 2.
constexpr ULONG kFormatCmp = SAVEFILE_CMP;
// Written from pixels that the toolkit allocates, not from the frame's own.
constexpr ULONG kFormatMetafile = SAVEFILE_EMF;
constexpr ULONG kFormatJpeg2000 = SAVEFILE_J2K;
// The JPEG 2000 sub-type written as a JP2 file, under ".jp2".
constexpr LONG kJp2FileSubType = 1;
