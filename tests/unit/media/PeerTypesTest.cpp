// The media types that Wine's graph really offers: the AVI Splitter's types
// for ffmpeg-made AVIs, and the decoded types of the decoding parser that
// intelligent connection puts behind a File Source. The operations must read
// them as the peers meant them: the image size each peer states, the accepted
// formats, bottom-up RGB, square pixels, conversions that come back intact.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <dshow.h>

#include <comsupport/ComPtr.h>
#include <dshowbase/MediaType.h>

#include "ComInit.h"
#include "MediaTestHelpers.h"
#include "PinLookup.h"
#include "TestPaths.h"
#include "common/media/ColorFormats.h"
#include "common/media/FormatBlockConversion.h"
#include "common/media/MediaGuids.h"
#include "common/media/MediaTypeAccess.h"
#include "common/media/VideoMediaTypes.h"

using comsupport::ComPtr;
using mediatest::TypeSnapshot;

namespace {

// Collects copies, so the result stays valid after the pin and its graph are gone. A null pin or a
// refused enumeration gives an empty list, which the tests have to rule out themselves.
std::vector<CMediaType> OfferedTypes(IPin* pin) {
    std::vector<CMediaType> types;
    ComPtr<IEnumMediaTypes> offered;
    if (!pin || FAILED(pin->EnumMediaTypes(offered.ReleaseAndGetAddressOf()))) return types;
    AM_MEDIA_TYPE* type = nullptr;
    // Next answers S_FALSE at the end, which is a success code too; a test with SUCCEEDED would
    // not stop there. The fetched count may be null because only one type is asked for at a time.
    while (offered->Next(1, &type, nullptr) == S_OK) {
        types.emplace_back(*type);
        // The enumerator hands over ownership of the structure and its format block. The list has
        // to hold its own copy by now, because both are freed here.
        DeleteMediaType(type);
    }
    return types;
}

// The filter registered for AVI streams other than the AVI Splitter.
CLSID DecodingParser() {
    // GUID_NULL stands for "none found": no mapper, no match, or no match besides the AVI
    // Splitter. The caller asserts against it.
    CLSID parser = GUID_NULL;
    ComPtr<IFilterMapper2> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                mapper.ReleaseAndGetVoidAddress()))) {
        return parser;
    }
    // One pair of major type and subtype; the count of 1 passed below counts pairs, not GUIDs.
    const GUID input[2] = {MEDIATYPE_Stream, MEDIASUBTYPE_Avi};
    ComPtr<IEnumMoniker> filters;
    // The merit limit leaves out filters registered at MERIT_DO_NOT_USE or below. An input pin
    // that takes the AVI stream and an output pin of whatever type are both required, which keeps
    // out filters that only consume. S_OK is compared exactly, so another success code ends the
    // search as well.
    if (mapper->EnumMatchingFilters(filters.ReleaseAndGetAddressOf(), 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE, 1, input,
                                    nullptr, nullptr, FALSE, TRUE, 0, nullptr, nullptr, nullptr) != S_OK) {
        return parser;
    }
    ComPtr<IMoniker> moniker;
    while (filters->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReleaseAndGetVoidAddress())))
            continue;
        VARIANT value;
        // Read looks at the type the VARIANT comes in with; VT_EMPTY leaves the choice of type to
        // the property bag.
        VariantInit(&value);
        CLSID clsid = GUID_NULL;
        // If the value cannot be read or is no string, clsid stays GUID_NULL and the filter is
        // passed over below.
        if (SUCCEEDED(bag->Read(L"CLSID", &value, nullptr)) && value.vt == VT_BSTR)
            CLSIDFromString(value.bstrVal, &clsid);
        // Frees the string before the return below can leave the loop.
        VariantClear(&value);
        if (!IsEqualGUID(clsid, GUID_NULL) && !IsEqualGUID(clsid, CLSID_AviSplitter)) return clsid;
    }
    return parser;
}

// File Source -> the parser, in a graph of their own; the types of the
// parser's first output pin.
std::vector<CMediaType> TypesBehind(const CLSID& parserClass, const wchar_t* file) {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source, parser;
    ComPtr<IFileSourceFilter> fileSource;
    // The checks here are EXPECT and not ASSERT, because a fatal assertion returns without a value
    // and this function has to return a list. The test for null pointers further down does the
    // stopping instead.
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     graph.ReleaseAndGetVoidAddress()));
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     source.ReleaseAndGetVoidAddress()));
    EXPECT_EQ(S_OK, CoCreateInstance(parserClass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     parser.ReleaseAndGetVoidAddress()));
    if (!graph || !source || !parser || FAILED(source.As(IID_IFileSourceFilter, &fileSource))) return {};
    // The file is loaded before the pins are connected, because the stream type the source offers
    // depends on the file.
    EXPECT_EQ(S_OK, fileSource->Load(MediaPath(file).c_str(), nullptr));
    EXPECT_EQ(S_OK, graph->AddFilter(source.Get(), L"Source"));
    EXPECT_EQ(S_OK, graph->AddFilter(parser.Get(), L"Parser"));
    // ConnectDirect puts no other filter in between, so the types read next are those of this very
    // parser. Both filters must already be in the graph. The pins returned by FirstPin live until
    // the end of the statement.
    EXPECT_EQ(S_OK, graph->ConnectDirect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                                         FirstPin(parser.Get(), PINDIR_INPUT).Get(), nullptr));
    // Read while the parser is connected, since what it can offer depends on the stream it has
    // found at its input.
    std::vector<CMediaType> types = OfferedTypes(FirstPin(parser.Get(), PINDIR_OUTPUT).Get());
    graph->Abort();
    return types;
}

