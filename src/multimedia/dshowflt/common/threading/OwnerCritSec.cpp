#include "common/threading/OwnerCritSec.h"

namespace {

constexpr DWORD kRetryMs = 100;

}  // namespace

COwnerCritSec::COwnerCritSec() : m_owner(0), m_count(0) { InitializeCriticalSection(&m_section); }

COwnerCritSec::~COwnerCritSec() { DeleteCriticalSection(&m_section); }

void COwnerCritSec::Entered(DWORD thread) {
    if (m_count++ == 0) m_owner.store(thread, std::memory_order_relaxed);
}

void COwnerCritSec::Lock() {
    const DWORD thread = GetCurrentThreadId();
    EnterCriticalSection(&m_section);
    Entered(thread);
}

BOOL COwnerCritSec::TryLock() {
    const DWORD thread = GetCurrentThreadId();
    // A stale owner only makes this attempt fail or fall through to the
    // section, which decides.
    const DWORD owner = m_owner.load(std::memory_order_relaxed);
    if (owner != 0 && owner != thread) return FALSE;
    if (!TryEnterCriticalSection(&m_section)) return FALSE;
    Entered(thread);
    return TRUE;
}

BOOL COwnerCritSec::TryLockFor(DWORD limitMs) {
    const DWORD first = GetTickCount();
    while (!TryLock()) {
        // Elapsed time as a difference, so that the tick count may wrap.
        if (GetTickCount() - first > limitMs) return FALSE;
        Sleep(kRetryMs);
    }
    return TRUE;
}

void COwnerCritSec::Unlock() {
    if (--m_count == 0) m_owner.store(0, std::memory_order_relaxed);
    LeaveCriticalSection(&m_section);
}
