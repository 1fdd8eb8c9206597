// Building uncompressed video types and inspecting offered ones. Blocks end
// at no-access pages; refusals leave the types byte-identical.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <dshow.h>

#include <dshowbase/MediaType.h>

#include "MediaTestHelpers.h"
#include "VideoTypeBuilder.h"
#include "common/media/MediaGuids.h"
#include "common/media/VideoMediaTypes.h"

using namespace testtypes;
using mediatest::GreyRamp;
using mediatest::TypeSnapshot;

namespace {

// The BITMAPINFOHEADER follows two RECTs (32 bytes), two DWORDs and the 8-byte frame duration,
// which makes 48. A VIDEOINFOHEADER2 has 24 more bytes in between, hence 72. Any other format type
// is read at 48 too, so pass only blocks of these two layouts.
const BITMAPINFOHEADER& HeaderOf(const AM_MEDIA_TYPE& type) {
    const ULONG offset = IsEqualGUID(type.formattype, FORMAT_VideoInfo2) ? 72 : 48;
    return *reinterpret_cast<const BITMAPINFOHEADER*>(type.pbFormat + offset);
}

// The place right after the 40-byte header. It holds the palette or, for 16-bit RGB, the three
// colour masks, so the mask checks use it as well.
const RGBQUAD* PaletteOf(const AM_MEDIA_TYPE& type) {
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(&HeaderOf(type)) + 40);
}

// RGBQUAD stores blue first, while the arguments come as red, green, blue. The reserved byte is
// zero because SameEntries compares it too.
RGBQUAD Colour(BYTE red, BYTE green, BYTE blue) { return RGBQUAD{blue, green, red, 0}; }

// The palettes as the family's filters know them, made here independently.
std::vector<RGBQUAD> ExpectedPalette(ColorFormat code) {
    // The triples are red, green, blue, and their position is the palette index.
    static const BYTE kSixteen[16][3] = {
        {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
        {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
        {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
    };
    std::vector<RGBQUAD> palette;
    switch (code) {
    case CF_GREY8:
        return GreyRamp(256);
    case CF_GREY4:
        return GreyRamp(16);
    case CF_GREY1:
    case CF_RGB1:
        return GreyRamp(2);
    case CF_RGB4:
        for (const auto& rgb : kSixteen) palette.push_back(Colour(rgb[0], rgb[1], rgb[2]));
        return palette;
    default:
        // The index is split into three bits of red, three of green and two of blue. Index 100 is
        // binary 011 001 00: red level 3 gives 109, green level 1 gives 36 and blue gives 0.
        for (int i = 0; i < 256; ++i) {
            // Spreads the levels 0 to 7 over 0 to 255 and rounds to the nearest: level 1 is 36.4
            // and becomes 36, level 2 is 72.9 and becomes 73.
            const auto level = [](int value) { return static_cast<BYTE>(std::lround(255.0 * value / 7)); };
            palette.push_back(Colour(level(i >> 5), level((i >> 2) & 7), static_cast<BYTE>(85 * (i & 3))));
        }
        return palette;
    }
}

// The length comes from the expected entries alone, so the caller must know that the block holds
// as many.
bool SameEntries(const RGBQUAD* actual, const std::vector<RGBQUAD>& expected) {
    return memcmp(actual, expected.data(), expected.size() * sizeof(RGBQUAD)) == 0;
}

// --- BuildVideoMediaType ------------------------------------------------------

TEST(BuildVideoMediaTypeTest, Rgb24OfAnOddWidth) {
    CMediaType type;
    // The format type has to be set before the call: it tells BuildVideoMediaType which of the two
    // headers to write.
    type.SetFormatType(&FORMAT_VideoInfo);
    ASSERT_EQ(S_OK, BuildVideoMediaType(&type, &MEDIASUBTYPE_RGB24, 641, 480, 333333, CF_RGB24));
    // 48 bytes up to the BITMAPINFOHEADER and its 40 bytes; RGB24 needs neither palette nor masks.
    ASSERT_EQ(88u, type.cbFormat);
    const VIDEOINFOHEADER& info = *reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    const RECT whole = {0, 0, 641, 480};
    EXPECT_TRUE(EqualRect(&whole, &info.rcSource));
    EXPECT_TRUE(EqualRect(&whole, &info.rcTarget));
    EXPECT_EQ(333333, info.AvgTimePerFrame);
    // 923520 bytes are 7388160 bits per frame. Times 10000000 and divided by 333333 that is
    // 221645021.6, rounded to the nearest.
    EXPECT_EQ(221645022u, info.dwBitRate);
    EXPECT_EQ(0u, info.dwBitErrorRate);
    EXPECT_EQ(40u, info.bmiHeader.biSize);
    EXPECT_EQ(641, info.bmiHeader.biWidth);
    EXPECT_EQ(480, info.bmiHeader.biHeight);
    EXPECT_EQ(1, info.bmiHeader.biPlanes);
    EXPECT_EQ(24, info.bmiHeader.biBitCount);
    EXPECT_EQ(static_cast<DWORD>(BI_RGB), info.bmiHeader.biCompression);
    // A row of 641 pixels takes 1923 bytes and is padded to 1924 for DWORD alignment; 480 such
    // rows make 923520.
    EXPECT_EQ(923520u, info.bmiHeader.biSizeImage);
    // Joined with OR, the four fields give zero only if each of them is zero.
    EXPECT_EQ(0u, info.bmiHeader.biClrUsed | info.bmiHeader.biClrImportant | info.bmiHeader.biXPelsPerMeter |
                      info.bmiHeader.biYPelsPerMeter);
    EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Video, type.majortype));
    EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_RGB24, type.subtype));
    EXPECT_TRUE(type.bFixedSizeSamples);
    EXPECT_FALSE(type.bTemporalCompression);
    EXPECT_EQ(923520u, type.lSampleSize);
}

