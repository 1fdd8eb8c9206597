// framekeep-bench: what the parent process and the case processes share.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <windows.h>

namespace bench {

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;
constexpr LONG kFrameBytes = kWidth * 3 * kHeight;  // rows of 1920 bytes need no padding
// The frames are these many prepared ones, delivered in turn.
constexpr int kDistinctFrames = 8;

// How a case writes its frames.
enum class CaseKind {
    WriteFileLoop,     // CreateFileW, WriteFile, CloseHandle: the limit
    WriteFileLookups,  // the same after the name look-ups the frame road makes for a frame
    Filter,            // through the filter
    LongCapture,       // through the filter, thousands of frames into one folder
};

struct CaseInfo {
    const wchar_t* id;    // on the command line
    const char* label;    // in the table
    const wchar_t* type;  // the filter's file type name; null for the WriteFile loops
    bool multipage;
    CaseKind kind;
};

// The name look-ups the frame road makes before it saves a numbered frame:
// whether the output name exists.
constexpr int kFrameRoadLookups = 1;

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
    long longFrames = 8000;           // frames of the long capture
    std::vector<std::wstring> cases;  // empty: all
    std::wstring runCase;             // set in a case process
    std::wstring writeFrames;         // write the frames for the peer and exit
    // The peer's frames per second (ffmpeg on the same frames), by case id.
    std::vector<std::pair<std::wstring, double>> peers;
};

struct CaseResult {
    long frames = 0;
    double seconds = 0;
    ULONGLONG bytesWritten = 0;
    ULONGLONG peakWorkingSet = 0;
    ULONGLONG peakCommit = 0;
    ULONGLONG halfwayCommit = 0;    // the peak when half the frames were saved
    std::vector<double> thousands;  // long capture: frames per second of each thousand frames
};

// One case in this process; prints its result line on stdout. Returns the
// process exit code.
int RunCase(const Options& options, const CaseInfo& info);

// What the filter's settings cost outside the frames: a filter object made
// and released (its settings loaded from the user's key and committed to
// it), and a graph stream's Save plus Load. Prints its lines; answers the
// process exit code.
int RunSettingsFigures(const Options& options);

// The filter straight from its module file, as COM would make it, so that
// nothing needs to be registered; the module stays loaded.
HRESULT CreateFilterFromModule(const std::wstring& path, REFIID riid, void** object);

// The line a case process prints and the parent reads.
std::string FormatResultLine(const CaseResult& result);
bool ParseResultLine(const std::string& text, CaseResult* result);

// Frames that look a little like video (gradients, a moving block, some
// noise), so that the compressing writers have realistic work; a few of
// them, delivered in turn.
std::vector<std::vector<BYTE>> MakeFrames(int count);

// The distinct frames as raw top-down BGR24 frames, one after the other: the
// input of the peer (ffmpeg) in the benchmark script.
bool WriteFramesFile(const std::wstring& path);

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
    // The peak commit so far, from any thread.
    ULONGLONG CommitSoFar() const { return m_commit; }

private:
    static DWORD WINAPI SampleThread(void* self);
    void Sample();

    HANDLE m_stop;
    HANDLE m_thread;
    std::atomic<ULONGLONG> m_workingSet;
    std::atomic<ULONGLONG> m_commit;
};

}  // namespace bench
