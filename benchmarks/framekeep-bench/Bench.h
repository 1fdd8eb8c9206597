// framekeep-bench: what the parent process and the case processes share.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace bench {

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;
constexpr LONG kFrameBytes = kWidth * 3 * kHeight;  // rows of 1920 bytes need no padding

struct CaseInfo {
    const wchar_t* id;      // on the command line
    const char* label;      // in the table
    const wchar_t* type;    // the filter's file type name; null for the WriteFile loop
    bool multipage;
};

// The cases in the order of the table; the first is the limit.
const std::vector<CaseInfo>& Cases();
const CaseInfo* FindCase(const std::wstring& id);

struct Options {
    std::wstring module;
    std::wstring scratch;
    long frames = 200;
    long warmup = 2;
    // A case that has measured this long stops before its frame count, so
    // that the slow writers do not make the run long; 0: no limit.
    double maxSeconds = 8;
    DWORD timeoutSeconds = 300;
    bool keepFiles = false;
    bool listCases = false;
    std::vector<std::wstring> cases;  // empty: all
    std::wstring runCase;             // set in a case process
};

struct CaseResult {
    long frames = 0;
    double seconds = 0;
    ULONGLONG bytesWritten = 0;
    ULONGLONG peakWorkingSet = 0;
    ULONGLONG peakCommit = 0;
};

// One case in this process; prints its result line on stdout. Returns the
// process exit code.
int RunCase(const Options& options, const CaseInfo& info);

// The line a case process prints and the parent reads.
std::string FormatResultLine(const CaseResult& result);
bool ParseResultLine(const std::string& text, CaseResult* result);

// Frames that look a little like video (gradients, a moving block, some
// noise), so that the compressing writers have realistic work; a few of
// them, delivered in turn.
std::vector<std::vector<BYTE>> MakeFrames(int count);

// Seconds since an arbitrary origin, from the performance counter.
double Now();

// Directory helpers. A fresh directory is created, or emptied of files.
bool MakeFreshDirectory(const std::wstring& path);
ULONGLONG DirectoryBytes(const std::wstring& path, long* files);
void RemoveDirectoryFiles(const std::wstring& path);
std::wstring Join(const std::wstring& directory, const std::wstring& name);

// The peaks of the process's working set and commit. Windows keeps true
// peaks; Wine answers the current commit as its "peak", so a thread also
// samples the current figures while the case runs and the larger wins.
class MemoryPeaks {
public:
    MemoryPeaks();
    ~MemoryPeaks();
    MemoryPeaks(const MemoryPeaks&) = delete;
    MemoryPeaks& operator=(const MemoryPeaks&) = delete;

    // Stops the sampling and reads the system's peaks.
    void Finish(ULONGLONG* peakWorkingSet, ULONGLONG* peakCommit);

private:
    static DWORD WINAPI SampleThread(void* self);
    void Sample();

    HANDLE m_stop;
    HANDLE m_thread;
    ULONGLONG m_workingSet;  // touched by one thread at a time
    ULONGLONG m_commit;
};

}  // namespace bench
