/*
 * Loads a trace module by path, looks up its six exports for the class's inline calls, and builds
 * the mapping name for a path and process id. One export not found unloads the module, so Loaded()
 * after construction vouches for every pointer at once.
 */
#include "TraceModules.h"

#include <cstdio>

TraceModule::TraceModule(const std::wstring& path) : m_module(LoadLibraryW(path.c_str())) {
    Find(&m_setup, "TraceModuleSetup");
    Find(&m_trace, "TraceModuleTrace");
    Find(&m_append, "TraceModuleAppend");
    Find(&m_flush, "TraceModuleFlush");
    Find(&m_writer, "TraceModuleWriter");
    Find(&m_detach, "TraceModuleDetach");
}

TraceModule::~TraceModule() { Free(); }

void TraceModule::Free() {
    if (m_module) FreeLibrary(m_module);
    // Cleared so that the destructor, which also comes here, does not free the module twice.
    m_module = nullptr;
}

template <class Function>
void TraceModule::Find(Function* function, const char* name) {
    FARPROC found = m_module ? GetProcAddress(m_module, name) : nullptr;
    if (!found) {
        FreeLibrary(m_module);
        m_module = nullptr;
        return;
    }
    *function = reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

std::string TraceMappingName(const std::wstring& path, DWORD processId) {
    char name[2 * MAX_PATH];
    snprintf(name, sizeof(name), "%08lX.322.%ls", static_cast<unsigned long>(processId), path.c_str());
    std::string text = name;
    // A backslash in a mapping's name would be read as the end of a namespace prefix: for process
    // 0x1A2C, C:\t\trace.txt gives "00001A2C.322.C:/t/trace.txt".
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}
