// The process's one writer of a trace file. Lines collect in memory under a
// short lock; a 500 ms timer appends them to the file outside it, so that a
// tracing thread only appends to memory. Every module that carries the
// support library runs its own copy of this code on the shared object, so
// the object has no virtual operations and all its memory is on the process
// heap: whichever module releases it last can free it.
#pragma once

#include <windows.h>

#include "common/Buffer.h"
#include "common/threading/OwnerCritSec.h"
#include "common/trace/Stopwatch.h"

class CSharedTraceWriter {
public:
    // A new writer with no references, for the file at path; NULL when the
    // process heap has no room for it.
    static CSharedTraceWriter* Create(const wchar_t* path);
    // The writer at an address read from the shared mapping, or NULL when no
    // writer of this layout lives in a block of the process heap there.
    static CSharedTraceWriter* FromAddress(LONG_PTR address);

    LONG AddRef();
    // Writes what is pending and stops this module's timer; the last
    // release frees the writer. Returns the references left.
    LONG Release();

    // Adds a line, each line end made "\r\n", and makes sure a timer runs.
    void AppendLine(const char* line);
    // Writes the pending text now; from the timer only 51 ms or more after
    // the last write.
    void Flush(BOOL fromTimer);

    // The module may be unloaded: what is pending is written and its buffer
    // deleted, and the timer that calls this module's code is gone when this
    // returns. Waits for the lock, which is held only briefly.
    void Shutdown();
    // The process is ending: the pending text is written when the lock is
    // free at once; nothing waits.
    void WriteAtProcessEnd();

    HRESULT StartTimer();
    static VOID CALLBACK TimerProc(PVOID writer, BOOLEAN fired);

private:
    explicit CSharedTraceWriter(const wchar_t* path);
    ~CSharedTraceWriter();
    CSharedTraceWriter(const CSharedTraceWriter&) = delete;
    CSharedTraceWriter& operator=(const CSharedTraceWriter&) = delete;

    void Destroy();
    void DeletePending();
    void WriteBuffer(CBaseBuffer* buffer);
    void WriteToFile(const BYTE* bytes, LONG count);
    void CopyPath(wchar_t* path);
    bool FallBackToDirectory(wchar_t* path);

    DWORD m_magic;
    DWORD m_layoutSize;
    COwnerCritSec m_lock;    // the pending text, the timer start, the path
    CHeapBuffer* m_pending;  // NULL until the first line
    CStopwatch m_throttle;   // since the last write to the file
    volatile LONG m_attachCount;
    HANDLE volatile m_timerQueue;
    HANDLE m_timer;
    const void* m_creator;  // the module whose code the timer calls
    volatile LONG m_timerBusy;
    BOOL m_fallbackAllowed;
    // The file in use: the one directory fallback serves every module.
    wchar_t m_path[MAX_PATH];
};

// The open step of the trace file, which tests replace: the machine's file
// system never refuses the create that the directory fallback answers.
typedef HANDLE(WINAPI* TraceFileOpener)(const wchar_t* path);
HANDLE WINAPI OpenTraceFileForAppend(const wchar_t* path);
extern TraceFileOpener g_traceFileOpener;
