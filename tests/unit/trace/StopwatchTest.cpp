// The stopwatch: formatting, elapsed time moved by AddMs, the cap, the time
// added up, the trace of a named stopwatch around its threshold, and the
// tick count when the performance counter fails.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "TraceFixture.h"
#include "common/trace/Stopwatch.h"

namespace {

// Drives the stopwatch mostly by adding milliseconds in place of waiting, then expects the elapsed
// time within a window, because real time runs on during a test. Tables hold the formatted texts
// and the traces made at destruction; single tests cover restarting, adding up and thresholds.
// Tests that read debugger output use the trace fixture and set the switches first. The last group
// swaps the shared performance counter functions for failing ones and puts them back afterwards.
struct FormatCase {
    DWORD ms;
    const char* text;
};

// 999 and 1000 lie on the two sides of the change from milliseconds to seconds. The last value is
// the largest DWORD, so the seconds may need seven digits.
const FormatCase kFormatCases[] = {
    {0, "000ms"}, {7, "007ms"}, {999, "999ms"}, {1000, "1.000s"}, {61234, "61.234s"}, {4294967295u, "4294967.295s"},
};

class FormatMsTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatMsTest, ShowsMillisecondsOrSeconds) {
    CStopwatch watch;
    EXPECT_STREQ(watch.FormatMs(GetParam().ms), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Stopwatch, FormatMsTest, ::testing::ValuesIn(kFormatCases));

TEST(StopwatchTest, ElapsedStartsNearZeroAndGrowsByWhatIsAdded) {
    // Starts as a failure, so S_OK below can only have been written by the constructor.
    HRESULT hr = E_FAIL;
    CStopwatch watch(nullptr, 0, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(watch.Restart(), S_OK);
    const LONGLONG start = watch.GetElapsedMs();
    EXPECT_GE(start, 0);
    EXPECT_LT(start, 50);
    watch.AddMs(150);
    const LONGLONG later = watch.GetElapsedMs();
    EXPECT_GE(later, 150);
    // The 100 ms above the added time are room for a slow machine.
    EXPECT_LT(later, 250);
    EXPECT_GE(watch.GetElapsedMs(), later);
    EXPECT_STREQ(watch.FormatElapsed(), watch.FormatMs(static_cast<DWORD>(watch.GetElapsedMs())));
}

TEST(StopwatchTest, ElapsedIsCappedAtTheLargest32BitValue) {
    CStopwatch watch;
    watch.AddMs(2000000000);
    // Each addition fits a signed 32-bit value, but their sum of 4000000000 is beyond 0x7FFFFFFF,
    // which is 2147483647.
    watch.AddMs(2000000000);
    EXPECT_EQ(watch.GetElapsedMs(), 0x7FFFFFFF);
}

TEST(StopwatchTest, AccumulatedTimeStaysAcrossARestart) {
    CStopwatch watch;
    watch.AddMs(100);
    // Must come before Restart, which begins the running time anew. The 100 ms saved here and the
    // 50 added later give the 150 expected.
    EXPECT_EQ(watch.Accumulate(), S_OK);
    EXPECT_EQ(watch.Restart(), S_OK);
    watch.AddMs(50);
    const LONGLONG elapsed = watch.GetElapsedMs();
    EXPECT_GE(elapsed, 150);
    EXPECT_LT(elapsed, 250);
}

struct NamedCase {
    const char* name;
    // A format whose %s receives the time. With null nothing is traced at destruction, however
    // long the stopwatch ran.
    const char* watchName;
    LONGLONG added;
    DWORD flags;
    const char* pattern;  // of the trace at destruction; empty: none
};

// The pattern 1[5-9]\d accepts 150 to 199 ms, which allows for the time the test itself takes.
const NamedCase kNamedCases[] = {
    {"AboveThreshold", "\nT=%s", 150, 0x58, "\r\nT=1[5-9]\\dms"},
    {"BelowThreshold", "\nT=%s", 50, 0x58, ""},
    {"Unnamed", nullptr, 150, 0x58, ""},
    {"TracingOff", "\nT=%s", 150, 0x50, ""},
};

class NamedStopwatchTest : public TraceFixture, public ::testing::WithParamInterface<NamedCase> {};

TEST_P(NamedStopwatchTest, TracesItsTimeWhenDestroyedAfterMoreThanItsThreshold) {
    Switch(GetParam().flags);
    {
        // The threshold of 100 lies between the 50 and 150 ms of the rows. The trace is made by
        // the destructor, so the block has to end before the output is read.
        CStopwatch watch(GetParam().watchName, 100);
        watch.AddMs(GetParam().added);
    }
    if (!*GetParam().pattern) {
        EXPECT_EQ(Output(), "");
    } else {
        EXPECT_TRUE(std::regex_match(Output(), std::regex(GetParam().pattern))) << Output();
    }
}

INSTANTIATE_TEST_SUITE_P(Stopwatch, NamedStopwatchTest, ::testing::ValuesIn(kNamedCases),
                         [](const ::testing::TestParamInfo<NamedCase>& info) { return info.param.name; });

class StopwatchTraceTest : public TraceFixture {};

TEST_F(StopwatchTraceTest, RenamedStopwatchTracesItsNewName) {
    Switch(kOn);
    {
        CStopwatch watch("\nold %s", 100);
        EXPECT_EQ(watch.RestartWithName("\nnew %s"), S_OK);
        watch.AddMs(150);
    }
    // These six characters are the line end and the new name; the time behind them varies and is
    // not compared.
    EXPECT_EQ(Output().substr(0, 6), "\r\nnew ");
}

TEST_F(StopwatchTraceTest, TracesOnlyAboveTheThresholdGiven) {
    Switch(kOn);
    CStopwatch watch;
    // 120 ms lies between the two thresholds, so the same stopwatch is silent at 200 and traces at
    // 100.
    watch.AddMs(120);
    watch.TraceIfOver(200, "\nno %d", 1);
    watch.TraceElapsedIfOver(200, "\nno %s");
    EXPECT_EQ(Output(), "");
    watch.TraceIfOver(100, "\nyes %d", 1);
    watch.TraceElapsedIfOver(100, "\ntook %s");
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "\r\nyes 1");
    EXPECT_TRUE(std::regex_match(calls[1], std::regex("\r\ntook 1[2-9]\\dms"))) << calls[1];
}

// Serves for both the frequency and the counter. The last error matters because the stopwatch
// reports it as the HRESULT that the test expects.
BOOL WINAPI FailingCounter(LARGE_INTEGER*) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

// The counter fails as it may on old hardware.
class TickModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The functions are shared by the stopwatches of the module, so later tests would also run
        // on the tick count if they were not put back in TearDown.
        m_saved = g_performanceCounter;
        g_performanceCounter.frequency = FailingCounter;
        g_performanceCounter.counter = FailingCounter;
    }
    void TearDown() override { g_performanceCounter = m_saved; }

private:
    PerformanceCounterSource m_saved;
};

TEST_F(TickModeTest, ElapsedComesFromTheTickCountAndStillGrows) {
    HRESULT hr = S_OK;
    CStopwatch watch(nullptr, 0, &hr);
    // The failure is reported, but the stopwatch stays usable, as the readings below show.
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(watch.Restart(), HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
    watch.AddMs(150);
    const LONGLONG first = watch.GetElapsedMs();
    EXPECT_GE(first, 150);
    EXPECT_LT(first, 250);
    // The tick count moves in steps of about 10 to 16 ms, so 100 ms is long enough to be sure of a
    // larger value.
    Sleep(100);
    EXPECT_GT(watch.GetElapsedMs(), first);
    // Added time is kept in milliseconds here.
    watch.Accumulate();
    watch.Restart();
    // Restart drops the running time, so what is read here is what Accumulate saved, which was
    // taken after first.
    EXPECT_GE(watch.GetElapsedMs(), first);
}

}  // namespace
