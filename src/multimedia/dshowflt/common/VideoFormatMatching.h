// Locating and comparing the parts of video format blocks, so that types
// describing the same picture in different blocks compare equal. Blocks come
// from other filters: every size is checked before a byte is read.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <dvdmedia.h>

class CMediaType;

// The maker's grey-scale video format block: a VIDEOINFOHEADER first.
extern const GUID FORMAT_KGRYVideoInfo;

BOOL FormatBlocksEqual(ULONG size1, const BYTE* block1, ULONG size2, const BYTE* block2);
BOOL IsVideoFormatType(REFGUID formatType);
BOOL PictureAspectMatches(const VIDEOINFOHEADER2* block);
BOOL IsSquarePixelVideoInfo2(const AM_MEDIA_TYPE* type);
BOOL IsSquarePixelVideoType(const AM_MEDIA_TYPE* type);

// Turns a VIDEOINFOHEADER2 or MPEG-2 type into a FORMAT_VideoInfo one.
BOOL ConvertToVideoInfo(const AM_MEDIA_TYPE* source, CMediaType* destination);

// Copies the common part, the bitmap header and (wanted, at 8 bits or less)
// the palette of a VIDEOINFOHEADER2 block into a VIDEOINFOHEADER block;
// FALSE when either block is too small for what would be copied.
BOOL CopyVideoInfoHeader(VIDEOINFOHEADER* destination, ULONG destinationSize, const VIDEOINFOHEADER2* source,
                         ULONG sourceSize, BOOL copyPalette);

// The aspect is dwPictAspectRatioX/Y where the block has them, else biWidth
// and |biHeight|: 64 bits hold every one of these values.
BOOL GetVideoFormatParts(const AM_MEDIA_TYPE* type, RECT* source, RECT* target, REFERENCE_TIME* avgTimePerFrame,
                         LONGLONG* aspectX, LONGLONG* aspectY, const BITMAPINFOHEADER** header);
const BITMAPINFOHEADER* GetVideoBitmapHeader(const AM_MEDIA_TYPE* type);
BOOL RectsEquivalent(const RECT& rect1, const RECT& rect2, const BITMAPINFOHEADER& header);
BOOL VideoTypesEqual(const AM_MEDIA_TYPE* type1, const AM_MEDIA_TYPE* type2);
