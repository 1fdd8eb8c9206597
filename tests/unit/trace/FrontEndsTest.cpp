// The front ends and the line prefix, to the debugger: texts and their
// limits, hex rows, the forced and thread-id variants restoring the switches,
// the time stamps moved by the stamps stopwatch, and silence while tracing
// is off.
#include <functional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "TraceFixture.h"
#include "common/trace/Stopwatch.h"
#include "common/trace/TraceLine.h"

namespace {

// Rows of a parameterized table set the trace switches, run one lambda and compare the whole list
// of debugger strings, so a split or merged call fails just as wrong text does. Prefix parts that
// depend on the clock, the thread or the handle count cannot stand in a table; PrefixTest matches
// them by pattern or against values read from the process. The switches are shared state, so
// Switch comes before the first trace of a test. Time passes by adding milliseconds to the stamps
// stopwatch, not by sleeping.
const BYTE kLetters[] = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A,
                         0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54};

// The byte values equal their offsets, 0 to count - 1, so a printed row tells which part of the
// data was taken. The zero byte goes in like any other because += appends one character and looks
// for no terminator.
std::string Bytes(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += static_cast<char>(i);
    return bytes;
}
// The pointer is good only while the string lives and is unchanged, so the caller keeps the string
// in a named local.
const BYTE* Data(const std::string& bytes) { return reinterpret_cast<const BYTE*>(bytes.data()); }

// The calls must agree in number, order and text. An empty list means that no call was made, which
// is not the same as a list with one empty string, as in HexBytesOfNone.
struct OutputCase {
    const char* name;
    // The rows use 0x58 or 0x50; they differ in the bit 0x08, without which the traces that test
    // the switch are silent.
    DWORD flags;
    std::function<void()> trace;
    std::vector<std::string> calls;  // each OutputDebugStringA call
};

// A row: "\r\n ", 16 cells of three characters, a blank, the characters.
const std::string kBlankCells(3 * 12, ' ');
const std::string kRow1 = "\r\n 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP";
// Four bytes fill 4 * 3 = 12 characters, and 36 blanks replace the 12 missing cells, so the
// characters start in the same column as in a full row.
const std::string kRow2 = "\r\n 51 52 53 54 " + kBlankCells + " QRST";

// Longer than the limit of 2047 characters, so both cut cases really lose text.
const std::string kLong(3000, 'x');

