// The owner-aware lock and the base classes' CCritSec additions: recursion,
// a try from another thread that fails at once, the one-second wait, and
// the spin count.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>
#include <dshowbase/CritSec.h>

#include "common/threading/OwnerCritSec.h"

using comsupport::UniqueHandle;

namespace {

constexpr DWORD kPromptlyMs = 50;

// What TryLock answers on a thread of its own, and how long it took.
template <class Lock>
BOOL TryOnOtherThread(Lock* lock, DWORD* elapsedMs = nullptr) {
    BOOL answer = FALSE;
    std::thread other([&] {
        const DWORD start = GetTickCount();
        answer = lock->TryLock();
        if (elapsedMs) *elapsedMs = GetTickCount() - start;
        if (answer) lock->Unlock();
    });
    other.join();
    return answer;
}

// Holds a lock on a thread of its own until released.
template <class Lock>
class Holder {
public:
    explicit Holder(Lock* lock) : m_release(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        UniqueHandle held(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        m_thread = std::thread([this, lock, &held] {
            lock->Lock();
            SetEvent(held.Get());
            WaitForSingleObject(m_release.Get(), INFINITE);
            lock->Unlock();
        });
        WaitForSingleObject(held.Get(), INFINITE);
    }
    ~Holder() { Release(); }
    void Release() {
        SetEvent(m_release.Get());
        if (m_thread.joinable()) m_thread.join();
    }

private:
    UniqueHandle m_release;
    std::thread m_thread;
};

// Both locks: the owner-aware one and the base classes' CCritSec.
template <class Lock>
class TryLockTest : public ::testing::Test {};

using Locks = ::testing::Types<COwnerCritSec, CCritSec>;
TYPED_TEST_SUITE(TryLockTest, Locks);

TYPED_TEST(TryLockTest, TheHolderEntersAgainAndMustLeaveAsOftenAsItEntered) {
    TypeParam lock;
    lock.Lock();
    EXPECT_TRUE(lock.TryLock());
    EXPECT_FALSE(TryOnOtherThread(&lock));
    lock.Unlock();
    EXPECT_FALSE(TryOnOtherThread(&lock));
    lock.Unlock();
    EXPECT_TRUE(TryOnOtherThread(&lock));
    // Free again, so any thread may take it, this one too.
    EXPECT_TRUE(lock.TryLock());
    lock.Unlock();
}

TYPED_TEST(TryLockTest, TryFromAnotherThreadFailsAtOnceWhileHeld) {
    TypeParam lock;
    Holder<TypeParam> holder(&lock);
    DWORD elapsed = 0;
    EXPECT_FALSE(TryOnOtherThread(&lock, &elapsed));
    EXPECT_LT(elapsed, kPromptlyMs);
    holder.Release();
    EXPECT_TRUE(TryOnOtherThread(&lock));
}

TEST(OwnerCritSecTest, LockWaitsForTheHoldersLastUnlock) {
    COwnerCritSec lock;
    lock.Lock();
    lock.Lock();
    std::atomic<bool> entered{false};
    std::thread waiter([&] {
        lock.Lock();
        entered = true;
        lock.Unlock();
    });
    Sleep(100);
    lock.Unlock();
    Sleep(100);
    EXPECT_FALSE(entered);
    lock.Unlock();
    waiter.join();
    EXPECT_TRUE(entered);
}

TEST(OwnerCritSecTest, TimedTryGivesUpAfterAboutASecondAgainstAHolderThatStays) {
    COwnerCritSec lock;
    Holder<COwnerCritSec> holder(&lock);
    BOOL answer = TRUE;
    DWORD elapsed = 0;
    std::thread other([&] {
        const DWORD start = GetTickCount();
        answer = lock.TryLockFor(1000);
        elapsed = GetTickCount() - start;
    });
    other.join();
    EXPECT_FALSE(answer);
    EXPECT_GE(elapsed, 1000u);
    EXPECT_LT(elapsed, 1600u);
}

TEST(OwnerCritSecTest, TimedTrySucceedsOnceTheHolderLeaves) {
    COwnerCritSec lock;
    Holder<COwnerCritSec> holder(&lock);
    BOOL answer = FALSE;
    std::thread other([&] {
        answer = lock.TryLockFor(1000);
        if (answer) lock.Unlock();
    });
    Sleep(300);
    holder.Release();
    other.join();
    EXPECT_TRUE(answer);
}

TEST(OwnerAutoLockTest, HoldsForItsScope) {
    COwnerCritSec lock;
    {
        COwnerAutoLock guard(&lock);
        EXPECT_FALSE(TryOnOtherThread(&lock));
    }
    EXPECT_TRUE(TryOnOtherThread(&lock));
}

TEST(CritSecTest, SetSpinCountAnswersThePreviousCount) {
    CCritSec lock;
    lock.SetSpinCount(4000);
    EXPECT_EQ(lock.SetSpinCount(0), 4000u);
}

}  // namespace
