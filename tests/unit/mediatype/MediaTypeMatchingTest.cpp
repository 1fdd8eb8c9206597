// CMediaType::operator==, != and MatchesPartial: which pairs of types count as
// the same picture. Every block is guarded, so a comparison that reads past a
// block faults.
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include <dshow.h>

#include "VideoTypeBuilder.h"
#include "common/VideoFormatMatching.h"

using namespace testtypes;

namespace {

// The bitmap header starts at byte 48, behind two 16-byte rectangles, two 4-byte rates and an
// 8-byte frame time, and biSizeImage lies 20 bytes into it. A poke at byte 68 therefore touches
// the image size alone, a change that == has to overlook and MatchesPartial has to notice.
constexpr ULONG kSizeImageAt = 48 + 20;  // biSizeImage of a VIDEOINFOHEADER block
// Both header kinds share their first 48 bytes. This is where a VIDEOINFOHEADER2 block departs
// from the plain one, whose bitmap header begins at the same offset.
constexpr ULONG kInterlaceFlagsAt = 48;  // dwInterlaceFlags of a VIDEOINFOHEADER2 block
constexpr DWORD kKgry = FourCC("KGRY");

// No colour table is attached here. Rows add one with Palette, which lets them set a bare block
// against one that is longer by 256 entries of 4 bytes.
VideoType Rgb8() { return Info().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB); }
VideoType Rgb565Info2() {
    // These masks give 5, 6 and 5 bits to the colours, 16 in total. The set used for the mismatch
    // row, 0x7C00, 0x03E0 and 0x001F, gives 5, 5 and 5, so those two blocks differ only behind
    // their bitmap headers.
    return Info2().Sub(MEDIASUBTYPE_RGB565).Bits(16, BI_BITFIELDS).Masks(0xF800, 0x07E0, 0x001F);
}
VideoType Rgb565Info() { return Info().Sub(MEDIASUBTYPE_RGB565).Bits(16, BI_BITFIELDS).Masks(0xF800, 0x07E0, 0x001F); }
// A grey-scale header that carries 44 more bytes (biSize 84).
VideoType KgryHeader(BYTE seed) { return Info().Bits(8, kKgry).Extension(44, seed); }

// The two verdicts are independent. Blocks with different palettes are equal without matching
// partially, and a type whose partner leaves the subtype null matches partially without being
// equal.
struct MatchCase {
    const char* name;
    VideoType a;  // the full type for MatchesPartial
    // A null major type, a null subtype or an absent format in this member leaves that part open
    // for MatchesPartial, while == counts it as a difference.
    VideoType b;  // the partial type
    // Picture aspects are judged as ratios, which needs wide products. For 0xFFFFFFFF by 1 against
    // 1 by 0xFFFFFFFF the cross products are 0xFFFFFFFF squared and 1; cut to 32 bits the first
    // also becomes 1, and the pair would wrongly come out equal.
    bool equal;
    bool matchesPartial;
};

// GoogleTest picks this overload by argument type when it prints a parameter. Without it, a
// failing row would be shown as a dump of the struct's raw bytes.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

