// The test modules that carry the trace facility, loaded by path, and the
// name of the mapping through which the modules of a process share a writer.
#pragma once

#include <string>

#include <windows.h>

class CSharedTraceWriter;

class TraceModule {
public:
    explicit TraceModule(const std::wstring& path);
    ~TraceModule();
    TraceModule(const TraceModule&) = delete;
    TraceModule& operator=(const TraceModule&) = delete;

    bool Loaded() const { return m_module != nullptr; }
    // FreeLibrary now; the calls below must not follow.
    void Free();

    void Setup(DWORD flags, const std::wstring& path) const { m_setup(flags, path.c_str()); }
    void Trace(const char* text) const { m_trace(text); }
    void Append(const char* line) const { m_append(line); }
    void Flush() const { m_flush(); }
    CSharedTraceWriter* Writer() const { return m_writer(); }
    void Detach() const { m_detach(); }

private:
    template <class Function>
    void Find(Function* function, const char* name);

    HMODULE m_module;
    void (*m_setup)(DWORD, const wchar_t*) = nullptr;
    void (*m_trace)(const char*) = nullptr;
    void (*m_append)(const char*) = nullptr;
    void (*m_flush)() = nullptr;
    CSharedTraceWriter* (*m_writer)() = nullptr;
    void (*m_detach)() = nullptr;
};

// "<process id>.322.<path with '/' for '\'>" of the given process.
std::string TraceMappingName(const std::wstring& path, DWORD processId = GetCurrentProcessId());
