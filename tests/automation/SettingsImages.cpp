/*
 * Carries settings between an object, its byte image and readable values, and supplies the table
 * of values that the tests run through. ImageOf and LoadImage read and replace what an object
 * holds, and ValuesOf decodes an image against default values. WithValue lays one case over a base
 * set, and Describe labels it in failure traces.
 */
#include "SettingsImages.h"

#include <climits>
#include <cstring>

#include <gtest/gtest.h>

#include "GuardedBuffer.h"
#include "HostileImages.h"
#include "persistence/PersistValueKind.h"

std::vector<BYTE> ImageOf(IKMMCommon* common) {
    LONG size = 0;
    EXPECT_EQ(common->WriteToMemory(nullptr, &size), S_OK);
    // A size of zero or below gives an empty image; EXPECT only records a failure, so callers
    // still get a return value.
    std::vector<BYTE> image(static_cast<size_t>(size > 0 ? size : 0));
    if (image.empty()) return image;
    EXPECT_EQ(common->WriteToMemory(reinterpret_cast<char*>(image.data()), &size), S_OK);
    EXPECT_EQ(static_cast<size_t>(size), image.size());
    return image;
}

HRESULT LoadImage(IKMMCommon* common, const std::vector<BYTE>& image) {
    // LoadFromMemory is told no length, so the copy has the exact size and a read past its end
    // faults.
    GuardedBuffer memory(image.size());
    if (!image.empty()) std::memcpy(memory.Data(), image.data(), image.size());
    return common->LoadFromMemory(reinterpret_cast<char*>(memory.Data()));
}

ModelValues ValuesOf(const std::vector<BYTE>& image) {
    const ImageOutcome outcome = ExpectedOutcome(image, ModelValues(), 1);
    EXPECT_EQ(outcome.hr, S_OK) << "an image of the object's own";
    return outcome.values;
}

std::vector<SettingValueCase> SettingValueCases() {
    std::vector<SettingValueCase> cases;
    // The bound is inclusive: 14 settings at 5 numbers, 4 names and the version-0 case make 75
    // cases.
    for (int setting = 0; setting <= kLoopSetting; ++setting) {
        for (LONG number : {0L, 1L, -1L, static_cast<LONG>(INT_MIN), static_cast<LONG>(INT_MAX)}) {
            cases.push_back({setting, number, L"", 1});
        }
    }
    // "C:\" and ".bmp" take 7 units, so 252 letters bring the name to 259.
    const std::wstring longest = L"C:\\" + std::wstring(kPersistStringUnits - 1 - 7, L'n') + L".bmp";
    for (const std::wstring& name : {std::wstring(), std::wstring(L"a"), longest,
                                     std::wstring(L"C:\\Bilder\\Gr\u00F6\u00DFe-\u65E5\u672C-\U0001F600.bmp")}) {
        cases.push_back({kNameSetting, 0, name, 1});
    }
    // A version-0 image: the loop flag is not stored.
    cases.push_back({setting::kQFactor, 77, L"", 0});
    return cases;
}

std::string Describe(const SettingValueCase& c) {
    if (c.setting == kNameSetting) return "name of " + std::to_string(c.name.size()) + " units";
    const std::string what = c.setting == kLoopSetting ? "loop flag" : std::to_string(c.setting);
    return "setting " + what + " = " + std::to_string(c.number) + ", version " + std::to_string(c.version);
}

ModelValues WithValue(const ModelValues& values, const SettingValueCase& c) {
    ModelValues changed = values;
    if (c.setting == kNameSetting) {
        changed.SetName(c.name);
    } else if (c.setting == kLoopSetting) {
        changed.loop = c.number;
    } else {
        changed.numbers[c.setting] = c.number;
    }
    return changed;
}