// A frame time of 0 is read as 333333, so 333334 is 1 away and equal, while 333336 is 3 away and
// not. The extreme times guard the subtraction: LLONG_MAX minus -1 does not fit in 64 bits and
// would wrap to LLONG_MIN, a negative number that a bare "at most 1" check would let through. A
// new row needs both verdicts worked out separately, since rectangles, times and height signs that
// == forgives still fail MatchesPartial.
const MatchCase kMatchCases[] = {
    {"IdenticalInfo", Info(), Info(), true, true},

    // Square pixels: a VIDEOINFOHEADER2 or MPEG-2 block matches the plain block.
    {"FullSquareInfo2PartialInfo", Info2(), Info(), true, true},
    {"FullSquareInfo2PartialInfoAnySubtype", Info2(), Info().Sub(GUID_NULL), false, true},
    {"FullWideInfo2PartialInfo", Info2().Aspect(16, 9), Info(), false, false},
    {"FullInfoPartialSquareInfo2", Info(), Info2(), true, true},
    {"FullInfoPartialWideInfo2", Info(), Info2().Aspect(16, 9), false, false},
    {"FullInfoPartialSquareInfo2ByTarget", Info().Target(0, 0, 320, 240), Info2().Target(0, 0, 320, 240), true, true},
    {"FullSquareMpeg2PartialInfo", Mpeg2(), Info(), true, true},
    {"FullSquareMpeg2TooShortToConvert", Mpeg2().BlockSize(120), Info(), false, false},
    {"FullSquareInfo2WithPalette", Info2().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB).Palette(256, 1),
     Rgb8().Palette(256, 1), true, true},
    {"FullSquareInfo2OtherPalette", Info2().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB).Palette(256, 1),
     Rgb8().Palette(256, 2), true, false},
    {"FullSquareInfo2WithMasks", Rgb565Info2(), Rgb565Info(), true, true},
    {"FullSquareInfo2OtherMasks", Rgb565Info2(), Rgb565Info().Masks(0x7C00, 0x03E0, 0x001F), true, false},

    // Partial types.
    {"PartialWithoutFormat", Info2().Aspect(16, 9), NoFormat(MEDIATYPE_Video, MEDIASUBTYPE_RGB24), false, true},
    {"PartialMajorTypeOnly", Info(), NoFormat(MEDIATYPE_Video, GUID_NULL), false, true},
    {"PartialAllNull", Info(), NoFormat(GUID_NULL, GUID_NULL), false, true},
    {"PartialOtherMajorType", Info(), NoFormat(MEDIATYPE_Audio, GUID_NULL), false, false},
    {"PartialOtherSubtype", Info(), NoFormat(MEDIATYPE_Video, MEDIASUBTYPE_RGB32), false, false},
    {"PartialOtherSubtypeSameBlock", Info(), Info().Sub(MEDIASUBTYPE_RGB32), false, false},

    // Rectangles: empty and whole picture are the same.
    {"EmptySourceWholeSource", Info(), Info().Source(0, 0, 320, 240), true, false},
    {"EmptyTargetWholeTarget", Info().Target(0, 0, 320, 240), Info(), true, false},
    {"ShiftedSource", Info().Source(1, 0, 320, 240), Info().Source(0, 0, 320, 240), false, false},
    {"PartOfPictureSource", Info().Source(0, 0, 160, 120), Info(), false, false},

    // Frame times: 0 counts as 333333, a difference of 1 is tolerated.
    {"TimeZeroVs333334", Info().Time(0), Info().Time(333334), true, false},
    {"TimeZeroVs333332", Info().Time(0), Info().Time(333332), true, false},
    {"TimeZeroVs333336", Info().Time(0), Info().Time(333336), false, false},
    {"Time400000Vs400002", Info().Time(400000), Info().Time(400002), false, false},
    {"TimeExtremesDoNotWrap", Info().Time(LLONG_MAX), Info().Time(-1), false, false},
    {"TimeLowestDoesNotWrap", Info().Time(LLONG_MIN), Info().Time(0), false, false},

    // Height sign: only the listed YUV layouts may differ.
    {"Yuy2OppositeHeights", Yuv("YUY2"), Yuv("YUY2").Size(320, -240), true, false},
    {"UyvyOppositeHeights", Yuv("UYVY"), Yuv("UYVY").Size(320, -240), true, false},
    {"Yv12OppositeHeights", Yuv("YV12").Size(320, -240), Yuv("YV12"), true, false},
    {"I420OppositeHeights", Yuv("I420"), Yuv("I420").Size(320, -240), true, false},
    {"Nv12OppositeHeights", Yuv("NV12"), Yuv("NV12").Size(320, -240), true, false},
    {"YvyuOppositeHeights", Yuv("YVYU"), Yuv("YVYU").Size(320, -240), false, false},
    {"Rgb24OppositeHeights", Info(), Info().Size(320, -240), false, false},

    // Bitmap headers.
    {"HeadersDifferOnlyInImageSize", Info(), Info().Poke(kSizeImageAt, 0x11), true, false},
    {"OtherWidthSameAspect", Info2(), Info2().Size(321, 240), false, false},
    {"OtherBitCount", Info(), Info().Bits(32, BI_RGB), false, false},
    {"OtherCompression", Yuv("YUY2"), Yuv("YUY2").Bits(16, FourCC("UYVY")), false, false},

    // Picture aspect.
    {"Info2OtherInterlaceFlags", Info2(), Info2().Poke(kInterlaceFlagsAt, 1), true, false},
    {"Info2ScaledAspect", Info2().Aspect(4, 3), Info2().Aspect(640, 480), true, false},
    {"Info2AspectsPastLong", Info2().Aspect(0xFFFFFFFF, 1), Info2().Aspect(1, 0xFFFFFFFF), false, false},
    {"Info2AspectsPastLongEqual", Info2().Aspect(0xFFFFFFFE, 0xFFFFFFFE), Info2().Aspect(1, 1), true, false},

    // Blocks of unequal sizes.
    {"InfoPrefixOfPaletteBlock", Rgb8(), Rgb8().Palette(256, 1), true, false},
    {"InfoOtherSourceThanPaletteBlock", Rgb8(), Rgb8().Palette(256, 1).Source(0, 0, 320, 240), true, false},
    {"InfoBelowMinimum", Info().BlockSize(87), Info().Tail(8), false, false},
    {"InfoBelowMinimumAsSecond", Info(), Info().BlockSize(87), false, false},
    {"Info2PrefixOfLongerBlock", Info2(), Info2().Tail(16), true, false},
    {"Info2BelowMinimum", Info2().BlockSize(111), Info2(), false, false},
    {"Mpeg2UnequalSizes", Mpeg2(), Mpeg2().Tail(8), false, false},
    {"Mpeg1UnequalSizes", Mpeg1(), Mpeg1().Tail(8), false, false},
    {"UnequalSizesNotVideo", Info().Major(MEDIATYPE_Stream), Info().Major(MEDIATYPE_Stream).Tail(8), false, false},
    {"KgryInfoPrefixOfLongerBlock", KgryInfo(), KgryInfo().Tail(8), true, false},

    // Format types.
    {"Mpeg2Identical", Mpeg2(), Mpeg2(), true, true},
    {"Mpeg1VsInfo", Mpeg1(), Info(), true, false},
    {"KgryInfoVsInfo", KgryInfo(), Info(), true, false},
    {"InfoVsWaveFormat", Info(), Info().Format(FORMAT_WaveFormatEx), false, false},
    {"WaveFormatIdentical", Info().Format(FORMAT_WaveFormatEx), Info().Format(FORMAT_WaveFormatEx), true, true},
    {"WaveFormatBytesDiffer", Info().Format(FORMAT_WaveFormatEx), Info().Format(FORMAT_WaveFormatEx).Poke(0, 1), false,
     false},
    {"BothWithoutBlock", NoFormat(MEDIATYPE_Video, MEDIASUBTYPE_RGB24).Format(FORMAT_VideoInfo),
     NoFormat(MEDIATYPE_Video, MEDIASUBTYPE_RGB24).Format(FORMAT_VideoInfo), true, true},
    {"BlockMissing", Info().MissingBlock(), Info(), false, false},

    // Grey-scale headers carry more than 40 bytes; their extension is compared
    // up to byte 84 where both blocks hold it.
    {"KgryPrefixOfLongerBlock", KgryHeader(1), KgryHeader(1).Tail(8), true, false},
    {"KgryOtherSource", KgryHeader(1), KgryHeader(1).Source(0, 0, 320, 240), true, false},
    {"KgryOtherExtension", KgryHeader(1), KgryHeader(2), false, false},
    {"KgryExtensionPast84Ignored", Info().Bits(8, kKgry).Extension(60, 1),
     Info().Bits(8, kKgry).Extension(60, 1).Poke(48 + 90, 0).Source(0, 0, 320, 240), true, false},
    {"KgryBlockShorterThanOwnHeader", KgryHeader(1).BlockSize(120), KgryHeader(1).Tail(8), false, false},
    {"KgryHugeHeaderSize", Info().Bits(8, kKgry).HeaderSize(0xFFFFFFF0),
     Info().Bits(8, kKgry).HeaderSize(0xFFFFFFF0).Tail(8), false, false},
    {"KgrySecondBlockWithoutExtension", KgryHeader(1), Info().Bits(8, kKgry), false, false},
    {"KgryFirstBlockWithoutExtension", Info().Bits(8, kKgry).HeaderSize(84),
     Info().Bits(8, kKgry).HeaderSize(84).Source(0, 0, 320, 240), false, false},
};

