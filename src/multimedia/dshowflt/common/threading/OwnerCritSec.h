// A recursive lock that knows which thread holds it, so that a caller can
// give up at once instead of queueing behind another thread (the shared
// trace writer relies on that at module unload), and its scoped guard.
#pragma once

#include <atomic>

#include <windows.h>

class COwnerCritSec {
public:
    COwnerCritSec();
    ~COwnerCritSec();
    COwnerCritSec(const COwnerCritSec&) = delete;
    COwnerCritSec& operator=(const COwnerCritSec&) = delete;

    void Lock();
    // FALSE at once while another thread owns the lock; the holder always
    // succeeds again.
    BOOL TryLock();
    // TryLock, then every 100 ms again, giving up once more than limitMs
    // have passed since the first try; never blocks in the section.
    BOOL TryLockFor(DWORD limitMs);
    // Once per successful Lock or TryLock, by the holder.
    void Unlock();

private:
    void Entered(DWORD thread);

    CRITICAL_SECTION m_section;
    // Written by the holder only, read by any thread without the lock.
    std::atomic<DWORD> m_owner;
    LONG m_count;
};

class COwnerAutoLock {
public:
    explicit COwnerAutoLock(COwnerCritSec* lock) : m_lock(lock) { m_lock->Lock(); }
    ~COwnerAutoLock() { m_lock->Unlock(); }
    COwnerAutoLock(const COwnerAutoLock&) = delete;
    COwnerAutoLock& operator=(const COwnerAutoLock&) = delete;

private:
    COwnerCritSec* m_lock;
};
