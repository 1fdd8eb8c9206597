// Holds a lock for a scope when a try could take it (CCritSec or
// COwnerCritSec).
//
//   CTryAutoLock<CCritSec> held(&lock);
//   if (!held.Held()) return S_FALSE;
#pragma once

#include <windows.h>

template <class Lock>
class CTryAutoLock {
public:
    explicit CTryAutoLock(Lock* lock) : m_lock(lock), m_held(lock->TryLock() != FALSE) {}
    // Tries again for up to limitMs (COwnerCritSec::TryLockFor).
    CTryAutoLock(Lock* lock, DWORD limitMs) : m_lock(lock), m_held(lock->TryLockFor(limitMs) != FALSE) {}
    ~CTryAutoLock() {
        if (m_held) m_lock->Unlock();
    }
    CTryAutoLock(const CTryAutoLock&) = delete;
    CTryAutoLock& operator=(const CTryAutoLock&) = delete;

    bool Held() const { return m_held; }

private:
    Lock* m_lock;
    bool m_held;
};
