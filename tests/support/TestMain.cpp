// The test programs' main: GoogleTest's, ending only when no thread of the
// process is still starting (see StartingThreads.h).
#include <cstdio>

#include <gtest/gtest.h>

#include "StartingThreads.h"

namespace {
constexpr DWORD kStartLimitMs = 5000;
}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (!WaitForStartingThreads(kStartLimitMs)) {
        std::fprintf(stderr, "threads still starting or ending after %lu ms at the end of the program\n",
                     static_cast<unsigned long>(kStartLimitMs));
    }
    return result;
}
