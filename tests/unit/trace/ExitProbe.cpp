// trace-exit-probe MODULE TRACEFILE MILLISECONDS: a module traces a line to
// the file, then the process ends that long after, from main, while the
// writer's timer may be flushing.
#include <cwchar>

#include <windows.h>

#include "TraceModules.h"
#include "common/trace/Trace.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    // Never freed: the module is still loaded when the process ends.
    TraceModule* module = new TraceModule(argv[1]);
    if (!module->Loaded()) return 3;
    module->Setup(TRACE_ENABLED | TRACE_TO_FILE, argv[2]);
    module->Trace("\nline before the end");
    Sleep(static_cast<DWORD>(wcstoul(argv[3], nullptr, 10)));
    return 0;
}
