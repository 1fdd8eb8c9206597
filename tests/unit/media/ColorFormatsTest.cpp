// The colour-format numbering and its arithmetic. Format blocks end at a
// no-access page, so that a read past one faults.
#include <vector>

#include <gtest/gtest.h>

#include <dshow.h>

#include "MediaTestHelpers.h"
#include "VideoTypeBuilder.h"
#include "common/media/ColorFormats.h"
#include "common/media/MediaGuids.h"

using namespace testtypes;
using mediatest::GreyRamp;

namespace {

// Pins down the colour-format codes and the calculations built on them. One table holds the
// expected properties of the codes, and the tests look them up, derive strides, image sizes and
// aligned or clipped sizes, recognise a format from a media type, and handle palettes. Most cases
// are rows of literal values, worked out apart from the functions under test. The media types come
// from the builders in testtypes, and those for GetColorFormat are wrapped in GuardedType before
// the call.
struct FormatRow {
    ColorFormat code;
    const GUID* subtype;
    WORD bits;
    DWORD compression;
    BOOL planar;
    LONG alignX;
    LONG alignY;
};

// The rows must stay in the order of the codes, because RoundsToTheFormatsAlignment uses the code
// as an index. EveryCodeHasItsRow looks up each row by its own code and would not notice two rows
// swapped. Grey and colour codes of one depth share a subtype, so a subtype alone does not
// determine the code.
const FormatRow kFormatRows[] = {
    {CF_RGB32, &MEDIASUBTYPE_RGB32, 32, BI_RGB, FALSE, 1, 1},
    {CF_ARGB32, &MEDIASUBTYPE_ARGB32, 32, BI_RGB, FALSE, 1, 1},
    {CF_RGB24, &MEDIASUBTYPE_RGB24, 24, BI_RGB, FALSE, 1, 1},
    {CF_RGB555, &MEDIASUBTYPE_RGB555, 16, BI_BITFIELDS, FALSE, 1, 1},
    {CF_RGB565, &MEDIASUBTYPE_RGB565, 16, BI_BITFIELDS, FALSE, 1, 1},
    {CF_GREY8, &MEDIASUBTYPE_RGB8, 8, BI_RGB, FALSE, 1, 1},
    {CF_RGB8, &MEDIASUBTYPE_RGB8, 8, BI_RGB, FALSE, 1, 1},
    {CF_GREY4, &MEDIASUBTYPE_RGB4, 4, BI_RGB, FALSE, 1, 1},
    {CF_RGB4, &MEDIASUBTYPE_RGB4, 4, BI_RGB, FALSE, 1, 1},
    {CF_GREY1, &MEDIASUBTYPE_RGB1, 1, BI_RGB, FALSE, 1, 1},
    {CF_RGB1, &MEDIASUBTYPE_RGB1, 1, BI_RGB, FALSE, 1, 1},
    {CF_KGRY12, &MEDIASUBTYPE_KGRY, 12, FourCC("KGRY"), FALSE, 1, 1},
    {CF_KGRY16, &MEDIASUBTYPE_KGRY, 16, FourCC("KGRY"), FALSE, 1, 1},
    {CF_YUY2, &MEDIASUBTYPE_YUY2, 16, FourCC("YUY2"), FALSE, 2, 1},
    {CF_UYVY, &MEDIASUBTYPE_UYVY, 16, FourCC("UYVY"), FALSE, 2, 1},
    {CF_YV12, &MEDIASUBTYPE_YV12, 12, FourCC("YV12"), TRUE, 2, 2},
    {CF_YVYU, &MEDIASUBTYPE_YVYU, 16, FourCC("YVYU"), FALSE, 2, 1},
    {CF_IYU2, &MEDIASUBTYPE_IYU2, 24, FourCC("IYU2"), FALSE, 1, 1},
    {CF_IYU1, &MEDIASUBTYPE_IYU1, 12, FourCC("IYU1"), FALSE, 4, 1},
    {CF_Y41P, &MEDIASUBTYPE_Y41P, 12, FourCC("Y41P"), FALSE, 8, 1},
    {CF_YVU9, &MEDIASUBTYPE_YVU9, 9, FourCC("YVU9"), TRUE, 4, 4},
    {CF_IY41, &MEDIASUBTYPE_IY41, 12, FourCC("IY41"), FALSE, 8, 1},
    {CF_IUYV, &MEDIASUBTYPE_IUYV, 16, FourCC("IUYV"), FALSE, 2, 1},
    {CF_I420, &MEDIASUBTYPE_I420, 12, FourCC("I420"), TRUE, 2, 2},
    {CF_IYUV, &MEDIASUBTYPE_IYUV, 12, FourCC("IYUV"), TRUE, 2, 2},
    {CF_V210, &MEDIASUBTYPE_V210, 22, FourCC("V210"), FALSE, 6, 1},
    {CF_NV12, &MEDIASUBTYPE_NV12, 12, FourCC("NV12"), TRUE, 2, 2},
    {CF_Y800, &MEDIASUBTYPE_Y800, 8, BI_RGB, FALSE, 1, 1},
    {CF_P010, &MEDIASUBTYPE_P010, 24, FourCC("P010"), TRUE, 2, 2},
};

TEST(ColorFormatTableTest, EveryCodeHasItsRow) {
    // CF_UNKNOWN follows the last real code, so its value, 29, is also the number of rows. A new
    // code without a row fails here.
    ASSERT_EQ(sizeof(kFormatRows) / sizeof(kFormatRows[0]), static_cast<size_t>(CF_UNKNOWN));
    for (const FormatRow& row : kFormatRows) {
        SCOPED_TRACE(testing::Message() << "code " << row.code);
        WORD bits = 0;
        DWORD compression = 0;
        // 2 is neither TRUE nor FALSE, so a flag that is not written fails the comparison.
        BOOL planar = 2;
        ASSERT_EQ(S_OK, GetColorFormatBits(row.code, &bits, &compression, &planar));
        EXPECT_EQ(row.bits, bits);
        EXPECT_EQ(row.compression, compression);
        EXPECT_EQ(row.planar, planar);
        LONG alignX = 0, alignY = 0;
        GetColorFormatAlignment(row.code, &alignX, &alignY);
        EXPECT_EQ(row.alignX, alignX);
        EXPECT_EQ(row.alignY, alignY);
        EXPECT_TRUE(IsEqualGUID(*row.subtype, *GetColorFormatSubtype(row.code)));
    }
    // The FOURCC compressions read as little-endian numbers.
    EXPECT_EQ(0x32595559u, FourCC("YUY2"));
    // The first character is the lowest byte: K is 4B, G 47, R 52 and Y 59, which reads 5952474B
    // as a number.
    EXPECT_EQ(0x5952474Bu, FourCC("KGRY"));
}

TEST(ColorFormatTableTest, CodesOutsideTheTableAreRefused) {
    // -1 and 29 are the nearest values outside the table, and 29 is CF_UNKNOWN itself.
    for (int value : {-1, 29, 30, 1000}) {
        SCOPED_TRACE(testing::Message() << "code " << value);
        const ColorFormat code = static_cast<ColorFormat>(value);
        WORD bits = 7;
        DWORD compression = 7;
        // The flag starts as TRUE to show that a refusal clears it. The bits and compression are
        // not checked after a refusal.
        BOOL planar = TRUE;
        EXPECT_EQ(VFW_E_INVALID_MEDIA_TYPE, GetColorFormatBits(code, &bits, &compression, &planar));
        EXPECT_FALSE(planar);
        // The result is dereferenced at once, so an unknown code must yield a pointer to GUID_NULL
        // and not a null pointer.
        EXPECT_TRUE(IsEqualGUID(GUID_NULL, *GetColorFormatSubtype(code)));
        LONG alignX = 0, alignY = 0;
        GetColorFormatAlignment(code, &alignX, &alignY);
        // An alignment of 1 leaves sizes as they are and can be divided by without harm.
        EXPECT_EQ(1, alignX);
        EXPECT_EQ(1, alignY);
        LONG stride = 0;
        EXPECT_EQ(VFW_E_INVALID_MEDIA_TYPE, GetStrideAndImageSize(code, 640, 480, &stride, nullptr));
    }
}

// --- Strides and image sizes ----------------------------------------------

TEST(StrideAndImageSizeTest, WorkedValues) {
    // Packed rows are rounded up to 4 bytes: 641 pixels of RGB24 take 1923, so 1924. V210 stores
    // 48 pixels in 128 bytes, so 1280 pixels need 27 groups, or 3456. A planar stride is the
    // width, doubled for P010. In YV12 of 640 x 481 the chroma height is rounded down: 640 x 481 +
    // 2 x 320 x 240 = 461440.
    const struct {
        ColorFormat code;
        LONG width;
        // A negative height marks a top-down picture and must give the same positive image size.
        LONG height;
        LONG stride;
        DWORD imageSize;
    } cases[] = {
        {CF_RGB24, 640, 480, 1920, 921600},
        {CF_RGB24, 641, 480, 1924, 923520},
        {CF_RGB24, 641, -480, 1924, 923520},
        {CF_YV12, 640, 480, 640, 460800},
        {CF_NV12, 640, 480, 640, 460800},
        {CF_I420, 640, -480, 640, 460800},
        {CF_P010, 640, 480, 1280, 921600},
        {CF_YVU9, 640, 480, 640, 345600},
        {CF_V210, 1920, 1080, 5120, 5529600},
        {CF_V210, 1280, 720, 3456, 2488320},
        {CF_RGB555, 33, 16, 68, 1088},
        {CF_RGB1, 33, 2, 8, 16},
        {CF_RGB4, 3, 1, 4, 4},
        {CF_YUY2, 641, 1, 1284, 1284},
        {CF_RGB32, 0, 480, 0, 0},
        {CF_YV12, 640, 481, 640, 461440},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " " << c.width << " x " << c.height);
        LONG stride = 0;
        DWORD imageSize = 0;
        ASSERT_EQ(S_OK, GetStrideAndImageSize(c.code, c.width, c.height, &stride, &imageSize));
        EXPECT_EQ(c.stride, stride);
        EXPECT_EQ(c.imageSize, imageSize);
        // The image size is optional.
        stride = 0;
        // The stride was reset, so this call has to write it again even without an image size to
        // fill.
        EXPECT_EQ(S_OK, GetStrideAndImageSize(c.code, c.width, c.height, &stride, nullptr));
        EXPECT_EQ(c.stride, stride);
    }
    // Unlike the image size, the stride is required.
    EXPECT_EQ(E_POINTER, GetStrideAndImageSize(CF_RGB24, 640, 480, nullptr, nullptr));
}

