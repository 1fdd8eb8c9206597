// The family's numbering of uncompressed video formats and the arithmetic on
// it: bit counts, alignments, strides and image sizes, visible sizes, and the
// palettes of 8-bit-and-below headers. Media types come from other filters:
// what reads a type's block stays inside cbFormat.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <dvdmedia.h>

enum ColorFormat : int {
    CF_RGB32 = 0,
    CF_ARGB32 = 1,
    CF_RGB24 = 2,
    CF_RGB555 = 3,
    CF_RGB565 = 4,
    CF_GREY8 = 5,
    CF_RGB8 = 6,
    CF_GREY4 = 7,
    CF_RGB4 = 8,
    CF_GREY1 = 9,
    CF_RGB1 = 10,
    CF_KGRY12 = 11,
    CF_KGRY16 = 12,
    CF_YUY2 = 13,
    CF_UYVY = 14,
    CF_YV12 = 15,
    CF_YVYU = 16,
    CF_IYU2 = 17,
    CF_IYU1 = 18,
    CF_Y41P = 19,
    CF_YVU9 = 20,
    CF_IY41 = 21,
    CF_IUYV = 22,
    CF_I420 = 23,
    CF_IYUV = 24,
    CF_V210 = 25,
    CF_NV12 = 26,
    CF_Y800 = 27,
    CF_P010 = 28,
    CF_UNKNOWN = 29,
};

// The code of a type's subtype; RGB8, RGB4 and RGB1 with a grey-ramp palette
// give the grey codes, "KGRY" its 12- or 16-bit code.
ColorFormat GetColorFormat(const AM_MEDIA_TYPE* type);

// Planar is cleared first; VFW_E_INVALID_MEDIA_TYPE for a code outside 0 to 28.
HRESULT GetColorFormatBits(ColorFormat code, WORD* bitCount, DWORD* compression, BOOL* planar);
// GUID_NULL for a code outside 0 to 28.
const GUID* GetColorFormatSubtype(ColorFormat code);
// 1, 1 for a code outside 0 to 28.
void GetColorFormatAlignment(ColorFormat code, LONG* horizontal, LONG* vertical);

LONG ComputeStride(ColorFormat code, LONG width, WORD bitCount, BOOL planar);
// imageSize may be NULL.
void ComputeStrideAndImageSize(ColorFormat code, LONG width, LONG height, WORD bitCount, BOOL planar, LONG* stride,
                               DWORD* imageSize);
// E_POINTER without a stride pointer; imageSize may be NULL.
HRESULT GetStrideAndImageSize(ColorFormat code, LONG width, LONG height, LONG* stride, DWORD* imageSize);
// The size rounded (down, or up first) to the code's alignment and the frame
// that size makes; E_INVALIDARG for a size that rounds to 0, a negative
// width, a stride beyond a LONG, an image beyond a DWORD, or a bad code.
HRESULT GetAlignedFrameLayout(ColorFormat code, LONG width, LONG height, BOOL roundUp, LONG* outWidth, LONG* outHeight,
                              LONG* stride, DWORD* imageSize, WORD* bitCount, DWORD* compression);

// The part of the picture a rectangle shows (all of it for an empty one),
// the row stride that the header's compression gives and |biHeight| rows.
// E_INVALIDARG, nothing written, for a negative width or a stride beyond a
// LONG.
HRESULT GetVisibleSizeAndStride(const RECT& source, const BITMAPINFOHEADER& header, LONG* width, LONG* height,
                                LONG* stride, LONG* rowCount);
// The rectangle's size within the maxima; the maxima for an empty rectangle.
void ClipRectSize(const RECT& rect, LONG maxWidth, LONG maxHeight, LONG* width, LONG* height);

BOOL IsRgbSubtype(const AM_MEDIA_TYPE* type);

// biClrUsed when it lies in 1 to 256, else 2 to the power biBitCount (the
// power taken modulo 32, so that 32 bits count 1).
DWORD GetPaletteEntryCount(const BITMAPINFOHEADER& header);
// The header's address plus biSize: the palette or the colour masks.
BYTE* GetBitmapColorData(BITMAPINFOHEADER* header);
const BYTE* GetBitmapColorData(const BITMAPINFOHEADER* header);
// At 8 bits or less, the source's palette behind the destination's header,
// and the destination's biClrUsed set to its count. Both headers must lie
// in blocks that hold the palette.
void CopyBitmapPalette(BITMAPINFOHEADER* destination, const BITMAPINFOHEADER* source);

// Grey entries, each within 2 levels of its place on an even ramp; FALSE for
// no entries, TRUE for a negative count.
BOOL IsGreyRamp(const RGBQUAD* entries, int count);
// A grey-ramp palette in the type's block, of as many entries as the block
// holds (at most the palette's own count).
BOOL HasGreyPalette(const AM_MEDIA_TYPE* type);
// The same for a header given directly; its block must hold the palette.
BOOL IsGreyVideoInfo(const VIDEOINFOHEADER* header);
BOOL IsGreyVideoInfo2(const VIDEOINFOHEADER2* header);
