// Conversions between the video format blocks. Source blocks and caller
// destinations end at no-access pages, and under the task memory guard so
// do the blocks the conversions allocate: a read or a write past any of them
// faults. A refused conversion leaves destination and type byte-identical.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <dshow.h>

#include <dshowbase/MediaType.h>

#include "MediaTestHelpers.h"
#include "TaskMemoryGuard.h"
#include "VideoTypeBuilder.h"
#include "common/media/FormatBlockConversion.h"
#include "common/media/MediaTypeAccess.h"
#include "common/media/MediaGuids.h"

using namespace testtypes;
using mediatest::BlockOf;
using mediatest::TypeSnapshot;

namespace {

// The default offset 48 is where the bitmap header lies in a VIDEOINFOHEADER; pass 72 for a
// VIDEOINFOHEADER2 or an MPEG-2 block. Nothing is checked here, so the block must reach at least
// 40 bytes past the offset.
const BITMAPINFOHEADER& HeaderOf(const AM_MEDIA_TYPE& type, ULONG offset = 48) {
    return *reinterpret_cast<const BITMAPINFOHEADER*>(type.pbFormat + offset);
}

bool RangesEqual(const BYTE* a, const BYTE* b, size_t bytes) { return memcmp(a, b, bytes) == 0; }

// A count of 0 gives true, so a caller may pass the length of an empty remainder.
bool AllBytesAre(const BYTE* bytes, size_t count, BYTE value) {
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != value) return false;
    }
    return true;
}

// A destination that holds something else before a conversion.
void FillSentinel(CMediaType* type) {
    // The 8-bit type has a palette of its own, so a refused conversion that had cleared or
    // half-written the destination would no longer match the snapshot taken after this.
    FillType(Info().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB).Palette(16, 7).ClrUsed(16), type);
}

TEST(FitSizeToAspectRatioTest, WidensOrHeightens) {
    // The size only grows, on one side. For 720 x 480 at 4:3, 480 * 4 / 3 = 640 is below 720, so
    // the height becomes 720 * 3 / 4 = 540; at 16:9, 480 * 16 / 9 = 853 is above 720, so the width
    // grows instead. Fractions are dropped: 1088 * 16 / 9 = 1934.2 gives 1934. A height of 0 is
    // treated like a top-down one and comes out negative.
    const struct {
        LONG width;
        LONG height;
        int x;
        int y;
        LONG outWidth;
        LONG outHeight;
    } cases[] = {
        {720, 480, 4, 3, 720, 540},      {720, 480, 16, 9, 853, 480}, {720, -480, 4, 3, 720, -540},
        {720, 0, 4, 3, 720, -540},       {640, 480, 4, 3, 640, 480},  {480, 640, 1, 1, 640, 640},
        {1920, 1088, 16, 9, 1934, 1088},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " to " << c.x << ":" << c.y);
        LONG width = c.width, height = c.height;
        FitSizeToAspectRatio(&width, &height, c.x, c.y);
        EXPECT_EQ(c.outWidth, width);
        EXPECT_EQ(c.outHeight, height);
    }
}

