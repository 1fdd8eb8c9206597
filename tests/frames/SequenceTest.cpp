// Numbered sequences: every frame of a stream to its own file, the first to
// "FileName" and each later one to the next numbered name, from a sample
// video read by Wine's File Source and AVI Splitter and from the push
// source. The files are decoded on the Linux side (check_frames.py).
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ComInit.h"
#include "FramesSupport.h"

namespace {

constexpr wchar_t kVideo[] = L"rgb24-320x240.avi";
// Has to equal the number of frames in the sample: the test expects exactly this many saves, one
// to "FileName" and nine to numbered names.
constexpr int kVideoFrames = 10;

// "FileName", then stem + 1, 2, ... with the digits asked for.
std::vector<std::wstring> SequenceNames(const std::wstring& stem, const std::wstring& extension, int count,
                                        int digits) {
    // The plain name takes index 0, so a count of 10 ends at number 9. A count of 0 would still
    // return this one name.
    std::vector<std::wstring> names = {stem + extension};
    for (int i = 1; i < count; ++i) names.push_back(Numbered(stem, i, digits, extension));
    return names;
}

// One row of the table: "row" goes to SelectType, "digits" to both the filter and the expected
// names, and "format" and "compare" to the image check.
struct VideoCase {
    const char* name;
    const wchar_t* row;
    const wchar_t* extension;
    const char* format;
    long digits;
    const char* compare;
};

// The first three cases differ in the digit count alone, so a failure in just one of them points
// at the numbering and not at the bitmap.
const VideoCase kVideoCases[] = {
    {"Bmp24FiveDigits", L"Win BMP 24-bit", L".bmp", "bmp", 5, "exact"},
    {"Bmp24NoDigits", L"Win BMP 24-bit", L".bmp", "bmp", 0, "exact"},
    {"Bmp24TenDigits", L"Win BMP 24-bit", L".bmp", "bmp", 10, "exact"},
    {"Png24", L"PNG 24-bit", L".png", "png", 5, "exact"},
    // The default type: the frames' many colours come down to the fixed
    // 8-bit palette.
    {"Bmp8", L"Win BMP 8-bit", L".bmp", "bmp", 5, "reduce8"},
};

class VideoSequenceTest : public ::testing::TestWithParam<VideoCase> {
protected:
    // As a fixture member it is built before the test body's locals and destroyed after them, so
    // it outlives the keeper and the graph.
    ComInit com_;
};

TEST_P(VideoSequenceTest, EveryFrameOfTheVideoGetsTheNextName) {
    const VideoCase& c = GetParam();
    CaseFiles files(L"sequences");
    Framekeep keeper;
    ASSERT_TRUE(keeper.Created());
    // The log goes into the case's directory, while the listing checks at the end expect image
    // names alone.
    Toolkit toolkit(files.Directory() + L"\\kit.log");
    Graph graph(keeper);
    ASSERT_EQ(graph.ConnectAvi(kVideo), S_OK);

    ASSERT_TRUE(keeper.SelectType(c.row));
    keeper.PlainSettings();
    // Set after PlainSettings, so that the case's own digit count is the last one given before the
    // run.
    ASSERT_EQ(keeper.Keep()->put_NumberingDigits(c.digits), S_OK);
    ASSERT_EQ(keeper.SetFileName(files.Out(std::wstring(L"img") + c.extension)), S_OK);

    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    // Run returns while the video is still playing. Stopping before EC_COMPLETE would cut the
    // sequence short and fail the count of saves.
    ASSERT_TRUE(graph.WaitFor(EC_COMPLETE, 30000));
    ASSERT_EQ(graph.Stop(), S_OK);

    const std::vector<std::wstring> names =
        SequenceNames(L"img", c.extension, kVideoFrames, static_cast<int>(c.digits));
    const std::vector<SaveCall> saves = toolkit.Saves();
    // Has to be an ASSERT: the loop indexes saves by the position in names and would read past the
    // end if a save were missing.
    ASSERT_EQ(saves.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(saves[i].name, files.Out(names[i])) << "frame " << i;
        EXPECT_FALSE(saves[i].options) << "frame " << i;
        EXPECT_EQ(saves[i].result, 1) << "frame " << i;
        // Name i is tied to frame i of the video, so a dropped, doubled or swapped frame shows up
        // even when the names are right.
        files.ExpectImage(names[i], c.format, {CaseFiles::OfVideo(kVideo, static_cast<int>(i))}, c.compare);
    }
    // Listing is compared in sorted order. The dot sorts before the digits, so img.bmp stays ahead
    // of img1.bmp; without padding, longer sequences would differ from the saving order, as
    // img10.bmp sorts before img2.bmp.
    std::vector<std::wstring> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(files.Listing(), sorted);
    files.ExpectListing(names);
}

// The case name ends the test's full name, as in
// Video/VideoSequenceTest.EveryFrameOfTheVideoGetsTheNextName/Bmp8, so it must be unique in the
// table and hold no spaces.
INSTANTIATE_TEST_SUITE_P(Video, VideoSequenceTest, ::testing::ValuesIn(kVideoCases),
                         [](const ::testing::TestParamInfo<VideoCase>& info) { return info.param.name; });

struct PushCase {
    const char* name;
    // Chooses the stream format and the kind of frame together; the two have to agree.
    bool palettised;
    const wchar_t* row;
    const wchar_t* extension;
    const char* format;
    long digits;
    int frames;
};

// Twelve frames without padding run from img.png over img1.png to img11.png, which crosses from
// one digit to two.
const PushCase kPushCases[] = {
    // Past one digit the numbers simply grow.
    {"Png24NoDigits", false, L"PNG 24-bit", L".png", "png", 0, 12},
    {"Tif24", false, L"TIF 24-bit", L".tif", "tif", 5, 3},
    // A palettised stream keeps its own colours in an 8-bit file.
    {"PalettisedBmp8", true, L"Win BMP 8-bit", L".bmp", "bmp", 5, 3},
};

class PushSequenceTest : public ::testing::TestWithParam<PushCase> {
protected:
    ComInit com_;
};

TEST_P(PushSequenceTest, EveryFrameSentGetsTheNextName) {
    const PushCase& c = GetParam();
    CaseFiles files(L"sequences");
    Framekeep keeper;
    ASSERT_TRUE(keeper.Created());
    Toolkit toolkit(files.Directory() + L"\\kit.log");
    Graph graph(keeper);
    // The same 16 colours go into the stream's format and into each palettised frame, so both
    // describe the same picture.
    const std::vector<RGBQUAD> palette = TestPalette(16);
    PushSourceFormat format;
    // The size has to match the 40 by 30 frames made below.
    format.width = 40;
    format.height = 30;
    if (c.palettised) {
        format.subtype = MEDIASUBTYPE_RGB8;
        format.bitCount = 8;
        format.palette = palette;
    }
    ASSERT_EQ(graph.ConnectPushSource(format), S_OK);
    ASSERT_TRUE(keeper.SelectType(c.row));
    keeper.PlainSettings();
    ASSERT_EQ(keeper.Keep()->put_NumberingDigits(c.digits), S_OK);
    ASSERT_EQ(keeper.SetFileName(files.Out(std::wstring(L"img") + c.extension)), S_OK);

    // Kept until after Stop, because the expected images are taken from these same frames.
    std::vector<Frame> frames;
    for (int i = 0; i < c.frames; ++i) {
        frames.push_back(c.palettised ? PaletteFrame(40, 30, palette, i) : PatternFrame(40, 30, i));
    }
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    // No end of stream is sent, so there is no EC_COMPLETE to wait for; all saves must be done
    // when Stop returns.
    for (int i = 0; i < c.frames; ++i) ASSERT_EQ(graph.Deliver(frames[i], i), S_OK) << "frame " << i;
    ASSERT_EQ(graph.Stop(), S_OK);

    const std::vector<std::wstring> names = SequenceNames(L"img", c.extension, c.frames, static_cast<int>(c.digits));
    const std::vector<SaveCall> saves = toolkit.Saves();
    ASSERT_EQ(saves.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(saves[i].name, files.Out(names[i])) << "frame " << i;
        files.ExpectImage(names[i], c.format, {CaseFiles::Of(frames[i])});
    }
    files.ExpectListing(names);
}

INSTANTIATE_TEST_SUITE_P(PushSource, PushSequenceTest, ::testing::ValuesIn(kPushCases),
                         [](const ::testing::TestParamInfo<PushCase>& info) { return info.param.name; });

// A new sequence starts at every Run from stopped: "FileName" again, and
// the numbers from 1, which the next-name policy steps over.
TEST(SequenceRestart, EachRunStartsAtFileNameAndNumberOne) {
    ComInit com;
    CaseFiles files(L"sequences");
    Framekeep keeper;
    ASSERT_TRUE(keeper.Created());
    Toolkit toolkit(files.Directory() + L"\\kit.log");
    Graph graph(keeper);
    // Left at its defaults, which the 32 by 24 frames below have to fit.
    PushSourceFormat format;
    ASSERT_EQ(graph.ConnectPushSource(format), S_OK);
    ASSERT_TRUE(keeper.SelectType(L"Win BMP 24-bit"));
    keeper.PlainSettings(SAVE_OPTION_USE_NEXT_NAME);
    ASSERT_EQ(keeper.SetFileName(files.Out(L"img.bmp")), S_OK);

    std::vector<Frame> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(PatternFrame(32, 24, i));
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    ASSERT_EQ(graph.Deliver(frames[0], 0), S_OK);
    ASSERT_EQ(graph.Deliver(frames[1], 1), S_OK);
    // This Stop is what ends the first sequence; a Pause here would let the numbering go on, as
    // PauseMidSequenceTest checks.
    ASSERT_EQ(graph.Stop(), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    ASSERT_EQ(graph.Deliver(frames[2], 0), S_OK);
    ASSERT_EQ(graph.Deliver(frames[3], 1), S_OK);
    ASSERT_EQ(graph.Stop(), S_OK);

    // img.bmp exists at the second run: the next free names are 2 and 3.
    const std::vector<std::wstring> names = {L"img.bmp", L"img00001.bmp", L"img00002.bmp", L"img00003.bmp"};
    const std::vector<SaveCall> saves = toolkit.Saves();
    // The calls of both runs are counted together: entries 0 and 1 come from the first, 2 and 3
    // from the second.
    ASSERT_EQ(saves.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(saves[i].name, files.Out(names[i])) << "frame " << i;
        files.ExpectImage(names[i], "bmp", {CaseFiles::Of(frames[i])});
    }
    files.ExpectListing(names);
}

// A Pause in the middle of a sequence and the Run after it continue the
// sequence: the next frame goes to the next numbered name under every
// policy, or the next page of the multi-page file, never back to the first
// name or page.
struct PauseCase {
    const char* name;
    long policy;
    bool multiPage;
};

// clang-format off
const PauseCase kPauseCases[] = {
    {"Overwrite", SAVE_OPTION_OVERWRITE, false},
    {"Skip", SAVE_OPTION_SKIP, false},
    {"NextName", SAVE_OPTION_USE_NEXT_NAME, false},
    {"OverwritePages", SAVE_OPTION_OVERWRITE, true},
    {"SkipPages", SAVE_OPTION_SKIP, true},
};
// clang-format on

class PauseMidSequenceTest : public ::testing::TestWithParam<PauseCase> {};

// Four frames go before the pause and four after it, with no Stop between. The overwrite and skip
// cases tell most: a restart would write over img.bmp or skip existing files, while the next-name
// policy would step over the taken names to img00004.bmp anyway.
TEST_P(PauseMidSequenceTest, RunAfterPauseContinuesTheSequence) {
    const PauseCase& c = GetParam();
    PushRig rig(L"sequences", c.multiPage ? L"TIF 24-bit" : L"Win BMP 24-bit", c.multiPage ? L"pages.tif" : L"img.bmp");
    ASSERT_EQ(rig.ready, S_OK);
    IKVFrmKeep* keep = rig.keeper.Keep();
    ASSERT_EQ(keep->put_HandleExistingFile(static_cast<FileSaveOptions>(c.policy)), S_OK);
    ASSERT_EQ(keep->put_SaveMultipage(c.multiPage ? VARIANT_TRUE : VARIANT_FALSE), S_OK);

    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    for (int i = 0; i < 4; ++i) ASSERT_EQ(rig.graph.Deliver(rig.frames[i], i), S_OK) << "frame " << i;
    ASSERT_TRUE(SUCCEEDED(rig.graph.Pause()));
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    // The index carries on from 4 instead of returning to 0, as the stream itself was not
    // restarted.
    for (int i = 4; i < 8; ++i) ASSERT_EQ(rig.graph.Deliver(rig.frames[i], i), S_OK) << "frame " << i;
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    const std::vector<SaveCall> saves = rig.toolkit.Saves();
    ASSERT_EQ(saves.size(), 8u);
    if (c.multiPage) {
        std::vector<CaseFiles::Page> pages;
        for (int i = 0; i < 8; ++i) {
            // Flag bit and page number must be the same for all eight saves, frame 0 included, so
            // a file begun anew after the pause would show at frame 4.
            EXPECT_EQ(saves[i].flags & 0x400u, 0u) << "frame " << i;
            EXPECT_EQ(saves[i].page, 2) << "frame " << i;
            pages.push_back(CaseFiles::Of(rig.frames[i]));
        }
        // The pages are listed in delivery order, so frame 4 has to be the fifth page and not
        // replace the first.
        rig.files.ExpectImage(L"pages.tif", "tif", pages);
        rig.files.ExpectListing({L"pages.tif"});
        return;
    }
    // This test sets no digit count, so the 5 has to match what the rig leaves in place. Frame 4,
    // the first after the pause, belongs in img00004.bmp.
    const std::vector<std::wstring> names = SequenceNames(L"img", L".bmp", 8, 5);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(saves[i].name, rig.files.Out(names[i])) << "frame " << i;
        rig.files.ExpectImage(names[i], "bmp", {CaseFiles::Of(rig.frames[i])});
    }
    rig.files.ExpectListing(names);
}

INSTANTIATE_TEST_SUITE_P(Sequences, PauseMidSequenceTest, ::testing::ValuesIn(kPauseCases),
                         [](const ::testing::TestParamInfo<PauseCase>& info) { return info.param.name; });

}  // namespace
