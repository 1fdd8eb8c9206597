// The filter object's stored settings seen from outside, as the memory
// images of IKMMCommon: what an object holds, loading one, and the values an
// image carries.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include <KVFrmKeep_h.h>

#include "ModelSettings.h"

// The object's settings as WriteToMemory writes them.
std::vector<BYTE> ImageOf(IKMMCommon* common);
// LoadFromMemory of an image that ends where a page nothing may touch begins.
HRESULT LoadImage(IKMMCommon* common, const std::vector<BYTE>& image);
// The values of an image (the load defaults of the stand-in for what it
// lacks) and its version byte.
ModelValues ValuesOf(const std::vector<BYTE>& image);

// One value of one setting for the round trips: a number (the loop flag
// after the 13 numbers) or a file name, in an image of a version.
struct SettingValueCase {
    int setting;  // 0..12 the numbers, kLoopSetting, kNameSetting
    LONG number;
    std::wstring name;
    BYTE version;
};
constexpr int kLoopSetting = kModelNumbers;
constexpr int kNameSetting = kModelNumbers + 1;
// Every setting at 0, 1, -1, INT_MIN and INT_MAX, names of 0, 1 and 259
// units and one beyond ASCII, and one image of version 0.
std::vector<SettingValueCase> SettingValueCases();
std::string Describe(const SettingValueCase& c);
// The values with the case's one value in place.
ModelValues WithValue(const ModelValues& values, const SettingValueCase& c);

// Positions of the settings among the numbers of ModelValues, in the order
// of every pass.
namespace setting {
constexpr int kFileTypeFormat = 0;
constexpr int kFileTypeIndex = 1;
constexpr int kFileSubTypeIndex = 2;
constexpr int kSavedBpp = 3;
constexpr int kEnableMultiPageFile = 4;
constexpr int kQFactor = 5;
constexpr int kNumberingDigits = 6;
constexpr int kHandleExistingFile = 7;
constexpr int kPromptToOverWrite = 8;
constexpr int kUseTempFileName = 9;
constexpr int kIsMultipageSupported = 10;
constexpr int kIsQFactorSupported = 11;
constexpr int kEnableMessageBoxes = 12;
}  // namespace setting