// Header conversions between a caller's whole blocks.
TEST(HeaderConversionTest, BetweenWholeBlocks) {
    // The header conversions get only header pointers and no block size, so the caller must supply
    // the room for the colours. With a biSize of 40 they start directly behind the header, which
    // is where this array lies.
    struct {
        VIDEOINFOHEADER header;
        RGBQUAD colours[256];
    } info{}, back{};
    struct {
        VIDEOINFOHEADER2 header;
        RGBQUAD colours[256];
    } info2{};
    info.header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.header.bmiHeader.biWidth = 720;
    info.header.bmiHeader.biHeight = -480;
    info.header.bmiHeader.biBitCount = 8;
    info.header.bmiHeader.biClrUsed = 300;
    // The target rectangle is set so that the check after the way back means something: it must
    // have been emptied, not merely have been empty from the start.
    SetRect(&info.header.rcTarget, 0, 0, 720, 480);
    // Neighbouring entries differ, so a palette copied from or to a shifted position would not
    // compare equal.
    for (int i = 0; i < 256; ++i) info.colours[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};

    // biClrUsed above 256 counts 256 entries, and becomes that count.
    VideoInfoToVideoInfo2(&info2.header, &info.header, TRUE);
    // Both header types begin with the same 48 bytes: the two rectangles, the bit rate, the error
    // rate and the frame time. They part only behind these.
    EXPECT_TRUE(RangesEqual(reinterpret_cast<BYTE*>(&info2), reinterpret_cast<BYTE*>(&info), 48));
    // With no aspect in the source, the picture size stands in for it. It is not reduced to 3:2,
    // and the height -480 counts as 480.
    EXPECT_EQ(720u, info2.header.dwPictAspectRatioX);
    EXPECT_EQ(480u, info2.header.dwPictAspectRatioY);
    EXPECT_EQ(256u, info2.header.bmiHeader.biClrUsed);
    EXPECT_EQ(0, memcmp(info.colours, info2.colours, sizeof(info.colours)));

    // Back, with the 4:3 picture aspect applied: 720 x 540, keeping the sign.
    info2.header.dwPictAspectRatioX = 4;
    info2.header.dwPictAspectRatioY = 3;
    VideoInfo2ToVideoInfo(&back.header, &info2.header, TRUE, TRUE);
    EXPECT_EQ(720, back.header.bmiHeader.biWidth);
    EXPECT_EQ(-540, back.header.bmiHeader.biHeight);
    // One byte per pixel, and 720 is a multiple of 4, so rows need no padding. The size uses the
    // height without its sign, although biHeight itself is -540.
    EXPECT_EQ(720u * 540, back.header.bmiHeader.biSizeImage);
    // The rectangles described the 720 x 480 picture and no longer fit the stretched size, so they
    // are emptied together with the aspect change.
    EXPECT_TRUE(IsRectEmpty(&back.header.rcSource) && IsRectEmpty(&back.header.rcTarget));
    EXPECT_EQ(0, memcmp(info.colours, back.colours, sizeof(info.colours)));

    // Without the colour data nothing follows the header.
    memset(back.colours, 0xCD, sizeof(back.colours));
    VideoInfo2ToVideoInfo(&back.header, &info2.header, FALSE, FALSE);
    // The height is that of the source again, not the -540 left in this destination by the
    // previous call.
    EXPECT_EQ(-480, back.header.bmiHeader.biHeight);
    EXPECT_TRUE(AllBytesAre(reinterpret_cast<BYTE*>(back.colours), sizeof(back.colours), 0xCD));
}

// --- ToVideoInfoMediaType and MakeVideoInfoInPlace ------------------------

struct ToInfoCase {
    const char* name;
    VideoType source;
    BOOL applyAspect;
    HRESULT result;
    // Kept apart from the other result because the two functions refuse a missing block with
    // different codes: E_POINTER when converting into a second type, VFW_E_INVALID_MEDIA_TYPE in
    // place.
    HRESULT inPlaceResult;
    // From here on the fields have defaults, so rows for refused conversions can leave them out;
    // they are read only after a success.
    ULONG size = 0;
    LONG width = 0;
    LONG height = 0;
    // Rows are padded to 4 bytes. At 24 bits a width of 853 takes 2559 bytes, padded to 2560, and
    // 2560 * 480 = 1228800.
    DWORD imageSize = 0;
    // Stays 40 unless bytes that belong to the header follow it: an extension of 8 gives 48, and
    // an MPEG-2 remainder of 24 gives 64. Palettes and masks are not counted in it.
    DWORD biSize = 0;
    bool rectsCleared = false;
    ULONG colourFrom = 0;  // the source offset of the bytes that follow the new header
    ULONG colourBytes = 0;
};

// The rectangles are filled at 720 x 480 whatever the height is, so that a row can tell emptied
// rectangles from kept ones.
VideoType Dvd(LONG height = 480) {
    return Info2().Size(720, height).Aspect(4, 3).Source(0, 0, 720, 480).Target(0, 0, 720, 480);
}
// There is no palette behind the header yet; a row adds one of the length it wants to test, or
// leaves it out to test its absence.
VideoType Palettised2() { return Info2().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB); }