// What one offered type must give.
struct Expected {
    const GUID* subtype;
    // CF_UNKNOWN also switches off the size and stride checks in CheckOfferedType.
    ColorFormat code;
    bool accepted;  // by CheckVideoMediaType with every format of the mask
};

// Three kinds of row: formats that are known and accepted, formats that are known but refused
// (YVYU, I420, NV12), and AYUV, which has no code here at all. Each subtype occurs once, so the
// order of the rows does not matter.
const Expected kDecoded[] = {
    {&MEDIASUBTYPE_RGB24, CF_RGB24, true},   {&MEDIASUBTYPE_RGB32, CF_RGB32, true},
    {&MEDIASUBTYPE_ARGB32, CF_ARGB32, true}, {&MEDIASUBTYPE_RGB565, CF_RGB565, true},
    {&MEDIASUBTYPE_RGB555, CF_RGB555, true}, {&MEDIASUBTYPE_YUY2, CF_YUY2, true},
    {&MEDIASUBTYPE_UYVY, CF_UYVY, true},     {&MEDIASUBTYPE_YV12, CF_YV12, true},
    {&MEDIASUBTYPE_YVYU, CF_YVYU, false},    {&MEDIASUBTYPE_I420, CF_I420, false},
    {&MEDIASUBTYPE_NV12, CF_NV12, false},    {&MEDIASUBTYPE_AYUV, CF_UNKNOWN, false},
};

// The pointer leads into the constant table and stays valid. Null means the subtype has no row,
// and the callers assert on that before they use it.
const Expected* ExpectedFor(const AM_MEDIA_TYPE& type) {
    for (const Expected& expected : kDecoded) {
        if (IsEqualGUID(*expected.subtype, type.subtype)) return &expected;
    }
    return nullptr;
}

