// Every operation that takes a media type, over blocks of each format type
// and of every size from 0 to 1200 bytes whose header fields are drawn from
// a fixed seed: no read or write outside a block, destination or buffer (all
// end at no-access pages, the blocks that the operations allocate too), only
// the answers each operation gives, and nothing changed by a refusal.
#include <climits>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <dshow.h>

#include <dshowbase/MediaType.h>

#include "MediaTestHelpers.h"
#include "TaskMemoryGuard.h"
#include "VideoTypeBuilder.h"
#include "common/media/ColorFormats.h"
#include "common/media/FormatBlockConversion.h"
#include "common/media/MediaGuids.h"
#include "common/media/MediaTypeAccess.h"
#include "common/media/VideoMediaTypes.h"

using namespace testtypes;
using mediatest::TypeSnapshot;

namespace {

// The range runs past a VIDEOINFOHEADER with a full palette (88 + 1024 = 1112 bytes) and a
// VIDEOINFOHEADER2 with one (112 + 1024 = 1136), so both are met cut short, complete and with
// bytes to spare.
constexpr ULONG kLargestBlock = 1200;
constexpr unsigned kSeed = 0x5EED0013;

struct FormatCase {
    const char* name;
    const GUID* format;
    // Where Block puts the BITMAPINFOHEADER: at 48 in a VIDEOINFOHEADER, at 72 behind the 24
    // further bytes of a VIDEOINFOHEADER2.
    ULONG headerOffset;
};

const FormatCase kFormats[] = {
    {"VideoInfo", &FORMAT_VideoInfo, 48},
    {"VideoInfo2", &FORMAT_VideoInfo2, 72},
    {"Mpeg2Video", &FORMAT_MPEG2Video, 72},
    {"MpegVideo", &FORMAT_MPEGVideo, 48},
    {"KgryVideoInfo", &FORMAT_KGRYVideoInfo, 48},
    {"WaveFormatEx", &FORMAT_WaveFormatEx, 48},
    {"None", &FORMAT_None, 48},
    {"Null", &GUID_NULL, 48},
};

void PrintTo(const FormatCase& format, std::ostream* os) { *os << format.name; }

bool OneOf(HRESULT hr, std::initializer_list<HRESULT> answers) {
    for (HRESULT answer : answers) {
        if (hr == answer) return true;
    }
    return false;
}

// Asks about the first byte past the block, which lies on the no-access page only when the block
// ends flush with its own page; slack behind it would give a readable page and false.
bool EndsAtNoAccessPage(const void* block, size_t size) {
    MEMORY_BASIC_INFORMATION region;
    return VirtualQuery(static_cast<const BYTE*>(block) + size, &region, sizeof(region)) &&
           region.Protect == PAGE_NOACCESS;
}

// Header fields from lists of values that sit on the operations' edges, or
// any value at all.
class FieldSource {
public:
    explicit FieldSource(unsigned seed) : m_random(seed) {}

    DWORD Any() { return static_cast<DWORD>(m_random()); }
    DWORD Below(DWORD limit) { return Any() % limit; }
    template <typename T>
    T Pick(std::initializer_list<T> values) {
        // One draw in four ignores the list and casts a random 32-bit value to T: a WORD keeps its
        // low 16 bits, while a LONGLONG is never negative this way, so the -1 in its list matters.
        if (Below(4) == 0) return static_cast<T>(Any());
        return *(values.begin() + Below(static_cast<DWORD>(values.size())));
    }

    // 65536 x 65536 is 2^32 and wraps to 0 in 32 bits, and LONG_MIN has no positive counterpart
    // for an operation that negates the height of a top-down picture.
    LONG Size() { return Pick<LONG>({0, 1, -1, 2, 7, 320, 641, -480, 720, 65536, -65536, LONG_MAX, LONG_MIN}); }
    RECT Rect() {
        if (Below(2) == 0) return RECT{};
        return RECT{Pick<LONG>({0, -5, LONG_MIN}), Pick<LONG>({0, 3}), Size(), Size()};
    }

