/*
 * Supplies what the cases run on: the table of cases, the filter object made straight from its
 * DLL, the synthetic frames, the clock, the folder helpers and the memory sampling. A case process
 * turns its figures into one text line with FormatResultLine, and ParseResultLine reads the same
 * fields in the same order, so the two must change together. MakeFrames stores rows bottom-up, and
 * WriteFramesFile reverses them for its output. MemoryPeaks runs a polling thread from its
 * constructor until Finish, which has to come before the peaks are reported.
 */
#include <cstdio>
#include <cstring>

#include <windows.h>
#include <psapi.h>

#include <KVFrmKeep_h.h>

#include <comsupport/ComPtr.h>

#include "Bench.h"

namespace bench {

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFunction)(REFCLSID, REFIID, void**);

// The module is loaded on the first call only, so a different path in a later call has no effect.
// The class factory is released on return, and the caller owns the reference placed in object.
HRESULT CreateFilterFromModule(const std::wstring& path, REFIID riid, void** object) {
    // Loaded once and kept until the process ends: the graph may hold the
    // filter's objects until then.
    static const HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    const GetClassObjectFunction getClassObject =
        reinterpret_cast<GetClassObjectFunction>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (!getClassObject) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    comsupport::ComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(CLSID_KVFrmKeep, IID_IClassFactory, factory.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(nullptr, riid, object);
}

// RunCase also uses the id as a folder name, so ids must be unique and valid in a path. The third
// field has to equal the toolkit's type name exactly. The table is static, which keeps the
// pointers from FindCase valid.
const std::vector<CaseInfo>& Cases() {
    static const std::vector<CaseInfo> cases = {
        {L"writefile", "WriteFile loop (limit)", nullptr, false, CaseKind::WriteFileLoop},
        {L"writefile-lookup", "WriteFile + look-up", nullptr, false, CaseKind::WriteFileLookups},
        {L"bmp24", "Win BMP 24-bit", L"Win BMP 24-bit", false, CaseKind::Filter},
        {L"bmp8", "Win BMP 8-bit", L"Win BMP 8-bit", false, CaseKind::Filter},
        {L"png24", "PNG 24-bit", L"PNG 24-bit", false, CaseKind::Filter},
        {L"jpeg24", "JPEG 24-bit", L"JPEG 24-bit", false, CaseKind::Filter},
        {L"tif24", "TIF 24-bit", L"TIF 24-bit", false, CaseKind::Filter},
        {L"tif24-multipage", "TIF 24-bit multi-page", L"TIF 24-bit", true, CaseKind::Filter},
        {L"long-bmp24", "Win BMP 24-bit, long", L"Win BMP 24-bit", false, CaseKind::LongCapture},
    };
    return cases;
}

const CaseInfo* FindCase(const std::wstring& id) {
    for (const CaseInfo& info : Cases()) {
        if (id == info.id) return &info;
    }
    return nullptr;
}

// The number of rates comes before the rates themselves, so the reader knows how many to expect;
// it is 0 when no full thousand was measured.
std::string FormatResultLine(const CaseResult& result) {
    char line[256];
    snprintf(line, sizeof line, "framekeep-bench-result %ld %.6f %llu %llu %llu %llu %u", result.frames, result.seconds,
             result.bytesWritten, result.peakWorkingSet, result.peakCommit, result.halfwayCommit,
             static_cast<unsigned>(result.thousands.size()));
    std::string text = line;
    for (double rate : result.thousands) {
        snprintf(line, sizeof line, " %.3f", rate);
        text += line;
    }
    return text + "\n";
}

// The tag may stand anywhere in the text, so other output before it does no harm. When false is
// returned, some fields of result may already be overwritten.
bool ParseResultLine(const std::string& text, CaseResult* result) {
    static const char kTag[] = "framekeep-bench-result ";
    const size_t at = text.find(kTag);
    if (at == std::string::npos) return false;
    // The size of kTag includes its terminating zero, hence the 1 taken off to land on the first
    // number.
    const char* p = text.c_str() + at + sizeof kTag - 1;
    unsigned thousands = 0;
    int used = 0;
    // The %n stores how many characters were read and does not add to the count, so seven
    // conversions mean a full match.
    if (sscanf(p, "%ld %lf %llu %llu %llu %llu %u%n", &result->frames, &result->seconds, &result->bytesWritten,
               &result->peakWorkingSet, &result->peakCommit, &result->halfwayCommit, &thousands, &used) != 7) {
        return false;
    }
    p += used;
    result->thousands.clear();
    for (unsigned i = 0; i < thousands; ++i) {
        double rate = 0;
        if (sscanf(p, "%lf%n", &rate, &used) != 1) return false;
        result->thousands.push_back(rate);
        // Each rate is read from where the last one ended; the count in used is relative to p, not
        // to the whole text.
        p += used;
    }
    return true;
}

bool WriteFramesFile(const std::wstring& path) {
    const std::vector<std::vector<BYTE>> frames = MakeFrames(kDistinctFrames);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    const DWORD rowBytes = kWidth * 3;
    // Row 479, at offset 919680, is written first and row 0 last, which turns each frame top-down.
    // The first failed or short write stops the rest, and the incomplete file stays on disk.
    for (const std::vector<BYTE>& frame : frames) {
        // The frames are bottom-up, as the push source delivers them.
        for (LONG y = kHeight - 1; y >= 0 && ok; --y) {
            DWORD written = 0;
            ok = WriteFile(file, frame.data() + y * rowBytes, rowBytes, &written, nullptr) && written == rowBytes;
        }
    }
    CloseHandle(file);
    return ok;
}

std::vector<std::vector<BYTE>> MakeFrames(int count) {
    std::vector<std::vector<BYTE>> frames(static_cast<size_t>(count));
    // The fixed seed makes each call produce the same frames, so different cases and processes get
    // equal work. It is not reset between frames, so their noise differs.
    unsigned seed = 12345;
    for (int f = 0; f < count; ++f) {
        std::vector<BYTE>& frame = frames[static_cast<size_t>(f)];
        frame.resize(static_cast<size_t>(kFrameBytes));
        // The block moves with the frame number: frame 0 has it at 40, 60 and frame 7 at 208, 144,
        // still wholly inside the picture.
        const int blockX = 40 + f * 24;
        const int blockY = 60 + f * 12;
        BYTE* p = frame.data();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                int b = x * 255 / (kWidth - 1);
                int g = y * 255 / (kHeight - 1);
                int r = ((x + y) / 4 + f * 8) & 0xFF;
                if (x >= blockX && x < blockX + 160 && y >= blockY && y < blockY + 120) {
                    b = 230;
                    // Falls from 180 at the left edge of the block to 21 at its right edge.
                    g = 180 - (x - blockX);
                    r = 40;
                }
                seed = seed * 1664525u + 1013904223u;
                // Four bits of the seed give 0 to 15, shifted to -8 to 7. One value serves all
                // three colours of a pixel, so the noise changes brightness rather than hue.
                const int noise = static_cast<int>((seed >> 24) & 15) - 8;
                // Noise can push a value out of range, and a plain cast would wrap: 255 + 7 must
                // stay 255, not become 6.
                auto clamp = [](int v) { return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v); };
                *p++ = clamp(b + noise);
                *p++ = clamp(g + noise);
                *p++ = clamp(r + noise);
            }
        }
    }
    return frames;
}