TEST(BuildVideoMediaTypeTest, ColourDataAndLayouts) {
    // The size is the header, 88 or 112 bytes, plus the colour data: 4 bytes for each palette
    // entry, so 256 entries take 1024, or 12 bytes for three masks. Rows without masks leave them
    // zero, and zero in clrUsed means no palette.
    const struct {
        ColorFormat code;
        const GUID* format;
        LONG width;
        LONG height;
        ULONG size;
        DWORD clrUsed;
        DWORD masks[3];
    } cases[] = {
        {CF_RGB8, &FORMAT_VideoInfo, 64, 48, 88 + 1024, 256, {}},
        {CF_GREY8, &FORMAT_VideoInfo, 64, 48, 88 + 1024, 256, {}},
        {CF_Y800, &FORMAT_VideoInfo, 64, 48, 88 + 1024, 256, {}},
        {CF_RGB4, &FORMAT_VideoInfo, 64, 48, 88 + 64, 16, {}},
        {CF_GREY4, &FORMAT_VideoInfo2, 64, 48, 112 + 64, 16, {}},
        {CF_RGB1, &FORMAT_VideoInfo, 64, 48, 88 + 8, 2, {}},
        {CF_GREY1, &FORMAT_VideoInfo2, 64, 48, 112 + 8, 2, {}},
        {CF_RGB555, &FORMAT_VideoInfo, 64, 48, 100, 0, {0x7C00, 0x03E0, 0x001F}},
        {CF_RGB565, &FORMAT_VideoInfo2, 64, 48, 124, 0, {0xF800, 0x07E0, 0x001F}},
        {CF_RGB8, &FORMAT_VideoInfo2, 64, 48, 112 + 1024, 256, {}},
        {CF_RGB24, &FORMAT_VideoInfo2, 641, 480, 112, 0, {}},
        {CF_YV12, &FORMAT_VideoInfo, 641, 481, 88, 0, {}},
        {CF_KGRY16, &FORMAT_VideoInfo, 64, 48, 88, 0, {}},
    };
    for (const auto& c : cases) {
        // The addresses can be compared because the rows hold pointers to these same constants.
        SCOPED_TRACE(testing::Message() << "code " << c.code << (c.format == &FORMAT_VideoInfo2 ? " in VIH2" : ""));
        CMediaType type;
        type.SetFormatType(c.format);
        ASSERT_EQ(S_OK, BuildVideoMediaType(&type, GetColorFormatSubtype(c.code), c.width, c.height, 400000, c.code));
        // A fatal check, because the palette and mask comparisons below read as many bytes as the
        // row promises.
        ASSERT_EQ(c.size, type.cbFormat);
        const BITMAPINFOHEADER& header = HeaderOf(type);
        EXPECT_EQ(c.clrUsed, header.biClrUsed);
        if (c.clrUsed) {
            EXPECT_TRUE(SameEntries(PaletteOf(type), ExpectedPalette(c.code)));
        }
        // No real red mask here is zero, so the first mask tells whether the row has any.
        if (c.masks[0]) {
            EXPECT_EQ(0, memcmp(PaletteOf(type), c.masks, sizeof(c.masks)));
        }
        // The aligned size everywhere.
        LONG width = 0, height = 0, stride = 0;
        DWORD imageSize = 0;
        WORD bits = 0;
        DWORD compression = 0;
        // The header is compared with the size returned here and not with the row's own width and
        // height, because the layout of a format such as YV12 may need another size than 641 x
        // 481.
        ASSERT_EQ(S_OK, GetAlignedFrameLayout(c.code, c.width, c.height, FALSE, &width, &height, &stride, &imageSize,
                                              &bits, &compression));
        EXPECT_EQ(width, header.biWidth);
        EXPECT_EQ(height, header.biHeight);
        EXPECT_EQ(imageSize, header.biSizeImage);
        EXPECT_EQ(imageSize, type.lSampleSize);
        EXPECT_EQ(bits, header.biBitCount);
        EXPECT_EQ(compression, header.biCompression);
        const RECT whole = {0, 0, width, height};
        // Both headers begin with the same two rectangles, so the cast to VIDEOINFOHEADER serves a
        // VIDEOINFOHEADER2 as well.
        EXPECT_TRUE(EqualRect(&whole, &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->rcTarget));
        if (c.format == &FORMAT_VideoInfo2) {
            const VIDEOINFOHEADER2& info2 = *reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
            EXPECT_EQ(static_cast<DWORD>(width), info2.dwPictAspectRatioX);
            EXPECT_EQ(static_cast<DWORD>(height), info2.dwPictAspectRatioY);
        }
    }
}

