// The metafile format, whose frames are copied into a bitmap of the
// toolkit's own: a copy that comes up short fails the frame before any
// save. The program runs beside a toolkit with every format module, so
// that the catalogue offers the metafile rows.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FramesSupport.h"

namespace {

struct MetafileCase {
    const char* name;
    int shortCopy;  // bytes the toolkit copies at most; -1: all
    HRESULT result;
    int saves;
};

const MetafileCase kMetafileCases[] = {
    {"ShortCopy", 100, E_OUTOFMEMORY, 0},
    // A whole copy reaches the save, which the stand-in cannot write.
    {"WholeCopy", -1, STG_E_CANTSAVE, 1},
};

class MetafileTest : public ::testing::TestWithParam<MetafileCase> {};

TEST_P(MetafileTest, ShortCopyFailsBeforeTheSave) {
    const MetafileCase& c = GetParam();
    PushRig rig(L"metafile", L"EMF 24-bit", L"img.emf");
    ASSERT_EQ(rig.ready, S_OK) << "the catalogue offers no EMF row";
    FileTypeConstants format = static_cast<FileTypeConstants>(0);
    ASSERT_EQ(rig.keeper.Keep()->get_FileTypeFormat(&format), S_OK);
    ASSERT_EQ(format, SAVEFILE_EMF);
    ASSERT_EQ(rig.keeper.Keep()->put_EnableMessageBoxes(VARIANT_TRUE), S_OK);
    DialogAnswerer watcher({Press(IDOK)});
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    ASSERT_TRUE(rig.toolkit.SetShortCopy(c.shortCopy));

    EXPECT_EQ(rig.graph.Deliver(rig.frames[0], 0), c.result);
    LONG_PTR code = 0;
    EXPECT_TRUE(rig.graph.WaitFor(EC_ERRORABORT, 2000, &code));
    EXPECT_EQ(code, c.result);
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    EXPECT_EQ(rig.toolkit.Calls("K_PutBitmapRowCol"), 1);
    EXPECT_EQ(static_cast<int>(rig.toolkit.Saves().size()), c.saves);
    if (c.result == E_OUTOFMEMORY) {
        // The copy's failure is code 0, and no box explains it.
        EXPECT_EQ(rig.keeper.LastErrorCode(), 0);
        EXPECT_EQ(watcher.SeenCount(), 0u);
    } else {
        EXPECT_LT(rig.keeper.LastErrorCode(), 0);
        EXPECT_EQ(watcher.SeenCount(), 1u);
    }
    EXPECT_EQ(rig.files.Listing(), std::vector<std::wstring>{});
}

INSTANTIATE_TEST_SUITE_P(Metafile, MetafileTest, ::testing::ValuesIn(kMetafileCases),
                         [](const ::testing::TestParamInfo<MetafileCase>& info) { return info.param.name; });

}  // namespace
