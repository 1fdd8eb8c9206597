// A path split into drive, directory, file name and extension, each bounded
// by the 260-unit path buffers used everywhere.
#pragma once

#include <cstddef>

constexpr size_t kPathUnits = 260;  // with the terminator

struct PathParts {
    wchar_t drive[kPathUnits];
    wchar_t directory[kPathUnits];
    wchar_t name[kPathUnits];
    wchar_t extension[kPathUnits];  // with its dot, empty when none
};

// Splits like the C run time: the drive is "X:", the directory ends with its
// last separator, the extension starts at the last dot of the last part.
void SplitPath(const wchar_t* path, PathParts* parts);

// Appends text to a terminated buffer of the capacity given; false, and the
// buffer unchanged, when it would not fit.
bool AppendBounded(wchar_t* buffer, size_t capacity, const wchar_t* text);

// The drive and directory of a path, with the directory's trailing
// separator; empty when they do not fit.
void GetDirectoryOfPath(wchar_t* buffer, size_t capacity, const wchar_t* path);