TEST(BuildVideoMediaTypeTest, WorkedPaletteEntriesAndRefusals) {
    CMediaType type;
    type.SetFormatType(&FORMAT_VideoInfo);
    ASSERT_EQ(S_OK, BuildVideoMediaType(&type, &MEDIASUBTYPE_RGB8, 16, 16, 0, CF_RGB8));
    const RGBQUAD* palette = PaletteOf(type);
    // Index 255 has each level at its top (7, 7, 3) and so is white. Index 32 is red level 1 alone
    // and index 1 is blue level 1 alone, which checks the order of the bits from both ends.
    EXPECT_TRUE(SameEntries(&palette[255], {Colour(255, 255, 255)}));
    EXPECT_TRUE(SameEntries(&palette[32], {Colour(36, 0, 0)}));
    EXPECT_TRUE(SameEntries(&palette[1], {Colour(0, 0, 85)}));
    const BYTE levels[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    // Shifting by five moves the level into the red bits and leaves green and blue at zero.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(levels[i], palette[i << 5].rgbRed);
    // No frame duration: MulDiv's -1.
    EXPECT_EQ(0xFFFFFFFFu, reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->dwBitRate);

    CMediaType none;
    none.SetFormatType(&FORMAT_None);
    // The four bytes give the refused type a block of its own, so the snapshot can show that the
    // block is kept too.
    none.SetFormat(reinterpret_cast<const BYTE*>("abcd"), 4);
    const TypeSnapshot noneBefore(none);
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, BuildVideoMediaType(&none, &MEDIASUBTYPE_RGB24, 64, 48, 400000, CF_RGB24));
    EXPECT_TRUE(TypeSnapshot(none) == noneBefore);

    // The RGB8 type built above is the starting state, and this one snapshot covers the four
    // refusals that follow.
    const TypeSnapshot before(type);
    EXPECT_EQ(E_INVALIDARG, BuildVideoMediaType(&type, &MEDIASUBTYPE_RGB24, 64, 48, 400000, CF_UNKNOWN));
    EXPECT_EQ(E_INVALIDARG, BuildVideoMediaType(&type, &MEDIASUBTYPE_YV12, 1, 48, 400000, CF_YV12));
    // Frames beyond what the size and stride fields hold.
    EXPECT_EQ(E_INVALIDARG, BuildVideoMediaType(&type, &MEDIASUBTYPE_RGB32, 65536, 16384, 400000, CF_RGB32));
    EXPECT_EQ(E_INVALIDARG, BuildVideoMediaType(&type, &MEDIASUBTYPE_RGB24, -640, 480, 400000, CF_RGB24));
    EXPECT_TRUE(TypeSnapshot(type) == before);
}

// --- CheckVideoMediaType ------------------------------------------------------

struct CheckCase {
    const char* name;
    VideoType type;
    // One bit for each accepted format; 0x0003, for example, allows grey and coloured 8-bit types.
    DWORD mask;
    // Which headers are allowed: 0 takes only the VIDEOINFOHEADER, 1 only the VIDEOINFOHEADER2,
    // and 2 takes the latter as well.
    int layouts;
    HRESULT expected;
};

