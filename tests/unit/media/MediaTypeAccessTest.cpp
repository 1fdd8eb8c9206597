// Small operations on media types: frame durations, palettes held, picture
// aspect, target layout, GUID kinds, audio acceptance and black frames.
// Blocks and buffers end at no-access pages.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <dshow.h>
#include <mmreg.h>

#include <comsupport/ComPtr.h>
#include <dshowbase/MediaType.h>

#include "ComInit.h"
#include "MediaTestHelpers.h"
#include "TaskMemoryGuard.h"
#include "VideoTypeBuilder.h"
#include "common/media/MediaGuids.h"
#include "common/media/MediaTypeAccess.h"

using comsupport::ComPtr;
using namespace testtypes;
using mediatest::TypeSnapshot;

namespace {

// A WAVEFORMATEX audio type, its block guarded.
class AudioType {
public:
    // The default 18 bytes are a whole WAVEFORMATEX. A smaller blockBytes cuts the structure at
    // its end and a larger one adds zeros, while the fields keep describing 16-bit stereo at 48
    // kHz: 2 channels x 2 bytes = 4 a frame, 192000 a second.
    AudioType(const GUID& subtype, WORD formatTag, ULONG blockBytes = sizeof(WAVEFORMATEX)) {
        WAVEFORMATEX format{};
        format.wFormatTag = formatTag;
        format.nChannels = 2;
        format.nSamplesPerSec = 48000;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = 192000;
        std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(&format),
                                reinterpret_cast<const BYTE*>(&format) + sizeof(format));
        bytes.resize(blockBytes);
        m_block = std::make_unique<GuardedBytes>(bytes);
        type.majortype = MEDIATYPE_Audio;
        type.subtype = subtype;
        type.formattype = FORMAT_WaveFormatEx;
        type.cbFormat = m_block->Size();
        type.pbFormat = m_block->Data();
    }
    AM_MEDIA_TYPE type{};

private:
    std::unique_ptr<GuardedBytes> m_block;
};

// --- Frame durations ------------------------------------------------------------

TEST(FrameDurationTest, DurationsAndRates) {
    AudioType audio(MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM);
    // There is no field to point at, yet the readers still answer with a default duration of
    // 333333, which gives 10000000 / 333333 = 30.00003 frames a second; the setter has nowhere to
    // write and refuses.
    EXPECT_EQ(nullptr, GetAvgTimePerFrameField(&audio.type));
    EXPECT_EQ(333333, GetAvgTimePerFrame(&audio.type));
    EXPECT_NEAR(30.00003, GetFrameRate(&audio.type), 1e-5);
    EXPECT_EQ(VFW_E_INVALID_MEDIA_TYPE, SetAvgTimePerFrame(&audio.type, 400000));

    GuardedType pal(Info().Time(400000));
    EXPECT_EQ(25.0, GetFrameRate(&pal.type));
    GuardedType stopped(Info().Time(0));
    // A duration of 0 comes out as infinity, which a caller has to expect before it calculates
    // with the rate.
    EXPECT_EQ(std::numeric_limits<double>::infinity(), GetFrameRate(&stopped.type));

    // These formats begin with the same 48 bytes, the duration in the last 8 of them, so a block
    // of 48 is enough even with no bitmap header behind it.
    for (const VideoType& video : {Info(), Info2(), Mpeg2(), Mpeg1(), KgryInfo(), Info().BlockSize(48)}) {
        GuardedType type(video);
        SCOPED_TRACE(type.type.cbFormat);
        EXPECT_EQ(reinterpret_cast<REFERENCE_TIME*>(type.type.pbFormat + 40), GetAvgTimePerFrameField(&type.type));
        EXPECT_EQ(S_OK, SetAvgTimePerFrame(&type.type, 417083));
        EXPECT_EQ(417083, GetAvgTimePerFrame(&type.type));
    }
    // 47 bytes cut off the duration's last byte, and FORMAT_DvInfo names a structure without this
    // field. Reading falls back to the default, writing is refused.
    for (const VideoType& video : {Info().BlockSize(47), Info().MissingBlock(), Info().Format(FORMAT_DvInfo)}) {
        GuardedType type(video);
        const TypeSnapshot before(type.type);
        EXPECT_EQ(nullptr, GetAvgTimePerFrameField(&type.type));
        EXPECT_EQ(333333, GetAvgTimePerFrame(&type.type));
        EXPECT_EQ(VFW_E_INVALID_MEDIA_TYPE, SetAvgTimePerFrame(&type.type, 1));
        EXPECT_TRUE(TypeSnapshot(type.type) == before);
    }
    EXPECT_EQ(333333, GetAvgTimePerFrame(nullptr));
}