// clang-format off
const OutputCase kOutputCases[] = {
    {"LeadingNewlinesBecomePairs", 0x58, [] { Trace("\n\nA"); }, {"\r\n\r\nA"}},
    {"TextWithoutNewlineContinuesTheLine", 0x58, [] { Trace("A"); }, {"A"}},
    {"NullFormatDoesNothing", 0x58, [] { Trace(nullptr); }, {}},
    {"Arguments", 0x58, [] { Trace("\nv=%d %s %ls", 5, "a", L"b"); }, {"\r\nv=5 a b"}},
    {"TextCutAt2047", 0x58, [] { Trace("%s", kLong.c_str()); }, {std::string(2047, 'x')}},
    {"LineCutAt2047", 0x58, [] { Trace("\n%s", kLong.c_str()); }, {"\r\n" + std::string(2045, 'x')}},
    {"HexDumpTitleAndRows", 0x58, [] { TraceHexDump("T", kLetters, 20); }, {"T", kRow1, kRow2}},
    {"HexDumpTitleIsNoFormat", 0x58, [] { TraceHexDump("%s%n%s", kLetters, 0); }, {"%s%n%s"}},
    {"HexRowShowsOtherBytesAsDots", 0x58,
     [] {
         // 0x20 and 0x7E are the two ends of printable ASCII and appear as themselves; 0x00 and
         // 0x7F lie just outside or far below and become dots.
         const BYTE bytes[] = {0x00, 0x7F, 0x20, 0x7E};
         TraceHexRow(bytes, 4);
     },
     {"\r\n 00 7F 20 7E " + kBlankCells + " .. ~"}},
    {"HexRowCutAt16", 0x58, [] { TraceHexRow(kLetters, 20); }, {kRow1}},
    {"HexRowIgnoresTheSwitch", 0x50, [] { TraceHexRow(kLetters + 16, 4); }, {kRow2}},
    {"HexBytes", 0x58,
     [] {
         // 0x0A checks the leading zero. The digits are lower case here, unlike those of the hex
         // rows.
         const BYTE bytes[] = {0x0A, 0x1B, 0xFF};
         TraceHexBytes(bytes, 3);
     },
     {" 0a 1b ff"}},
    {"HexBytesOfNone", 0x58, [] { TraceHexBytes(kLetters, 0); }, {""}},
    {"HeadAndTailOf40", 0x58,
     [] {
         // Of 40 bytes the offsets 0 to 15 and 24 to 39 are shown, with an empty call between the
         // rows, and the 8 in the middle are left out. With 20 bytes, in the next case, the second
         // row holds just the remaining 4, so no byte is shown twice.
         const std::string bytes = Bytes(40);
         TraceHeadAndTail("t", Data(bytes), 40);
     },
     {"\r\nt (40):", "\r\n 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  ................", "",
      "\r\n 18 19 1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27  ........ !\"#$%&'"}},
    {"HeadAndTailOf20", 0x58, [] { TraceHeadAndTail("t", kLetters, 20); }, {"\r\nt (20):", kRow1, "", kRow2}},
    {"HeadAndTailTitleIsNoFormat", 0x58, [] { TraceHeadAndTail("%n%s", kLetters, 0); }, {"\r\n%n%s (0):"}},
    {"HResult", 0x58, [] { EXPECT_EQ(TraceHResult(E_FAIL, 7, "x.cpp"), E_FAIL); },
     {"\r\n x.cpp(7): KOVA Error: E_FAIL \n"}},
    {"HResultOff", 0x50, [] { EXPECT_EQ(TraceHResult(E_FAIL, 7, "x.cpp"), E_FAIL); }, {}},
    {"HResultUnnamed", 0x58, [] { TraceHResult(static_cast<HRESULT>(0x80030103), 9, "y.cpp"); },
     {"\r\n y.cpp(9): KOVA Error: 0x80030103 \n"}},
    {"ErrorText", 0x58, [] { TraceErrorText("bad", 7, "x.cpp"); }, {"\r\n x.cpp(7): Error: bad \n"}},
    {"At", 0x58, [] { TraceAt(7, "f.cpp", "v=%d", 3); }, {"\r\n f.cpp(7): v=3"}},
    {"AtFileNameIsNoFormat", 0x58, [] { TraceAt(7, "100%s%n.cpp", "v=%d", 3); }, {"\r\n 100%s%n.cpp(7): v=3"}},
    {"RefTime", 0x58, [] { TraceRefTime(12345678); }, {" 1234    "}},
    {"RefTimeNegativeTowardZero", 0x58, [] { TraceRefTime(-15000); }, {" -1      "}},
    // While tracing is off nothing that tests the switch says anything.
    {"OffTrace", 0x50,
     [] {
         // TraceHexRow is not in this list because it prints whatever the switch says, as
         // HexRowIgnoresTheSwitch shows.
         Trace("\nA");
         TraceAt(1, "a", "b");
         TraceErrorText("a", 1, "b");
         TraceHexBytes(kLetters, 4);
         TraceHexDump("T", kLetters, 20);
         TraceHeadAndTail("t", kLetters, 20);
         TraceRefTime(1);
     },
     {}},
};
// clang-format on

class OutputTest : public TraceFixture, public ::testing::WithParamInterface<OutputCase> {};

// Expectations inside a lambda, such as the returned HRESULT, count for the same case as the
// comparison of the calls.
TEST_P(OutputTest, ReachesTheDebuggerAsExpected) {
    Switch(GetParam().flags);
    GetParam().trace();
    EXPECT_EQ(Calls(), GetParam().calls);
}

// The name becomes part of the test's name, so it must be unique in the table and consist of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(FrontEnds, OutputTest, ::testing::ValuesIn(kOutputCases),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

class PrefixTest : public TraceFixture {
protected:
    // Eight digits, a colon and a blank are 10 characters, which fit the 16 with the terminator.
    // None of them is special in a regular expression, so the text serves in patterns and in plain
    // comparisons.
    static std::string ThreadField() {
        char field[16];
        snprintf(field, sizeof(field), "%08lx: ", static_cast<unsigned long>(GetCurrentThreadId()));
        return field;
    }
    // A pattern, not a text, since the time of day cannot be known beforehand. What it matches is
    // 14 characters long.
    static std::string Stamp() { return "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: "; }
    // Borrowed from the trace code and not deleted here. Adding to it moves the stamps of the
    // lines that follow.
    CStopwatch* stamps_ = TraceStampsStopwatch();
};

TEST_F(PrefixTest, FullPrefixReadsPairsStampHandlesThread) {
    Switch(kFullPrefix);
    Trace("\n\nline");
    // The handle field is matched loosely here, as blanks or a minus sign before digits, and
    // compared exactly below.
    const std::string pattern = "(\r\n){2}" + Stamp() + "[ -]*\\d+ " + ThreadField() + "line";
    EXPECT_TRUE(std::regex_match(Output(), std::regex(pattern))) << Output();
    // Wine counts no handles: the field reads "   0 ".
    const std::string handles = Output().substr(4 + 14, 5);
    char expected[16];
    // The field starts after two line-end pairs (4) and the stamp (14), and takes four characters
    // and a blank. The count is read again after the trace, so it must not change in between.
    snprintf(expected, sizeof(expected), "%4d ", GetTraceHandleCount());
    EXPECT_EQ(handles, expected);
}

