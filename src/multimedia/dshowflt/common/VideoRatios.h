// Aspect ratios of video pictures and pixels.
#pragma once

#include <windows.h>

void ReduceRatio(LONG* x, LONG* y);
void ScaleToAspect(LONG* outWidth, LONG* outHeight, LONG width, LONG height, LONG aspectX, LONG aspectY);
// The pixel ratio is height * pictureAspectX to width * pictureAspectY, reduced: 720x576 shown at
// 4:3 gives 2304:2160, which becomes 16:15.
void ComputePixelAspect(LONG* outX, LONG* outY, LONG width, LONG height, LONG pictureAspectX, LONG pictureAspectY);
void GetPictureAspectFromCode(LONG width, LONG height, LONG* outX, LONG* outY, BOOL mpeg2, int code);
void GetAspectCodeRatio(BOOL* isPixelAspect, LONG* outX, LONG* outY, BOOL mpeg2, int code);