// --- FormatBlockHoldsPalette, GetVideoColorTable --------------------------------

TEST(FormatBlockHoldsPaletteTest, AtItsBoundaries) {
    const auto rgb8 = [] { return Info().Bits(8, BI_RGB); };
    // The block must reach the header's end plus 4 bytes an entry: 16 colours need 88 + 64 = 152
    // bytes and fail at 151. Without a colour count, 8 bits mean 256 entries and 32 bits count as
    // one, 88 + 4 = 92. 300 colours pass with 1024 bytes, so the count is held to 256.
    const struct {
        const char* name;
        VideoType type;
        bool expected;
    } cases[] = {
        {"Rgb8Of1112", rgb8().BlockSize(88 + 1024), true},
        {"Rgb8Of1111", rgb8().BlockSize(88 + 1023), false},
        {"ClrUsed16Of152", rgb8().ClrUsed(16).BlockSize(88 + 64), true},
        {"ClrUsed16Of151", rgb8().ClrUsed(16).BlockSize(88 + 63), false},
        {"ClrUsed300", rgb8().ClrUsed(300).BlockSize(88 + 1024), true},
        {"Rgb32CountsOne", Info().Bits(32, BI_RGB).BlockSize(92), true},
        {"Rgb32Of91", Info().Bits(32, BI_RGB).BlockSize(91), false},
        {"Info2ClrUsed16Of176", Info2().Bits(8, BI_RGB).ClrUsed(16).BlockSize(112 + 64), true},
        {"Info2ClrUsed16Of175", Info2().Bits(8, BI_RGB).ClrUsed(16).BlockSize(112 + 63), false},
        // 4 x 2^30 and 4 x 2^31 entries wrap to 0 in 32 bits.
        {"Bits30", Info().Bits(30, BI_RGB), false},
        {"Bits31", Info().Bits(31, BI_RGB).BlockSize(4096), false},
        {"Bits62", Info2().Bits(62, BI_RGB), false},
        {"Info87", Info().Bits(32, BI_RGB).BlockSize(87), false},
        {"Kgry", KgryInfo().Bits(8, BI_RGB).BlockSize(88 + 1024), false},
        {"Mpeg2", Mpeg2().Bits(8, BI_RGB).Tail(1024), false},
        {"MissingBlock", Info().Bits(32, BI_RGB).MissingBlock(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedType type(c.type);
        EXPECT_EQ(c.expected, FormatBlockHoldsPalette(&type.type) != FALSE);
    }
    EXPECT_FALSE(FormatBlockHoldsPalette(nullptr));
}

TEST(VideoColorTableTest, OnlyInsideTheBlock) {
    // The table starts at the header's offset plus biSize: 48 + 40 = 88, or 72 + 40 = 112 for
    // VideoInfo2. Exactly at the block's end is still an answer (48 + 60 = 108 of 108), one byte
    // further is not. 0xFFFFFFC0 is -64 as a signed number and would put the table 16 bytes before
    // the block.
    const struct {
        const char* name;
        VideoType type;
        LONG offset;  // -1: none
    } cases[] = {
        {"Info", Info(), 88},
        {"InfoLongHeader", Info().Extension(20, 0), 108},
        {"InfoHeaderToTheEnd", Info().HeaderSize(60).BlockSize(108), 108},
        {"InfoHeaderPastTheEnd", Info().HeaderSize(61).BlockSize(108), -1},
        {"InfoHugeHeader", Info().HeaderSize(0xFFFFFFC0), -1},
        {"Info2", Info2(), 112},
        {"Info2HeaderPastTheEnd", Info2().HeaderSize(41), -1},
        {"Info87", Info().BlockSize(87), -1},
        {"Info2Of111", Info2().BlockSize(111), -1},
        {"Mpeg2", Mpeg2(), -1},
        {"Kgry", KgryInfo(), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedType type(c.type);
        const BYTE* expected = c.offset < 0 ? nullptr : type.type.pbFormat + c.offset;
        EXPECT_EQ(expected, GetVideoColorTable(&type.type));
    }
}

// --- SetPictureAspect -----------------------------------------------------------

TEST(SetPictureAspectTest, StoresTheAspectConvertingWhenNeeded) {
    // A VIDEOINFOHEADER has no fields for an aspect. 640 x 480 is 4:3 already, so that request
    // changes nothing and the block stays at 88 bytes; 16:9 needs the conversion to a
    // VIDEOINFOHEADER2 of 112. An MPEG-2 type has the fields and keeps its 136 + 12 = 148 bytes. A
    // block of 63 bytes fails because the second aspect field ends at 64.
    const struct {
        const char* name;
        VideoType type;
        LONG x;
        LONG y;
        HRESULT result;
        bool changed = false;
        ULONG size = 0;
    } cases[] = {
        {"FramesOwnAspect", Info().Size(640, 480), 4, 3, S_OK, false, 88},
        {"Wide", Info().Size(640, 480), 16, 9, S_OK, true, 112},
        {"KgryWide", KgryInfo().Size(640, 480), 16, 9, S_OK, true, 112},
        // A top-down frame never has its own aspect: it is converted.
        {"TopDown", Info().Size(640, -480), 4, 3, S_OK, true, 112},
        {"Info2", Info2().Aspect(4, 3), 16, 9, S_OK, true, 112},
        {"Mpeg2", Mpeg2().Tail(12), 221, 100, S_OK, true, 148},
        {"Info87", Info().BlockSize(87), 16, 9, VFW_E_INVALIDMEDIATYPE},
        {"Wave", Info().Format(FORMAT_WaveFormatEx), 16, 9, VFW_E_INVALIDMEDIATYPE},
        {"Info2WithoutBlock", Info2().MissingBlock(), 16, 9, E_POINTER},
        {"Info2Of63", Info2().BlockSize(63), 16, 9, VFW_E_INVALIDMEDIATYPE},
        {"HeaderPastBlock", Info().HeaderSize(60), 16, 9, VFW_E_INVALID_MEDIA_TYPE},
    };
    TaskMemoryGuard guard;
    ASSERT_EQ(S_OK, guard.Result());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A conversion replaces the block, growing it from 88 to 112 bytes, so the type here is a
        // CMediaType that owns its memory.
        CMediaType type;
        FillType(c.type, &type);
        const TypeSnapshot before(type);
        ASSERT_EQ(c.result, SetPictureAspect(&type, c.x, c.y));
        if (FAILED(c.result) || !c.changed) {
            // The snapshots include the block's address, so even an identical block at a new place
            // would count as a change.
            EXPECT_TRUE(TypeSnapshot(type) == before);
            continue;
        }
        ASSERT_EQ(c.size, type.cbFormat);
        EXPECT_TRUE(IsEqualGUID(FORMAT_VideoInfo2, type.formattype) || IsEqualGUID(FORMAT_MPEG2Video, type.formattype));
        const VIDEOINFOHEADER2& info2 = *reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
        EXPECT_EQ(static_cast<DWORD>(c.x), info2.dwPictAspectRatioX);
        EXPECT_EQ(static_cast<DWORD>(c.y), info2.dwPictAspectRatioY);
    }
    // Pinned because VFW_E_INVALID_MEDIA_TYPE, almost the same name, is another code, and the
    // table above expects each in its own cases.
    EXPECT_EQ(static_cast<HRESULT>(0x80040200), VFW_E_INVALIDMEDIATYPE);
}

// --- GUIDs ----------------------------------------------------------------------

TEST(GuidKindTest, FourCCIsoAndOther) {
    // The last 12 bytes spell ISOMEDIATYPE in memory. The 16-bit fields are little-endian, so the
    // first letter of each pair goes into the low byte.
    const GUID iso = {0x12345678, 'I' | ('S' << 8), 'O' | ('M' << 8), {'E', 'D', 'I', 'A', 'T', 'Y', 'P', 'E'}};
    // Wrong in the last byte only, so a comparison that stops early would take it for an ISO GUID.
    const GUID almostIso = {0x12345678, 'I' | ('S' << 8), 'O' | ('M' << 8), {'E', 'D', 'I', 'A', 'T', 'Y', 'P', 'F'}};
    EXPECT_EQ(GUID_KIND_FOURCC, ClassifySubtypeGuid(MEDIASUBTYPE_YUY2));
    EXPECT_EQ(GUID_KIND_FOURCC, ClassifySubtypeGuid(MEDIATYPE_Video));  // "vids"
    EXPECT_EQ(GUID_KIND_FOURCC, ClassifySubtypeGuid(MEDIASUBTYPE_KGRY));
    EXPECT_EQ(GUID_KIND_ISO, ClassifySubtypeGuid(iso));
    EXPECT_EQ(GUID_KIND_OTHER, ClassifySubtypeGuid(almostIso));
    EXPECT_EQ(GUID_KIND_OTHER, ClassifySubtypeGuid(FORMAT_VideoInfo));
    // The RGB24 subtype has a GUID of its own and not the FourCC pattern, so being a video subtype
    // does not make it a FourCC.
    EXPECT_EQ(GUID_KIND_OTHER, ClassifySubtypeGuid(MEDIASUBTYPE_RGB24));
    EXPECT_EQ(GUID_KIND_OTHER, ClassifySubtypeGuid(GUID_NULL));
    EXPECT_TRUE(IsGuidNull(nullptr));
    EXPECT_TRUE(IsGuidNull(&GUID_NULL));
    EXPECT_FALSE(IsGuidNull(&FORMAT_VideoInfo));
}

// --- CheckAudioMediaType --------------------------------------------------------

TEST(CheckAudioMediaTypeTest, AnyOrPcm) {
    const HRESULT ok = S_OK;
    const HRESULT no = VFW_E_TYPE_NOT_ACCEPTED;
    // AUDIO_ACCEPT_ANY takes the float tag as well as PCM and wins when both flags are set.
    // AUDIO_ACCEPT_PCM needs the PCM tag together with a PCM or WAVE subtype; either one alone is
    // refused. 0xFFFF is refused for a good type, so neither flag lies in the low 16 bits. A block
    // of 17 bytes is one short of a WAVEFORMATEX, while 40 is longer and accepted.
    const struct {
        const char* name;
        GUID subtype;
        WORD tag;
        ULONG bytes;
        DWORD flags;
        HRESULT expected;
    } cases[] = {
        {"PcmNoFlags", MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, 18, 0, no},
        {"PcmAny", MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, 18, AUDIO_ACCEPT_ANY, ok},
        {"PcmPcm", MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, 18, AUDIO_ACCEPT_PCM, ok},
        {"WavePcm", MEDIASUBTYPE_WAVE, WAVE_FORMAT_PCM, 18, AUDIO_ACCEPT_PCM, ok},
        {"FloatTagPcm", MEDIASUBTYPE_PCM, WAVE_FORMAT_IEEE_FLOAT, 18, AUDIO_ACCEPT_PCM, no},
        {"FloatTagAny", MEDIASUBTYPE_IEEE_FLOAT, WAVE_FORMAT_IEEE_FLOAT, 18, AUDIO_ACCEPT_ANY, ok},
        {"FloatSubtypePcmTag", MEDIASUBTYPE_IEEE_FLOAT, WAVE_FORMAT_PCM, 18, AUDIO_ACCEPT_PCM, no},
        {"Block17", MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, 17, AUDIO_ACCEPT_ANY, no},
        {"Block40", MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, 40, AUDIO_ACCEPT_PCM, ok},
        {"OtherBitsOnly", MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, 18, 0xFFFF, no},
        {"BothFlags", MEDIASUBTYPE_PCM, WAVE_FORMAT_IEEE_FLOAT, 18, AUDIO_ACCEPT_ANY | AUDIO_ACCEPT_PCM, ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioType audio(c.subtype, c.tag, c.bytes);
        EXPECT_EQ(c.expected, CheckAudioMediaType(&audio.type, c.flags));
    }
    // Three types that AUDIO_ACCEPT_ANY would take, each spoiled in one field, so each of these
    // conditions is shown to refuse by itself.
    AudioType video(MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM);
    video.type.majortype = MEDIATYPE_Video;
    EXPECT_EQ(no, CheckAudioMediaType(&video.type, AUDIO_ACCEPT_ANY));
    AudioType otherFormat(MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM);
    otherFormat.type.formattype = FORMAT_VideoInfo;
    EXPECT_EQ(no, CheckAudioMediaType(&otherFormat.type, AUDIO_ACCEPT_ANY));
    AudioType noBlock(MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM);
    noBlock.type.pbFormat = nullptr;
    EXPECT_EQ(no, CheckAudioMediaType(&noBlock.type, AUDIO_ACCEPT_ANY));
}

// --- Target layout and aligned image size ---------------------------------------

TEST(VideoTargetLayoutTest, EachFormatsOwnMinimum) {
    // A 320 x 120 target in a 320 x 240 frame still reports all 240 rows, and a target of 999 x
    // 999 beyond the frame gives way to 320 x 240. RGB strides are whole DWORDs, 33 x 3 = 99
    // becoming 100, and YV12 has one byte a pixel. 0x40000000 x 4 is 2^32, more than a LONG holds.
    const struct {
        const char* name;
        VideoType type;
        HRESULT result;
        LONG width = 0;
        LONG height = 0;
        LONG stride = 0;
        LONG rows = 0;
    } cases[] = {
        {"Info", Info().Target(0, 0, 320, 120), S_OK, 320, 120, 960, 240},
        {"InfoTopDownWhole", Info().Size(33, -16), S_OK, 33, 16, 100, 16},
        {"Info87", Info().BlockSize(87), E_INVALIDARG},
        {"Info2", Info2().Target(0, 0, 999, 999), S_OK, 320, 240, 960, 240},
        {"Info2Of111", Info2().BlockSize(111), E_INVALIDARG},
        {"Mpeg2Yv12", Mpeg2().Bits(12, FourCC("YV12")), S_OK, 320, 240, 320, 240},
        {"Mpeg2Of135", Mpeg2().BlockSize(135), E_INVALIDARG},
        {"Kgry88", KgryInfo().BlockSize(88), S_OK, 320, 240, 960, 240},
        {"Kgry87", KgryInfo().BlockSize(87), E_INVALIDARG},
        {"Mpeg1", Mpeg1(), E_INVALIDARG},
        {"Wave", Info().Format(FORMAT_WaveFormatEx), E_INVALIDARG},
        {"MissingBlock", Info().MissingBlock(), E_INVALIDARG},
        // Rows that no stride field holds.
        {"NegativeWidth", Info().Size(-640, 480), E_INVALIDARG},
        {"StrideBeyondALong", Info().Sub(MEDIASUBTYPE_RGB32).Bits(32, BI_RGB).Size(0x40000000, 4), E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedType type(c.type);
        LONG width = -1, height = -1, stride = -1, rows = -1;
        ASSERT_EQ(c.result, GetVideoTargetLayout(&type.type, &width, &height, &stride, &rows));
        if (FAILED(c.result)) {
            // Four outputs that a refusal left at -1 add up to -4, and with the 3 to -1.
            EXPECT_EQ(-1, width + height + stride + rows + 3);
            continue;
        }
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
        EXPECT_EQ(c.stride, stride);
        EXPECT_EQ(c.rows, rows);
    }
}

TEST(AlignedImageSizeTest, RoundedUpToTheFormat) {
    // 641 x 3 = 1923 bytes a row become 1924, times 480 rows. YV12 rounds both odd sides up, 642 x
    // 482 x 3 / 2 = 464166, and YUY2 the width, 642 x 2 x 480 = 616320. 65536 x 4 x 16385 is 2^32
    // + 262144 and would wrap to a small size; 0x20000000 x 4 is 2^31, which fits a DWORD but not
    // a LONG stride.
    const struct {
        const char* name;
        VideoType type;
        HRESULT result;
        DWORD imageSize = 0;
    } cases[] = {
        {"Rgb24OddWidth", Info().Size(641, 480), S_OK, 923520},
        {"Yv12Odd", Yuv("YV12").Bits(12, FourCC("YV12")).Size(641, 481), S_OK, 464166},
        {"Yuy2TopDownOdd", Yuv("YUY2").Size(641, -480), S_OK, 616320},
        {"Info2", Info2().Size(720, 480).Aspect(16, 9), S_OK, 1036800},
        {"UnknownFormat", Info().Sub(MEDIASUBTYPE_Avi), VFW_E_INVALID_MEDIA_TYPE},
        {"ZeroWidth", Info().Size(0, 480), E_INVALIDARG},
        {"Wave", Info().Format(FORMAT_WaveFormatEx), E_INVALIDARG},
        {"NoBlock", NoFormat(MEDIATYPE_Video, MEDIASUBTYPE_RGB24).Format(FORMAT_VideoInfo), E_UNEXPECTED},
        // Frames that a peer's numbers push beyond the fields.
        {"NegativeWidth", Info().Size(-640, 480), E_INVALIDARG},
        {"SizeBeyondADword", Info().Sub(MEDIASUBTYPE_RGB32).Bits(32, BI_RGB).Size(65536, 16385), E_INVALIDARG},
        {"StrideBeyondALong", Info().Sub(MEDIASUBTYPE_RGB32).Bits(32, BI_RGB).Size(0x20000000, 1), E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedType type(c.type);
        DWORD imageSize = 7;
        ASSERT_EQ(c.result, GetAlignedImageSize(&type.type, &imageSize));
        EXPECT_EQ(SUCCEEDED(c.result) ? c.imageSize : 7u, imageSize);
    }
}

// --- Black frames ---------------------------------------------------------------

// Runs of equal bytes, in order.
std::vector<std::pair<BYTE, size_t>> Runs(const BYTE* bytes, size_t count) {
    std::vector<std::pair<BYTE, size_t>> runs;
    for (size_t i = 0; i < count; ++i) {
        if (runs.empty() || runs.back().first != bytes[i]) runs.emplace_back(bytes[i], 0);
        ++runs.back().second;
    }
    return runs;
}

using RunList = std::vector<std::pair<BYTE, size_t>>;

TEST(FillBlackBufferTest, BlackForTheSubtype) {
    // Takes the code as an array of 5 characters, four letters and the terminator, so a literal of
    // another length does not compile.
    const auto planar = [](const char(&code)[5], LONG width, LONG height) {
        return Yuv(code).Bits(12, FourCC(code)).Size(width, height);
    };
    // In YUV, black is 0x10 in luma and 0x80 in chroma. A buffer that holds the whole frame is
    // split by the picture: 640 x 480 = 307200 luma bytes, or for 5 x 3, 15 of them and two chroma
    // planes of 3 x 2. A shorter buffer, a negative width or a missing block gives two thirds to
    // luma, rounded down: 400000 becomes 266666 and 133334.
    const struct {
        const char* name;
        VideoType type;
        LONG length;
        RunList runs;  // then the buffer's last byte stays
    } cases[] = {
        {"Yv12Whole", planar("YV12", 640, 480), 460800, {{0x10, 307200}, {0x80, 153600}}},
        {"Yv12Short", planar("YV12", 640, 480), 400000, {{0x10, 266666}, {0x80, 133334}}},
        {"I420TopDown", planar("I420", 640, -480), 460801, {{0x10, 307200}, {0x80, 153600}, {0xEE, 1}}},
        {"IyuvOdd", planar("IYUV", 5, 3), 15 + 12, {{0x10, 15}, {0x80, 12}}},
        {"Nv12Short", planar("NV12", 640, 480), 100, {{0x10, 66}, {0x80, 34}}},
        // Odd lengths leave the last byte of the chroma run.
        {"Nv12ShortOdd", planar("NV12", 640, 480), 103, {{0x10, 68}, {0x80, 34}, {0xEE, 1}}},
        // 65536 x 65536 pixels: 2^32 luma bytes, in 32 bits a frame of 2^31 that
        // a 3000-byte buffer would "hold".
        {"Yv12Huge", planar("YV12", 65536, 65536), 3000, {{0x10, 2000}, {0x80, 1000}}},
        {"Yv12NegativeWidth", planar("YV12", -640, 480), 300, {{0x10, 200}, {0x80, 100}}},
        {"Yv12WithoutBlock", NoFormat(MEDIATYPE_Video, MEDIASUBTYPE_YV12), 30, {{0x10, 20}, {0x80, 10}}},
        {"Yv12ZeroSize", planar("YV12", 0, 0), 30, {{0xEE, 30}}},
        {"Yuy2Odd", Yuv("YUY2"), 5, {{0x10, 1}, {0x80, 1}, {0x10, 1}, {0x80, 1}, {0xEE, 1}}},
        {"Rgb24", Info(), 7, {{0x00, 7}}},
        {"Uyvy", Yuv("UYVY"), 4, {{0x00, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedType type(c.type);
        // Exactly as long as the length passed, so a write beyond it hits the no-access page.
        GuardedBytes buffer(static_cast<ULONG>(c.length), 0xEE);
        FillBlackBuffer(&type.type, buffer.Data(), c.length);
        EXPECT_TRUE(Runs(buffer.Data(), buffer.Size()) == c.runs);
    }
    GuardedBytes untouched(8, 0xEE);
    GuardedType yuy2(Yuv("YUY2"));
    FillBlackBuffer(&yuy2.type, untouched.Data(), 0);
    FillBlackBuffer(&yuy2.type, untouched.Data(), -8);
    FillBlackBuffer(&yuy2.type, nullptr, 8);
    EXPECT_TRUE(Runs(untouched.Data(), 8) == RunList({{0xEE, 8}}));
}

TEST(FillBlackBufferTest, SampleOfTheGraphsAllocator) {
    // Declared first and so destroyed last, after the allocator and the sample have been released.
    ComInit com;
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                     allocator.ReleaseAndGetVoidAddress()));
    // One buffer for a whole 640 x 480 frame at 12 bits a pixel (460800 bytes), byte aligned and
    // without a prefix.
    ALLOCATOR_PROPERTIES wanted = {1, 460800, 1, 0};
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(S_OK, allocator->SetProperties(&wanted, &actual));
    ASSERT_EQ(S_OK, allocator->Commit());
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(S_OK, allocator->GetBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0));
    BYTE* data = nullptr;
    ASSERT_EQ(S_OK, sample->GetPointer(&data));
    // Marks the full buffer, since the sample then declares only 400000 bytes of it as data: the
    // fill has to go by this length and leave the last 60800 alone.
    memset(data, 0xEE, 460800);
    ASSERT_EQ(S_OK, sample->SetActualDataLength(400000));

    GuardedType type(Yuv("YV12").Bits(12, FourCC("YV12")).Size(640, 480));
    EXPECT_EQ(S_OK, FillBlackSample(&type.type, sample.Get()));
    EXPECT_TRUE(Runs(data, 460800) == RunList({{0x10, 266666}, {0x80, 133334}, {0xEE, 60800}}));
    EXPECT_EQ(E_POINTER, FillBlackSample(&type.type, nullptr));
    // Hands the buffer back before the decommit; data must not be used from here on.
    sample.Reset();
    allocator->Decommit();
}

}  // namespace