TEST(StrideAndImageSizeTest, ComputedFromTheGivenBitsAndPlanarFlag) {
    LONG stride = 0;
    DWORD imageSize = 0;
    // The planar flag decides: a planar row is the width; other planar
    // formats than the 4:2:0 ones take bits per pixel of the luma plane.
    ComputeStrideAndImageSize(CF_RGB24, 640, 480, 12, TRUE, &stride, &imageSize);
    // RGB24 is normally packed, and 640 pixels would take 1920 bytes. With the planar flag the
    // stride is 640, and the size follows from the 12 bits given: 640 x 480 x 12 / 8 = 460800.
    EXPECT_EQ(640, stride);
    EXPECT_EQ(460800u, imageSize);
    EXPECT_EQ(1280, ComputeStride(CF_P010, 640, 24, TRUE));
    // V210 goes by its groups of pixels and not by the 22 bits, which would give 1280 x 22 / 8 =
    // 3520.
    EXPECT_EQ(3456, ComputeStride(CF_V210, 1280, 22, FALSE));
    EXPECT_EQ(12, ComputeStride(CF_RGB24, 3, 32, FALSE));
}

TEST(AlignedFrameLayoutTest, RoundsToTheFormatsAlignment) {
    // Sizes go down to a multiple of the alignment, or up if asked: YV12 at 641 x 481 becomes 640
    // x 480 or 642 x 482. A width that rounds down to nothing is refused, as with 7 pixels of
    // Y41P, while rounding up gives 8 pixels in 12 bytes. A height of 0 is refused even when
    // rounding up.
    const struct {
        ColorFormat code;
        LONG width;
        LONG height;
        BOOL roundUp;
        HRESULT result;
        LONG outWidth;
        LONG outHeight;
        LONG stride;
        DWORD imageSize;
    } cases[] = {
        {CF_YV12, 641, 481, FALSE, S_OK, 640, 480, 640, 460800},
        {CF_YV12, 641, 481, TRUE, S_OK, 642, 482, 642, 464166},
        {CF_Y41P, 7, 1, FALSE, E_INVALIDARG, 0, 0, 0, 0},
        {CF_Y41P, 7, 1, TRUE, S_OK, 8, 1, 12, 12},
        {CF_YVU9, 641, 481, TRUE, S_OK, 644, 484, 644, 350658},
        {CF_RGB24, 641, 481, FALSE, S_OK, 641, 481, 1924, 925444},
        {CF_V210, 1925, 2, FALSE, S_OK, 1920, 2, 5120, 10240},
        {CF_YUY2, 1, 480, FALSE, E_INVALIDARG, 0, 0, 0, 0},
        {CF_RGB24, 640, 0, TRUE, E_INVALIDARG, 0, 0, 0, 0},
        {CF_UNKNOWN, 640, 480, FALSE, E_INVALIDARG, 0, 0, 0, 0},
        {static_cast<ColorFormat>(-1), 640, 480, TRUE, E_INVALIDARG, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " " << c.width << " x " << c.height << " round "
                                        << c.roundUp);
        LONG width = -1, height = -1, stride = -1;
        DWORD imageSize = 1;
        WORD bits = 0;
        DWORD compression = 0;
        ASSERT_EQ(c.result, GetAlignedFrameLayout(c.code, c.width, c.height, c.roundUp, &width, &height, &stride,
                                                  &imageSize, &bits, &compression));
        if (FAILED(c.result)) {
            // The -1 set before the call is still there, so a refusal leaves the width unwritten.
            EXPECT_EQ(-1, width);
            // Skipping the rest also keeps the refused codes -1 and CF_UNKNOWN from being used as
            // indexes into kFormatRows.
            continue;
        }
        EXPECT_EQ(c.outWidth, width);
        EXPECT_EQ(c.outHeight, height);
        EXPECT_EQ(c.stride, stride);
        EXPECT_EQ(c.imageSize, imageSize);
        EXPECT_EQ(kFormatRows[c.code].bits, bits);
        EXPECT_EQ(kFormatRows[c.code].compression, compression);
    }
}

