#include "StartingThreads.h"

#include <tlhelp32.h>

#include <comsupport/Handle.h>

using comsupport::UniqueHandle;

namespace {

constexpr DWORD kPollMs = 1;

// The threads between their start-up and their end: the main thread, and
// each thread once the loader has called this program's TLS callbacks for it.
volatile LONG g_runningThreads = 1;

void NTAPI CountRunningThreads(PVOID /*module*/, DWORD reason, PVOID /*reserved*/) {
    if (reason == DLL_THREAD_ATTACH) InterlockedIncrement(&g_runningThreads);
    if (reason == DLL_THREAD_DETACH) InterlockedDecrement(&g_runningThreads);
}

// Among the program's TLS callbacks, which the loader calls on every new
// thread after the thread's start-up and at its end.
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK g_countRunningThreads =
    CountRunningThreads;

// The threads that the system lists for this process; 0 when it cannot tell.
LONG ThreadsOfThisProcess() {
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot.IsValid()) return 0;
    const DWORD process = GetCurrentProcessId();
    LONG count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
        if (entry.th32OwnerProcessID == process) ++count;
    }
    return count;
}

}  // namespace

bool WaitForStartingThreads(DWORD limitMs) {
    const DWORD first = GetTickCount();
    while (ThreadsOfThisProcess() > g_runningThreads) {
        if (GetTickCount() - first > limitMs) return false;
        Sleep(kPollMs);
    }
    return true;
}
