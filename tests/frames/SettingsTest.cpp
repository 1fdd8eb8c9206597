// Settings changed while frames stream take effect from the next frame: a
// frame is placed and saved by the settings as they were when it arrived.
// The change is made from inside the client's callback, which the filter
// calls on the streaming thread after it read them, so the moment is exact.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FramesSupport.h"

namespace {

struct SaveShape {
    int format;
    int bits;
    bool options;
};

struct SettingsCase {
    const char* name;
    const wchar_t* row;
    const wchar_t* fileName;
    bool multiPage;
    std::function<void(Framekeep&)> change;
    SaveShape changedFrame;  // the frame whose callback changed the setting
    SaveShape nextFrame;
};

// clang-format off
const SettingsCase kSettingsCases[] = {
    {"FileType", L"Win BMP 24-bit", L"img.bmp", false, [](Framekeep& k) { k.SelectType(L"PNG 24-bit"); }, {6, 24, false},
     {75, 24, false}},
    {"BitsPerPixel", L"Win BMP 24-bit", L"img.bmp", false, [](Framekeep& k) { k.Keep()->put_BitsPerPixel(8); },
     {6, 24, false}, {6, 8, false}},
    {"MultiPageOn", L"TIF 24-bit", L"img.tif", false,
     [](Framekeep& k) { k.Keep()->put_SaveMultipage(VARIANT_TRUE); }, {3, 24, false}, {3, 24, true}},
    {"MultiPageOff", L"TIF 24-bit", L"img.tif", true,
     [](Framekeep& k) { k.Keep()->put_SaveMultipage(VARIANT_FALSE); }, {3, 24, true}, {3, 24, false}},
};
// clang-format on

class SettingsChangeTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsChangeTest, FrameKeepsTheSettingsItArrivedWith) {
    const SettingsCase& c = GetParam();
    ScriptedCallback callback;
    PushRig rig(L"settings", c.row, c.fileName);
    ASSERT_EQ(rig.ready, S_OK);
    ASSERT_EQ(rig.keeper.Keep()->put_SaveMultipage(c.multiPage ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    ScriptedCallback::Step change;
    change.during = [&] { c.change(rig.keeper); };
    callback.SetSteps({ScriptedCallback::Step(), change});
    ASSERT_EQ(rig.keeper.Keep()->put_SaveOptionsCallback(&callback), S_OK);

    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.graph.Deliver(rig.frames[i], i), S_OK) << "frame " << i;
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    const std::vector<VARIANT_BOOL> told = callback.MultiPageFlags();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[1], c.changedFrame.options ? VARIANT_TRUE : VARIANT_FALSE);
    const std::vector<SaveCall> saves = rig.toolkit.Saves();
    ASSERT_EQ(saves.size(), 3u);
    const SaveShape* shapes[] = {&c.changedFrame, &c.changedFrame, &c.nextFrame};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(saves[i].format, shapes[i]->format) << "frame " << i;
        EXPECT_EQ(saves[i].bits, shapes[i]->bits) << "frame " << i;
        EXPECT_EQ(saves[i].options, shapes[i]->options) << "frame " << i;
        EXPECT_EQ(saves[i].result, 1) << "frame " << i;
    }
    // The name of each frame follows the output it was saved as.
    EXPECT_EQ(saves[0].name, rig.files.Out(c.fileName));
    if (!c.changedFrame.options) {
        EXPECT_NE(saves[1].name, saves[0].name);
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsChangeTest, ::testing::ValuesIn(kSettingsCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

// Message boxes turned on while a frame is in progress: that frame's failed
// save asks nobody; the next one's does.
TEST(SettingsChange, MessageBoxesFromTheNextFrame) {
    ScriptedCallback callback;
    PushRig rig(L"settings");
    ASSERT_EQ(rig.ready, S_OK);
    ScriptedCallback::Step change;
    change.during = [&] { rig.keeper.Keep()->put_EnableMessageBoxes(VARIANT_TRUE); };
    callback.SetSteps({change});
    ASSERT_EQ(rig.keeper.Keep()->put_SaveOptionsCallback(&callback), S_OK);
    DialogAnswerer watcher({Press(IDOK)});

    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    ASSERT_TRUE(rig.toolkit.FailNext("K_SaveBitmap", -5, 2));
    EXPECT_EQ(rig.graph.Deliver(rig.frames[0], 0), STG_E_CANTSAVE);
    EXPECT_EQ(watcher.SeenCount(), 0u);
    // A new sequence clears the failure.
    ASSERT_EQ(rig.graph.Stop(), S_OK);
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    EXPECT_EQ(rig.graph.Deliver(rig.frames[1], 0), STG_E_CANTSAVE);
    ASSERT_EQ(rig.graph.Stop(), S_OK);
    EXPECT_EQ(watcher.SeenCount(), 1u);
}

}  // namespace