TEST(VisibleSizeTest, RectangleClippedAndStrideByCompression) {
    const struct {
        // The rectangle's extent is limited to the picture, not intersected with it: from -5 to 5
        // gives a height of 10, where an intersection would give 5. The row from LONG_MIN to
        // LONG_MAX has an extent that does not fit in 32 bits and must still come out as 641.
        RECT rect;
        LONG biWidth;
        LONG biHeight;
        WORD bits;
        DWORD compression;
        LONG width;
        LONG height;
        // The stride belongs to the full biWidth: a rectangle 320 wide in a 640-pixel RGB24
        // picture keeps 1920. An 8-bit row of 641 is padded to 644, but the YV12 luma row stays at
        // 641.
        LONG stride;
    } cases[] = {
        {{0, 0, 0, 0}, 640, -480, 24, BI_RGB, 640, 480, 1920},
        {{10, 10, 330, 250}, 640, 480, 24, BI_RGB, 320, 240, 1920},
        {{0, 0, 1000, 1000}, 640, 480, 24, BI_RGB, 640, 480, 1920},
        {{-5, -5, 5000, 5}, 641, 480, 8, BI_RGB, 641, 10, 644},
        {{LONG_MIN, 0, LONG_MAX, 1}, 641, 480, 8, BI_RGB, 641, 1, 644},
        {{0, 0, 0, 0}, 641, 480, 12, FourCC("YV12"), 641, 480, 641},
        {{0, 0, 0, 0}, 640, 480, 12, FourCC("I420"), 640, 480, 640},
        {{0, 0, 0, 0}, 640, 480, 12, FourCC("NV12"), 640, 480, 640},
        {{0, 0, 0, 0}, 640, 480, 12, FourCC("IYUV"), 640, 480, 640},
        {{0, 0, 0, 0}, 640, 480, 9, FourCC("YVU9"), 640, 480, 640},
        {{0, 0, 0, 0}, 640, 480, 24, FourCC("P010"), 640, 480, 1280},
        {{0, 0, 0, 0}, 1280, 720, 22, FourCC("V210"), 1280, 720, 3456},
        {{0, 0, 0, 0}, 1280, 720, 22, FourCC("v210"), 1280, 720, 3456},
        {{0, 0, 0, 0}, 641, 2, 16, FourCC("YUY2"), 641, 2, 1284},
        // An empty rectangle, however placed, stands for the whole picture.
        {{100, 100, 50, 200}, 640, 480, 24, BI_RGB, 640, 480, 1920},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                        << c.rect.bottom << " on " << c.biWidth << " x " << c.biHeight);
        BITMAPINFOHEADER header{};
        header.biSize = sizeof(header);
        header.biWidth = c.biWidth;
        header.biHeight = c.biHeight;
        header.biBitCount = c.bits;
        header.biCompression = c.compression;
        LONG width = 0, height = 0, stride = 0, rows = 0;
        GetVisibleSizeAndStride(c.rect, header, &width, &height, &stride, &rows);
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
        EXPECT_EQ(c.stride, stride);
        // The rows are those of the whole picture with the sign removed, whatever the rectangle
        // selects.
        EXPECT_EQ(c.biHeight < 0 ? -c.biHeight : c.biHeight, rows);

        // ClipRectSize takes the height already made positive and must agree with the sizes found
        // through the header.
        ClipRectSize(c.rect, c.biWidth, c.biHeight < 0 ? -c.biHeight : c.biHeight, &width, &height);
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
    }
}

