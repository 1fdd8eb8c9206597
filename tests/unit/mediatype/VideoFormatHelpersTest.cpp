// The helpers that locate, compare and convert the parts of video format
// blocks. Blocks end at a no-access page, so reading or writing past one
// faults.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <dshow.h>

#include "TestComObject.h"
#include "VideoTypeBuilder.h"
#include "common/VideoFormatMatching.h"

using namespace testtypes;

namespace {

// Shared by the name generators of the parameterised suites below, which have to hand GoogleTest a
// std::string. The names must be unique within each table.
std::string CaseName(const char* name) { return name; }

// --- FormatBlocksEqual, IsVideoFormatType ---------------------------------

TEST(FormatBlocksEqualTest, NeedsEqualSizesAndBytes) {
    const BYTE one[4] = {1, 2, 3, 4};
    // A separate array with the same content, so that equality has to come from the bytes and not
    // from the two pointers being the same.
    const BYTE same[4] = {1, 2, 3, 4};
    // Only the last byte differs, which catches a comparison that stops too early.
    const BYTE other[4] = {1, 2, 3, 5};
    // Size and pointer are set independently, so a row can claim 4 bytes and still have no block.
    // Such a row has to yield false without the null pointer being read, whereas two empty blocks
    // without pointers count as equal.
    struct Case {
        ULONG size1;
        const BYTE* block1;
        ULONG size2;
        const BYTE* block2;
        bool expected;
    } const cases[] = {
        {4, one, 4, same, true},        {4, one, 4, other, false},   {4, one, 3, same, false},
        {0, nullptr, 0, nullptr, true}, {4, nullptr, 4, one, false}, {4, one, 4, nullptr, false},
    };
    for (const Case& c : cases) {
        // Pointers are reported only as present or absent, since their addresses would not help to
        // find the failing row.
        SCOPED_TRACE(testing::Message() << c.size1 << "/" << c.size2 << " blocks " << (c.block1 != nullptr) << "/"
                                        << (c.block2 != nullptr));
        EXPECT_EQ(c.expected, FormatBlocksEqual(c.size1, c.block1, c.size2, c.block2) != FALSE);
    }
}

TEST(IsVideoFormatTypeTest, KnowsTheFiveVideoBlocks) {
    for (const GUID& type :
         {FORMAT_VideoInfo, FORMAT_VideoInfo2, FORMAT_MPEG2Video, FORMAT_MPEGVideo, FORMAT_KGRYVideoInfo}) {
        EXPECT_TRUE(IsVideoFormatType(type));
    }
    // MEDIATYPE_Video is a major type and not a format type, so it has to be turned down although
    // it concerns video. GUID_NULL stands for a type whose format was not set.
    for (const GUID& type : {GUID_NULL, FORMAT_WaveFormatEx, FORMAT_DvInfo, MEDIATYPE_Video}) {
        EXPECT_FALSE(IsVideoFormatType(type));
    }
}

// --- PictureAspectMatches -------------------------------------------------

struct AspectCase {
    const char* name;
    // Takes precedence over the bitmap size, one direction at a time. With 0, 0, 0, 180 the width
    // is empty and comes from the bitmap, giving 320 by 180, which is 16 by 9.
    RECT target;
    LONG width;
    LONG height;
    // Unsigned 32-bit values: 0x80000000 and above are valid aspects and would turn negative if
    // they were handled as LONG.
    DWORD aspectX;
    DWORD aspectY;
    bool expected;
};

void PrintTo(const AspectCase& c, std::ostream* os) { *os << c.name; }

// A row is square when width times aspectY equals height times aspectX. For 320 by 240 at 4 by 3
// both products are 960; at 16 by 9 they are 2880 and 3840. The target 10, 10, 330, 190 measures
// 320 by 180, and 2880 then stands on both sides. From LONG_MIN to LONG_MAX the width is
// 0xFFFFFFFF, one more bit than a LONG can hold as a positive number, and LONG_MIN as a height has
// the magnitude 0x80000000.
const AspectCase kAspectCases[] = {
    {"Square4By3", {0, 0, 0, 0}, 320, 240, 4, 3, true},
    {"Wide16By9", {0, 0, 0, 0}, 320, 240, 16, 9, false},
    {"TargetDecides", {10, 10, 330, 190}, 320, 240, 16, 9, true},
    {"TargetDecidesAgainst", {10, 10, 330, 190}, 320, 240, 4, 3, false},
    {"EmptyTargetWidthUsesBitmapWidth", {0, 0, 0, 180}, 320, 240, 16, 9, true},
    {"NegativeHeightUsesMagnitude", {0, 0, 0, 0}, 320, -240, 4, 3, true},
    // Sizes and products beyond 32 bits must not wrap.
    {"TargetWiderThanLongRange", {LONG_MIN, 0, LONG_MAX, 1}, 320, 240, 0xFFFFFFFF, 1, true},
    {"HeightOfLowestLong", {0, 0, 0, 0}, 1, LONG_MIN, 1, 0x80000000, true},
    {"ProductsPast63Bits", {LONG_MIN, 1227133513, LONG_MAX, 0}, 320, 240, 7, 0xFFFFFFFF, false},
};

class PictureAspectTest : public ::testing::TestWithParam<AspectCase> {};

TEST_P(PictureAspectTest, SquarePixelsOnly) {
    const AspectCase& c = GetParam();
    // Starts zeroed, so the fields not set below are the same for each row and the result depends
    // on target, bitmap size and aspect.
    VIDEOINFOHEADER2 block{};
    block.rcTarget = c.target;
    block.dwPictAspectRatioX = c.aspectX;
    block.dwPictAspectRatioY = c.aspectY;
    block.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    block.bmiHeader.biWidth = c.width;
    block.bmiHeader.biHeight = c.height;
    // The last row is built to deceive 64-bit arithmetic. Its width product is 0xFFFFFFFF squared,
    // which wraps to -8589934591 as a signed value; its height of -1227133513 times 7 is exactly
    // that number. Dropping the sign or the upper bits at the wrong moment shows up here.
    EXPECT_EQ(c.expected, PictureAspectMatches(&block) != FALSE);
}

INSTANTIATE_TEST_SUITE_P(VideoFormat, PictureAspectTest, ::testing::ValuesIn(kAspectCases),
                         [](const ::testing::TestParamInfo<AspectCase>& info) { return CaseName(info.param.name); });

// --- IsSquarePixelVideoInfo2, IsSquarePixelVideoType ----------------------

struct SquareCase {
    const char* name;
    VideoType type;
    // Expected from IsSquarePixelVideoInfo2, which needs the aspect fields and therefore a block
    // of at least 112 bytes.
    bool info2;
    // Expected from IsSquarePixelVideoType. It also accepts FORMAT_VideoInfo, which has no aspect
    // fields, even when the block is absent.
    bool videoType;
};

void PrintTo(const SquareCase& c, std::ostream* os) { *os << c.name; }

// An MPEG-2 block cut to 112 bytes still passes, because it begins with a complete
// VIDEOINFOHEADER2 and the aspect lies inside that. One byte less fails for VIDEOINFOHEADER2.
const SquareCase kSquareCases[] = {
    {"SquareInfo2", Info2(), true, true},
    {"WideInfo2", Info2().Aspect(16, 9), false, false},
    {"SquareMpeg2", Mpeg2(), true, true},
    {"Mpeg2OfInfo2Size", Mpeg2().BlockSize(112), true, true},
    {"Info2BelowMinimum", Info2().BlockSize(111), false, false},
    {"Info2WithoutBlock", NoFormat(MEDIATYPE_Video, MEDIASUBTYPE_RGB24).Format(FORMAT_VideoInfo2), false, false},
    {"Info", Info(), false, true},
    {"InfoWithoutBlock", NoFormat(MEDIATYPE_Video, MEDIASUBTYPE_RGB24).Format(FORMAT_VideoInfo), false, true},
    {"Mpeg1", Mpeg1(), false, false},
};

class SquarePixelTest : public ::testing::TestWithParam<SquareCase> {};

TEST_P(SquarePixelTest, ClassifiesTheType) {
    const SquareCase& c = GetParam();
    GuardedType type(c.type);
    EXPECT_EQ(c.info2, IsSquarePixelVideoInfo2(&type.type) != FALSE);
    EXPECT_EQ(c.videoType, IsSquarePixelVideoType(&type.type) != FALSE);
}

INSTANTIATE_TEST_SUITE_P(VideoFormat, SquarePixelTest, ::testing::ValuesIn(kSquareCases),
                         [](const ::testing::TestParamInfo<SquareCase>& info) { return CaseName(info.param.name); });

// --- GetVideoFormatParts, GetVideoBitmapHeader ----------------------------

struct LayoutCase {
    const char* name;
    VideoType type;
    // Smallest block from which GetVideoFormatParts answers.
    ULONG partsMinimum;
    // Smallest block from which GetVideoBitmapHeader answers. It can be lower than partsMinimum.
    ULONG headerMinimum;
    // 48 in layouts that begin with a VIDEOINFOHEADER, 72 in those that begin with a
    // VIDEOINFOHEADER2, which puts 24 more bytes in front of the bitmap header.
    ULONG headerOffset;
    bool pictureAspect;  // the aspect comes from dwPictAspectRatioX/Y
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// The two minimums differ for the MPEG layouts, which end in a variable sequence header.
// MPEG2VIDEOINFO measures 136 bytes with its one declared DWORD and 132 without it; MPEG1VIDEOINFO
// measures 104 with its one declared byte and padding, and that byte starts at 96.
const LayoutCase kLayoutCases[] = {
    {"VideoInfo", Info(), 88, 88, 48, false},           {"VideoInfo2", Info2(), 112, 112, 72, true},
    {"Mpeg2Video", Mpeg2(), 136, 132, 72, true},        {"MpegVideo", Mpeg1(), 104, 96, 48, false},
    {"KgryVideoInfo", KgryInfo(), 144, 144, 48, false},
};

class FormatLayoutTest : public ::testing::TestWithParam<LayoutCase> {
protected:
    // Works on a copy, so the row stays as it is for the second test. The rectangle edges are all
    // different, so a swapped edge or rectangle is noticed, and 16 by 9 cannot be confused with
    // the 320 by 240 bitmap.
    static VideoType Described(const LayoutCase& c) {
        return VideoType(c.type).Size(320, -240).Aspect(16, 9).Source(1, 2, 3, 4).Target(5, 6, 7, 8).Time(1234);
    }
};

TEST_P(FormatLayoutTest, PartsAtTheMinimumSizeOnly) {
    const LayoutCase& c = GetParam();
    GuardedType exact(Described(c).BlockSize(c.partsMinimum));
    RECT source{}, target{};
    REFERENCE_TIME time = 0;
    LONGLONG x = 0, y = 0;
    const BITMAPINFOHEADER* header = nullptr;
    // Stops the test on failure, because the checks below read values that only a successful call
    // fills in.
    ASSERT_TRUE(GetVideoFormatParts(&exact.type, &source, &target, &time, &x, &y, &header));
    EXPECT_EQ(1, source.left);
    EXPECT_EQ(4, source.bottom);
    EXPECT_EQ(5, target.left);
    EXPECT_EQ(8, target.bottom);
    EXPECT_EQ(1234, time);
    // Layouts without aspect fields report the bitmap size instead. The height was set to -240, so
    // the 240 expected below shows that the sign is dropped on the way.
    EXPECT_EQ(c.pictureAspect ? 16 : 320, x);
    EXPECT_EQ(c.pictureAspect ? 9 : 240, y);
    // The header has to point into the block itself and not to a copy, so it is usable only as
    // long as the media type keeps that block.
    EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(exact.type.pbFormat + c.headerOffset), header);

