// The module's trace switched as a test wants it, with the debugger output
// caught; the switches go back to what they were at the end.
#pragma once

#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DebugOutputCapture.h"
#include "TestPaths.h"
#include "common/trace/Trace.h"

class TraceFixture : public ::testing::Test {
public:
    // Tracing on, to the debugger (0x58).
    static constexpr DWORD kOn = TRACE_ENABLED | TRACE_DIGIT_GROUPS | TRACE_TO_DEBUGGER;
    // And every part of the line prefix (0x7E).
    static constexpr DWORD kFullPrefix = kOn | TRACE_TIME | TRACE_THREAD_ID | TRACE_HANDLE_COUNT;

protected:
    // Lines that reach the file go to a file of the test's own.
    TraceFixture() : m_savedFlags(TraceFlags) {
        const std::wstring path = ScratchDirectoryForTest() + L"\\trace.txt";
        wcsncpy(TraceFilePath, path.c_str(), MAX_PATH - 1);
    }
    ~TraceFixture() override { TraceFlags = m_savedFlags; }

    void Switch(DWORD flags) {
        TraceFlags = flags;
        capture_.Clear();
    }
    std::string Output() const { return capture_.Text(); }
    std::vector<std::string> Calls() const { return capture_.Calls(); }

    DebugOutputCapture capture_;

private:
    DWORD m_savedFlags;
};
