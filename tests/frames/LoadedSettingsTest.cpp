// Frames after a settings image with extreme values was loaded (as from a
// user's key or a graph stream that someone edited): whatever the frames
// then do, saved or failed, no file appears but under the names chosen: the
// output name, its numbered names and the selected type's extension.
#include <climits>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FramesSupport.h"
#include "GuardedBuffer.h"
#include "HostileImages.h"
#include "ModelSettings.h"
#include "persistence/PersistValueKind.h"

namespace {

struct ExtremeCase {
    int setting;  // 0..12 the numbers, 13 the loop flag, 14 a name of 259 units
    LONG value;
};

std::vector<ExtremeCase> ExtremeCases() {
    std::vector<ExtremeCase> cases;
    for (int setting = 0; setting <= kModelNumbers; ++setting) {
        for (LONG value : {static_cast<LONG>(INT_MIN), -1L, static_cast<LONG>(INT_MAX)})
            cases.push_back({setting, value});
    }
    cases.push_back({kModelNumbers + 1, 0});
    return cases;
}

std::vector<BYTE> ImageOf(IKMMCommon* common) {
    LONG size = 0;
    EXPECT_EQ(common->WriteToMemory(nullptr, &size), S_OK);
    std::vector<BYTE> image(static_cast<size_t>(size > 0 ? size : 1));
    EXPECT_EQ(common->WriteToMemory(reinterpret_cast<char*>(image.data()), &size), S_OK);
    return image;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// stem, then digits or nothing, then the extension, without regard to case.
bool IsChosenName(const std::wstring& name, const std::wstring& stem, const std::wstring& extension) {
    const std::wstring lower = Lower(name);
    const std::wstring start = Lower(stem);
    const std::wstring end = Lower(extension);
    if (lower.size() < start.size() + end.size()) return false;
    if (lower.compare(0, start.size(), start) != 0) return false;
    if (lower.compare(lower.size() - end.size(), end.size(), end) != 0) return false;
    for (size_t i = start.size(); i < lower.size() - end.size(); ++i) {
        if (!std::iswdigit(lower[i])) return false;
    }
    return true;
}

class ExtremeSettingsTest : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P(ExtremeSettingsTest, FramesGoOnlyToTheChosenNames) {
    const ExtremeCase& c = GetParam();
    PushRig rig(L"loaded", L"Win BMP 24-bit", L"img.bmp");
    ASSERT_EQ(rig.ready, S_OK);
    // Prompts and boxes that the values call up are dismissed (watched for
    // only once the graph is built: a thread walking the windows meanwhile
    // can stall Wine's graph as it loads).
    DialogAnswerer answerer({}, Escape());
    ComPtr<IKMMCommon> common;
    ASSERT_EQ(rig.keeper.Filter()->QueryInterface(IID_IKMMCommon, common.ReleaseAndGetVoidAddress()), S_OK);

    ModelValues values = ExpectedOutcome(ImageOf(common.Get()), ModelValues(), 1).values;
    std::wstring stem = L"img";
    if (c.setting < kModelNumbers) {
        values.numbers[c.setting] = c.value;
    } else if (c.setting == kModelNumbers) {
        values.loop = c.value;
    } else {
        // The longest name: no numbered name fits beside it.
        const std::wstring directory = rig.files.Out() + L"\\";
        stem = std::wstring(kPersistStringUnits - 1 - directory.size() - 4, L'n');
        values.SetName(directory + stem + L".bmp");
    }
    const std::vector<BYTE> image = ModelImage(values, 1);
    GuardedBuffer memory(image.size());
    std::memcpy(memory.Data(), image.data(), image.size());
    ASSERT_EQ(common->LoadFromMemory(reinterpret_cast<char*>(memory.Data())), S_OK);

    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    for (int i = 0; i < 4; ++i) (void)rig.graph.Deliver(rig.frames[i], i);
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    long index = -1;
    ASSERT_EQ(rig.keeper.Keep()->get_FileTypeIndex(&index), S_OK);
    BSTR extension = nullptr;
    ASSERT_EQ(rig.keeper.Keep()->get_InfoFileTypeExt(index, &extension), S_OK);
    const std::wstring chosen = extension;
    SysFreeString(extension);
    for (const std::wstring& name : rig.files.Listing()) {
        EXPECT_TRUE(IsChosenName(name, stem, chosen)) << Narrow(name) << " beside " << Narrow(chosen);
    }
}

INSTANTIATE_TEST_SUITE_P(Loaded, ExtremeSettingsTest, ::testing::ValuesIn(ExtremeCases()),
                         [](const ::testing::TestParamInfo<ExtremeCase>& info) {
                             const ExtremeCase& c = info.param;
                             const std::string what = c.setting < kModelNumbers ? Narrow(kModelNumberNames[c.setting])
                                                      : c.setting == kModelNumbers
                                                          ? std::string("EnableLoopMultiPageFile")
                                                          : std::string("LongestFileName");
                             if (c.setting > kModelNumbers) return what;
                             return what + (c.value == INT_MIN ? "Smallest" : c.value == -1 ? "MinusOne" : "Largest");
                         });

}  // namespace