    // Random bytes first, then the known fields over them. The header has to be written after the
    // aspect fields at 56 and 60: with a header at 48 these offsets are its height and its planes
    // and bit count, and a later aspect would overwrite them.
    std::vector<BYTE> Block(ULONG size, ULONG headerOffset) {
        std::vector<BYTE> bytes(size);
        for (BYTE& b : bytes) b = static_cast<BYTE>(Any());
        Put(&bytes, 0, Rect());
        Put(&bytes, 16, Rect());
        Put(&bytes, 40, Pick<LONGLONG>({0, 333333, 333667, 400000, -1}));
        Put(&bytes, 56, Pick<DWORD>({0, 1, 3, 4, 9, 16, 481, 721, 0xFFFFFFFF}));
        Put(&bytes, 60, Pick<DWORD>({0, 1, 3, 4, 9, 16, 481, 721, 0xFFFFFFFF}));
        BITMAPINFOHEADER header;
        // The large sizes test sums in 32 bits: 0xFFFFFFF0 + 48 wraps to 32, so a header end
        // computed that way would seem to lie inside a small block.
        header.biSize = Pick<DWORD>(
            {0, 1, 39, 40, 41, 44, 52, 84, 96, 100, 1000, 1024, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF});
        header.biWidth = Size();
        header.biHeight = Size();
        header.biPlanes = Pick<WORD>({0, 1, 2});
        header.biBitCount = Pick<WORD>({0, 1, 4, 8, 9, 12, 15, 16, 22, 24, 30, 31, 32, 33, 62, 63, 64, 0xFFFF});
        header.biCompression = Pick<DWORD>({BI_RGB, BI_BITFIELDS, FourCC("YUY2"), FourCC("YV12"), FourCC("KGRY"),
                                            FourCC("V210"), FourCC("P010"), FourCC("I420"), FourCC("YVU9")});
        header.biSizeImage = Any();
        header.biXPelsPerMeter = Any();
        header.biYPelsPerMeter = Any();
        // 0x40000000 entries of 4 bytes are 2^32 bytes, 0 in 32 bits; 257 and 300 are more than an
        // 8-bit picture can index.
        header.biClrUsed = Pick<DWORD>({0, 1, 2, 16, 255, 256, 257, 300, 0x40000000, 0x80000000, 0xFFFFFFFF});
        header.biClrImportant = Any();
        Put(&bytes, headerOffset, header);
        // Sometimes a grey palette or the usual masks behind the 40 bytes.
        if (Below(4) == 0) {
            // A quarter of the blocks get this palette, a third of the rest the masks, and half
            // keep random bytes. Both go 40 bytes behind the header's start whatever biSize says.
            for (ULONG i = 0; i < 256; ++i) {
                const BYTE level = static_cast<BYTE>(i);
                Put(&bytes, headerOffset + 40 + 4 * i, RGBQUAD{level, level, level, 0});
            }
        } else if (Below(3) == 0) {
            Put(&bytes, headerOffset + 40, DWORD{0xF800});
            Put(&bytes, headerOffset + 44, DWORD{0x07E0});
            Put(&bytes, headerOffset + 48, DWORD{0x001F});
        }
        return bytes;
    }

    GUID Subtype() {
        static const GUID* const kSubtypes[] = {
            &MEDIASUBTYPE_RGB32,  &MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_RGB24,    &MEDIASUBTYPE_RGB555,
            &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB8,   &MEDIASUBTYPE_RGB4,     &MEDIASUBTYPE_RGB1,
            &MEDIASUBTYPE_KGRY,   &MEDIASUBTYPE_YUY2,   &MEDIASUBTYPE_UYVY,     &MEDIASUBTYPE_YV12,
            &MEDIASUBTYPE_YVYU,   &MEDIASUBTYPE_IYU2,   &MEDIASUBTYPE_IYU1,     &MEDIASUBTYPE_Y41P,
            &MEDIASUBTYPE_YVU9,   &MEDIASUBTYPE_IY41,   &MEDIASUBTYPE_IUYV,     &MEDIASUBTYPE_I420,
            &MEDIASUBTYPE_IYUV,   &MEDIASUBTYPE_V210,   &MEDIASUBTYPE_v210,     &MEDIASUBTYPE_NV12,
            &MEDIASUBTYPE_Y800,   &MEDIASUBTYPE_P010,   &MEDIASUBTYPE_ARGB1555, &MEDIASUBTYPE_YUYV,
            &MEDIASUBTYPE_PCM,    &MEDIASUBTYPE_WAVE,   &MEDIASUBTYPE_Avi,      &GUID_NULL,
        };
        return *kSubtypes[Below(sizeof(kSubtypes) / sizeof(kSubtypes[0]))];
    }

private:
    template <typename T>
    static void Put(std::vector<BYTE>* bytes, ULONG offset, const T& value) {
        // Stops at the block's end, so a field may be written in part: with the header at 48, a
        // block of 60 bytes gets its size, width and height and nothing more.
        for (ULONG i = 0; i < sizeof(T) && offset + i < bytes->size(); ++i) {
            (*bytes)[offset + i] = reinterpret_cast<const BYTE*>(&value)[i];
        }
    }

