// A module's link to the process-wide trace writer. The modules of a process
// find the one writer of a trace file through a named 8-byte mapping of the
// paging file ("<process id>.322.<path with '/' for '\'>"): word 0 holds the
// writer's address, word 1 is a spin word that serialises the modules'
// attach and detach. The writer has the same layout in every module; 322
// marks that layout.
#pragma once

#include <windows.h>

#include <dshowbase/CritSec.h>

class CSharedTraceWriter;

constexpr int kTraceWriterNumber = 322;

class CTraceWriterLink {
public:
    CTraceWriterLink();
    // Closes the link, then gives the module's reference back.
    ~CTraceWriterLink();
    CTraceWriterLink(const CTraceWriterLink&) = delete;
    CTraceWriterLink& operator=(const CTraceWriterLink&) = delete;

    // The writer of the file, with one reference of this module taken at the
    // first call; NULL when it cannot be had or the link is closing.
    CSharedTraceWriter* Attach(const wchar_t* path, int number);
    // Gives the reference back; the next line attaches again.
    void Detach();
    // From now on no line of this module goes to the file.
    void Close();

private:
    CSharedTraceWriter* AttachLocked(const wchar_t* path, int number);

    CCritSec m_lock;
    HANDLE m_mapping;
    CSharedTraceWriter* volatile m_writer;
    volatile LONG m_closing;
};

// This module's link.
extern CTraceWriterLink g_traceWriterLink;

// The module may be unloaded: its reference to the writer goes back.
void DetachTraceWriter();

// DllMain's DLL_PROCESS_DETACH, before static objects are destroyed: a
// non-NULL reserved argument means that the process is ending, its other
// threads are gone, and the writer's shutdown must neither wait nor delete
// timers.
void RecordProcessDetach(LPVOID reserved);
bool IsProcessEnding();