// Every operation's reading of one offered type of a LONG x LONG picture.
void CheckOfferedType(const CMediaType& offered, const Expected& expected, LONG width, LONG height) {
    const AM_MEDIA_TYPE* type = &offered;
    // The format block is cast to VIDEOINFOHEADER further down, so another layout has to end the
    // check here. A fatal assertion leaves only this function, not the test that called it.
    ASSERT_TRUE(IsEqualGUID(FORMAT_VideoInfo, type->formattype));
    EXPECT_EQ(expected.code, GetColorFormat(type));
    EXPECT_EQ(expected.accepted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED,
              CheckVideoMediaType(type, VIDEO_ACCEPT_ALL, VIDEO_LAYOUT_VIDEOINFO));
    // With only the other layout allowed, even an accepted subtype must be refused.
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, CheckVideoMediaType(type, VIDEO_ACCEPT_ALL, VIDEO_LAYOUT_VIDEOINFO2));

    LONG w = 0, h = 0, aspectX = 0, aspectY = 0;
    ASSERT_EQ(S_OK, GetPictureSizeAndAspect(type, &w, &h, &aspectX, &aspectY));
    EXPECT_EQ(width, w);
    // Wine delivers every picture bottom-up.
    EXPECT_EQ(height, h);
    // Comparing with FALSE first turns both results into bool, so two different nonzero BOOL
    // values still count as equal. A YUV type has a positive height as well but must not be
    // reported as bottom-up RGB.
    EXPECT_EQ(IsRgbSubtype(type) != FALSE, IsBottomUpRgb(type) != FALSE);
    LONG pixelX = 0, pixelY = 0;
    EXPECT_EQ(S_OK, GetPixelAspectRatio(type, &pixelX, &pixelY));
    EXPECT_EQ(1, pixelX);
    EXPECT_EQ(1, pixelY);
    RECT source, target;
    EXPECT_FALSE(GetVideoRectangles(type, &source, &target));

    const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
    if (expected.code != CF_UNKNOWN) {
        LONG stride = 0;
        DWORD imageSize = 0;
        // The computed size must match what the peer states. For RGB24 of 33 x 16 a row has 99
        // bytes, padded to 100, which makes 1600 bytes.
        ASSERT_EQ(S_OK, GetStrideAndImageSize(expected.code, w, h, &stride, &imageSize));
        EXPECT_EQ(header.biSizeImage, imageSize);
        DWORD aligned = 0;
        EXPECT_EQ(S_OK, GetAlignedImageSize(type, &aligned));
        EXPECT_EQ(header.biSizeImage, aligned);
        LONG visibleWidth = 0, visibleHeight = 0, rowStride = 0, rows = 0;
        EXPECT_EQ(S_OK, GetVideoTargetLayout(type, &visibleWidth, &visibleHeight, &rowStride, &rows));
        EXPECT_EQ(width, visibleWidth);
        EXPECT_EQ(height, rows);
        EXPECT_EQ(stride, rowStride);
    }

    // Into a VIDEOINFOHEADER2 and back: the peer's block as it was.
    CMediaType roundTrip(offered);
    // Works on a copy, so that the offered type remains as the reference for the final comparison.
    ASSERT_EQ(S_OK, MakeVideoInfo2InPlace(&roundTrip));
    // The larger header has 112 bytes instead of 88; whatever follows the header must be carried
    // along.
    EXPECT_EQ(offered.cbFormat + 24, roundTrip.cbFormat);
    const VIDEOINFOHEADER2& info2 = *reinterpret_cast<const VIDEOINFOHEADER2*>(roundTrip.pbFormat);
    // A VIDEOINFOHEADER states no aspect, so the picture size itself is filled in, which means
    // square pixels.
    EXPECT_EQ(static_cast<DWORD>(width), info2.dwPictAspectRatioX);
    EXPECT_EQ(static_cast<DWORD>(height), info2.dwPictAspectRatioY);
    EXPECT_EQ(expected.accepted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED,
              CheckVideoMediaType(&roundTrip, VIDEO_ACCEPT_ALL, VIDEO_LAYOUT_VIDEOINFO2));
    // info2 refers into the block that this call rewrites, so it must not be used from here on.
    ASSERT_EQ(S_OK, MakeVideoInfoInPlace(&roundTrip, FALSE));
    EXPECT_TRUE(TypeSnapshot(roundTrip).SameContent(TypeSnapshot(offered)));
}

TEST(PeerTypesTest, TheSplittersTypesOfFfmpegAvis) {
    // Declared first and so destroyed last, after the COM objects of the test are released.
    ComInit com;
    const struct {
        const wchar_t* file;
        const GUID* subtype;
        LONG width;
        LONG height;
    } files[] = {
        {L"rgb24-320x240.avi", &MEDIASUBTYPE_RGB24, 320, 240},
        {L"rgb24-33x16.avi", &MEDIASUBTYPE_RGB24, 33, 16},
        {L"rgb32-64x48.avi", &MEDIASUBTYPE_RGB32, 64, 48},
        {L"yuy2-64x48.avi", &MEDIASUBTYPE_YUY2, 64, 48},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(std::string(file.file, file.file + wcslen(file.file)));
        std::vector<CMediaType> types = TypesBehind(CLSID_AviSplitter, file.file);
        // Also guards the uses of types[0] below; an empty list would otherwise be read past its
        // end.
        ASSERT_EQ(1u, types.size());
        ASSERT_TRUE(IsEqualGUID(*file.subtype, types[0].subtype));
        // Just the 88 bytes of the header: no palette and no masks follow it.
        ASSERT_EQ(88u, types[0].cbFormat);
        const Expected* expected = ExpectedFor(types[0]);
        ASSERT_TRUE(expected);
        CheckOfferedType(types[0], *expected, file.width, file.height);
    }
}

TEST(PeerTypesTest, TheDecodingParsersTypes) {
    ComInit com;
    const CLSID parser = DecodingParser();
    ASSERT_FALSE(IsEqualGUID(GUID_NULL, parser));
    std::vector<CMediaType> types = TypesBehind(parser, L"rgb24-320x240.avi");
    // Among them the formats that the frame saving filter itself takes.
    size_t found = 0;
    for (const GUID* wanted : {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_YUY2}) {
        for (const CMediaType& type : types) found += IsEqualGUID(*wanted, type.subtype) ? 1 : 0;
    }
    // Each of the four formats offered once gives 4, and repeated offers only raise the sum. An
    // empty list gives 0 and fails here, while the loop below would have nothing to check.
    EXPECT_LE(4u, found);
    for (const CMediaType& type : types) {
        const Expected* expected = ExpectedFor(type);
        SCOPED_TRACE(testing::Message() << std::hex << type.subtype.Data1);
        // A type that the parser offers without a row in kDecoded fails the test, so the table has
        // to grow with the parser.
        ASSERT_TRUE(expected) << "a type the table does not know";
        CheckOfferedType(type, *expected, 320, 240);
    }
}

}  // namespace