    // The standard fixes this engine's sequence for a seed, and Any uses it raw, without a
    // distribution whose results may differ between libraries. An added or moved draw changes all
    // the values after it.
    std::mt19937 m_random;
};

// One hostile type: fields and a guarded block of exactly its size, or a
// size with no block at all.
class HostileType {
public:
    HostileType(const GUID& major, const GUID& subtype, const GUID& format, const std::vector<BYTE>& block,
                bool missingBlock)
        : m_bytes(block), m_missing(missingBlock) {
        type.majortype = major;
        type.subtype = subtype;
        type.formattype = format;
        type.bFixedSizeSamples = TRUE;
        type.lSampleSize = 1;
        // Set even when the block is missing, which leaves a null pbFormat beside a size that is
        // not zero.
        type.cbFormat = static_cast<ULONG>(block.size());
        if (!missingBlock) {
            // m_block owns these bytes, so an operation that frees or replaces a block must not be
            // given this type; those work on a CopyTo copy.
            m_block = std::make_unique<GuardedBytes>(block);
            type.pbFormat = m_block->Data();
        }
    }

    // The same type in a CMediaType whose block the task allocator holds.
    void CopyTo(CMediaType* copy) const {
        // Frees the old block first, since the assignment below overwrites the pointer to it. That
        // assignment copies the plain struct, so pbFormat must then be cleared, or the copy would
        // free the guarded block as its own.
        FreeMediaType(*copy);
        static_cast<AM_MEDIA_TYPE&>(*copy) = type;
        copy->pbFormat = nullptr;
        if (m_missing) return;
        // The length goes back to 0 to agree with the null pointer until SetFormat brings the
        // bytes; an empty block stays that way.
        copy->cbFormat = 0;
        if (!m_bytes.empty()) copy->SetFormat(m_bytes.data(), static_cast<ULONG>(m_bytes.size()));
    }

    bool HasBlock() const { return !m_missing; }
    // Compares the block with the bytes it was built from, so it is of use only until
    // WriteOperations changes that block on purpose.
    bool Intact() const { return m_missing || memcmp(type.pbFormat, m_bytes.data(), m_bytes.size()) == 0; }

