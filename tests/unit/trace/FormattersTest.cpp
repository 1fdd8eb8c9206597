// Codes, numbers, variants, samples, pins and filters in words, and the
// rings of buffers that hold the texts.
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <dshow.h>
#include <dvdevcod.h>

#include "GraphStubs.h"
#include "TraceFixture.h"
#include "common/trace/ErrorNames.h"
#include "common/trace/GraphDescriptions.h"
#include "common/trace/ValueFormatters.h"

namespace {

// One text and the trace flags it is made under. make is a function because the text depends on
// the flags: it has to run inside the test, after Switch, and not while the table is being built.
// Its std::string result is a copy, so later use of the formatter's buffers cannot change it.
struct TextCase {
    const char* name;
    DWORD flags;
    std::function<std::string()> make;
    std::string text;
};

// Sets the value through the 8-byte member of the union, so smaller types see its low bytes: VT_I4
// with 0xFFFFFFFE reads as -2, and VT_I1 with 0xFF as -1. The memset clears the reserved fields as
// well.
VARIANT Variant(VARTYPE type, ULONGLONG bits) {
    VARIANT value;
    memset(&value, 0, sizeof(value));
    value.vt = type;
    value.ullVal = bits;
    return value;
}

// Takes the variant by value so that a temporary can be passed and still has an address for
// FormatVariant.
std::string VariantText(VARIANT value) { return FormatVariant(&value); }

const DWORD kOn = TraceFixture::kOn;
// Without TRACE_ENABLED. Durations and error names come out empty under it, while an event's text
// keeps its frame, as in "01:23:45.480[]".
const DWORD kOff = TRACE_DIGIT_GROUPS | TRACE_TO_DEBUGGER;
// Enabled but without TRACE_DIGIT_GROUPS, which makes FormatInt64Human write sizes: 20480 / 1024
// gives "20KB" and 1572864 / 1048576 gives "1.500MB". The value 1024000 is already shown in
// megabytes, and its 0.9765 is cut to "0.976MB", not rounded.
const DWORD kBytes = TRACE_ENABLED | TRACE_TO_DEBUGGER;

// clang-format off
const TextCase kTextCases[] = {
    // HRESULTs: Winsock and toolkit ranges, rows, the rest in hexadecimal.
    {"WinsockHResult", kOn, [] { return std::string(HResultToString(0x8007274C)).substr(0, 15); },
     "WSAETIMEDOUT = "},
    {"WinsockHResultBelowTheTable", kOn, [] { return HResultToString(0x80072710); },
     "Unknown Winsock error (10000=0x00002710)"},
    {"ToolkitHResult", kOn, [] { return HResultToString(0x8005F5CA); }, "KOVAKIT Raster Error (-1482)"},
    {"NamedHResult", kOn, [] { return HResultToString(E_FAIL); }, "E_FAIL"},
    {"Win32HResult", kOn, [] { return HResultToString(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)); },
     "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)"},
    {"OwnHResult", kOn, [] { return HResultToString(0x8005003A); },
     "KVMM_E_RTSP_BAD_MEDIATYPE - The RTSP server is unable of streaming this type of file. This error is generated "
     "by the server, not the KOVA filter."},
    {"BaseClassHResult", kOn, [] { return HResultToString(static_cast<HRESULT>(0xFEDCBA97)); },
     "E_ABORTED_BY_THIS_FILTER"},
    {"DelayLoadHResult", kOn, [] { return HResultToString(static_cast<HRESULT>(0xC06D007E)); },
     "VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND) - One or more delay loaded modules are missing"},
    {"DescribedHResult", kOn, [] { return HResultToString(0x000401E8); },
     "MK_S_ASYNCHRONOUS - Operation succeeded, but will complete asynchronously"},
    {"FailedSaveHResult", kOn, [] { return HResultToString(static_cast<HRESULT>(0x80030103)); }, "0x80030103"},
    {"LongNameHResult", kOn, [] { return HResultToString(HRESULT_FROM_WIN32(206)); }, "0x800700CE"},
    {"ErrorNameOn", kOn, [] { return GetErrorName(E_FAIL); }, "E_FAIL"},
    {"ErrorNameOff", kOff, [] { return GetErrorName(E_FAIL); }, ""},
    // Winsock.
    {"WinsockError", kOn, [] { return std::string(WinsockErrorName(0x2714)).substr(0, 11); }, "WSAEINTR = "},
    {"UnknownWinsockError", kOn, [] { return WinsockErrorName(0x2710); }, "Unknown Winsock error (10000=0x00002710)"},
    {"UnknownWinsockErrorWholeValue", kOn, [] { return WinsockErrorName(0x12710); },
     "Unknown Winsock error (75536=0x00012710)"},
    {"WinsockEvents", kOn, [] { return WinsockEventNames(0x03); }, "FD_READ | FD_WRITE"},
    {"WinsockEventsAndTheRest", kOn, [] { return WinsockEventNames(0x41); }, "FD_READ | 0x00000040"},
    {"WinsockEventsNone", kOn, [] { return WinsockEventNames(0); }, "0x00000000"},
    {"WinsockEventsOnlyUnnamed", kOn, [] { return WinsockEventNames(0x40); }, "0x00000040"},
    {"WinsockEventsAllInOrder", kOn, [] { return WinsockEventNames(0x3F); },
     "FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE | FD_OOB | FD_ACCEPT"},
    // Events, messages, states.
    {"EventCode", kOn, [] { return EventCodeName(EC_COMPLETE); }, "EC_COMPLETE"},
    {"UnknownEventCode", kOn, [] { return EventCodeName(0x99); }, "0x00000099"},
    {"WindowMessage", kOn, [] { return WindowMessageName(WM_TIMER); }, "WM_TIMER"},
    {"UnknownWindowMessage", kOn, [] { return WindowMessageName(0x0401); }, "0x00000401"},
    {"RegisteredWindowMessage", kOn,
     [] {
         // The system picks this number at run time, so the expected text cannot stand in the
         // table. The function compares for itself and returns "same", or else the text it
         // expected, which then shows in the failure message.
         const UINT message = RegisterWindowMessageA("KVTraceTestMessage");
         char expected[64];
         snprintf(expected, sizeof(expected), "Reg(0x%08X)=KVTraceTestMessage", message);
         return std::string(WindowMessageName(message)) == expected ? std::string("same") : expected;
     },
     "same"},
    {"DvdDomain", kOn, [] { return DvdDomainName(4); }, "DVD_DOMAIN_Title"},
    {"UnknownDvdDomain", kOn, [] { return DvdDomainName(9); }, "Unknown domain (9)"},
    {"FilterStates", kOn,
     [] { return std::string(FilterStateName(0)) + FilterStateName(1) + FilterStateName(2); },
     "StoppedPausedRunning"},
    {"UnknownFilterState", kOn, [] { return FilterStateName(7); }, "Unknown (7)"},
    {"DllReasons", kOn,
     [] { return std::string(DllReasonName(0)) + "," + DllReasonName(3) + "," + DllReasonName(5); },
     "DLL_PROCESS_DETACH,DLL_THREAD_DETACH,Unknown"},
    {"EventWithParameters", kOn, [] { return EventDescription(EC_ERRORABORT, static_cast<LONG_PTR>(0x80030103), 0); },
     "(EC_ERRORABORT, 0x80030103[-2147286781], 0x00000000[0])"},
    {"VideoSizeEvent", kOn, [] { return EventDescription(EC_VIDEO_SIZE_CHANGED, MAKELONG(640, 480), 0); },
     "(EC_VIDEO_SIZE_CHANGED, 640 x 480)"},
    {"DvdDomainEvent", kOn, [] { return EventDescription(EC_DVD_DOMAIN_CHANGE, 4, 0); },
     "(EC_DVD_DOMAIN_CHANGE, DVD_DOMAIN_Title)"},
    {"UnknownDvdDomainEvent", kOn, [] { return EventDescription(EC_DVD_DOMAIN_CHANGE, 9, 0); },
     "(EC_DVD_DOMAIN_CHANGE, Unknown domain (9))"},
    {"RenderDeviceEvent", kOn, [] { return EventDescription(EC_VMR_RENDERDEVICE_SET, 2, 0); },
     "(EC_VMR_RENDERDEVICE_SET, VMR_RENDER_DEVICE_VIDMEM)"},
    {"UnknownRenderDeviceEvent", kOn, [] { return EventDescription(EC_VMR_RENDERDEVICE_SET, 3, 0); },
     "(EC_VMR_RENDERDEVICE_SET, Unknown device (3))"},
    {"DvdTimeAt25", kOn, [] { return EventDescription(EC_DVD_CURRENT_TIME, 0x12452301, 0); },
     "(EC_DVD_CURRENT_TIME, 01:23:45.480[5025.480s])"},
    {"DvdTimeAt30", kOn, [] { return EventDescription(EC_DVD_CURRENT_TIME, 0x12452301, 1); },
     "(EC_DVD_CURRENT_TIME, 01:23:45.400[5025.400s])"},
    {"DvdTimeOff", kOff, [] { return EventDescription(EC_DVD_CURRENT_TIME, 0x12452301, 0); },
     "(EC_DVD_CURRENT_TIME, 01:23:45.480[])"},
    // Durations, only while tracing is on.
    {"Ms999", kOn, [] { return FormatMs64(999); }, "999ms"},
    {"Ms1000", kOn, [] { return FormatMs64(1000); }, "1.000s"},
    {"MsMinus999", kOn, [] { return FormatMs64(-999); }, "-999ms"},
    {"MsMinus1000", kOn, [] { return FormatMs64(-1000); }, "-1.000s"},
    {"MsMinus1500", kOn, [] { return FormatMs64(-1500); }, "-1.500s"},
    {"MsLarge", kOn, [] { return FormatMs64(123456789012LL); }, "123456789.012s"},
    {"MsOff", kOff, [] { return FormatMs64(1000); }, ""},
    // 64-bit values in digit groups, the initial state.
    {"Groups999", kOn, [] { return FormatInt64Human(999); }, "999"},
    {"GroupsMinus999", kOn, [] { return FormatInt64Human(-999); }, "-999"},
    {"Groups12345", kOn, [] { return FormatInt64Human(12345); }, "12 345"},
    {"GroupsMillion", kOn, [] { return FormatInt64Human(1000000); }, "1 000 000"},
    {"GroupsMinus1234", kOn, [] { return FormatInt64Human(-1234); }, "-1 234"},
    {"GroupsBillions", kOn, [] { return FormatInt64Human(1234567890); }, "1 234 567 890"},
    {"GroupsLarge", kOn, [] { return FormatInt64Human(12345678901234LL); }, "12345 678 901 234"},
    {"Max", kOn, [] { return FormatInt64Human(0x7FFFFFFFFFFFFFFFLL); }, "MAX_INT64"},
    {"HalfMax", kOn, [] { return FormatInt64Human(0x4000000000000000LL); }, "MAX_INT64/2+"},
    {"QuarterMax", kOn, [] { return FormatInt64Human(0x2000000000000000LL); }, "MAX_INT64/4+"},
    {"Min", kOn, [] { return FormatInt64Human(-0x7FFFFFFFFFFFFFFFLL); }, "MIN_INT64"},
    {"HalfMin", kOn, [] { return FormatInt64Human(-0x7FFFFFFFFFFFFFFFLL - 1); }, "MIN_INT64/2-"},
    // Byte sizes while TRACE_DIGIT_GROUPS is clear.
    {"Bytes9999", kBytes, [] { return FormatInt64Human(9999); }, "9999 bytes"},
    {"BytesMinus10000", kBytes, [] { return FormatInt64Human(-10000); }, "-10000 bytes"},
    {"Kilobytes", kBytes, [] { return FormatInt64Human(20480); }, "20KB"},
    {"MinusKilobytes", kBytes, [] { return FormatInt64Human(-20480); }, "-20KB"},
    {"Megabytes", kBytes, [] { return FormatInt64Human(1572864); }, "1.500MB"},
    {"MegabytesFrom1024000", kBytes, [] { return FormatInt64Human(1024000); }, "0.976MB"},
    {"MinusMegabytes", kBytes, [] { return FormatInt64Human(-1572864 - 1048576); }, "-2.500MB"},
    // Numbers and variants.
    {"Double", kOn, [] { return FormatDouble(1.5); }, "1.500000"},
    {"Int64", kOn, [] { return FormatInt64(-9223372036854775807LL - 1); }, "-9223372036854775808"},
    {"UInt64", kOn, [] { return FormatUInt64(18446744073709551615ULL); }, "18446744073709551615"},
    {"VariantI1", kOn, [] { return VariantText(Variant(VT_I1, 0xFF)); }, "-1"},
    {"VariantI4", kOn, [] { return VariantText(Variant(VT_I4, 0xFFFFFFFE)); }, "-2"},
    {"VariantUi8", kOn, [] { return VariantText(Variant(VT_UI8, ~0ULL)); }, "18446744073709551615"},
    {"VariantR8", kOn,
     [] {
         VARIANT value = Variant(VT_R8, 0);
         // Set as a double, because Variant would store the integer's bits, which mean another
         // number when read as VT_R8.
         value.dblVal = 1.5;
         return VariantText(value);
     },
     "1.500000"},
    {"VariantBstr", kOn,
     [] {
         VARIANT value = Variant(VT_BSTR, 0);
         value.bstrVal = SysAllocString(L"ab");
         // The std::string has to be made before VariantClear frees the BSTR, and the copy is what
         // the function returns.
         const std::string text = VariantText(value);
         VariantClear(&value);
         return text;
     },
     "ab"},
    {"VariantOther", kOn, [] { return VariantText(Variant(VT_BOOL, 0xFFFF)); }, "(Type=       B,val=0000FFFF)"},
    // Samples.
    {"SampleNull", kOn, [] { return SampleDescription(nullptr); }, "NULL"},
    {"SampleWithTimes", kOn,
     [] {
         // Times are in units of 100 ns: 10000000 is 1.000s and 10400000 is 1.040s. The last three
         // arguments are the size, the preroll flag and the sync point flag, as the expected text
         // shows.
         StubSample sample(S_OK, 10000000, 10400000, 100, false, true);
         return std::string(SampleDescription(&sample)) + " / " + SampleTimes(&sample);
     },
     "1.000s, 100, Sync / 1.000s, 1.040s"},
    {"SamplePreroll", kOn,
     [] {
         StubSample sample(S_OK, 0, 0, 5, true, true);
         return SampleDescription(&sample);
     },
     "0ms, 5, Preroll, Sync"},
    {"SampleWithoutTime", kOn,
     [] {
         // With this result the times do not count, so all three functions say NO TIME; the size
         // is still shown.
         StubSample sample(VFW_E_SAMPLE_TIME_NOT_SET, 0, 0, 100);
         return std::string(SampleDescription(&sample)) + " / " + SampleTimes(&sample) + " / " +
                SampleStartTime(&sample);
     },
     "NO TIME, 100 / NO TIME / NO TIME"},
    {"SampleWithoutStop", kOn,
     [] {
         // A success code that says only the start time is valid: 20000 units are 2ms, and the
         // stop time is written as NULL.
         StubSample sample(VFW_S_NO_STOP_TIME, 20000, 0, 0);
         return SampleTimes(&sample);
     },
     "2ms, NULL"},
    {"SampleAtTheEnds", kOn,
     [] {
         // The extreme values often mean "no limit", so they are named and not turned into a
         // duration.
         StubSample sample(S_OK, 0x7FFFFFFFFFFFFFFFLL, -0x7FFFFFFFFFFFFFFFLL, 0);
         return SampleTimes(&sample);
     },
     "MAX_INT64, MIN_INT64"},
};
// clang-format on

