// The entry point of a kit whose modules cannot be loaded: attaching is
// refused, so LoadLibrary fails with ERROR_DLL_INIT_FAILED. Each attempt
// goes to the environment's log, so that a caller's retries can be counted.
#include <cstdio>

#include <windows.h>

#include "KitCalls.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char line[128];
    std::snprintf(line, sizeof(line), "pid=%lu module=%s version=%d entry=DllMain result=0", GetCurrentProcessId(),
                  kit::kModuleKind == kit::ModuleKind::Kernel ? "kernel" : "file", kit::kLayoutVersion);
    kit::LogLine(line);
    return FALSE;
}