// Both the conversion into a second type and the one in place run through this table, so a row
// added here tests the two together.
std::vector<ToInfoCase> ToInfoCases() {
    const GUID wave = FORMAT_WaveFormatEx;
    // The new size is 88 plus what is carried over. PaletteCutByBlock has a biClrUsed of 0, which
    // asks for 256 entries or 1024 bytes, but the block holds 16 entries, so 88 + 64 remain.
    // Mpeg2SequenceHeader carries the last 4 bytes of the 136-byte structure and its tail of 20,
    // so 88 + 24. Blocks that are already a VIDEOINFOHEADER, the Kgry one included, keep their
    // size and rectangles even with the aspect asked for.
    return {
        {"Aspect4By3", Dvd(), TRUE, S_OK, S_OK, 88, 720, 540, 1166400, 40, true, 0, 0},
        {"Aspect16By9", Dvd().Aspect(16, 9), TRUE, S_OK, S_OK, 88, 853, 480, 1228800, 40, true, 0, 0},
        {"AspectNotApplied", Dvd(), FALSE, S_OK, S_OK, 88, 720, 480, 1036800, 40, false, 0, 0},
        {"TopDownKeepsItsSign", Dvd(-480), TRUE, S_OK, S_OK, 88, 720, -540, 1166400, 40, true, 0, 0},
        {"ZeroHeightBecomesNegative", Dvd(0), TRUE, S_OK, S_OK, 88, 720, -540, 1166400, 40, true, 0, 0},
        {"ZeroAspectPartKeepsTheSize", Dvd().Aspect(0, 3), TRUE, S_OK, S_OK, 88, 720, 480, 1036800, 40, false, 0, 0},
        {"PaletteOfClrUsed0", Palettised2().Palette(256, 5), FALSE, S_OK, S_OK, 88 + 1024, 320, 240, 76800, 40, false,
         112, 1024},
        {"PaletteOfClrUsed300", Palettised2().Palette(256, 5).ClrUsed(300), FALSE, S_OK, S_OK, 88 + 1024, 320, 240,
         76800, 40, false, 112, 1024},
        // A palette count is what the block holds when that is less.
        {"PaletteCutByBlock", Palettised2().Palette(16, 5), FALSE, S_OK, S_OK, 88 + 64, 320, 240, 76800, 40, false, 112,
         64},
        {"Masks", Info2().Sub(MEDIASUBTYPE_RGB565).Bits(16, BI_BITFIELDS).Masks(0xF800, 0x07E0, 0x001F), FALSE, S_OK,
         S_OK, 100, 320, 240, 153600, 40, false, 112, 12},
        {"HeaderExtension", Info2().Extension(8, 0x30), FALSE, S_OK, S_OK, 96, 320, 240, 230400, 48, false, 112, 8},
        // What follows byte 132 of an MPEG-2 block follows the new header.
        {"Mpeg2SequenceHeader", Mpeg2().Tail(20), FALSE, S_OK, S_OK, 88 + 24, 320, 240, 230400, 40 + 24, false, 132,
         24},
        {"Mpeg2Of132", Mpeg2().BlockSize(132), FALSE, S_OK, S_OK, 88, 320, 240, 230400, 40, false, 0, 0},
        {"Mpeg2AspectApplied", Mpeg2().Size(720, 480), TRUE, S_OK, S_OK, 92, 720, 540, 1166400, 44, true, 132, 4},
        {"Kgry", KgryInfo(), TRUE, S_OK, S_OK, 144, 320, 240, 230400, 40, false, 88, 56},
        {"AlreadyVideoInfo", Info().Tail(8), TRUE, S_OK, S_OK, 96, 320, 240, 230400, 40, false, 88, 8},
        {"Info2WithoutBlock", Info2().MissingBlock(), FALSE, E_POINTER, VFW_E_INVALID_MEDIA_TYPE},
        {"Info2Of111", Info2().BlockSize(111), FALSE, VFW_E_INVALID_MEDIA_TYPE, VFW_E_INVALID_MEDIA_TYPE},
        {"Mpeg2Of131", Mpeg2().BlockSize(131), FALSE, VFW_E_INVALID_MEDIA_TYPE, VFW_E_INVALID_MEDIA_TYPE},
        {"Wave", Info().Format(wave), FALSE, E_INVALIDARG, E_INVALIDARG},
        {"Mpeg1", Mpeg1(), FALSE, E_INVALIDARG, E_INVALIDARG},
        // Header sizes beyond the block are refused before anything is written.
        {"ExtensionPastBlock", Info2().HeaderSize(60).Tail(4), FALSE, VFW_E_INVALID_MEDIA_TYPE,
         VFW_E_INVALID_MEDIA_TYPE},
        {"HugeHeaderSize", Info2().HeaderSize(0xFFFFFFF0).Tail(4), TRUE, VFW_E_INVALID_MEDIA_TYPE,
         VFW_E_INVALID_MEDIA_TYPE},
    };
}