class TextTest : public TraceFixture, public ::testing::WithParamInterface<TextCase> {};

// A DVD time traced: 0x12452301 holds, from the low byte up, hours 01, minutes 23, seconds 45 and
// frames 12, as decimal digits. At 25 frames a second 12 frames are 480ms, at 30 they are 400ms.
// The seconds in brackets are 3600 + 23 * 60 + 45 = 5025.
TEST_P(TextTest, ReadsAsExpected) {
    // Has to come before make, which reads the flags through the formatters it calls.
    Switch(GetParam().flags);
    EXPECT_EQ(GetParam().make(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Formatters, TextTest, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// Pins and filters that answer as the test chooses.
class DescriptionTest : public TraceFixture {
protected:
    // Tracing has to be on for the error names in these texts; a test that needs it off switches
    // again itself.
    void SetUp() override { Switch(kOn); }
    // The leading :: is needed: this member hides the function of the same name, which takes the
    // class.
    static std::string ClassText() { return ::ClassText(StubFilter::kClsid); }
};

TEST_F(DescriptionTest, PinsAndFiltersInWords) {
    StubFilter filter(L"F1");
    StubPin pin(L"In", &filter);
    const std::string filterText = "Filter=(Name=F1, CLSID=" + ClassText() + ")";
    // No Name2 here, in contrast to a filter whose class is registered: the stub's class has no
    // name to add.
    EXPECT_EQ(FilterDescription(&filter), filterText);
    EXPECT_EQ(PinDescription(&pin), filterText + " PinName=In");
    // ObjectDescription is given no hint of what the object is, and must arrive at the same text
    // as the function for a pin or a filter.
    EXPECT_EQ(ObjectDescription(&pin), filterText + " PinName=In");
    EXPECT_EQ(ObjectDescription(&filter), filterText);
    // QueryPinInfo and QueryFilterInfo hand out counted references to the filter and the graph. A
    // count above 1 here would mean that a description kept one.
    EXPECT_EQ(filter.References(), 1);
    EXPECT_EQ(pin.References(), 1);
}

TEST_F(DescriptionTest, WhatCannotBeHadIsSaid) {
    // The stubs' extra arguments are the results they answer with: for a pin that of QueryPinInfo,
    // for a filter first that of the class query, then that of QueryFilterInfo.
    StubPin failing(L"In", nullptr, E_FAIL);
    StubPin orphan(L"Lone", nullptr);
    StubFilter noClass(L"F", E_NOTIMPL);
    StubFilter noInfo(L"F", S_OK, E_UNEXPECTED);
    // A sample is neither a pin nor a filter, so it stands for an object that cannot be described.
    StubSample other(S_OK, 0, 0, 0);
    EXPECT_STREQ(PinDescription(nullptr), "(NULL)");
    EXPECT_STREQ(PinDescription(&failing), "Error E_FAIL calling QueryPinInfo");
    EXPECT_STREQ(PinDescription(&orphan), "Filter = NULL, PinName=Lone");
    EXPECT_STREQ(FilterDescription(&noClass), "Filter=(Name=F, CLSID=Unknown CLSID)");
    // When the filter's info fails, the class is still asked for and shown, so that the filter can
    // be told from others.
    EXPECT_EQ(FilterDescription(&noInfo), "Error E_UNEXPECTED calling QueryFilterInfo. FilterCLSID=" + ClassText());
    EXPECT_STREQ(ObjectDescription(&other), "Unknown");
    // With tracing off the error names are empty.
    Switch(kOff);
    // The two spaces are meant: the empty error name stands between them.
    EXPECT_STREQ(PinDescription(&failing), "Error  calling QueryPinInfo");
}

TEST_F(DescriptionTest, NamesFilledToTheEndAreCut) {
    // Longer than the name fields of PIN_INFO and FILTER_INFO, which hold 128 units with the
    // terminator, so 127 characters are left of the 200.
    const std::wstring longName(200, L'n');
    StubFilter filter(longName.c_str());
    StubPin pin(longName.c_str(), nullptr);
    EXPECT_EQ(FilterDescription(&filter),
              "Filter=(Name=" + std::string(MAX_FILTER_NAME - 1, 'n') + ", CLSID=" + ClassText() + ")");
    EXPECT_EQ(PinDescription(&pin), "Filter = NULL, PinName=" + std::string(MAX_PIN_NAME - 1, 'n'));
}

// Each ring hands out its buffers in turn, then starts again.
struct RingCase {
    const char* name;
    int size;
    std::function<const void*()> next;
};

const RingCase kRings[] = {
    {"Numbers", 4, [] { return static_cast<const void*>(FormatInt64(1)); }},
    {"Variants", 4,
     [] {
         VARIANT value = Variant(VT_I4, 1);
         // The address returned is that of a buffer in the ring, so it outlives the local variant.
         return static_cast<const void*>(FormatVariant(&value));
     }},
    {"WinsockEvents", 4, [] { return static_cast<const void*>(WinsockEventNames(1)); }},
    {"Objects", 4,
     [] {
         // Static, so that one filter serves every call and is built at the first one, not while
         // the table is initialised.
         static StubFilter filter(L"F");
         return static_cast<const void*>(FilterDescription(&filter));
     }},
    {"Samples", 4,
     [] {
         static StubSample sample(S_OK, 0, 0, 0);
         return static_cast<const void*>(SampleTimes(&sample));
     }},
    {"Durations", 16, [] { return static_cast<const void*>(FormatMs64(1)); }},
    {"HumanNumbers", 8, [] { return static_cast<const void*>(FormatInt64Human(1)); }},
};

class RingTest : public TraceFixture, public ::testing::WithParamInterface<RingCase> {};

TEST_P(RingTest, HandsOutEachBufferOnceBeforeReusingTheFirst) {
    // Needed for addresses from the ring: FormatMs64, for one, gives an empty text while tracing
    // is off.
    Switch(kOn);
    std::set<const void*> seen;
    // Earlier tests may have left the ring at any position, so the test starts from whichever
    // buffer comes next and does not assume the first.
    const void* first = GetParam().next();
    seen.insert(first);
    for (int i = 1; i < GetParam().size; ++i) seen.insert(GetParam().next());
    // Fewer addresses would mean that a buffer came back too early, and a caller that puts several
    // texts in one trace line would see one overwrite another. The call after this closes the
    // ring: for a size of 4, the fifth call returns the first address.
    EXPECT_EQ(seen.size(), static_cast<size_t>(GetParam().size));
    EXPECT_EQ(GetParam().next(), first);
}

INSTANTIATE_TEST_SUITE_P(Formatters, RingTest, ::testing::ValuesIn(kRings),
                         [](const ::testing::TestParamInfo<RingCase>& info) { return info.param.name; });

}  // namespace