// 50 ms before b stays below the limit and 150 ms before c passes it. The blank line comes from a
// lone \n after the \r\n pair.
TEST_F(PrefixTest, GapOfMoreThan100MsPutsABlankLineBeforeTheStamp) {
    Switch(kOn | TRACE_TIME);
    Trace("\na");
    stamps_->AddMs(50);
    Trace("\nb");
    stamps_->AddMs(150);
    Trace("\nc");
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(std::regex_match(calls[0], std::regex("\r\n" + Stamp() + "a"))) << calls[0];
    EXPECT_TRUE(std::regex_match(calls[1], std::regex("\r\n" + Stamp() + "b"))) << calls[1];
    EXPECT_TRUE(std::regex_match(calls[2], std::regex("\r\n\n" + Stamp() + "c"))) << calls[2];
}

TEST_F(PrefixTest, StampsFollowTheStopwatchAndShowDaysPastTheSecondMidnight) {
    Switch(kOn | TRACE_TIME);
    // Only differences from this value are checked. The upper bounds leave a second for the real
    // time the test takes.
    const LONGLONG first = GetTraceTimeOfDay();
    stamps_->AddMs(61000);
    EXPECT_GE(GetTraceTimeOfDay() - first, 61000);
    EXPECT_LT(GetTraceTimeOfDay() - first, 62000);
    // Two days on, the hours have lost 24 once: a day and more.
    stamps_->AddMs(2LL * 86400000);
    const LONGLONG later = GetTraceTimeOfDay();
    // 172800000 ms were added and one day of 86400000 was taken off, which leaves one day on top
    // of the earlier 61000 ms.
    EXPECT_GE(later - first, 86400000 + 61000);
    EXPECT_LT(later - first, 86400000 + 62000);
    // The first line of the module: no gap before it.
    Trace("\nx");
    EXPECT_TRUE(std::regex_match(Output(), std::regex("\r\n\\+1d " + Stamp() + "x"))) << Output();
}

TEST_F(PrefixTest, ThreadIdAloneIsLowerCaseHexadecimal) {
    Switch(kOn | TRACE_THREAD_ID);
    Trace("\nx");
    EXPECT_EQ(Output(), "\r\n" + ThreadField() + "x");
}

TEST_F(PrefixTest, PrefixNeverPassesItsLimit) {
    // 30 leading newlines, every prefix part switched on, and a gap.
    Switch(kFullPrefix);
    // Without an earlier line there would be nothing to measure the gap from, and the line under
    // test would have no gap.
    Trace("\nfirst");
    stamps_->AddMs(500);
    capture_.Clear();
    // The newlines arrive through %s, so it is the formatted text whose leading newlines are
    // counted, not the format.
    Trace("%s", (std::string(30, '\n') + "A").c_str());
    const std::string line = Output();
    ASSERT_GE(line.size(), 2u);
    // The final A is text and not prefix, hence the - 1.
    EXPECT_LE(line.size() - 1, 49u);
    EXPECT_EQ(line.back(), 'A');
    std::string pairs;
    // 24 pairs take 48 of the 49 characters. The one left cannot hold another pair, so the other
    // six newlines are dropped.
    for (int i = 0; i < 24; ++i) pairs += "\r\n";
    EXPECT_EQ(line.substr(0, 48), pairs);
}

TEST_F(PrefixTest, ForcedTraceRestoresTheBitsItForced) {
    // Neither the bit for tracing nor the one for the debugger is set, so the output below shows
    // that the forced trace sets them for its own call.
    Switch(TRACE_TO_FILE | TRACE_DIGIT_GROUPS);
    // A null format must print nothing and also leave no forced bit behind.
    TraceForced(nullptr);
    EXPECT_EQ(TraceFlags, 0x11u);
    EXPECT_EQ(Output(), "");
    TraceForced("\nX%d", 1);
    EXPECT_EQ(TraceFlags, 0x11u);
    EXPECT_TRUE(std::regex_match(Output(), std::regex("\r\n" + Stamp() + ThreadField() + "X1"))) << Output();
}

TEST_F(PrefixTest, ThreadIdVariantOfTheHResultTraceRestoresTheBit) {
    Switch(kOn);
    TraceHResultWithThread(E_POINTER, 3, "z.cpp");
    EXPECT_EQ(TraceFlags, kOn);
    EXPECT_EQ(Output(), "\r\n" + ThreadField() + " z.cpp(3): KOVA Error: E_POINTER \n");
    // Starting with the bit set tells restoring from clearing: a variant that just cleared it
    // afterwards would pass the first half and fail here.
    Switch(kOn | TRACE_THREAD_ID);
    TraceHResultWithThread(E_POINTER, 3, "z.cpp");
    EXPECT_EQ(TraceFlags, kOn | TRACE_THREAD_ID);
}

}  // namespace