double Now() {
    // The frequency is fixed while the system runs, so it is queried once. Initialising a local
    // static is thread-safe, which matters because the streaming thread calls this too.
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency;
}

// A separator is added only if the directory does not end in one; an empty directory gives the
// bare name.
std::wstring Join(const std::wstring& directory, const std::wstring& name) {
    if (directory.empty()) return name;
    const wchar_t last = directory.back();
    return (last == L'\\' || last == L'/') ? directory + name : directory + L"\\" + name;
}

void RemoveDirectoryFiles(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Join(path, L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // Skips subfolders as well as the . and .. entries. In a do-while loop, continue still
        // evaluates the condition, so the search moves on.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        DeleteFileW(Join(path, found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

bool MakeFreshDirectory(const std::wstring& path) {
    if (CreateDirectoryW(path.c_str(), nullptr)) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    RemoveDirectoryFiles(path);
    return true;
}

// A folder that cannot be listed counts as empty. Subfolders are not entered, and files may be
// null when only the size is wanted.
ULONGLONG DirectoryBytes(const std::wstring& path, long* files) {
    ULONGLONG bytes = 0;
    long count = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Join(path, L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            ++count;
            // The high half is widened before the shift; shifting a 32-bit value by 32 would be
            // undefined.
            bytes += (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    if (files) *files = count;
    return bytes;
}

MemoryPeaks::MemoryPeaks()
    : m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_thread(nullptr), m_workingSet(0), m_commit(0) {
    // The first sample is taken before the thread exists, so CommitSoFar has a value at once.
    // Without the event no thread starts, and Finish copes with that.
    Sample();
    if (m_stop) m_thread = CreateThread(nullptr, 0, SampleThread, this, 0, nullptr);
}

MemoryPeaks::~MemoryPeaks() {
    ULONGLONG ignored = 0;
    // Joins the thread if Finish was not called before, since it works on this object. After an
    // earlier Finish there is no thread left to wait for.
    Finish(&ignored, &ignored);
    if (m_stop) CloseHandle(m_stop);
}

DWORD WINAPI MemoryPeaks::SampleThread(void* self) {
    MemoryPeaks* peaks = static_cast<MemoryPeaks*>(self);
    // Every few milliseconds is often enough for buffers that live as long
    // as one frame's save.
    while (WaitForSingleObject(peaks->m_stop, 2) == WAIT_TIMEOUT) peaks->Sample();
    return 0;
}

void MemoryPeaks::Sample() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return;
    // Comparing and storing separately is enough because only one thread samples at a time: the
    // constructor before the start, the thread, then Finish after the join. Other threads only
    // read.
    if (counters.WorkingSetSize > m_workingSet) m_workingSet = counters.WorkingSetSize;
    if (counters.PagefileUsage > m_commit) m_commit = counters.PagefileUsage;
}

void MemoryPeaks::Finish(ULONGLONG* peakWorkingSet, ULONGLONG* peakCommit) {
    if (m_thread) {
        SetEvent(m_stop);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }
    // One last sample after the join catches growth since the final poll; the system's own peaks
    // then replace it where they are larger.
    Sample();
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    ULONGLONG workingSet = m_workingSet;
    ULONGLONG commit = m_commit;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        if (counters.PeakWorkingSetSize > workingSet) workingSet = counters.PeakWorkingSetSize;
        if (counters.PeakPagefileUsage > commit) commit = counters.PeakPagefileUsage;
    }
    *peakWorkingSet = workingSet;
    *peakCommit = commit;
}

}  // namespace bench