    AM_MEDIA_TYPE type{};

private:
    std::vector<BYTE> m_bytes;
    bool m_missing;
    std::unique_ptr<GuardedBytes> m_block;
};

// A hostile type of the given format and size.
std::unique_ptr<HostileType> MakeHostile(const FormatCase& format, ULONG size, FieldSource* fields) {
    const GUID major = fields->Below(8) == 0 ? MEDIATYPE_Audio : MEDIATYPE_Video;
    const GUID subtype = fields->Subtype();
    const bool missingBlock = size > 0 && fields->Below(40) == 0;
    return std::make_unique<HostileType>(major, subtype, *format.format, fields->Block(size, format.headerOffset),
                                         missingBlock);
}

bool InsideBlock(const void* pointer, size_t bytes, const AM_MEDIA_TYPE& type) {
    const BYTE* at = static_cast<const BYTE*>(pointer);
    // A count of 0 accepts a pointer to the very end of the block, which a colour table without
    // entries may have.
    return at >= type.pbFormat && at + bytes <= type.pbFormat + type.cbFormat;
}

void ReadOperations(const HostileType& hostile, FieldSource* fields) {
    const AM_MEDIA_TYPE* type = &hostile.type;
    // These answers are not compared: the check is that a read past the block hits its no-access
    // page.
    GetColorFormat(type);
    HasGreyPalette(type);
    IsRgbSubtype(type);
    IsBottomUpRgb(type);
    FormatBlockHoldsPalette(type);
    GetFrameRate(type);

    LONG a = 0, b = 0, c = 0, d = 0;
    EXPECT_TRUE(OneOf(GetPictureSizeAndAspect(type, &a, &b, &c, &d), {S_OK, E_UNEXPECTED, E_INVALIDARG}));
    EXPECT_TRUE(OneOf(GetPixelAspectRatio(type, &a, &b), {S_OK, E_UNEXPECTED, E_INVALIDARG}));
    EXPECT_TRUE(OneOf(CheckVideoMediaType(type, fields->Any(), static_cast<int>(fields->Below(3))),
                      {S_OK, VFW_E_TYPE_NOT_ACCEPTED, VFW_E_INVALID_MEDIA_TYPE}));
    EXPECT_TRUE(OneOf(GetVideoTargetLayout(type, &a, &b, &c, &d), {S_OK, E_INVALIDARG}));
    DWORD size = 0;
    EXPECT_TRUE(OneOf(GetAlignedImageSize(type, &size), {S_OK, E_UNEXPECTED, E_INVALIDARG, VFW_E_INVALID_MEDIA_TYPE}));
    EXPECT_TRUE(OneOf(CheckAudioMediaType(type, fields->Any()), {S_OK, VFW_E_TYPE_NOT_ACCEPTED}));
    RECT source, target;
    GetVideoRectangles(type, &source, &target);

    const REFERENCE_TIME* field = GetAvgTimePerFrameField(type);
    EXPECT_TRUE(!field || InsideBlock(field, sizeof(REFERENCE_TIME), *type));
    const BYTE* colours = GetVideoColorTable(type);
    EXPECT_TRUE(!colours || InsideBlock(colours, 0, *type));
    EXPECT_TRUE(hostile.Intact());
}

// Refusals leave the caller's destination as it was.
void HeaderOperations(const HostileType& hostile, FieldSource* fields) {
    const BOOL palette = fields->Below(2);
    GuardedBytes info(sizeof(VIDEOINFO), 0xCD);
    const std::vector<BYTE> before(info.Data(), info.Data() + info.Size());
    HRESULT hr = GetVideoInfoHeader(&hostile.type, reinterpret_cast<VIDEOINFO*>(info.Data()), palette);
    EXPECT_TRUE(OneOf(hr, {S_OK, E_INVALIDARG, VFW_E_INVALID_MEDIA_TYPE}));
    if (FAILED(hr)) {
        EXPECT_EQ(0, memcmp(before.data(), info.Data(), before.size()));
    }

    GuardedBytes info2(kVideoInfoHeader2DestinationBytes, 0xCD);
    hr = GetVideoInfoHeader2(&hostile.type, reinterpret_cast<VIDEOINFOHEADER2*>(info2.Data()), palette);
    EXPECT_TRUE(OneOf(hr, {S_OK, E_INVALIDARG, VFW_E_INVALID_MEDIA_TYPE}));
    if (FAILED(hr)) {
        // The copy of the first buffer serves here too, since both began as 0xCD; info2 must be no
        // shorter than a VIDEOINFO for this comparison.
        EXPECT_EQ(0, memcmp(before.data(), info2.Data(), before.size()));
    }
    EXPECT_TRUE(hostile.Intact());
}

void ConversionOperations(const HostileType& hostile, FieldSource* fields) {
    const BOOL aspect = fields->Below(2);
    CMediaType converted;
    // A valid type with its own block goes in first, so a refusal that had already freed or
    // cleared the destination would differ from the sentinel.
    FillType(Info().Bits(8, BI_RGB).Palette(16, 1), &converted);
    const TypeSnapshot sentinel(converted);
    const HRESULT toInfo = ToVideoInfoMediaType(&hostile.type, &converted, aspect);
    EXPECT_TRUE(OneOf(toInfo, {S_OK, E_POINTER, E_OUTOFMEMORY, VFW_E_INVALID_MEDIA_TYPE, E_INVALIDARG}));
    if (FAILED(toInfo)) {
        EXPECT_TRUE(TypeSnapshot(converted) == sentinel);
    }
    EXPECT_TRUE(hostile.Intact());

    // In place, the same answer and the same type (or nothing changed).
    CMediaType inPlace;
    hostile.CopyTo(&inPlace);
    const TypeSnapshot original(inPlace);
    const HRESULT inPlaceInfo = MakeVideoInfoInPlace(&inPlace, aspect);
    EXPECT_TRUE(OneOf(inPlaceInfo, {S_OK, E_POINTER, E_OUTOFMEMORY, VFW_E_INVALID_MEDIA_TYPE, E_INVALIDARG}));
    if (SUCCEEDED(inPlaceInfo)) {
        // Compared in one direction: success in place requires that the converting copy succeeded
        // too, while a refusal in place has only to leave the type unchanged.
        EXPECT_EQ(S_OK, toInfo);
        // A copy of a type without its block has no size (CopyMediaType).
        if (hostile.HasBlock()) {
            EXPECT_TRUE(TypeSnapshot(inPlace).SameContent(TypeSnapshot(converted)));
        }
    } else {
        EXPECT_TRUE(TypeSnapshot(inPlace) == original);
    }

    hostile.CopyTo(&inPlace);
    const ULONG length = inPlace.cbFormat;
    const GUID format = inPlace.formattype;
    const HRESULT inPlaceInfo2 = MakeVideoInfo2InPlace(&inPlace);
    EXPECT_TRUE(OneOf(inPlaceInfo2, {S_OK, E_POINTER, E_OUTOFMEMORY, VFW_E_INVALID_MEDIA_TYPE}));
    if (FAILED(inPlaceInfo2)) {
        EXPECT_TRUE(TypeSnapshot(inPlace) == original);
    } else if (IsEqualGUID(format, FORMAT_VideoInfo)) {
        // A VIDEOINFOHEADER2 is 112 bytes against 88, so the block grows by 24 and what follows
        // the header keeps its length.
        EXPECT_EQ(length + 24, inPlace.cbFormat);
    } else if (IsEqualGUID(format, FORMAT_KGRYVideoInfo)) {
        // Here the block shrinks: 144 bytes would become 112.
        EXPECT_EQ(length - 32, inPlace.cbFormat);
    }

    hostile.CopyTo(&inPlace);
    const HRESULT aspectSet = SetPictureAspect(&inPlace, static_cast<LONG>(fields->Any() % 20), 9);
    EXPECT_TRUE(OneOf(aspectSet, {S_OK, E_POINTER, E_OUTOFMEMORY, VFW_E_INVALIDMEDIATYPE, VFW_E_INVALID_MEDIA_TYPE}));
    if (FAILED(aspectSet)) {
        EXPECT_TRUE(TypeSnapshot(inPlace) == original);
    }
}

// Operations that write into one type from another: both hostile.
void WriteOperations(HostileType* hostile, HostileType* other, FieldSource* fields) {
    AM_MEDIA_TYPE* type = &hostile->type;
    TypeSnapshot before(*type);
    HRESULT hr = CopyMediaTypePalette(type, &other->type);
    EXPECT_TRUE(OneOf(hr, {S_OK, E_INVALIDARG, VFW_E_INVALID_MEDIA_TYPE}));
    if (FAILED(hr)) {
        EXPECT_TRUE(TypeSnapshot(*type) == before);
    }

    before = TypeSnapshot(*type);
    hr = ApplyVideoInfo2Geometry(type, &other->type);
    EXPECT_TRUE(OneOf(hr, {S_OK, E_UNEXPECTED, E_POINTER, E_INVALIDARG}));
    if (FAILED(hr)) {
        EXPECT_TRUE(TypeSnapshot(*type) == before);
    }

    EXPECT_TRUE(OneOf(SetAvgTimePerFrame(type, 333667), {S_OK, VFW_E_INVALID_MEDIA_TYPE}));
    FixNtscFrameDuration(type);

    // From 0 to 4095 bytes, however large the picture claims to be; the buffer is exactly this
    // long, so one byte too many hits the no-access page.
    const LONG length = static_cast<LONG>(fields->Below(4096));
    GuardedBytes buffer(static_cast<ULONG>(length), 0xEE);
    FillBlackBuffer(type, buffer.Data(), length);
}

void BuildOperation(FieldSource* fields) {
    static const GUID* const kTargets[] = {&FORMAT_VideoInfo, &FORMAT_VideoInfo2, &FORMAT_None, &GUID_NULL};
    CMediaType type;
    type.SetFormatType(kTargets[fields->Below(4)]);
    const ColorFormat code = static_cast<ColorFormat>(static_cast<int>(fields->Below(32)) - 1);
    // Widths and heights that make frames of a reasonable size.
    const LONG width = static_cast<LONG>(fields->Below(2000)) - 10;
    // From -10 to 1989, so negative and zero sizes occur too, while the largest frame stays below
    // 16 MB at 32 bits a pixel.
    const LONG height = static_cast<LONG>(fields->Below(2000)) - 10;
    const TypeSnapshot before(type);
    const HRESULT hr = BuildVideoMediaType(&type, &MEDIASUBTYPE_RGB24, width, height, fields->Any(), code);
    EXPECT_TRUE(OneOf(hr, {S_OK, E_INVALIDARG, VFW_E_TYPE_NOT_ACCEPTED, E_OUTOFMEMORY}));
    if (FAILED(hr)) {
        EXPECT_TRUE(TypeSnapshot(type) == before);
    }
}

class HostileBlocksTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(HostileBlocksTest, StayInsideAndAnswerAsSpecified) {
    const FormatCase& format = GetParam();
    // Has to come before the first allocation it is to watch, and outlives the types made in the
    // loop.
    TaskMemoryGuard guard;
    ASSERT_EQ(S_OK, guard.Result());
    {
        // The guards are in place: allocated blocks end at no-access pages.
        void* probe = CoTaskMemAlloc(100);
        // Without this check, a guard that was not in force would let the whole test pass without
        // proving anything.
        ASSERT_TRUE(EndsAtNoAccessPage(probe, 100));
        CoTaskMemFree(probe);
        GuardedBytes bytes(100, 0);
        ASSERT_TRUE(EndsAtNoAccessPage(bytes.Data(), 100));
    }

