// The settings of the filter object that the settings-file cases try,
// read and replaced through IKMMCommon alone.
#pragma once

#include <windows.h>

#include "ModelSettings.h"
#include "persistence/KDAVCmnImp.h"

// Its settings as its memory image carries them.
struct FilterSettings {
    bool read = false;
    BYTE version = 0;
    ModelValues values;
};
FilterSettings ReadFilterSettings(IKMMCommon* filter);
// Replaces them by a memory image of the values in version 1.
HRESULT WriteFilterSettings(IKMMCommon* filter, const ModelValues& values);
