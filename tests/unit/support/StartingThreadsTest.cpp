// The end of the test programs: a thread counts as starting from its
// creation until the loader has attached it, and as ending until it is gone.
#include <windows.h>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>

#include "StartingThreads.h"

using comsupport::UniqueHandle;

namespace {

constexpr DWORD kShortMs = 50;
constexpr DWORD kLimitMs = 5000;

DWORD WINAPI WaitForStop(void* stop) { return WaitForSingleObject(static_cast<HANDLE>(stop), INFINITE); }

TEST(StartingThreadsTest, ThreadIsWaitedForUntilItHasStarted) {
    UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(stop.IsValid());
    UniqueHandle thread(CreateThread(nullptr, 0, WaitForStop, stop.Get(), CREATE_SUSPENDED, nullptr));
    ASSERT_TRUE(thread.IsValid());
    // Created, never run: still starting.
    EXPECT_FALSE(WaitForStartingThreads(kShortMs));

    ResumeThread(thread.Get());
    EXPECT_TRUE(WaitForStartingThreads(kLimitMs));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread.Get(), 0)) << "the wait needs no thread to end";

    SetEvent(stop.Get());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.Get(), kLimitMs));
    EXPECT_TRUE(WaitForStartingThreads(kLimitMs));
}

}  // namespace