TEST(ToVideoInfoTest, ConvertsIntoASecondType) {
    // The guard is declared ahead of the types, so it outlives them: their blocks are both
    // allocated and freed while it stands. Without an S_OK from it, the check for accesses past
    // those blocks could not be relied on.
    TaskMemoryGuard guard;
    ASSERT_EQ(S_OK, guard.Result());
    for (const ToInfoCase& c : ToInfoCases()) {
        SCOPED_TRACE(c.name);
        GuardedType source(c.source);
        const TypeSnapshot sourceBefore(source.type);
        CMediaType destination;
        FillSentinel(&destination);
        const TypeSnapshot destinationBefore(destination);

        // A wrong result ends the whole test, since the checks below would otherwise read a block
        // of unknown layout.
        ASSERT_EQ(c.result, ToVideoInfoMediaType(&source.type, &destination, c.applyAspect));
        EXPECT_TRUE(TypeSnapshot(source.type) == sourceBefore);
        if (FAILED(c.result)) {
            EXPECT_TRUE(TypeSnapshot(destination) == destinationBefore);
            continue;
        }
        EXPECT_TRUE(IsEqualGUID(FORMAT_VideoInfo, destination.formattype));
        EXPECT_TRUE(IsEqualGUID(source.type.subtype, destination.subtype));
        // The sample size is carried over as it is, even in rows where the aspect changes
        // biSizeImage.
        EXPECT_EQ(source.type.lSampleSize, destination.lSampleSize);
        // This has to hold before the casts and offsets below, which read up to the end of the
        // expected size.
        ASSERT_EQ(c.size, destination.cbFormat);
        const VIDEOINFOHEADER& info = *reinterpret_cast<const VIDEOINFOHEADER*>(destination.pbFormat);
        EXPECT_EQ(c.width, info.bmiHeader.biWidth);
        EXPECT_EQ(c.height, info.bmiHeader.biHeight);
        EXPECT_EQ(c.imageSize, info.bmiHeader.biSizeImage);
        EXPECT_EQ(c.biSize, info.bmiHeader.biSize);
        if (c.rectsCleared) {
            EXPECT_TRUE(IsRectEmpty(&info.rcSource) && IsRectEmpty(&info.rcTarget));
        } else {
            // The first 32 bytes are rcSource and rcTarget.
            EXPECT_TRUE(RangesEqual(destination.pbFormat, source.type.pbFormat, 32));
        }
        // The frame time is in units of 100 ns, so 333333 is about 30 frames a second; it must
        // survive each conversion that succeeds.
        EXPECT_EQ(333333, info.AvgTimePerFrame);
        if (c.colourBytes) {
            EXPECT_TRUE(RangesEqual(destination.pbFormat + 88, source.type.pbFormat + c.colourFrom, c.colourBytes));
        }
    }
    EXPECT_EQ(E_POINTER, ToVideoInfoMediaType(nullptr, nullptr, FALSE));
}

// A palette cut to what the block held is counted as cut in the new header,
// so that the new block holds every entry it claims.
TEST(ToVideoInfoTest, ACutPaletteIsCountedAsCut) {
    // For 8 bits both counts stand for 256 entries, 1024 bytes, while the block holds only 16
    // entries, 64 bytes. Left as they were, they would claim more than the new block has.
    for (DWORD clrUsed : {0u, 256u}) {
        SCOPED_TRACE(clrUsed);
        GuardedType source(Palettised2().Palette(16, 5).ClrUsed(clrUsed));
        CMediaType destination;
        ASSERT_EQ(S_OK, ToVideoInfoMediaType(&source.type, &destination, FALSE));
        const VIDEOINFOHEADER& info = *reinterpret_cast<const VIDEOINFOHEADER*>(destination.pbFormat);
        EXPECT_EQ(16u, info.bmiHeader.biClrUsed);
        EXPECT_TRUE(FormatBlockHoldsPalette(&destination));
    }
    // A whole palette keeps the count it came with.
    GuardedType whole(Palettised2().Palette(256, 5));
    CMediaType destination;
    ASSERT_EQ(S_OK, ToVideoInfoMediaType(&whole.type, &destination, FALSE));
    // A count of 0 already means 256 entries at this depth and the block holds them all, so it is
    // not rewritten as 256.
    EXPECT_EQ(0u, reinterpret_cast<const VIDEOINFOHEADER*>(destination.pbFormat)->bmiHeader.biClrUsed);
}

TEST(ToVideoInfoTest, InPlaceGivesTheSameType) {
    TaskMemoryGuard guard;
    ASSERT_EQ(S_OK, guard.Result());
    for (const ToInfoCase& c : ToInfoCases()) {
        SCOPED_TRACE(c.name);
        CMediaType type;
        FillType(c.source, &type);
        const TypeSnapshot before(type);
        ASSERT_EQ(c.inPlaceResult, MakeVideoInfoInPlace(&type, c.applyAspect));
        if (FAILED(c.inPlaceResult)) {
            EXPECT_TRUE(TypeSnapshot(type) == before);
            continue;
        }
        GuardedType source(c.source);
        CMediaType converted;
        // The rows that succeed in place also succeed here, so S_OK is asserted without looking at
        // the row's other result.
        ASSERT_EQ(S_OK, ToVideoInfoMediaType(&source.type, &converted, c.applyAspect));
        // The two types own separate blocks at different addresses, so it is their contents that
        // are compared.
        EXPECT_TRUE(TypeSnapshot(type).SameContent(TypeSnapshot(converted)));
    }
    EXPECT_EQ(E_POINTER, MakeVideoInfoInPlace(nullptr, TRUE));
}

// --- MakeVideoInfo2InPlace --------------------------------------------------