// Adds nothing to its base; TEST_P needs a class of its own to tie the table to the test body.
class MatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, ComparesAsThePictureDoes) {
    const MatchCase& c = GetParam();
    // Each operand gets its own guarded block, so using the length of one block to read the other
    // is caught as well. In the rows with 87 bytes, reading a whole 88-byte header already goes
    // one byte too far.
    GuardedType a(c.a);
    GuardedType b(c.b);
    // Comparing with FALSE turns any non-zero result into true, so the check does not depend on
    // the exact value returned.
    EXPECT_EQ(c.equal, (a.type == b.type) != FALSE);
    // != is called in its own right instead of being inferred from ==, so the two operators cannot
    // drift apart unnoticed.
    EXPECT_EQ(!c.equal, (a.type != b.type) != FALSE);
    // The question runs one way only: a is the full type and b the partial one. Swapping them
    // would ask something the table does not answer.
    EXPECT_EQ(c.matchesPartial, a.type.MatchesPartial(&b.type) != FALSE);
}

// Row names become part of the test names, as in
// MediaType/MatchTest.ComparesAsThePictureDoes/IdenticalInfo. GoogleTest requires them to be
// unique within the suite, so keep them to letters and digits.
INSTANTIATE_TEST_SUITE_P(MediaType, MatchTest, ::testing::ValuesIn(kMatchCases),
                         [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

}  // namespace