// Has no palette in its block; the cases add a grey or a coloured one where they need it.
VideoType Rgb8() { return Info().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB); }
VideoType Rgb32() { return Info().Sub(MEDIASUBTYPE_RGB32).Bits(32, BI_RGB); }
// Announces masks but does not carry them. The cases append the right ones, wrong ones, or too few
// bytes.
VideoType Rgb565() { return Info().Sub(MEDIASUBTYPE_RGB565).Bits(16, BI_BITFIELDS); }
VideoType Rgb555() { return Info().Sub(MEDIASUBTYPE_RGB555).Bits(16, BI_RGB); }
// The subtype is the same for both depths, so only the bit count can tell them apart.
VideoType Kgry(WORD bits) { return Info().Sub(MEDIASUBTYPE_KGRY).Bits(bits, FourCC("KGRY")); }

TEST(CheckVideoMediaTypeTest, AcceptMaskAndLayouts) {
    const HRESULT ok = S_OK;
    const HRESULT no = VFW_E_TYPE_NOT_ACCEPTED;
    const HRESULT invalid = VFW_E_INVALID_MEDIA_TYPE;
    // Two kinds of refusal are kept apart. A type that can be read but does not fit the mask, the
    // layouts or its own subtype is not accepted. A block that is missing, or too short for its
    // header or for the masks it announces, is invalid. Odd sizes are refused for the formats
    // whose pixels share colour samples: width 641 for YUY2, height 481 for YV12.
    const CheckCase cases[] = {
        {"GreyUnderGrey", Rgb8().Colours(GreyRamp(256)), 0x0001, 0, ok},
        {"ColourUnderGrey", Rgb8().Palette(256, 1), 0x0001, 0, no},
        {"ColourUnderRgb8", Rgb8().Palette(256, 1), 0x0003, 0, ok},
        {"GreyUnderRgb8", Rgb8().Colours(GreyRamp(256)), 0x0002, 0, ok},
        {"GreyPaletteNotInBlock", Rgb8(), 0x0001, 0, no},
        {"Rgb8Of24Bits", Rgb8().Bits(24, BI_RGB), VIDEO_ACCEPT_ALL, 0, no},
        {"Rgb24", Info(), 0x0010, 0, ok},
        {"Rgb24Bitfields", Info().Bits(24, BI_BITFIELDS), VIDEO_ACCEPT_ALL, 0, no},
        {"Rgb24NotInMask", Info(), 0x0020, 0, no},
        {"Rgb32", Rgb32(), 0x0020, 0, ok},
        {"Argb32", Rgb32().Sub(MEDIASUBTYPE_ARGB32), 0x0020, 0, ok},
        {"Rgb32Masks", Rgb32().Bits(32, BI_BITFIELDS).Masks(0xFF0000, 0xFF00, 0xFF), 0x0020, 0, ok},
        {"Rgb32OtherMasks", Rgb32().Bits(32, BI_BITFIELDS).Masks(0xFF, 0xFF00, 0xFF0000), 0x0020, 0, no},
        {"Rgb32MasksPastBlock", Rgb32().Bits(32, BI_BITFIELDS), 0x0020, 0, invalid},
        {"Rgb32Of24Bits", Rgb32().Bits(24, BI_RGB), 0x0020, 0, no},
        {"Rgb565", Rgb565().Masks(0xF800, 0x07E0, 0x001F), 0x0008, 0, ok},
        {"Rgb565With555Masks", Rgb565().Masks(0x7C00, 0x03E0, 0x001F), 0x0008, 0, no},
        {"Rgb565Plain", Rgb565().Bits(16, BI_RGB), 0x0008, 0, no},
        {"Rgb565MasksPastBlock", Rgb565().Tail(8), 0x0008, 0, invalid},
        {"Rgb555Plain", Rgb555(), 0x0004, 0, ok},
        {"Rgb555Masks", Rgb555().Bits(16, BI_BITFIELDS).Masks(0x7C00, 0x03E0, 0x001F), 0x0004, 0, ok},
        {"Argb1555Plain", Rgb555().Sub(MEDIASUBTYPE_ARGB1555), 0x0004, 0, ok},
        {"Rgb555Of15Bits", Rgb555().Bits(15, BI_RGB), 0x0004, 0, no},
        {"Yuy2", Yuv("YUY2").Size(640, 480), 0x0040, 0, ok},
        {"Yuy2OddWidth", Yuv("YUY2").Size(641, 480), 0x0040, 0, no},
        {"Uyvy", Yuv("UYVY"), 0x0080, 0, ok},
        {"Yuyv", Yuv("YUYV"), 0x0800, 0, ok},
        {"YuyvNotInMask", Yuv("YUYV"), 0x0040, 0, no},
        {"Yv12", Yuv("YV12").Bits(12, FourCC("YV12")).Size(640, 480), 0x0100, 0, ok},
        {"Yv12OddHeight", Yuv("YV12").Bits(12, FourCC("YV12")).Size(640, 481), 0x0100, 0, no},
        {"Iyu2", Yuv("IYU2").Bits(24, FourCC("IYU2")), 0x1000, 0, ok},
        {"Kgry16", Kgry(16), 0x0400, 0, ok},
        {"Kgry16Under12", Kgry(16), 0x0200, 0, no},
        {"Kgry12", Kgry(12), 0x0200, 0, ok},
        {"Info2Layouts0", Info2(), 0x0010, 0, no},
        {"Info2Layouts1", Info2(), 0x0010, 1, ok},
        {"Info2Layouts2", Info2(), 0x0010, 2, ok},
        {"InfoLayouts1", Info(), 0x0010, 1, no},
        {"InfoLayouts7", Info(), 0x0010, 7, ok},
        {"OnlyBitsPastTheMask", Info(), 0x2000, 0, no},
        {"AudioMajor", Info().Major(MEDIATYPE_Audio), 0x0010, 0, no},
        {"Mpeg2Block", Mpeg2(), VIDEO_ACCEPT_ALL, 2, no},
        {"Info80Bytes", Info().BlockSize(80), 0x0010, 0, invalid},
        {"InfoWithoutBlock", Info().MissingBlock(), 0x0010, 0, invalid},
        {"Info2Of111", Info2().BlockSize(111), 0x0010, 2, invalid},
        {"Nv12", Yuv("NV12").Bits(12, FourCC("NV12")), VIDEO_ACCEPT_ALL, 2, no},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new block of exactly its own length, so a read beyond the stated size
        // cannot pass unnoticed.
        GuardedType type(c.type);
        EXPECT_EQ(c.expected, CheckVideoMediaType(&type.type, c.mask, c.layouts));
    }
}