// --- GetColorFormat -----------------------------------------------------------

struct TypeCase {
    const char* name;
    VideoType type;
    ColorFormat expected;
};

// The subtype is left to the caller, so the cases using this helper add MEDIASUBTYPE_RGB8
// themselves.
VideoType Rgb8(const std::vector<RGBQUAD>& palette) { return Info().Bits(8, BI_RGB).Colours(palette); }
// One subtype covers two depths, so biBitCount has to decide between CF_KGRY12 and CF_KGRY16, and
// another depth such as 8 is unknown.
VideoType Kgry(WORD bits) { return Info().Sub(MEDIASUBTYPE_KGRY).Bits(bits, FourCC("KGRY")); }

// For RGB8 the palette separates grey from colour, and without a usable one the answer falls back
// to CF_RGB8. KGRY has no such fallback: its depth is in the block, so a missing, short or
// inconsistent block gives CF_UNKNOWN. The fixed part is 88 bytes long, which makes 87 one byte
// short, and RampCutByBlock leaves room for 100 of its 256 entries.
TEST(GetColorFormatTest, SubtypesPalettesAndBlocks) {
    const TypeCase cases[] = {
        {"Rgb24", Info(), CF_RGB24},
        {"Rgb32", Info().Sub(MEDIASUBTYPE_RGB32).Bits(32, BI_RGB), CF_RGB32},
        {"Argb32", Info().Sub(MEDIASUBTYPE_ARGB32).Bits(32, BI_RGB), CF_ARGB32},
        {"Rgb565", Info().Sub(MEDIASUBTYPE_RGB565).Bits(16, BI_BITFIELDS), CF_RGB565},
        {"GreyRamp256", Rgb8(GreyRamp(256)).Sub(MEDIASUBTYPE_RGB8), CF_GREY8},
        {"GreyRampOffBy2", Rgb8(GreyRamp(256, 100, 2)).Sub(MEDIASUBTYPE_RGB8), CF_GREY8},
        {"GreyRampOffBy3", Rgb8(GreyRamp(256, 100, 3)).Sub(MEDIASUBTYPE_RGB8), CF_RGB8},
        {"ColourPalette", Info().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB).Palette(256, 1), CF_RGB8},
        {"Grey16Entries", Info().Sub(MEDIASUBTYPE_RGB4).Bits(4, BI_RGB).Colours(GreyRamp(16)), CF_GREY4},
        {"Colour16Entries", Info().Sub(MEDIASUBTYPE_RGB4).Bits(4, BI_RGB).Palette(16, 3), CF_RGB4},
        {"BlackAndWhite", Info().Sub(MEDIASUBTYPE_RGB1).Bits(1, BI_RGB).Colours(GreyRamp(2)), CF_GREY1},
        {"WhiteAndBlack", Info().Sub(MEDIASUBTYPE_RGB1).Bits(1, BI_RGB).Colours({{255, 255, 255, 0}, {0, 0, 0, 0}}),
         CF_RGB1},
        // biClrUsed says 16 entries of a 256-level palette: a 16-level ramp.
        {"GreyRampOfClrUsed", Rgb8(GreyRamp(16)).Sub(MEDIASUBTYPE_RGB8).ClrUsed(16), CF_GREY8},
        // An RGB8 type in a VIDEOINFOHEADER2 block: the header at byte 72.
        {"GreyRampInInfo2", Info2().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB).Colours(GreyRamp(256)), CF_GREY8},
        {"ColourInInfo2", Info2().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB).Palette(256, 9), CF_RGB8},
        // A palette the block does not hold is judged by the entries it holds.
        {"NoPaletteInBlock", Info().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB), CF_RGB8},
        {"RampCutByBlock", Rgb8(GreyRamp(256)).Sub(MEDIASUBTYPE_RGB8).BlockSize(88 + 4 * 100), CF_RGB8},
        {"TwoEntriesOfFullRamp", Rgb8(GreyRamp(2)).Sub(MEDIASUBTYPE_RGB8), CF_GREY8},
        {"HeaderPastBlock", Rgb8(GreyRamp(256)).Sub(MEDIASUBTYPE_RGB8).HeaderSize(0x7FFFFFFF), CF_RGB8},
        {"Rgb8WithoutBlock", NoFormat(MEDIATYPE_Video, MEDIASUBTYPE_RGB8), CF_RGB8},
        {"Rgb8MissingBlock", Info().Sub(MEDIASUBTYPE_RGB8).MissingBlock(), CF_RGB8},
        {"Kgry16", Kgry(16), CF_KGRY16},
        {"Kgry12", Kgry(12), CF_KGRY12},
        {"Kgry8", Kgry(8), CF_UNKNOWN},
        {"KgryBlock87", Kgry(16).BlockSize(87), CF_UNKNOWN},
        {"KgryColoursPastBlock", Kgry(16).ClrUsed(1), CF_UNKNOWN},
        {"KgryColoursInBlock", Kgry(16).ClrUsed(1).Tail(4), CF_KGRY16},
        // 4 x 2^30 entries wrap to 0 in 32 bits.
        {"KgryHugeColourCount", Kgry(16).ClrUsed(0x40000000), CF_UNKNOWN},
        {"KgryHugeHeader", Kgry(16).HeaderSize(0xFFFFFFF0), CF_UNKNOWN},
        {"KgryWithoutBlock", NoFormat(MEDIATYPE_Video, MEDIASUBTYPE_KGRY), CF_UNKNOWN},
        {"V210", Yuv("V210"), CF_V210},
        {"v210", Yuv("v210"), CF_V210},
        {"Argb1555", Info().Sub(MEDIASUBTYPE_ARGB1555).Bits(16, BI_RGB), CF_UNKNOWN},
        {"Yuy2", Yuv("YUY2"), CF_YUY2},
        {"I420", Yuv("I420"), CF_I420},
        {"Y800", Info().Sub(MEDIASUBTYPE_Y800).Bits(8, BI_RGB), CF_Y800},
        {"P010", Yuv("P010"), CF_P010},
        {"Avi", Info().Sub(MEDIASUBTYPE_Avi), CF_UNKNOWN},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // For rows such as HeaderPastBlock and KgryHugeHeader, reaching the comparison at all is
        // part of the check, since the sizes they state lead far outside the block.
        GuardedType type(c.type);
        EXPECT_EQ(c.expected, GetColorFormat(&type.type));
    }
    EXPECT_EQ(CF_UNKNOWN, GetColorFormat(nullptr));
}