    // One byte below the minimum has to fail even when the wanted fields are still there: an
    // MPEG-2 block of 135 bytes holds its whole bitmap header, which ends at byte 112.
    GuardedType shorter(Described(c).BlockSize(c.partsMinimum - 1));
    EXPECT_FALSE(GetVideoFormatParts(&shorter.type, &source, &target, &time, &x, &y, &header));
}

TEST_P(FormatLayoutTest, BitmapHeaderAtTheMinimumSizeOnly) {
    const LayoutCase& c = GetParam();
    GuardedType exact(Described(c).BlockSize(c.headerMinimum));
    const BITMAPINFOHEADER* header = GetVideoBitmapHeader(&exact.type);
    // An assertion, since the next check reads through the pointer. Unlike the reported aspect,
    // the header keeps the negative height.
    ASSERT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(exact.type.pbFormat + c.headerOffset), header);
    EXPECT_EQ(-240, header->biHeight);

    GuardedType shorter(Described(c).BlockSize(c.headerMinimum - 1));
    EXPECT_EQ(nullptr, GetVideoBitmapHeader(&shorter.type));
}

INSTANTIATE_TEST_SUITE_P(VideoFormat, FormatLayoutTest, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return CaseName(info.param.name); });

// The two reasons for refusal are covered apart: a block that is present under a format type that
// is not video, and a video format type that has no block.
TEST(VideoFormatPartsTest, NoPartsWithoutAVideoBlock) {
    GuardedType wave(Info().Format(FORMAT_WaveFormatEx));
    GuardedType missing(NoFormat(MEDIATYPE_Video, MEDIASUBTYPE_RGB24).Format(FORMAT_VideoInfo));
    for (const CMediaType* type : {&wave.type, &missing.type}) {
        // Null outputs also show that the refusal comes before anything is written.
        EXPECT_FALSE(GetVideoFormatParts(type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(nullptr, GetVideoBitmapHeader(type));
    }
}

// --- RectsEquivalent ------------------------------------------------------

struct RectCase {
    const char* name;
    RECT rect1;
    RECT rect2;
    LONG height;  // of the 320-wide bitmap
    bool expected;
};

void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

// Right and bottom are filled in separately: 0, 0, 320, 0 takes its bottom from the bitmap and 0,
// 0, 0, 240 its right edge, so both become 0, 0, 320, 240. Left and top get no such treatment,
// which is why a shift by 1 fails. The whole picture reaches down to the magnitude of the height,
// so -240 as a bottom edge is wrong even for a top-down bitmap. Negating LONG_MIN in 32 bits would
// give LONG_MIN again and make the last row match by accident.
const RectCase kRectCases[] = {
    {"Equal", {5, 5, 100, 100}, {5, 5, 100, 100}, 240, true},
    {"EmptyAndWhole", {0, 0, 0, 0}, {0, 0, 320, 240}, 240, true},
    {"WholeAndEmpty", {0, 0, 320, 240}, {0, 0, 0, 0}, 240, true},
    {"HalfEmptyEach", {0, 0, 320, 0}, {0, 0, 0, 240}, 240, true},
    {"WholeOfTopDownBitmap", {0, 0, 320, 240}, {0, 0, 0, 0}, -240, true},
    {"ShiftedLeft", {1, 0, 320, 240}, {0, 0, 320, 240}, 240, false},
    {"ShiftedTop", {0, 1, 320, 240}, {0, 0, 0, 0}, 240, false},
    {"Narrower", {0, 0, 319, 240}, {0, 0, 320, 240}, 240, false},
    {"NegativeBottom", {0, 0, 320, -240}, {0, 0, 0, 0}, -240, false},
    {"BottomOfLowestLongHeight", {0, 0, 320, LONG_MIN}, {0, 0, 0, 0}, LONG_MIN, false},
};

class RectsEquivalentTest : public ::testing::TestWithParam<RectCase> {};

TEST_P(RectsEquivalentTest, EmptyMeansWholePicture) {
    const RectCase& c = GetParam();
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = 320;
    // The sign is passed on unchanged, since the top-down rows depend on it.
    header.biHeight = c.height;
    EXPECT_EQ(c.expected, RectsEquivalent(c.rect1, c.rect2, header) != FALSE);
}

INSTANTIATE_TEST_SUITE_P(VideoFormat, RectsEquivalentTest, ::testing::ValuesIn(kRectCases),
                         [](const ::testing::TestParamInfo<RectCase>& info) { return CaseName(info.param.name); });

// --- CopyVideoInfoHeader --------------------------------------------------

struct CopyCase {
    const char* name;
    ULONG sourceSize;
    ULONG destinationSize;
    // This many bytes move from offset 72 of the source to offset 48 of the destination and have
    // to fit at both places. With 41 and blocks of 136 and 88 bytes, the header ends at 113 in the
    // source, which fits, and at 89 in the destination, which does not.
    DWORD biSize;
    WORD bitCount;
    WORD planes;
    // 0 asks for the full table of the bit depth: 256 entries at 8 bits, 16 at 4 bits and 2 at 1
    // bit. Higher numbers than 256 are cut to 256.
    DWORD clrUsed;
    bool copyPalette;
    bool expected;
    // Entries take 4 bytes each, so 16 colours give 64 bytes and 256 give 1024.
    ULONG paletteBytes;  // copied when expected
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

// Some rows are chosen so that 32-bit sums would wrap into small, plausible numbers. 72 plus
// 0xFFFFFFC0 becomes 8, and 0xFFFFFFD8 becomes 32 at offset 72 and 8 at offset 48, so it would
// pass both size checks. Likewise 0x40000001 colours times 4 bytes would become 4. The row with 80
// source bytes has a header size of 8 that fits, yet the 40-byte bitmap header itself is cut off.
const CopyCase kCopyCases[] = {
    {"FullPalette8Bit", 112 + 1024, 88 + 1024, 40, 8, 1, 0, true, true, 1024},
    {"ClrUsed16", 112 + 64, 88 + 64, 40, 8, 1, 16, true, true, 64},
    {"Default4BitPalette", 112 + 64, 88 + 64, 40, 4, 1, 0, true, true, 64},
    {"Default1BitPalette", 112 + 8, 88 + 8, 40, 1, 1, 0, true, true, 8},
    {"ClrUsedCappedAt256", 112 + 1024, 88 + 1024, 40, 8, 1, 300, true, true, 1024},
    {"HugeClrUsedCapped", 112 + 1024, 88 + 1024, 40, 8, 1, 0x40000001, true, true, 1024},
    {"PaletteNotWanted", 112 + 1024, 88 + 1024, 40, 8, 1, 0, false, true, 0},
    {"TrueColourHasNoPalette", 112 + 1024, 88 + 1024, 40, 24, 1, 0, true, true, 0},
    {"TwoPlanesHaveNoPalette", 112 + 1024, 88 + 1024, 40, 8, 2, 0, true, true, 0},
    {"PaletteMissingFromSource", 112, 88 + 1024, 40, 8, 1, 0, true, false, 0},
    {"PaletteNoRoomInDestination", 112 + 1024, 88, 40, 8, 1, 0, true, false, 0},
    // An MPEG-2 block converts into a block 48 bytes shorter: its header
    // must fit there, not only in the source.
    {"Mpeg2HeaderFits", 136, 88, 40, 24, 1, 0, false, true, 0},
    {"Mpeg2HeaderPastDestinationBy1", 136, 88, 41, 24, 1, 0, false, false, 0},
    {"Mpeg2HeaderPastDestinationBy24", 136, 88, 64, 24, 1, 0, false, false, 0},
    {"HeaderPastSource", 112, 200, 41, 24, 1, 0, false, false, 0},
    {"HeaderSizeWrapsPast32Bits", 112, 200, 0xFFFFFFC0, 24, 1, 0, false, false, 0},
    {"HighestHeaderSize", 112, 200, 0xFFFFFFFF, 24, 1, 0, false, false, 0},
    {"HeaderSizeWrapsInBothBlocks", 112, 200, 0xFFFFFFD8, 24, 1, 0, false, false, 0},
    {"SourceEndsBeforeHeaderSize", 72, 200, 40, 8, 1, 0, true, false, 0},
    {"SourceEndsInsideHeader", 80, 200, 8, 8, 1, 0, true, false, 0},
    {"DestinationShorterThanCommonPart", 112, 47, 40, 24, 1, 0, false, false, 0},
    {"DestinationWithoutRoomForHeader", 112, 87, 40, 24, 1, 0, false, false, 0},
};

class CopyVideoInfoHeaderTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyVideoInfoHeaderTest, CopiesWhatFitsInBothBlocks) {
    const CopyCase& c = GetParam();
    // The description starts with a full palette of 256 entries, and BlockSize then brings the
    // block to sourceSize. At 112 bytes nothing of the palette is left.
    const std::vector<BYTE> described = Info2()
                                            .Source(1, 2, 3, 4)
                                            .Time(777)
                                            .Bits(c.bitCount, BI_RGB)
                                            .Planes(c.planes)
                                            .ClrUsed(c.clrUsed)
                                            .HeaderSize(c.biSize)
                                            .Palette(256, 9)
                                            .BlockSize(c.sourceSize)
                                            .Bytes();
    GuardedBytes source(described);
    // Fills the destination beforehand, so a byte written outside the expected range stands out.
    constexpr BYTE kUntouched = 0xEE;
    GuardedBytes destination(c.destinationSize, kUntouched);

    const BOOL copied =
        CopyVideoInfoHeader(reinterpret_cast<VIDEOINFOHEADER*>(destination.Data()), destination.Size(),
                            reinterpret_cast<const VIDEOINFOHEADER2*>(source.Data()), source.Size(), c.copyPalette);
    ASSERT_EQ(c.expected, copied != FALSE);
    // After a refusal the content of the destination is left unchecked; only the return value
    // counts.
    if (!c.expected) return;

    const BYTE* from = source.Data();
    const BYTE* to = destination.Data();
    EXPECT_EQ(0, memcmp(to, from, 48));
    // The 24 source bytes from 48 to 71 hold the fields that the plain header lacks and are
    // skipped. Header and palette lie next to each other in both blocks, so one comparison covers
    // them.
    EXPECT_EQ(0, memcmp(to + 48, from + 72, c.biSize + c.paletteBytes));
    // When the palette is not wanted, this starts at 48 + 40 = 88 and checks the 1024 bytes that
    // had room for it. With a full palette it starts at the end of the block and has nothing to
    // check.
    for (ULONG i = 48 + c.biSize + c.paletteBytes; i < destination.Size(); ++i) {
        ASSERT_EQ(kUntouched, to[i]) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(VideoFormat, CopyVideoInfoHeaderTest, ::testing::ValuesIn(kCopyCases),
                         [](const ::testing::TestParamInfo<CopyCase>& info) { return CaseName(info.param.name); });

// --- ConvertToVideoInfo ---------------------------------------------------

struct ConvertCase {
    const char* name;
    VideoType source;
    VideoType expected;  // the equivalent FORMAT_VideoInfo type
};

void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }

// The converted block keeps the extra length but not the extra content. An MPEG-2 block of 136 +
// 16 bytes shrinks by 48 to 88 + 16, and the 16 bytes are zero. Bytes behind an MPEG-2 header are
// not a palette, so at 8 bits the 1024 bytes are zero as well. A source that is already plain
// keeps its palette and rectangles.
const ConvertCase kConvertCases[] = {
    {"Rgb24", Info2().Source(0, 0, 320, 240).Time(400000), Info().Source(0, 0, 320, 240).Time(400000)},
    {"Rgb8WithPalette", Info2().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB).Palette(256, 3),
     Info().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB).Palette(256, 3)},
    {"Rgb4WithShortPalette", Info2().Sub(MEDIASUBTYPE_RGB4).Bits(4, BI_RGB).ClrUsed(16).Palette(16, 3),
     Info().Sub(MEDIASUBTYPE_RGB4).Bits(4, BI_RGB).ClrUsed(16).Palette(16, 3)},
    {"Rgb565WithMasks", Info2().Sub(MEDIASUBTYPE_RGB565).Bits(16, BI_BITFIELDS).Masks(0xF800, 0x07E0, 0x001F),
     Info().Sub(MEDIASUBTYPE_RGB565).Bits(16, BI_BITFIELDS).Masks(0xF800, 0x07E0, 0x001F)},
    {"TrailingBytesLeftZero", Info2().Tail(32), Info().BlockSize(88 + 32)},
    {"Mpeg2WithoutSequenceHeader", Mpeg2().Tail(16), Info().BlockSize(88 + 16)},
    {"Mpeg2At8BitsWithoutPalette", Mpeg2().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB).Tail(1024),
     Info().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB).BlockSize(88 + 1024)},
    {"VideoInfoCopied", Info().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB).Palette(256, 3).Source(0, 0, 1, 1),
     Info().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB).Palette(256, 3).Source(0, 0, 1, 1)},
};

class ConvertToVideoInfoTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertToVideoInfoTest, GivesTheEquivalentPlainBlock) {
    const ConvertCase& c = GetParam();
    GuardedType source(c.source);
    const std::vector<BYTE> expected = c.expected.Bytes();

    // A freed block of the same size is what the allocator is likely to hand
    // back: its old bytes must not survive in the converted block.
    CMediaType destination;
    const std::vector<BYTE> dirty(expected.size(), 0xA5);
    ASSERT_TRUE(destination.SetFormat(dirty.data(), static_cast<ULONG>(dirty.size())));

    ASSERT_TRUE(ConvertToVideoInfo(&source.type, &destination));
    EXPECT_TRUE(IsEqualGUID(FORMAT_VideoInfo, destination.formattype));
    EXPECT_TRUE(IsEqualGUID(source.type.majortype, destination.majortype));
    EXPECT_TRUE(IsEqualGUID(source.type.subtype, destination.subtype));
    EXPECT_EQ(source.type.lSampleSize, destination.lSampleSize);
    // An assertion, because the loop below indexes the expected bytes up to cbFormat and would run
    // past them if the converted block were longer.
    ASSERT_EQ(expected.size(), destination.cbFormat);
    for (ULONG i = 0; i < destination.cbFormat; ++i) {
        ASSERT_EQ(expected[i], destination.pbFormat[i]) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(VideoFormat, ConvertToVideoInfoTest, ::testing::ValuesIn(kConvertCases),
                         [](const ::testing::TestParamInfo<ConvertCase>& info) { return CaseName(info.param.name); });

struct RefusedCase {
    const char* name;
    VideoType source;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// A header size of 64 fits an MPEG-2 source exactly, 72 + 64 = 136, but would end at 112 in a
// converted block of 88 bytes. An 8-bit VIDEOINFOHEADER2 block without its 1024 palette bytes is
// refused, whereas the MPEG-2 one above converts, since no palette is taken from it. The last
// three rows have format types that the conversion does not take.
const RefusedCase kRefusedCases[] = {
    {"Info2BelowMinimum", Info2().BlockSize(111)},
    {"Mpeg2BelowMinimum", Mpeg2().BlockSize(135)},
    {"Mpeg2HeaderPastConvertedBlock", Mpeg2().HeaderSize(64)},
    {"Mpeg2HighestHeaderSize", Mpeg2().HeaderSize(0xFFFFFFFF)},
    {"Info2HeaderPastBlock", Info2().HeaderSize(41)},
    {"Info2PaletteMissing", Info2().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB)},
    {"MpegVideo", Mpeg1()},
    {"KgryVideoInfo", KgryInfo()},
    {"WaveFormat", Info().Format(FORMAT_WaveFormatEx)},
};

class ConvertRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ConvertRefusedTest, Fails) {
    GuardedType source(GetParam().source);
    CMediaType destination;
    EXPECT_FALSE(ConvertToVideoInfo(&source.type, &destination));
}

INSTANTIATE_TEST_SUITE_P(VideoFormat, ConvertRefusedTest, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return CaseName(info.param.name); });

