// Conversions between the video format blocks: VIDEOINFOHEADER2, MPEG-2 and
// grey-scale blocks to VIDEOINFOHEADER and back, into a second type or in
// place, headers filled from any of them, palettes copied between types.
// Every size a header gives is checked against its block and against the
// destination's room before a byte is read or written; a refusal answers
// VFW_E_INVALID_MEDIA_TYPE (unless listed otherwise) and changes nothing.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <dvdmedia.h>

class CMediaType;

// The room GetVideoInfoHeader2 needs: the header and 256 palette entries.
constexpr ULONG kVideoInfoHeader2DestinationBytes = sizeof(VIDEOINFOHEADER2) + 256 * sizeof(RGBQUAD);

// Widens or heightens the picture so that width : |height| is X : Y; a
// height that is recomputed keeps its sign (0 becomes negative).
void FitSizeToAspectRatio(LONG* width, LONG* height, int aspectX, int aspectY);

// The conversions of one header into another; the caller's blocks hold what
// the headers say: source palettes, masks and header extensions, and room
// for them in the destination.
void VideoInfoToVideoInfo2(VIDEOINFOHEADER2* destination, const VIDEOINFOHEADER* source, BOOL colourData);
void VideoInfo2ToVideoInfo(VIDEOINFOHEADER* destination, const VIDEOINFOHEADER2* source, BOOL applyAspect,
                           BOOL colourData);

// A FORMAT_VideoInfo copy of a VIDEOINFOHEADER, grey-scale, VIDEOINFOHEADER2
// or MPEG-2 type (the MPEG-2 sequence header follows the bitmap header);
// E_INVALIDARG for other format types.
HRESULT ToVideoInfoMediaType(const AM_MEDIA_TYPE* source, CMediaType* destination, BOOL applyAspect);
HRESULT MakeVideoInfoInPlace(CMediaType* type, BOOL applyAspect);
// A VIDEOINFOHEADER or grey-scale type becomes FORMAT_VideoInfo2.
HRESULT MakeVideoInfo2InPlace(CMediaType* type);

// The type's header as a VIDEOINFOHEADER (the destination is a whole
// VIDEOINFO) or as a VIDEOINFOHEADER2 (kVideoInfoHeader2DestinationBytes of
// room); E_INVALIDARG for a block below its format's minimum.
HRESULT GetVideoInfoHeader(const AM_MEDIA_TYPE* type, VIDEOINFO* destination, BOOL paletteWanted);
HRESULT GetVideoInfoHeader2(const AM_MEDIA_TYPE* type, VIDEOINFOHEADER2* destination, BOOL paletteWanted);

// The source's palette into the destination's block when both headers have
// the same bit count and both blocks hold the palette; else E_INVALIDARG.
HRESULT CopyMediaTypePalette(AM_MEDIA_TYPE* destination, const AM_MEDIA_TYPE* source);
