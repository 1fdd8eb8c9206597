#include "common/VideoRatios.h"

#include <cstdint>
#include <initializer_list>

namespace {

struct Ratio {
    LONG x;
    LONG y;
};

// Display aspect ratios by MPEG-2 aspect ratio code.
constexpr Ratio Mpeg2AspectRatios[] = {
    {1, 1}, {1, 1}, {4, 3}, {16, 9}, {221, 100},
};

// Pixel width : height by MPEG-1 pel aspect ratio code. Codes 8 and 12
// deliberately hold 9375 and 11250, not 9157 and 10950: do not "correct" them.
constexpr Ratio Mpeg1PelAspectRatios[] = {
    {1, 1},         {1, 1},         {10000, 6735},  {10000, 7031},  {10000, 7615},
    {10000, 8055},  {10000, 8437},  {10000, 8935},  {10000, 9375},  {10000, 9815},
    {10000, 10255}, {10000, 10695}, {10000, 11250}, {10000, 11575}, {10000, 12015},
};

constexpr int kMpeg2FirstDisplayCode = 2;
constexpr int kMpeg2CodeCount = static_cast<int>(sizeof(Mpeg2AspectRatios) / sizeof(Mpeg2AspectRatios[0]));
constexpr int kMpeg1CodeCount = static_cast<int>(sizeof(Mpeg1PelAspectRatios) / sizeof(Mpeg1PelAspectRatios[0]));

bool IsMpeg2DisplayCode(int code) { return code >= kMpeg2FirstDisplayCode && code < kMpeg2CodeCount; }
bool IsMpeg1Code(int code) { return code >= 0 && code < kMpeg1CodeCount; }

int64_t GreatestCommonDivisor(int64_t a, int64_t b) {
    while (b != 0) {
        const int64_t rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

// Below a smallest part of 2 (zero, one or a negative part) nothing changes;
// otherwise both parts are divided by their greatest common divisor, which is
// the smaller part itself when that divides both.
void Reduce(int64_t* x, int64_t* y) {
    const int64_t smaller = *x < *y ? *x : *y;
    if (smaller < 2) return;
    const int64_t divisor = GreatestCommonDivisor(*x, *y);
    *x /= divisor;
    *y /= divisor;
}

int64_t Magnitude(int64_t value) { return value < 0 ? -value : value; }

// Brings a ratio whose parts exceed 32 bits into range by dividing both by
// the same factor; a part that was not zero stays at least 1 in size.
void FitToLong(int64_t* x, int64_t* y) {
    const int64_t largest = Magnitude(*x) > Magnitude(*y) ? Magnitude(*x) : Magnitude(*y);
    if (largest <= INT32_MAX) return;
    const int64_t factor = (largest + INT32_MAX - 1) / INT32_MAX;
    for (int64_t* part : {x, y}) {
        if (*part == 0) continue;
        int64_t scaled = Magnitude(*part) / factor;
        if (scaled == 0) scaled = 1;
        *part = *part < 0 ? -scaled : scaled;
    }
}

}  // namespace

void ReduceRatio(LONG* x, LONG* y) {
    if (!x || !y) return;
    int64_t a = *x;
    int64_t b = *y;
    Reduce(&a, &b);
    *x = static_cast<LONG>(a);
    *y = static_cast<LONG>(b);
}

void ScaleToAspect(LONG* outWidth, LONG* outHeight, LONG width, LONG height, LONG aspectX, LONG aspectY) {
    if (!outWidth || !outHeight) return;
    // MulDiv answers -1 for a zero divisor or a result beyond 32 bits.
    *outWidth = width;
    *outHeight = height;
    if (aspectX < aspectY) {
        *outHeight = MulDiv(height, aspectY, aspectX);
    } else if (aspectX > aspectY) {
        *outWidth = MulDiv(width, aspectX, aspectY);
    }
}

void ComputePixelAspect(LONG* outX, LONG* outY, LONG width, LONG height, LONG pictureAspectX, LONG pictureAspectY) {
    if (!outX || !outY) return;
    if (pictureAspectX == width && pictureAspectY == height) {
        *outX = 1;
        *outY = 1;
        return;
    }
    // Sizes and aspects come from media types: the products may need 64 bits.
    int64_t x = static_cast<int64_t>(height) * pictureAspectX;
    int64_t y = static_cast<int64_t>(width) * pictureAspectY;
    Reduce(&x, &y);
    FitToLong(&x, &y);
    *outX = static_cast<LONG>(x);
    *outY = static_cast<LONG>(y);
}

void GetPictureAspectFromCode(LONG width, LONG height, LONG* outX, LONG* outY, BOOL mpeg2, int code) {
    if (!outX || !outY) return;
    *outX = width;
    *outY = height;
    if (mpeg2) {
        if (IsMpeg2DisplayCode(code)) {
            *outX = Mpeg2AspectRatios[code].x;
            *outY = Mpeg2AspectRatios[code].y;
        }
    } else if (code >= 1 && IsMpeg1Code(code)) {
        ScaleToAspect(outX, outY, width, height, Mpeg1PelAspectRatios[code].x, Mpeg1PelAspectRatios[code].y);
    }
}

void GetAspectCodeRatio(BOOL* isPixelAspect, LONG* outX, LONG* outY, BOOL mpeg2, int code) {
    if (!isPixelAspect || !outX || !outY) return;
    *isPixelAspect = TRUE;
    *outX = 1;
    *outY = 1;
    if (mpeg2) {
        if (IsMpeg2DisplayCode(code)) {
            *outX = Mpeg2AspectRatios[code].x;
            *outY = Mpeg2AspectRatios[code].y;
            *isPixelAspect = FALSE;
        }
    } else if (IsMpeg1Code(code)) {
        *outX = Mpeg1PelAspectRatios[code].x;
        *outY = Mpeg1PelAspectRatios[code].y;
    }
}
