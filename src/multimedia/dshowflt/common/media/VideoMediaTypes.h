// Building uncompressed video media types and inspecting offered ones: the
// accepted formats, picture size and aspect, pixel aspect, rectangles, a
// VIDEOINFOHEADER2 type's geometry carried into another type, and the NTSC
// frame duration.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "common/media/ColorFormats.h"

class CMediaType;

// Accept mask of CheckVideoMediaType; only bits 0x1FFF count.
constexpr DWORD VIDEO_ACCEPT_GREY8 = 0x0001;
constexpr DWORD VIDEO_ACCEPT_RGB8 = 0x0002;
constexpr DWORD VIDEO_ACCEPT_RGB555 = 0x0004;
constexpr DWORD VIDEO_ACCEPT_RGB565 = 0x0008;
constexpr DWORD VIDEO_ACCEPT_RGB24 = 0x0010;
constexpr DWORD VIDEO_ACCEPT_RGB32 = 0x0020;
constexpr DWORD VIDEO_ACCEPT_YUY2 = 0x0040;
constexpr DWORD VIDEO_ACCEPT_UYVY = 0x0080;
constexpr DWORD VIDEO_ACCEPT_YV12 = 0x0100;
constexpr DWORD VIDEO_ACCEPT_KGRY12 = 0x0200;
constexpr DWORD VIDEO_ACCEPT_KGRY16 = 0x0400;
constexpr DWORD VIDEO_ACCEPT_YUYV = 0x0800;
constexpr DWORD VIDEO_ACCEPT_IYU2 = 0x1000;
constexpr DWORD VIDEO_ACCEPT_ALL = 0x1FFF;

// Layouts of CheckVideoMediaType; any other value accepts both.
constexpr int VIDEO_LAYOUT_VIDEOINFO = 0;
constexpr int VIDEO_LAYOUT_VIDEOINFO2 = 1;

// A complete type for the code's frame of the aligned size, in the block the
// type's format type (FORMAT_VideoInfo or FORMAT_VideoInfo2) names, with the
// code's masks or palette. VFW_E_TYPE_NOT_ACCEPTED for another format type.
HRESULT BuildVideoMediaType(CMediaType* type, const GUID* subtype, LONG width, LONG height,
                            REFERENCE_TIME avgTimePerFrame, ColorFormat code);
// S_OK when the type is one of the accepted formats in an accepted layout;
// VFW_E_INVALID_MEDIA_TYPE when its block is too short for what it says.
HRESULT CheckVideoMediaType(const AM_MEDIA_TYPE* type, DWORD acceptMask, int layouts);

// biWidth and biHeight (with its sign), and the picture aspect (the frame
// size for the blocks without one). E_UNEXPECTED without a whole header.
HRESULT GetPictureSizeAndAspect(const AM_MEDIA_TYPE* type, LONG* width, LONG* height, LONG* aspectX, LONG* aspectY);
// The pixel aspect that the picture aspect gives the frame, top-down or not.
HRESULT GetPixelAspectRatio(const AM_MEDIA_TYPE* type, LONG* x, LONG* y);
BOOL IsBottomUpRgb(const AM_MEDIA_TYPE* type);
// TRUE when either rectangle shows less or other than the whole picture.
BOOL GetVideoRectangles(const AM_MEDIA_TYPE* type, RECT* source, RECT* target);
// A FORMAT_VideoInfo2 source's flags and aspect into a FORMAT_VideoInfo2
// destination, or its displayed size into a FORMAT_VideoInfo or grey-scale
// destination of at least 88 bytes; E_UNEXPECTED for other types.
HRESULT ApplyVideoInfo2Geometry(AM_MEDIA_TYPE* destination, const AM_MEDIA_TYPE* source);
// 333667 becomes 333666 (TRUE); anything else stays (FALSE).
BOOL FixNtscFrameDuration(AM_MEDIA_TYPE* type);