// --- Picture size, aspect, pixel aspect, bottom-up RGB ------------------

TEST(PictureSizeTest, SizeAspectAndPixelAspect) {
    // The pixel aspect is the picture aspect divided by the ratio of the sizes, in lowest terms.
    // For 720 x 480 shown at 4:3 it is (4 x 480) : (3 x 720) = 1920 : 2160 = 8 : 9; at 16:9 it is
    // 7680 : 6480 = 32 : 27. A header without an aspect field uses the picture size and gives 1 :
    // 1.
    const struct {
        const char* name;
        VideoType type;
        HRESULT result;
        // The defaults let the refused rows end at their result, as their sizes are not compared.
        LONG width = 0;
        LONG height = 0;
        LONG aspectX = 0;
        LONG aspectY = 0;
        LONG pixelX = 0;
        LONG pixelY = 0;
        // False is also the expected answer for a type that cannot be read, because IsBottomUpRgb
        // has no error code to return.
        bool bottomUp = false;
    } cases[] = {
        {"Info", Info(), S_OK, 320, 240, 320, 240, 1, 1, true},
        {"InfoTopDown", Info().Size(320, -240), S_OK, 320, -240, 320, -240, 1, 1, false},
        {"Dvd4By3", Info2().Size(720, 480).Aspect(4, 3), S_OK, 720, 480, 4, 3, 8, 9, true},
        // A top-down picture has the pixels of the bottom-up one.
        {"Dvd4By3TopDown", Info2().Size(720, -480).Aspect(4, 3), S_OK, 720, -480, 4, 3, 8, 9, false},
        {"Dvd16By9", Info2().Size(720, 480).Aspect(16, 9), S_OK, 720, 480, 16, 9, 32, 27, true},
        {"Square4By3", Info2().Size(640, 480).Aspect(4, 3), S_OK, 640, 480, 4, 3, 1, 1, true},
        {"Mpeg2", Mpeg2().Size(720, 576).Aspect(16, 9), S_OK, 720, 576, 16, 9, 64, 45, true},
        {"Mpeg1", Mpeg1(), S_OK, 320, 240, 320, 240, 1, 1, true},
        {"Kgry", KgryInfo().BlockSize(88), S_OK, 320, 240, 320, 240, 1, 1, true},
        {"Yuy2", Yuv("YUY2"), S_OK, 320, 240, 320, 240, 1, 1, false},
        {"NoBlock", NoFormat(MEDIATYPE_Video, MEDIASUBTYPE_RGB24).Format(FORMAT_VideoInfo), E_UNEXPECTED},
        {"Info87", Info().BlockSize(87), E_UNEXPECTED},
        {"Info2Of100", Info2().BlockSize(100), E_UNEXPECTED},
        {"Wave", Info().Format(FORMAT_WaveFormatEx), E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedType type(c.type);
        LONG width = 0, height = 0, aspectX = 0, aspectY = 0;
        ASSERT_EQ(c.result, GetPictureSizeAndAspect(&type.type, &width, &height, &aspectX, &aspectY));
        LONG x = 0, y = 0;
        EXPECT_EQ(c.result, GetPixelAspectRatio(&type.type, &x, &y));
        // Stands before the early continue on purpose, so the refused rows are checked as well.
        EXPECT_EQ(c.bottomUp, IsBottomUpRgb(&type.type) != FALSE);
        if (FAILED(c.result)) continue;
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
        EXPECT_EQ(c.aspectX, aspectX);
        EXPECT_EQ(c.aspectY, aspectY);
        EXPECT_EQ(c.pixelX, x);
        EXPECT_EQ(c.pixelY, y);
    }
}

TEST(VideoRectanglesTest, PartOfThePictureShown) {
    // The answer is true only if a rectangle is neither empty nor the whole picture. The
    // rectangles are handed out in both cases: SourceWhole answers false and still returns 0, 0,
    // 320, 240. The comparison uses the height without its sign, as TopDownWhole shows. A header
    // that is cut short by one byte, or the MPEG-1 format, gives false and two empty rectangles.
    const struct {
        const char* name;
        VideoType type;
        bool expected;
        RECT source;
        RECT target;
    } cases[] = {
        {"BothEmpty", Info(), false, {}, {}},
        {"SourceWhole", Info().Source(0, 0, 320, 240), false, {0, 0, 320, 240}, {}},
        {"TopDownWhole", Info().Size(320, -240).Target(0, 0, 320, 240), false, {}, {0, 0, 320, 240}},
        {"SourceCrop", Info().Size(640, 480).Source(0, 0, 320, 240), true, {0, 0, 320, 240}, {}},
        {"TargetMoved", Info().Target(10, 0, 330, 240), true, {}, {10, 0, 330, 240}},
        {"Info2Crop", Info2().Source(10, 10, 100, 100), true, {10, 10, 100, 100}, {}},
        {"Mpeg2Crop", Mpeg2().Target(0, 0, 100, 100), true, {}, {0, 0, 100, 100}},
        {"Mpeg2Of135", Mpeg2().Target(0, 0, 100, 100).BlockSize(135), false, {}, {}},
        {"KgryCrop", KgryInfo().Source(0, 0, 10, 10), true, {0, 0, 10, 10}, {}},
        {"Kgry143", KgryInfo().Source(0, 0, 10, 10).BlockSize(143), false, {}, {}},
        {"Mpeg1", Mpeg1().Source(0, 0, 10, 10), false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedType type(c.type);
        // Filled with values that no row expects, so a rectangle that the function leaves
        // unwritten shows up even when the answer is false.
        RECT source = {1, 2, 3, 4}, target = {1, 2, 3, 4};
        EXPECT_EQ(c.expected, GetVideoRectangles(&type.type, &source, &target) != FALSE);
        EXPECT_TRUE(EqualRect(&c.source, &source));
        EXPECT_TRUE(EqualRect(&c.target, &target));
    }
}

// --- ApplyVideoInfo2Geometry ----------------------------------------------------

// A VIDEOINFOHEADER2 source with its four flag fields set.
VideoType FlaggedSource(LONG width, LONG height, DWORD aspectX, DWORD aspectY) {
    // The values are poked at the byte offsets of the fields: interlace flags at 48, copy
    // protection at 52, control flags at 64 and the second reserved field at 68. The aspect lies
    // between them at 56 and 60. Four different values reveal a copy into the wrong field.
    return Info2()
        .Size(width, height)
        .Aspect(aspectX, aspectY)
        .Poke(48, 0x11)
        .Poke(52, 0x22)
        .Poke(64, 0x33)
        .Poke(68, 0x44);
}

TEST(ApplyVideoInfo2GeometryTest, DisplayedSizeIntoAVideoInfo) {
    // The displayed size only ever grows the picture. 720 x 480 at 4:3 keeps its width and gets
    // 720 x 3 / 4 = 540 rows; at 16:9 it keeps its height and gets 480 x 16 / 9 = 853 columns. The
    // image size follows from the new size: 720 x 540 x 3 = 1166400. For the last row, 16384 rows
    // at 5:1 need 81920 columns, and with 4 bytes per pixel that exceeds a DWORD.
    const struct {
        const char* name;
        VideoType destination;
        VideoType source;
        HRESULT result;
        // Separates a success that rewrites the destination from one that leaves it alone, as a
        // source with square pixels does.
        bool changed = false;
        LONG width = 0;
        LONG height = 0;
        DWORD imageSize = 0;
        // Kept apart from the width and height because the header gets the aligned size and the
        // rectangles the displayed one: 852 against 853 for YV12 at 16:9.
        LONG displayedWidth = 0;
        LONG displayedHeight = 0;
    } cases[] = {
        {"Dvd4By3", Info().Size(720, 480), FlaggedSource(720, 480, 4, 3), S_OK, true, 720, 540, 1166400, 720, 540},
        {"TopDownDestinationKeepsItsSign", Info().Size(720, -480), FlaggedSource(720, 480, 4, 3), S_OK, true, 720, -540,
         1166400, 720, 540},
        {"KgryDestination", KgryInfo().Size(720, 480), FlaggedSource(720, 480, 4, 3), S_OK, true, 720, 540, 1166400,
         720, 540},
        // Not square: the size is aligned down; the displayed size stays.
        {"Yv12Wide", Yuv("YV12").Bits(12, FourCC("YV12")).Size(720, 480), FlaggedSource(720, 480, 16, 9), S_OK, true,
         852, 480, 613440, 853, 480},
        // Square: the size is aligned up.
        {"Yv12CroppedSquare", Yuv("YV12").Bits(12, FourCC("YV12")).Size(720, 480),
         FlaggedSource(720, 480, 1, 1).Target(0, 0, 361, 361), S_OK, true, 362, 362, 196566, 361, 361},
        {"SquareSourceChangesNothing", Info().Size(720, 480), FlaggedSource(720, 480, 3, 2), S_OK, false},
        // A top-down source never equals its displayed size.
        {"TopDownSource", Info().Size(720, 480), FlaggedSource(720, -480, 3, 2), S_OK, true, 720, 480, 1036800, 720,
         480},
        {"SourceNotInfo2", Info(), Info(), E_UNEXPECTED},
        {"SourceWithoutBlock", Info(), Info2().MissingBlock(), E_POINTER},
        {"SourceOf111", Info(), Info2().BlockSize(111), E_UNEXPECTED},
        {"DestinationMpeg2", Mpeg2(), FlaggedSource(720, 480, 4, 3), E_UNEXPECTED},
        {"DestinationMpeg1", Mpeg1(), FlaggedSource(720, 480, 4, 3), E_UNEXPECTED},
        {"DestinationOf87", Info().BlockSize(87), FlaggedSource(720, 480, 4, 3), E_UNEXPECTED},
        {"DestinationWithoutBlock", Info().MissingBlock(), FlaggedSource(720, 480, 4, 3), E_POINTER},
        {"DestinationOfUnknownFormat", Info().Sub(MEDIASUBTYPE_Avi), FlaggedSource(720, 480, 4, 3), E_INVALIDARG},
        // A displayed size whose frame no size field holds.
        {"DisplayedFrameBeyondADword", Info().Sub(MEDIASUBTYPE_RGB32).Bits(32, BI_RGB).Size(640, 480),
         FlaggedSource(65536, 16384, 5, 1), E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedType destination(c.destination);
        GuardedType source(c.source);
        const TypeSnapshot before(destination.type);
        ASSERT_EQ(c.result, ApplyVideoInfo2Geometry(&destination.type, &source.type));
        // A success without a change is held to the same standard as a refusal: not a byte of the
        // destination may differ.
        if (FAILED(c.result) || !c.changed) {
            EXPECT_TRUE(TypeSnapshot(destination.type) == before);
            continue;
        }
        const VIDEOINFOHEADER& info = *reinterpret_cast<const VIDEOINFOHEADER*>(destination.type.pbFormat);
        EXPECT_EQ(c.width, info.bmiHeader.biWidth);
        EXPECT_EQ(c.height, info.bmiHeader.biHeight);
        EXPECT_EQ(c.imageSize, info.bmiHeader.biSizeImage);
        // The sample size has to move together with the image size, because allocators and peers
        // go by it.
        EXPECT_EQ(c.imageSize, destination.type.lSampleSize);
        const RECT displayed = {0, 0, c.displayedWidth, c.displayedHeight};
        EXPECT_TRUE(EqualRect(&displayed, &info.rcSource));
        EXPECT_TRUE(EqualRect(&displayed, &info.rcTarget));
    }
}

TEST(ApplyVideoInfo2GeometryTest, FlagsAndAspectIntoAVideoInfo2) {
    // With a VIDEOINFOHEADER2 as destination the aspect is copied and the picture size is left as
    // it is. In OneAboveTheSize the source states 721:481 and the destination has 720 x -480, so
    // 720:480 is written, without the sign of the height.
    const struct {
        const char* name;
        VideoType destination;
        VideoType source;
        HRESULT result;
        DWORD aspectX = 0;
        DWORD aspectY = 0;
    } cases[] = {
        {"Wide", Info2().Size(720, 480).Aspect(4, 3), FlaggedSource(720, 480, 16, 9), S_OK, 16, 9},
        // One above the destination's size counts as its size.
        {"OneAboveTheSize", Info2().Size(720, -480).Aspect(4, 3), FlaggedSource(640, 480, 721, 481), S_OK, 720, 480},
        {"SquareSourceKeepsTheAspect", Info2().Size(720, 480).Aspect(4, 3), FlaggedSource(640, 480, 4, 3), S_OK, 4, 3},
        {"DestinationWithoutBlock", Info2().MissingBlock(), FlaggedSource(720, 480, 16, 9), E_POINTER},
        {"DestinationOf111", Info2().BlockSize(111), FlaggedSource(720, 480, 16, 9), E_UNEXPECTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedType destination(c.destination);
        GuardedType source(c.source);
        const TypeSnapshot before(destination.type);
        ASSERT_EQ(c.result, ApplyVideoInfo2Geometry(&destination.type, &source.type));
        if (FAILED(c.result)) {
            EXPECT_TRUE(TypeSnapshot(destination.type) == before);
            continue;
        }
        const VIDEOINFOHEADER2& info2 = *reinterpret_cast<const VIDEOINFOHEADER2*>(destination.type.pbFormat);
        // The flags are expected in each successful row, also where the source has square pixels
        // and the aspect is kept.
        EXPECT_EQ(0x11u, info2.dwInterlaceFlags);
        EXPECT_EQ(0x22u, info2.dwCopyProtectFlags);
        EXPECT_EQ(0x33u, info2.dwControlFlags);
        EXPECT_EQ(0x44u, info2.dwReserved2);
        EXPECT_EQ(c.aspectX, info2.dwPictAspectRatioX);
        EXPECT_EQ(c.aspectY, info2.dwPictAspectRatioY);
        // Nothing else of the destination changes.
        std::vector<BYTE> expected = before.block;
        // Bytes 48 to 71 are the four flag fields and the two aspect fields, already checked
        // above. Taking them over from the result leaves the comparison to cover the remaining
        // bytes, palette or other tail included.
        for (size_t i = 48; i < 72; ++i) expected.at(i) = destination.type.pbFormat[i];
        EXPECT_TRUE(mediatest::BlockOf(destination.type) == expected);
    }
}

TEST(FixNtscFrameDurationTest, RoundedDurationOnce) {
    GuardedType info(Info().Time(333667));
    EXPECT_TRUE(FixNtscFrameDuration(&info.type));
    EXPECT_EQ(333666, reinterpret_cast<const VIDEOINFOHEADER*>(info.type.pbFormat)->AvgTimePerFrame);
    // The second call finds 333666, which is no longer the value it looks for, so the correction
    // cannot add up over repeated calls.
    EXPECT_FALSE(FixNtscFrameDuration(&info.type));
    EXPECT_EQ(333666, reinterpret_cast<const VIDEOINFOHEADER*>(info.type.pbFormat)->AvgTimePerFrame);

    // The duration fills bytes 40 to 47 of each of these layouts, so a block of 48 bytes is just
    // long enough to be corrected.
    for (const VideoType& type : {Info2().Time(333667), Mpeg2().Time(333667), Mpeg1().Time(333667),
                                  KgryInfo().Time(333667), Info().Time(333667).BlockSize(48)}) {
        GuardedType fixed(type);
        EXPECT_TRUE(FixNtscFrameDuration(&fixed.type));
    }
    // The values on either side of 333667 stay, since only the exact value is replaced. A block of
    // 47 bytes ends inside the duration, so it must be neither read nor written.
    for (const VideoType& type :
         {Info().Time(333666), Info().Time(333668), Info().Time(333667).BlockSize(47),
          Info().Time(333667).Format(FORMAT_WaveFormatEx), Info().Time(333667).MissingBlock()}) {
        GuardedType kept(type);
        const TypeSnapshot before(kept.type);
        EXPECT_FALSE(FixNtscFrameDuration(&kept.type));
        EXPECT_TRUE(TypeSnapshot(kept.type) == before);
    }
}

}  // namespace
