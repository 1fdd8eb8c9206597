// Frames of known pixels for the frame-road tests: as the source sends them
// and as a reader must find them in the files.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <vector>

// One frame as the source sends it (rows bottom-up, BGR or palette indexes)
// and as a reader must find it in a lossless file (RGB, rows top-down).
struct Frame {
    LONG width = 0;
    LONG height = 0;
    WORD bits = 24;
    std::vector<BYTE> bytes;
    std::vector<BYTE> rgb;
};

// A 24-bit frame of at most 256 colours, different for every index, so that
// even an 8-bit file keeps it exactly.
Frame PatternFrame(LONG width, LONG height, int index);
// A palettised frame over the palette given (indexes vary with the index).
Frame PaletteFrame(LONG width, LONG height, const std::vector<RGBQUAD>& palette, int index);
std::vector<RGBQUAD> TestPalette(int entries);

constexpr REFERENCE_TIME kFrameTime = 1000000;  // 100 ms