    FieldSource fields(kSeed + static_cast<unsigned>(&format - kFormats));
    const size_t formatCount = sizeof(kFormats) / sizeof(kFormats[0]);
    // Stops after the first size with a failure, non-fatal ones included, so the trace names one
    // block and not hundreds.
    for (ULONG size = 0; size <= kLargestBlock && !HasFailure(); ++size) {
        SCOPED_TRACE(testing::Message() << format.name << " block of " << size);
        std::unique_ptr<HostileType> hostile = MakeHostile(format, size, &fields);
        // The order matters: the first three groups compare the block with its original bytes,
        // which WriteOperations then changes.
        ReadOperations(*hostile, &fields);
        HeaderOperations(*hostile, &fields);
        ConversionOperations(*hostile, &fields);
        // A second type of any format, each written from the other.
        std::unique_ptr<HostileType> other =
            MakeHostile(kFormats[fields.Below(formatCount)], fields.Below(kLargestBlock + 1), &fields);
        WriteOperations(hostile.get(), other.get(), &fields);
        WriteOperations(other.get(), hostile.get(), &fields);
        BuildOperation(&fields);
    }
    // The types of all rounds are gone here, so a block still counted was leaked by an operation.
    EXPECT_EQ(0, guard.Outstanding());
}

// GoogleTest needs these names to be unique and made of letters, digits or underscores, so a new
// entry in kFormats needs such a name.
INSTANTIATE_TEST_SUITE_P(Media, HostileBlocksTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

}  // namespace