// --- Palettes -----------------------------------------------------------------

TEST(GreyRampTest, LevelsWithinTwoOfTheRamp) {
    std::vector<RGBQUAD> notGrey = GreyRamp(16);
    // Entry 5 of a 16-level ramp is 85, and its blue becomes 84. That is still within two of the
    // level, so the entry can be refused only because its channels differ.
    notGrey[5].rgbBlue ^= 1;
    const struct {
        const char* name;
        std::vector<RGBQUAD> entries;
        // The count is separate from the entries supplied: 0 is no ramp even with four entries at
        // hand, while a negative count is answered with true.
        int count;
        bool expected;
    } cases[] = {
        {"Ramp256", GreyRamp(256), 256, true},         {"Ramp16", GreyRamp(16), 16, true},
        {"BlackAndWhite", GreyRamp(2), 2, true},       {"OneEntryAnyGrey", GreyRamp(1), 1, true},
        {"OneColourEntry", {{1, 2, 3, 0}}, 1, false},  {"OffBy2", GreyRamp(256, 0, 2), 256, true},
        {"OffBy3", GreyRamp(256, 255, 3), 256, false}, {"NotGrey", notGrey, 16, false},
        {"NoEntries", GreyRamp(4), 0, false},          {"NegativeCount", GreyRamp(1), -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing with FALSE turns the BOOL into a bool, so a nonzero value other than 1 also
        // counts as true.
        EXPECT_EQ(c.expected, IsGreyRamp(c.entries.data(), c.count) != FALSE);
    }
    EXPECT_FALSE(IsGreyRamp(nullptr, 16));
}

TEST(PaletteTest, EntryCountAndCopy) {
    // With biClrUsed 0 the count is 1 shifted left by the depth modulo 32, so 33 bits give 2, and
    // 32 or 64 give 1. A nonzero biClrUsed is used as it stands, except that 257 and 300 at 8 bits
    // come down to 256. At 4 bits, 200 is not reduced to 16.
    const struct {
        WORD bits;
        DWORD clrUsed;
        DWORD count;
    } counts[] = {{8, 0, 256}, {8, 16, 16}, {8, 256, 256},     {8, 257, 256}, {8, 300, 256}, {4, 0, 16}, {4, 200, 200},
                  {1, 0, 2},   {0, 0, 1},   {24, 0, 1u << 24}, {32, 0, 1},    {33, 0, 2},    {64, 0, 1}, {255, 1, 1}};
    for (const auto& c : counts) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, biClrUsed " << c.clrUsed);
        BITMAPINFOHEADER header{};
        header.biBitCount = c.bits;
        header.biClrUsed = c.clrUsed;
        EXPECT_EQ(c.count, GetPaletteEntryCount(header));
    }

    // Source and destination headers with different biSize.
    struct Dib {
        BITMAPINFOHEADER header;
        // These bytes put the palette 48 bytes after the start of the header. Code that skipped
        // sizeof(BITMAPINFOHEADER) instead of biSize would take them for the first two colours.
        BYTE extension[8];
        RGBQUAD colours[256];
    };
    const struct {
        WORD bits;
        DWORD clrUsed;
        DWORD copied;
    } copies[] = {{8, 0, 256}, {8, 16, 16}, {4, 0, 16}, {1, 0, 2}, {24, 0, 0}};
    for (const auto& c : copies) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, biClrUsed " << c.clrUsed);
        Dib source{};
        source.header.biSize = sizeof(BITMAPINFOHEADER) + sizeof(source.extension);
        source.header.biBitCount = c.bits;
        source.header.biClrUsed = c.clrUsed;
        // The blue value is different in each entry and the channels within an entry differ, so a
        // shifted or mixed-up copy is noticed.
        for (int i = 0; i < 256; ++i) source.colours[i] = RGBQUAD{BYTE(i), BYTE(i ^ 1), BYTE(i ^ 2), 0};
        struct {
            BITMAPINFOHEADER header;
            // One entry more than the largest palette, so that the entry behind the copied ones
            // exists even when 256 are copied.
            RGBQUAD colours[257];
        } destination{};
        destination.header.biSize = sizeof(BITMAPINFOHEADER);
        // The 24-bit case copies nothing and must leave this 77 in place. In the other cases it is
        // replaced by the number copied.
        destination.header.biClrUsed = 77;
        memset(destination.colours, 0xEE, sizeof(destination.colours));
        CopyBitmapPalette(&destination.header, &source.header);
        EXPECT_EQ(c.copied ? c.copied : 77, destination.header.biClrUsed);
        EXPECT_EQ(0, memcmp(destination.colours, source.colours, c.copied * sizeof(RGBQUAD)));
        // The first entry after the copied ones still has its fill value, so the copy stopped
        // where it should.
        EXPECT_EQ(0xEE, destination.colours[c.copied].rgbBlue);
        EXPECT_EQ(reinterpret_cast<BYTE*>(source.colours), GetBitmapColorData(&source.header));
    }
}

