// A scratch directory of the running test case alone: ctest runs the cases of
// one table at the same time, each in its own process.
#pragma once

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "TestPaths.h"

inline std::wstring CaseScratchDirectory() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::wstring name = L"common";
    for (const char* part : {test->test_suite_name(), test->name()}) {
        name += L'-';
        for (const char* c = part; *c; ++c) name += (*c == '/') ? L'-' : static_cast<wchar_t>(*c);
    }
    return ScratchDirectory(name.c_str());
}
