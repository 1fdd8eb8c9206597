// Threads of this process that are still starting up or ending. Wine 8 can
// kill a process with SIGSEGV in its own signal handling when the process
// ends while one of its threads is still starting (exit status 139, after
// every test passed). GoogleTest starts such a thread late: the first time
// a thread uses GoogleTest's per-thread state (SCOPED_TRACE,
// ASSERT_NO_FATAL_FAILURE, a skip, a failure), a watcher thread that waits
// for that thread's end. The test programs' main waits for them before it
// returns.
#pragma once

#include <windows.h>

// Returns true once every thread of the process has started (or is gone),
// false when some were still starting or ending after limitMs.
bool WaitForStartingThreads(DWORD limitMs);
