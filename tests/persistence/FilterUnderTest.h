// The filter object that the filter's settings-file cases try, through
// IKMMCommon alone. Until the filter object carries the common automation
// base it is the stand-in with the filter's name and values; then
// MakeFilterUnderTest makes the filter object instead (one line), and the
// cases stay as they are.
#pragma once

#include <windows.h>

#include <comsupport/ComPtr.h>

#include "ModelSettings.h"
#include "persistence/KDAVCmnImp.h"

comsupport::ComPtr<IKMMCommon> MakeFilterUnderTest();

// Its settings as its memory image carries them.
struct FilterSettings {
    bool read = false;
    BYTE version = 0;
    ModelValues values;
};
FilterSettings ReadFilterSettings(IKMMCommon* filter);
// Replaces them by a memory image of the values in version 1.
HRESULT WriteFilterSettings(IKMMCommon* filter, const ModelValues& values);
