// A small module that carries its own copy of the trace facility, as each
// of the maker's filters does; tests load two of them into one process.
#include <cwchar>

#include <windows.h>

#include "common/trace/SharedTraceWriter.h"
#include "common/trace/Trace.h"
#include "common/trace/TraceWriterLink.h"

extern "C" {

void TraceModuleSetup(DWORD flags, const wchar_t* path) {
    TraceFlags = flags;
    wcsncpy(TraceFilePath, path, MAX_PATH - 1);
    TraceFilePath[MAX_PATH - 1] = L'\0';
}

void TraceModuleTrace(const char* text) { Trace("%s", text); }

void TraceModuleAppend(const char* line) { AppendToTraceFile(line); }

void TraceModuleFlush() { TraceAndFlush(nullptr); }

CSharedTraceWriter* TraceModuleWriter() { return g_traceWriterLink.Attach(TraceFilePath, kTraceWriterNumber); }

void TraceModuleDetach() { DetachTraceWriter(); }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH) RecordProcessDetach(reserved);
    return TRUE;
}

}  // extern "C"