TEST(MakeVideoInfo2Test, ConvertsInPlace) {
    // A plain block grows from 88 to 112 bytes plus its colours: 20 palette entries give 112 + 80.
    // The 144-byte Kgry block shrinks to 112 instead, and the 56 bytes behind its header are
    // dropped. A short palette is cut to what is there, but masks or a header extension that the
    // block does not hold are refused.
    const struct {
        const char* name;
        VideoType type;
        HRESULT result;
        ULONG size = 0;
        DWORD aspectX = 0;
        DWORD aspectY = 0;
        ULONG colourFrom = 0;  // where the bytes behind the old header were
        ULONG colourTo = 0;
        ULONG colourBytes = 0;
    } cases[] = {
        {"Info", Info().Size(640, 480), S_OK, 112, 640, 480, 0, 0, 0},
        {"TopDown", Info().Size(640, -480), S_OK, 112, 640, 480, 0, 0, 0},
        {"Kgry144", KgryInfo(), S_OK, 112, 320, 240, 0, 0, 0},
        {"Palette", Info().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB).Palette(256, 3), S_OK, 112 + 1024, 320, 240, 88, 112,
         1024},
        {"PaletteOfClrUsed300", Info().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB).Palette(256, 3).ClrUsed(300), S_OK,
         112 + 1024, 320, 240, 88, 112, 1024},
        {"PaletteCutByBlock", Info().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB).Palette(20, 3), S_OK, 112 + 80, 320, 240,
         88, 112, 80},
        {"Masks", Info().Sub(MEDIASUBTYPE_RGB565).Bits(16, BI_BITFIELDS).Masks(0xF800, 0x07E0, 0x001F), S_OK, 124, 320,
         240, 88, 112, 12},
        {"HeaderExtension", Info().Extension(8, 0x40), S_OK, 120, 320, 240, 88, 112, 8},
        {"AlreadyInfo2", Info2().Aspect(16, 9), S_OK, 112, 16, 9, 0, 0, 0},
        {"AlreadyMpeg2", Mpeg2().Tail(4), S_OK, 140, 4, 3, 0, 0, 0},
        {"Info87", Info().BlockSize(87), VFW_E_INVALID_MEDIA_TYPE},
        {"Kgry143", KgryInfo().BlockSize(143), VFW_E_INVALID_MEDIA_TYPE},
        {"Mpeg1", Mpeg1(), VFW_E_INVALID_MEDIA_TYPE},
        {"InfoWithoutBlock", Info().MissingBlock(), E_POINTER},
        {"ExtensionPastBlock", Info().HeaderSize(60), VFW_E_INVALID_MEDIA_TYPE},
        // The grey-scale block shrinks by 32 bytes: no room for a longer header.
        {"KgryLongHeader", KgryInfo().Extension(56, 1), VFW_E_INVALID_MEDIA_TYPE},
        {"MasksPastBlock", Info().Sub(MEDIASUBTYPE_RGB565).Bits(16, BI_BITFIELDS).Tail(4), VFW_E_INVALID_MEDIA_TYPE},
    };
    TaskMemoryGuard guard;
    ASSERT_EQ(S_OK, guard.Result());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMediaType type;
        FillType(c.type, &type);
        // The conversion works in place, so this copy is the only record of the old block; the
        // checks below take the expected bytes from it.
        const TypeSnapshot before(type);
        ASSERT_EQ(c.result, MakeVideoInfo2InPlace(&type));
        // The format before the call decides, because after it a converted block and one that
        // already was a VIDEOINFOHEADER2 have the same format type. The latter, like an MPEG-2
        // block, must be left exactly as it was.
        if (FAILED(c.result) || IsEqualGUID(before.fields.formattype, FORMAT_VideoInfo2) ||
            IsEqualGUID(before.fields.formattype, FORMAT_MPEG2Video)) {
            EXPECT_TRUE(TypeSnapshot(type) == before);
            continue;
        }
        EXPECT_TRUE(IsEqualGUID(FORMAT_VideoInfo2, type.formattype));
        ASSERT_EQ(c.size, type.cbFormat);
        const VIDEOINFOHEADER2& info2 = *reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
        EXPECT_TRUE(RangesEqual(type.pbFormat, before.block.data(), 48));
        EXPECT_EQ(c.aspectX, info2.dwPictAspectRatioX);
        EXPECT_EQ(c.aspectY, info2.dwPictAspectRatioY);
        EXPECT_EQ(0u, info2.dwInterlaceFlags | info2.dwCopyProtectFlags | info2.dwControlFlags | info2.dwReserved2);
        BITMAPINFOHEADER expected = *reinterpret_cast<const BITMAPINFOHEADER*>(before.block.data() + 48);
        // The count always becomes the number of entries carried over: 1024 / 4 = 256 whether it
        // was 0 or 300, and 80 / 4 = 20 for the cut palette. ToVideoInfoMediaType differs here: it
        // leaves a 0 alone when the palette is whole.
        if (expected.biBitCount <= 8) expected.biClrUsed = c.colourBytes / 4;
        EXPECT_EQ(0, memcmp(&expected, &info2.bmiHeader, sizeof(expected)));
        if (c.colourBytes) {
            EXPECT_TRUE(RangesEqual(type.pbFormat + c.colourTo, before.block.data() + c.colourFrom, c.colourBytes));
        }
    }
    CMediaType wave;
    FillType(Info().Format(FORMAT_WaveFormatEx), &wave);
    // A format that is not video gets VFW_E_INVALID_MEDIA_TYPE here, but E_INVALIDARG from
    // ToVideoInfoMediaType.
    EXPECT_EQ(VFW_E_INVALID_MEDIA_TYPE, MakeVideoInfo2InPlace(&wave));
}

