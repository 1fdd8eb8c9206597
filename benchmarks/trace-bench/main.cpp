// trace-bench: what the trace facility costs. A Trace call with tracing off,
// as every user runs the filter; a traced line with tracing on, which the
// tracing thread only appends to memory (the writer's timer writes the
// file); and the filter's frames per second saving 640 x 480 RGB24 frames
// as "Win BMP 24-bit" with tracing off and on. The filter is built in this
// process, fed by the test push source, so that its trace can be switched.
//
//   trace-bench [--scratch DIR] [--frames N] [--calls N]
#include <cstdio>
#include <cwchar>
#include <string>

#include <windows.h>
#include <dshow.h>

#include <KVFrmKeep_h.h>
#include <comsupport/ComPtr.h>

#include "FakeGraph.h"
#include "PrivateRegistryKey.h"
#include "TestPushSource.h"
#include "common/trace/Trace.h"
#include "common/trace/TraceWriterLink.h"
#include "filter/KVFrmKeep.h"

using comsupport::ComPtr;

namespace {

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;
constexpr long kWarmup = 2;
constexpr int kRounds = 3;
constexpr REFERENCE_TIME kFrameTime = 333333;
constexpr DWORD kTracingOn = TRACE_ENABLED | TRACE_TO_FILE | TRACE_TIME | TRACE_THREAD_ID | TRACE_DIGIT_GROUPS;

struct Options {
    std::wstring scratch;
    long frames = 200;
    long calls = 20000000;
};

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Nanoseconds a call of the filter's own kind: a fixed text naming a method.
double NanosecondsPerTrace(long calls) {
    const double start = Now();
    for (long i = 0; i < calls; ++i) Trace("\nCKVFrmKeepFilter::Run");
    return (Now() - start) * 1e9 / static_cast<double>(calls);
}

HRESULT SelectType(IKVFrmKeep* keeper, const wchar_t* wanted, const std::wstring& output) {
    BSTR name = SysAllocString(output.c_str());
    HRESULT hr = keeper->put_FileName(name);
    SysFreeString(name);
    if (FAILED(hr)) return hr;
    long count = 0;
    if (FAILED(hr = keeper->get_SupportedFileTypesCount(&count))) return hr;
    for (long i = 0; i < count; ++i) {
        BSTR type = nullptr;
        if (FAILED(keeper->get_InfoFileTypeString(i, &type))) continue;
        const bool found = type && wcscmp(type, wanted) == 0;
        SysFreeString(type);
        if (found) return keeper->put_FileTypeIndex(i);
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

// Frames per second of the filter saving the frames into the directory.
HRESULT MeasureFrames(const std::wstring& directory, long frames, double* rate) {
    HRESULT hr = S_OK;
    CUnknown* object = CKVFrmKeep::CreateInstance(nullptr, &hr);
    if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    ComPtr<IBaseFilter> sink;
    if (FAILED(hr = object->NonDelegatingQueryInterface(IID_IBaseFilter, sink.ReleaseAndGetVoidAddress()))) return hr;
    ComPtr<IKVFrmKeep> keeper;
    if (FAILED(hr = sink.As(IID_IKVFrmKeep, &keeper))) return hr;
    if (FAILED(hr = SelectType(keeper.Get(), L"Win BMP 24-bit", directory + L"\\frame.bmp"))) return hr;
    // A numbered file a frame, whatever an earlier object left.
    if (FAILED(hr = keeper->put_SaveMultipage(VARIANT_FALSE)) ||
        FAILED(hr = keeper->put_HandleExistingFile(SAVE_OPTION_USE_NEXT_NAME)) ||
        FAILED(hr = keeper->put_NumberingDigits(5)) || FAILED(hr = keeper->put_PromptOverwrite(VARIANT_FALSE)) ||
        FAILED(hr = keeper->put_EnableMessageBoxes(VARIANT_FALSE))) {
        return hr;
    }

    PushSourceFormat format;
    format.width = kWidth;
    format.height = kHeight;
    ComPtr<IBaseFilter> sourceFilter;
    TestPushSource* source = nullptr;
    if (FAILED(hr = TestPushSource::Create(format, sourceFilter.ReleaseAndGetAddressOf(), &source))) return hr;
    ComPtr<FakeGraph> graph = FakeGraph::Create();
    graph->AddFilter(sourceFilter.Get(), L"Source");
    graph->AddFilter(sink.Get(), L"Sink");
    ComPtr<IPin> input;
    if (FAILED(hr = sink->FindPin(L"Input", input.ReleaseAndGetAddressOf()))) return hr;
    if (FAILED(hr = graph->ConnectDirect(source->OutputPin(), input.Get(), nullptr))) return hr;
    if (FAILED(hr = sink->Run(0)) || FAILED(hr = sourceFilter->Run(0))) return hr;

    // Each Receive saves its frame before it returns.
    double start = 0;
    for (long n = 0; n < kWarmup + frames && hr == S_OK; ++n) {
        if (n == kWarmup) start = Now();
        hr = source->DeliverFrame(static_cast<BYTE>(n), n * kFrameTime, (n + 1) * kFrameTime);
    }
    const double seconds = Now() - start;
    source->DeliverEndOfStream();
    sourceFilter->Stop();
    sink->Stop();
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    *rate = static_cast<double>(frames) / seconds;
    return S_OK;
}

long CountFiles(const std::wstring& directory) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((directory + L"\\*.bmp").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    long count = 0;
    do {
        ++count;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return count;
}

void RemoveFiles(const std::wstring& directory) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        DeleteFileW((directory + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

bool ParseOptions(int argc, wchar_t** argv, Options* options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring option = argv[i];
        wchar_t* end = nullptr;
        if (option == L"--scratch") {
            options->scratch = argv[i + 1];
        } else if (option == L"--frames") {
            options->frames = wcstol(argv[i + 1], &end, 10);
        } else if (option == L"--calls") {
            options->calls = wcstol(argv[i + 1], &end, 10);
        } else {
            return false;
        }
        if (end && *end) return false;
    }
    if (argc % 2 == 0 || options->frames < 1 || options->calls < 1) return false;
    if (options->scratch.empty()) {
        wchar_t temp[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        if (length == 0 || length > MAX_PATH) return false;
        options->scratch = std::wstring(temp) + L"trace-bench";
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        fprintf(stderr, "usage: trace-bench [--scratch DIR] [--frames N] [--calls N]\n");
        return 2;
    }
    // The filter objects load and commit the user's settings: a key of this
    // process's own stands in for them.
    const PrivateRegistryKey userKey(HKEY_CURRENT_USER);
    if (!userKey.IsActive()) return 1;
    CreateDirectoryW(options.scratch.c_str(), nullptr);
    const std::wstring traceFile = options.scratch + L"\\trace.txt";
    DeleteFileW(traceFile.c_str());
    wcsncpy(TraceFilePath, traceFile.c_str(), MAX_PATH - 1);
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;

    const DWORD initial = TraceFlags;
    printf("trace-bench: the cost of the trace facility, and %ld frames of %ld x %ld RGB24 a case\n\n", options.frames,
           kWidth, kHeight);
    printf("%-42s %10.1f ns  (%ld calls)\n", "Trace call, tracing off", NanosecondsPerTrace(options.calls),
           options.calls);
    TraceFlags = kTracingOn;
    const long lines = options.calls / 100;
    printf("%-42s %10.1f ns  (%ld lines, to memory; the timer writes them)\n", "Trace call, tracing on to the file",
           NanosecondsPerTrace(lines), lines);
    TraceFlags = initial;

    // The two cases take turns, so that the machine's moods fall on both;
    // the best round of each is shown.
    struct Case {
        const char* label;
        DWORD flags;
        double best;
        HRESULT hr;
    } cases[] = {{"Win BMP 24-bit, tracing off", initial, 0, S_OK},
                 {"Win BMP 24-bit, tracing on to the file", kTracingOn, 0, S_OK}};
    for (int round = 0; round < kRounds; ++round) {
        for (Case& c : cases) {
            if (FAILED(c.hr)) continue;
            TraceFlags = c.flags;
            double rate = 0;
            c.hr = MeasureFrames(options.scratch, options.frames, &rate);
            TraceFlags = initial;
            if (SUCCEEDED(c.hr) && CountFiles(options.scratch) != kWarmup + options.frames) c.hr = E_UNEXPECTED;
            RemoveFiles(options.scratch);
            if (rate > c.best) c.best = rate;
        }
    }
    int failures = 0;
    for (const Case& c : cases) {
        if (FAILED(c.hr)) {
            printf("%-42s failed (0x%08lX)\n", c.label, static_cast<unsigned long>(c.hr));
            ++failures;
            continue;
        }
        printf("%-42s %10.1f frames/s  (best of %d rounds)\n", c.label, c.best, kRounds);
    }
    DetachTraceWriter();
    RemoveFiles(options.scratch);
    RemoveDirectoryW(options.scratch.c_str());
    CoUninitialize();
    return failures ? 1 : 0;
}
