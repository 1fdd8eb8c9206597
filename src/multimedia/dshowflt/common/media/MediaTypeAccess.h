// Small operations on media types: a video type's frame duration and rate,
// target size and stride, aligned image size, colour table and picture
// aspect; GUID kinds; audio acceptance; black frames. A video block's
// fields are read only where the block holds them.
#pragma once

#include <windows.h>
#include <strmif.h>

class CMediaType;

// An unknown frame duration: 30 frames per second.
constexpr REFERENCE_TIME kDefaultAvgTimePerFrame = 333333;

// Flags of CheckAudioMediaType; other bits are ignored.
constexpr DWORD AUDIO_ACCEPT_ANY = 0x10000;
constexpr DWORD AUDIO_ACCEPT_PCM = 0x20000;

enum GuidKind : int {
    GUID_KIND_FOURCC = 0,  // XXXXXXXX-0000-0010-8000-00AA00389B71
    GUID_KIND_ISO = 1,     // the last twelve bytes spell "ISOMEDIATYPE"
    GUID_KIND_OTHER = 2,
};

// The AvgTimePerFrame of the five video blocks, or NULL.
REFERENCE_TIME* GetAvgTimePerFrameField(const AM_MEDIA_TYPE* type);
// kDefaultAvgTimePerFrame when the type has none.
REFERENCE_TIME GetAvgTimePerFrame(const AM_MEDIA_TYPE* type);
// Frames per second; a duration of 0 gives an infinite rate.
double GetFrameRate(const AM_MEDIA_TYPE* type);
// VFW_E_INVALID_MEDIA_TYPE when the type has no frame duration.
HRESULT SetAvgTimePerFrame(AM_MEDIA_TYPE* type, REFERENCE_TIME avgTimePerFrame);

// The part of the picture that the target rectangle shows, the row stride
// and the row count; E_INVALIDARG for other blocks or short ones, a
// negative width or a stride beyond a LONG.
HRESULT GetVideoTargetLayout(const AM_MEDIA_TYPE* type, LONG* width, LONG* height, LONG* stride, LONG* rowCount);
// The image size of the type's picture rounded up to its format's alignment.
HRESULT GetAlignedImageSize(const AM_MEDIA_TYPE* type, DWORD* imageSize);
// The colour data behind the header of a VIDEOINFOHEADER or VIDEOINFOHEADER2
// block; NULL unless the header and its biSize lie within the block.
BYTE* GetVideoColorTable(const AM_MEDIA_TYPE* type);
// A VIDEOINFOHEADER or VIDEOINFOHEADER2 block of at least its base size and
// four bytes for each palette entry.
BOOL FormatBlockHoldsPalette(const AM_MEDIA_TYPE* type);
// Stores a picture aspect; a type whose frame does not have that aspect
// becomes FORMAT_VideoInfo2 first. VFW_E_INVALIDMEDIATYPE without a header.
HRESULT SetPictureAspect(CMediaType* type, LONG aspectX, LONG aspectY);

GuidKind ClassifySubtypeGuid(GUID guid);
BOOL IsGuidNull(const GUID* guid);

// A WAVEFORMATEX audio type: any with AUDIO_ACCEPT_ANY, PCM ones with
// AUDIO_ACCEPT_PCM; else VFW_E_TYPE_NOT_ACCEPTED.
HRESULT CheckAudioMediaType(const AM_MEDIA_TYPE* type, DWORD flags);

// Black for the type's subtype: YUY2 pixels 0x8010, planar 4:2:0 luma 16 and
// chroma 128, zero bytes otherwise.
HRESULT FillBlackSample(const AM_MEDIA_TYPE* type, IMediaSample* sample);
void FillBlackBuffer(const AM_MEDIA_TYPE* type, BYTE* buffer, LONG length);