// --- GetVideoInfoHeader, GetVideoInfoHeader2 ----------------------------

struct HeaderCase {
    const char* name;
    VideoType type;
    BOOL paletteWanted;
    HRESULT result;
    ULONG headerFrom = 0;  // where the copied bitmap header lies in the block
    // A 0 here means that the count is expected as the source block has it, not that it must be 0.
    DWORD clrUsed = 0;
    ULONG colourFrom = 0;
    ULONG colourBytes = 0;
};

constexpr BYTE kUntouched = 0xCD;

VideoType Palettised() { return Info().Sub(MEDIASUBTYPE_RGB8).Bits(8, BI_RGB); }

TEST(GetVideoInfoHeaderTest, FillsAVideoInfo) {
    // A palette that is not wanted or not wholly held is left out and the call still succeeds.
    // When it is copied from a VIDEOINFOHEADER, a count of 0 becomes 256; from a VIDEOINFOHEADER2
    // it stays 0. What follows the header of an MPEG-2 or Kgry block is not colour data and is not
    // copied. An MPEG-2 block must have the full 136 bytes of its structure.
    const HeaderCase cases[] = {
        {"Info", Info(), TRUE, S_OK, 48, 0, 0, 0},
        {"InfoPalette", Palettised().Palette(256, 1), TRUE, S_OK, 48, 256, 88, 1024},
        {"InfoPaletteNotWanted", Palettised().Palette(256, 1), FALSE, S_OK, 48, 0, 0, 0},
        // biClrUsed 0 asks for 256 entries: the block does not hold its palette.
        {"InfoPaletteNotHeld", Palettised().Palette(16, 1), TRUE, S_OK, 48, 0, 0, 0},
        {"InfoPaletteOfClrUsed", Palettised().Palette(16, 1).ClrUsed(16), TRUE, S_OK, 48, 16, 88, 64},
        {"Info87", Info().BlockSize(87), TRUE, E_INVALIDARG},
        {"InfoWithoutBlock", Info().MissingBlock(), TRUE, E_INVALIDARG},
        {"Info2Palette", Palettised2().Palette(256, 2), TRUE, S_OK, 72, 0, 112, 1024},
        {"Info2PaletteNotInBlock", Palettised2(), TRUE, S_OK, 72, 0, 0, 0},
        {"Info2Masks", Info2().Sub(MEDIASUBTYPE_RGB565).Bits(16, BI_BITFIELDS).Masks(0xF800, 0x07E0, 0x001F), TRUE,
         S_OK, 72, 0, 112, 12},
        {"Info2Of111", Info2().BlockSize(111), TRUE, E_INVALIDARG},
        {"Mpeg2", Mpeg2().Tail(8), TRUE, S_OK, 72, 0, 0, 0},
        {"Mpeg2Of135", Mpeg2().BlockSize(135), TRUE, E_INVALIDARG},
        {"Kgry", KgryInfo(), TRUE, S_OK, 48, 0, 0, 0},
        {"Kgry143", KgryInfo().BlockSize(143), TRUE, E_INVALIDARG},
        {"Wave", Info().Format(FORMAT_WaveFormatEx), TRUE, VFW_E_INVALID_MEDIA_TYPE},
        // The block holds a palette of 256 entries, but not behind its header.
        {"PaletteBehindHugeHeader", Palettised().Palette(256, 1).HeaderSize(2000), TRUE, VFW_E_INVALID_MEDIA_TYPE},
        {"ExtensionBeyondTheRoom", Info2().Extension(1100, 1), TRUE, VFW_E_INVALID_MEDIA_TYPE},
        {"ExtensionPastBlock", Info2().HeaderSize(100), TRUE, VFW_E_INVALID_MEDIA_TYPE},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedType type(c.type);
        // The room is exactly one VIDEOINFO, so writing an oversized extension or palette would
        // run into the no-access page behind it.
        GuardedBytes destination(sizeof(VIDEOINFO), kUntouched);
        VIDEOINFO* info = reinterpret_cast<VIDEOINFO*>(destination.Data());
        ASSERT_EQ(c.result, GetVideoInfoHeader(&type.type, info, c.paletteWanted));
        if (FAILED(c.result)) {
            EXPECT_TRUE(AllBytesAre(destination.Data(), destination.Size(), kUntouched));
            continue;
        }
        EXPECT_TRUE(RangesEqual(destination.Data(), type.type.pbFormat, 48));
        BITMAPINFOHEADER expected = HeaderOf(type.type, c.headerFrom);
        if (c.clrUsed) expected.biClrUsed = c.clrUsed;
        EXPECT_EQ(0, memcmp(&expected, &info->bmiHeader, sizeof(expected)));
        EXPECT_TRUE(RangesEqual(destination.Data() + 88, type.type.pbFormat + c.colourFrom, c.colourBytes));
        // The call writes no more than it has to give and does not clear the rest: after 12 bytes
        // of masks, the bytes from offset 100 on keep their old values.
        EXPECT_TRUE(
            AllBytesAre(destination.Data() + 88 + c.colourBytes, sizeof(VIDEOINFO) - 88 - c.colourBytes, kUntouched));
    }
}