TEST(ConvertToVideoInfoFieldsTest, HoldsTheSourcesInterfaceInsteadOfItsOwn) {
    // Count references, to show what the conversion holds and lets go.
    TestComObject<IUnknown> sourceUnknown, oldUnknown;
    {
        GuardedType source(Info2());
        // Set without adding a reference: the source only borrows the test's own one.
        source.type.pUnk = &sourceUnknown;
        CMediaType destination;
        // Hands over the single reference the object starts with. The conversion has to release
        // it, which takes the count to 0.
        destination.pUnk = &oldUnknown;
        ASSERT_TRUE(ConvertToVideoInfo(&source.type, &destination));
        EXPECT_EQ(0, oldUnknown.References());
        // The starting reference plus one that the conversion adds for the destination.
        EXPECT_EQ(2, sourceUnknown.References());
        EXPECT_EQ(&sourceUnknown, destination.pUnk);
        // Takes the borrowed pointer back before the source is destroyed, so that its clean-up
        // cannot release the reference the test still counts on.
        source.type.pUnk = nullptr;
    }
    // The destination released its reference when it left the block, so only the starting one
    // remains.
    EXPECT_EQ(1, sourceUnknown.References());
}

// An absent block is treated differently from one that is too short: 111 bytes are refused, but no
// block at all converts into a type that has none either.
TEST(ConvertToVideoInfoFieldsTest, SourceWithoutBlockGivesTypeWithoutBlock) {
    GuardedType source(NoFormat(MEDIATYPE_Video, MEDIASUBTYPE_RGB24).Format(FORMAT_VideoInfo2));
    CMediaType destination;
    // Gives the destination a block to begin with, so the checks at the end show that it was
    // dropped and not merely never set.
    const std::vector<BYTE> old = Info().Bytes();
    ASSERT_TRUE(destination.SetFormat(old.data(), static_cast<ULONG>(old.size())));

    ASSERT_TRUE(ConvertToVideoInfo(&source.type, &destination));
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_RGB24, destination.subtype));
    EXPECT_EQ(0u, destination.cbFormat);
    EXPECT_EQ(nullptr, destination.pbFormat);
}

}  // namespace
