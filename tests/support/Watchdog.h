// Ends the test process when a step does not finish in time: two threads
// that wait for each other would never join, and the test could not go on.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

class Watchdog {
public:
    // Armed at once; the step is done when the watchdog goes out of scope.
    Watchdog(const std::string& what, DWORD timeoutMs)
        : what_(what), timeoutMs_(timeoutMs), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        thread_ = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
    }
    ~Watchdog() {
        SetEvent(done_);
        if (thread_) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
        }
        CloseHandle(done_);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static DWORD WINAPI Watch(void* context) {
        Watchdog* self = static_cast<Watchdog*>(context);
        if (WaitForSingleObject(self->done_, self->timeoutMs_) == WAIT_OBJECT_0) return 0;
        std::fprintf(stderr, "deadlocked: %s (no end after %lu ms)\n", self->what_.c_str(),
                     static_cast<unsigned long>(self->timeoutMs_));
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 1);
        return 1;
    }

    std::string what_;
    DWORD timeoutMs_;
    HANDLE done_;
    HANDLE thread_ = nullptr;
};
