// Settings images from outside, made by their layout, and what a load of one
// must give: the tables of the persistence framework's tests, which the
// filter object's tests run against the real serialiser too.
#pragma once

#include <random>
#include <vector>

#include <windows.h>

#include "ModelSettings.h"

// What a load of an image must give, worked out from the image's layout
// alone: the result, the values read over the load defaults (before any
// check of the object's own) and the version byte after it.
struct ImageOutcome {
    HRESULT hr;
    ModelValues values;
    BYTE version;
};
ImageOutcome ExpectedOutcome(const std::vector<BYTE>& image, const ModelValues& before, BYTE versionBefore);

// String counts around and far beyond the name buffer, in both forms.
struct CountCase {
    const char* label;
    DWORD count;
    bool marker;
};
extern const CountCase kCountCases[10];
// The image of version 1 with the name's count (and units when it fits).
std::vector<BYTE> ImageWithCount(const ModelValues& values, const CountCase& c);

// An image built by its layout with random contents: any version byte (most
// of them 0 or 1), random numbers, either string form with a count that
// mostly fits and sometimes is huge, random units (NULs among them), and
// nothing after what a load of it reads.
std::vector<BYTE> RandomImage(std::mt19937* random);
// A random image, then mostly cut, overwritten in one byte or replaced by
// random bytes of random length.
std::vector<BYTE> RandomBytes(std::mt19937* random);