TEST(GetVideoInfoHeaderTest, FillsAVideoInfoHeader2) {
    // Unlike GetVideoInfoHeader, this one refuses the Kgry block and writes the count of 256 for a
    // VIDEOINFOHEADER2 palette too. With a count of 0, 255 entries are 1020 of the 1024 bytes
    // asked for, so no palette is copied. Missing masks are refused instead, since a bit-field
    // format cannot be read without them.
    const HeaderCase cases[] = {
        {"Info", Info().Size(640, -480), TRUE, S_OK, 48, 0, 0, 0},
        {"InfoPalette", Palettised().Palette(256, 1), TRUE, S_OK, 48, 256, 88, 1024},
        {"InfoPaletteNotWanted", Palettised().Palette(256, 1), FALSE, S_OK, 48, 0, 0, 0},
        {"InfoMasks", Info().Sub(MEDIASUBTYPE_RGB565).Bits(16, BI_BITFIELDS).Masks(0xF800, 0x07E0, 0x001F), TRUE, S_OK,
         48, 0, 88, 12},
        {"Info87", Info().BlockSize(87), TRUE, E_INVALIDARG},
        {"Info2Palette", Palettised2().Palette(256, 2), TRUE, S_OK, 72, 256, 112, 1024},
        {"Info2PaletteNotHeld", Palettised2().Palette(255, 2), TRUE, S_OK, 72, 0, 0, 0},
        {"Info2Of111", Info2().BlockSize(111), TRUE, E_INVALIDARG},
        // The MPEG-2 block begins with the VIDEOINFOHEADER2 it gives.
        {"Mpeg2", Mpeg2().Tail(8), TRUE, S_OK, 72, 0, 0, 0},
        {"Mpeg2Of135", Mpeg2().BlockSize(135), TRUE, E_INVALIDARG},
        {"Kgry", KgryInfo(), TRUE, E_INVALIDARG},
        {"Wave", Info().Format(FORMAT_WaveFormatEx), TRUE, E_INVALIDARG},
        {"ExtensionBeyondTheRoom", Info().Extension(1100, 1), TRUE, VFW_E_INVALID_MEDIA_TYPE},
        {"MasksPastBlock", Info().Sub(MEDIASUBTYPE_RGB565).Bits(16, BI_BITFIELDS), TRUE, VFW_E_INVALID_MEDIA_TYPE},
        {"PaletteBehindHugeHeader", Palettised2().Palette(256, 1).HeaderSize(2000), TRUE, VFW_E_INVALID_MEDIA_TYPE},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedType type(c.type);
        // The destination needs more than sizeof(VIDEOINFOHEADER2): the colours are written behind
        // the 112-byte header, up to 1024 bytes of them.
        GuardedBytes destination(kVideoInfoHeader2DestinationBytes, kUntouched);
        VIDEOINFOHEADER2* info2 = reinterpret_cast<VIDEOINFOHEADER2*>(destination.Data());
        ASSERT_EQ(c.result, GetVideoInfoHeader2(&type.type, info2, c.paletteWanted));
        if (FAILED(c.result)) {
            EXPECT_TRUE(AllBytesAre(destination.Data(), destination.Size(), kUntouched));
            continue;
        }
        // A header at 72 marks a source that already begins with a VIDEOINFOHEADER2, so its aspect
        // and flags are copied with the rest. Otherwise only 48 bytes are common, the aspect comes
        // from the picture size and the flags are 0.
        if (c.headerFrom == 72) {
            EXPECT_TRUE(RangesEqual(destination.Data(), type.type.pbFormat, 72));
        } else {
            const BITMAPINFOHEADER& header = HeaderOf(type.type);
            EXPECT_TRUE(RangesEqual(destination.Data(), type.type.pbFormat, 48));
            EXPECT_EQ(static_cast<DWORD>(header.biWidth), info2->dwPictAspectRatioX);
            EXPECT_EQ(static_cast<DWORD>(header.biHeight < 0 ? -header.biHeight : header.biHeight),
                      info2->dwPictAspectRatioY);
            EXPECT_EQ(0u,
                      info2->dwInterlaceFlags | info2->dwCopyProtectFlags | info2->dwControlFlags | info2->dwReserved2);
        }
        BITMAPINFOHEADER expected = HeaderOf(type.type, c.headerFrom);
        if (c.clrUsed) expected.biClrUsed = c.clrUsed;
        EXPECT_EQ(0, memcmp(&expected, &info2->bmiHeader, sizeof(expected)));
        EXPECT_TRUE(RangesEqual(destination.Data() + 112, type.type.pbFormat + c.colourFrom, c.colourBytes));
        EXPECT_TRUE(AllBytesAre(destination.Data() + 112 + c.colourBytes,
                                kVideoInfoHeader2DestinationBytes - 112 - c.colourBytes, kUntouched));
    }
}