TEST(PaletteTest, GreyHeadersGivenDirectly) {
    // The colours directly follow the header, where a biSize of 40 says they begin.
    struct {
        VIDEOINFOHEADER header;
        RGBQUAD colours[256];
    } info{};
    info.header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.header.bmiHeader.biBitCount = 8;
    std::vector<RGBQUAD> ramp = GreyRamp(256);
    memcpy(info.colours, ramp.data(), sizeof(info.colours));
    EXPECT_TRUE(IsGreyVideoInfo(&info.header));
    // biClrUsed above 2^biBitCount reads as 2^biBitCount.
    info.header.bmiHeader.biClrUsed = 1000;
    // The structure has room for 256 colours, so taking the 1000 at its word would read beyond
    // them.
    EXPECT_TRUE(IsGreyVideoInfo(&info.header));
    // Spoiling the red of one entry in the middle is enough to make the whole palette count as
    // colour.
    info.colours[9].rgbRed = 200;
    EXPECT_FALSE(IsGreyVideoInfo(&info.header));
    info.header.bmiHeader.biBitCount = 24;
    EXPECT_FALSE(IsGreyVideoInfo(&info.header));

    // The bitmap header lies further into a VIDEOINFOHEADER2 than into a VIDEOINFOHEADER, so each
    // has a function of its own.
    struct {
        VIDEOINFOHEADER2 header;
        RGBQUAD colours[16];
    } info2{};
    info2.header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info2.header.bmiHeader.biBitCount = 4;
    ramp = GreyRamp(16);
    memcpy(info2.colours, ramp.data(), sizeof(info2.colours));
    EXPECT_TRUE(IsGreyVideoInfo2(&info2.header));
    info2.header.bmiHeader.biClrUsed = 2;
    EXPECT_FALSE(IsGreyVideoInfo2(&info2.header));  // 0 and 17 are no 2-level ramp
    EXPECT_FALSE(IsGreyVideoInfo(nullptr));
    EXPECT_FALSE(IsGreyVideoInfo2(nullptr));
}

TEST(RgbSubtypeTest, TheEightRgbSubtypes) {
    for (const GUID* subtype : {&MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB555,
                                &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB8, &MEDIASUBTYPE_RGB4, &MEDIASUBTYPE_RGB1}) {
        // The type has no format block, so the answer has to come from the subtype alone.
        const AM_MEDIA_TYPE type = NoFormat(MEDIATYPE_Video, *subtype).Fields();
        EXPECT_TRUE(IsRgbSubtype(&type));
    }
    // ARGB1555 is not counted among the eight, in line with GetColorFormat, which has no code for
    // it. Y800 is not either, although its table row has BI_RGB as its compression.
    for (const GUID* subtype : {&MEDIASUBTYPE_ARGB1555, &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_Y800, &GUID_NULL}) {
        const AM_MEDIA_TYPE type = NoFormat(MEDIATYPE_Video, *subtype).Fields();
        EXPECT_FALSE(IsRgbSubtype(&type));
    }
    EXPECT_FALSE(IsRgbSubtype(nullptr));
}

}  // namespace
