// The writer's settings, in the order in which they are stored. "FileName"
// and "NumberingDigits" live in the name generator.
#pragma once

#include <windows.h>

#include <KVFrmKeep_h.h>

#include "filter/PathParts.h"

struct WriterSettings {
    ULONG fileTypeFormat = 0;
    LONG fileTypeIndex = 0;
    LONG fileSubTypeIndex = 0;
    LONG savedBpp = 8;
    LONG enableMultiPageFile = 0;
    LONG qFactor = 2;
    LONG handleExistingFile = SAVE_OPTION_USE_NEXT_NAME;
    LONG promptToOverWrite = 1;
    LONG useTempFileName = 1;
    LONG isMultipageSupported = 0;
    LONG isQFactorSupported = 0;
    LONG enableMessageBoxes = 1;
    LONG enableLoopMultiPageFile = 1;

    // Frames go to pages of one file only when the format supports it.
    bool MultiPageInForce() const { return enableMultiPageFile != 0 && isMultipageSupported != 0; }
};

// Every stored setting as one value: the writer's settings with the name
// generator's "NumberingDigits" and "FileName".
struct StoredSettings {
    WriterSettings writer;
    LONG numberingDigits = 5;
    wchar_t fileName[kPathUnits] = {};
};