// --- CopyMediaTypePalette -----------------------------------------------------

TEST(CopyMediaTypePaletteTest, SameDepthAndRoomOnly) {
    // The palette is written into the room the destination already has, and the block is not
    // enlarged: 16 entries cannot take 256. An MPEG-2 block can receive a palette at 112 but is
    // refused as a source. With 8 more header bytes the palette starts at 48 + 48 = 96 instead of
    // 88. Depths without a palette succeed with nothing to do.
    const struct {
        const char* name;
        VideoType destination;
        VideoType source;
        HRESULT result;
        ULONG paletteTo = 0;
        ULONG paletteFrom = 0;
        DWORD entries = 0;
    } cases[] = {
        {"SameDepth", Palettised().Palette(256, 99), Palettised().Palette(256, 1), S_OK, 88, 88, 256},
        {"Info2IntoInfo", Palettised().Palette(16, 99).ClrUsed(16), Palettised2().Palette(16, 1).ClrUsed(16), S_OK, 88,
         112, 16},
        {"IntoMpeg2", Mpeg2().Bits(8, BI_RGB).Tail(1024), Palettised().Palette(256, 1), S_OK, 112, 88, 256},
        {"IntoLongerHeader", Palettised().Extension(8, 0).Palette(256, 99), Palettised().Palette(256, 1), S_OK, 96, 88,
         256},
        {"TrueColourHasNone", Info().Bits(32, BI_RGB).Tail(4), Info().Bits(32, BI_RGB).Tail(4), S_OK, 0, 0, 0},
        {"DifferentDepth", Info().Bits(4, BI_RGB).Palette(256, 9), Palettised().Palette(256, 1), E_INVALIDARG},
        {"SourceWithoutPalette", Palettised().Palette(256, 9), Palettised(), E_INVALIDARG},
        {"DestinationTooSmall", Palettised().Palette(16, 9), Palettised().Palette(256, 1), E_INVALIDARG},
        {"SourceNotVideo", Palettised().Palette(256, 9), Palettised().Palette(256, 1).Format(FORMAT_WaveFormatEx),
         E_INVALIDARG},
        {"DestinationWithoutBlock", Palettised().MissingBlock(), Palettised().Palette(256, 1), E_INVALIDARG},
        {"SourceMpeg2HoldsNone", Palettised().Palette(256, 9), Mpeg2().Bits(8, BI_RGB).Tail(1024), E_INVALIDARG},
        {"DestinationHeaderPastBlock", Palettised().Palette(256, 9).HeaderSize(5000), Palettised().Palette(256, 1),
         VFW_E_INVALID_MEDIA_TYPE},
        {"SourceHeaderPastBlock", Palettised().Palette(256, 9), Palettised().Palette(256, 1).HeaderSize(5000),
         VFW_E_INVALID_MEDIA_TYPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedType destination(c.destination);
        GuardedType source(c.source);
        const TypeSnapshot before(destination.type);
        const TypeSnapshot sourceBefore(source.type);
        ASSERT_EQ(c.result, CopyMediaTypePalette(&destination.type, &source.type));
        EXPECT_TRUE(TypeSnapshot(source.type) == sourceBefore);
        // Zero entries is a success that changes nothing, so it is checked like a refusal.
        if (FAILED(c.result) || c.entries == 0) {
            EXPECT_TRUE(TypeSnapshot(destination.type) == before);
            continue;
        }
        // Only a palette at 112 belongs to a header at 72. Those at 88 and 96 both follow a header
        // at 48, the second one being 8 bytes longer.
        const ULONG headerTo = c.paletteTo == 112 ? 72 : 48;
        // The destination states the number of entries copied, so a source count of 0 arrives as
        // 256.
        EXPECT_EQ(c.entries, HeaderOf(destination.type, headerTo).biClrUsed);
        EXPECT_TRUE(
            RangesEqual(destination.type.pbFormat + c.paletteTo, source.type.pbFormat + c.paletteFrom, c.entries * 4));
    }
}

}  // namespace
