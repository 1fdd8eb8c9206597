// One case of the benchmark, in a process of its own: the WriteFile loop,
// or the filter created from its module file, set up through IKVFrmKeep and
// fed by the push source inside Wine's (or Windows') filter graph.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <dshow.h>

#include <KVFrmKeep_h.h>
#include <comsupport/ComPtr.h>

#include "Bench.h"
#include "TestPushSource.h"

using comsupport::ComPtr;

namespace bench {

namespace {

// Frame times of a 30 frames per second stream.
constexpr REFERENCE_TIME kFrameTime = 333333;
// Frames behind one entry of Stream::thousands. A shorter rest gets no entry, so 8000 measured
// frames give eight rates and 200 give none.
constexpr long kThousand = 1000;

// Writes to stderr because stdout carries the result line, and answers 1 so that a caller can
// report and return its exit code in one statement.
int Fail(const char* what, HRESULT hr) {
    fprintf(stderr, "framekeep-bench: %s failed (0x%08lX)\n", what, static_cast<unsigned long>(hr));
    return 1;
}

// Takes over the BSTR: the text is copied and the original freed, so the caller must not use or
// free it afterwards. Null becomes an empty string.
std::wstring TakeString(BSTR text) {
    std::wstring copy = text ? text : L"";
    SysFreeString(text);
    return copy;
}

// Number 7 gives frame00007.raw. Five digits are the minimum width, so a larger number makes a
// longer name and does not repeat an earlier one.
std::wstring NumberedName(const std::wstring& directory, long n) {
    wchar_t name[32];
    swprintf(name, 32, L"frame%05ld.raw", n);
    return Join(directory, name);
}

// An existing file of that name is truncated first. A short write counts as a failure even when
// WriteFile itself reports success.
bool WriteOneFile(const std::wstring& path, const std::vector<BYTE>& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

// Takes the peak commit once, when half the frames are saved or half the
// time has run.
class Halfway {
public:
    // Only a reference to the peaks is kept, so they must outlive this object; RunCase owns them
    // for the whole case.
    Halfway(const MemoryPeaks& peaks, long frames, double maxSeconds)
        : peaks_(peaks), frames_(frames), maxSeconds_(maxSeconds) {}
    // With 200 frames and a limit of 8 seconds, the value is taken at frame 100 or at the first
    // frame that finishes after 4 seconds, whichever comes first. A limit of 0 leaves the decision
    // to the frame count alone.
    void At(long measured, double elapsed) {
        if (taken_) return;
        if (measured >= frames_ / 2 || (maxSeconds_ > 0 && elapsed >= maxSeconds_ / 2)) {
            commit_ = peaks_.CommitSoFar();
            taken_ = true;
        }
    }
    // If At never reached its mark, for instance because no frame was measured, the peak up to
    // this call is used instead.
    ULONGLONG Commit() const { return taken_ ? commit_ : peaks_.CommitSoFar(); }

private:
    const MemoryPeaks& peaks_;
    long frames_;
    double maxSeconds_;
    bool taken_ = false;
    ULONGLONG commit_ = 0;
};

// The answers of the look-ups are dropped; only their cost counts, and it falls inside the time
// the caller measures.
bool WriteFrameFile(const std::wstring& path, const std::vector<BYTE>& bytes, bool lookups) {
    // What the frame road asks before it saves; the answer is always no.
    for (int i = 0; lookups && i < kFrameRoadLookups; ++i) GetFileAttributesW(path.c_str());
    return WriteOneFile(path, bytes);
}

// The limit the filter cases are compared with. Frames are numbered straight through, so with a
// warm-up of 2 the measured files start at frame00002.raw. The warm-up stays out of both the time
// and the byte count.
int RunWriteFileLoop(const Options& options, const CaseInfo& info, const std::wstring& directory,
                     const MemoryPeaks& peaks, CaseResult* result) {
    const std::vector<std::vector<BYTE>> frames = MakeFrames(kDistinctFrames);
    const bool lookups = info.kind == CaseKind::WriteFileLookups;
    long n = 0;
    for (long i = 0; i < options.warmup; ++i, ++n) {
        if (!WriteFrameFile(NumberedName(directory, n), frames[n % kDistinctFrames], lookups)) {
            return Fail("writing a file", HRESULT_FROM_WIN32(GetLastError()));
        }
    }
    // Taken after the warm-up and subtracted at the end: 200 measured frames of 921600 bytes then
    // count as 184320000 bytes, whatever the warm-up wrote.
    const ULONGLONG before = DirectoryBytes(directory, nullptr);
    Halfway halfway(peaks, options.frames, options.maxSeconds);
    const double start = Now();
    long measured = 0;
    while (measured < options.frames) {
        if (!WriteFrameFile(NumberedName(directory, n), frames[n % kDistinctFrames], lookups)) {
            return Fail("writing a file", HRESULT_FROM_WIN32(GetLastError()));
        }
        ++n;
        ++measured;
        halfway.At(measured, Now() - start);
        // The limit is checked after a frame is finished, so the run can overshoot it by part of a
        // frame, and at least one frame is measured if any are asked for.
        if (options.maxSeconds > 0 && Now() - start >= options.maxSeconds) break;
    }
    // The clock is read before the folder is scanned again, which keeps the cost of DirectoryBytes
    // out of the result.
    result->seconds = Now() - start;
    result->halfwayCommit = halfway.Commit();
    result->frames = measured;
    result->bytesWritten = DirectoryBytes(directory, nullptr) - before;
    return 0;
}

// Selects the file type by its name; answers its extension.
HRESULT FindType(IKVFrmKeep* keeper, const wchar_t* wanted, long* index, std::wstring* extension) {
    // The name must match exactly, including case. Types whose name cannot be read are skipped,
    // and index and extension are set only on success. If nothing matches, the offered names go to
    // stderr so that the table in Cases can be compared with them.
    long count = 0;
    HRESULT hr = keeper->get_SupportedFileTypesCount(&count);
    if (FAILED(hr)) return hr;
    for (long i = 0; i < count; ++i) {
        BSTR name = nullptr;
        if (FAILED(keeper->get_InfoFileTypeString(i, &name)) || TakeString(name) != wanted) continue;
        BSTR ext = nullptr;
        if (FAILED(hr = keeper->get_InfoFileTypeExt(i, &ext))) return hr;
        *extension = TakeString(ext);
        *index = i;
        return S_OK;
    }
    fprintf(stderr, "framekeep-bench: the toolkit offers no \"%ls\"; it offers:\n", wanted);
    for (long i = 0; i < count; ++i) {
        BSTR name = nullptr;
        keeper->get_InfoFileTypeString(i, &name);
        fprintf(stderr, "  %ls\n", TakeString(name).c_str());
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

// Sets up the filter before it joins a graph. The first setter that fails ends the set-up, and its
// code goes back to the caller.
HRESULT Configure(IKVFrmKeep* keeper, const CaseInfo& info, const std::wstring& directory) {
    long index = -1;
    std::wstring extension;
    HRESULT hr = FindType(keeper, info.type, &index, &extension);
    if (FAILED(hr)) return hr;
    // The name first: its extension selects the first type that has it, and
    // the index then picks the depth among the types of that extension.
    const std::wstring output = Join(directory, (info.multipage ? L"pages" : L"frame") + extension);
    // The caller keeps ownership of a BSTR passed in, so it is freed here whether or not the
    // setter succeeded.
    BSTR name = SysAllocString(output.c_str());
    hr = keeper->put_FileName(name);
    SysFreeString(name);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = keeper->put_FileTypeIndex(index))) return hr;
    // Every other setting a case relies on, at the filter's own defaults:
    // the object loaded whatever the user's key held.
    long subtypes = 0;
    if (FAILED(hr = keeper->get_InfoFileSubTypesCount(index, &subtypes))) return hr;
    // A type without subtypes has no index 0 to select, so the setter is called only when there is
    // at least one.
    if (subtypes > 0 && FAILED(hr = keeper->put_FileSubTypeIndex(0))) return hr;
    if (FAILED(hr = keeper->put_QFactor(2))) return hr;
    if (FAILED(hr = keeper->put_NumberingDigits(5))) return hr;
    if (FAILED(hr = keeper->put_HandleExistingFile(SAVE_OPTION_USE_NEXT_NAME))) return hr;
    if (FAILED(hr = keeper->put_SaveMultipage(info.multipage ? VARIANT_TRUE : VARIANT_FALSE))) return hr;
    if (FAILED(hr = keeper->put_LoopOnMultipage(VARIANT_TRUE))) return hr;
    if (FAILED(hr = keeper->put_UseTempFileName(VARIANT_TRUE))) return hr;
    if (FAILED(hr = keeper->put_PromptOverwrite(VARIANT_FALSE))) return hr;
    if (FAILED(hr = keeper->put_EnableMessageBoxes(VARIANT_FALSE))) return hr;
    // The type and the multi-page switch are read back, because a setter that succeeds without
    // taking the value would let the case measure another format under this label.
    long selected = -1;
    if (FAILED(hr = keeper->get_FileTypeIndex(&selected))) return hr;
    if (selected != index) return E_UNEXPECTED;
    if (info.multipage) {
        VARIANT_BOOL multipage = VARIANT_FALSE;
        if (FAILED(hr = keeper->get_SaveMultipage(&multipage))) return hr;
        if (multipage != VARIANT_TRUE) return E_UNEXPECTED;
    }
    return S_OK;
}

// Looks the pin up by its identifier, not by its direction. Any failure gives a null pointer,
// which the caller has to check.
ComPtr<IPin> FindInputPin(IBaseFilter* filter) {
    ComPtr<IPin> pin;
    if (FAILED(filter->FindPin(L"Input", pin.ReleaseAndGetAddressOf()))) pin.Reset();
    return pin;
}

// What the streaming thread hands back.
struct Stream {
    // The fields down to directory, and halfway, are filled in before the thread starts. The
    // others belong to the thread until it is joined; the exception is failed, which the waiting
    // thread polls, and hr, which it may read once failed is set.
    TestPushSource* source = nullptr;
    const std::vector<std::vector<BYTE>>* frames = nullptr;
    long warmup = 0;
    long count = 0;
    double maxSeconds = 0;
    std::wstring directory;

    std::atomic<bool> failed{false};
    HRESULT hr = S_OK;
    double start = 0;
    long measured = 0;
    ULONGLONG bytesBefore = 0;
    Halfway* halfway = nullptr;
    std::vector<double> thousands;  // frames per second of each whole thousand
};

// One frame, in turn from the prepared ones, at 30 frames per second.
bool DeliverOne(Stream* stream, long n) {
    // Frame 2 runs from 666666 to 999999 in units of 100 nanoseconds, and the next starts where it
    // ends. The product is 64 bits wide because kFrameTime is.
    const std::vector<BYTE>& frame = (*stream->frames)[static_cast<size_t>(n % kDistinctFrames)];
    const HRESULT hr = stream->source->DeliverFrame(frame.data(), static_cast<long>(frame.size()), n * kFrameTime,
                                                    (n + 1) * kFrameTime);
    // Only S_OK means that the frame was taken. S_FALSE is a success code by which a pin declines
    // further samples, so it is turned into E_FAIL to keep it from passing as success.
    if (hr == S_OK) return true;
    // The code must be stored before the flag: a thread that sees failed set is then sure to see
    // this value as well.
    stream->hr = FAILED(hr) ? hr : E_FAIL;
    stream->failed = true;
    return false;
}

// The source's streaming thread: the warm-up frames, the measured frames,
// the end of the stream. Every Receive saves its frame before it returns,
// so the clock starts once the warm-up frames are on disk.
void Deliver(Stream* stream) {
    // The counter n runs on from the warm-up into the measured frames, so the stream times have no
    // gap or step back between the two.
    long n = 0;
    for (; n < stream->warmup; ++n) {
        // No end of stream follows a failed delivery. WaitForCompletion leaves its loop through
        // the failed flag instead of an event.
        if (!DeliverOne(stream, n)) return;
    }
    stream->bytesBefore = DirectoryBytes(stream->directory, nullptr);
    stream->start = Now();
    double thousandStart = stream->start;
    while (stream->measured < stream->count) {
        if (!DeliverOne(stream, n++)) return;
        ++stream->measured;
        const double now = Now();
        stream->halfway->At(stream->measured, now - stream->start);
        if (stream->measured % kThousand == 0) {
            // A thousand frames in 4 seconds are stored as 250. The next span starts at the same
            // clock reading, so no time is lost between two entries.
            stream->thousands.push_back(kThousand / (now - thousandStart));
            thousandStart = now;
        }
        // Leaving the loop early still leads to the end of the stream below, so a run cut short by
        // time completes like a full one.
        if (stream->maxSeconds > 0 && now - stream->start >= stream->maxSeconds) break;
    }
    stream->hr = stream->source->DeliverEndOfStream();
    if (FAILED(stream->hr)) stream->failed = true;
}

// Waits for the end of the stream: S_OK on EC_COMPLETE.
HRESULT WaitForCompletion(IMediaEvent* events, const Stream& stream, DWORD timeoutMs) {
    // Waits in steps of 20 milliseconds so that a failed delivery is noticed soon. Queued events
    // are handled before the flag is looked at, which lets an abort reported by the graph win over
    // the code from the thread.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < deadline) {
        long code = 0;
        LONG_PTR first = 0;
        LONG_PTR second = 0;
        if (events->GetEvent(&code, &first, &second, 20) == S_OK) {
            // The parameters may hold references or strings, so they are freed for every event
            // received, including the ones that are ignored.
            events->FreeEventParams(code, first, second);
            if (code == EC_COMPLETE) return S_OK;
            if (code == EC_ERRORABORT)
                return FAILED(static_cast<HRESULT>(first)) ? static_cast<HRESULT>(first) : E_FAIL;
            if (code == EC_USERABORT) return E_ABORT;
            continue;
        }
        if (stream.failed) return stream.hr;
    }
    return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
}

// Builds the graph, streams through it and checks the files. Settings come first, then the
// connection, then the run, and only then the thread that delivers.
int RunFilter(const Options& options, const CaseInfo& info, const std::wstring& directory, const MemoryPeaks& peaks,
              CaseResult* result) {
    // The scope object is declared before the COM pointers below. Locals are destroyed in reverse
    // order, so the interfaces are released before CoUninitialize on each return path.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return Fail("initialising COM", E_FAIL);
    struct ComScope {
        ~ComScope() { CoUninitialize(); }
    } comScope;

    const std::vector<std::vector<BYTE>> frames = MakeFrames(kDistinctFrames);

    ComPtr<IBaseFilter> sink;
    HRESULT hr = CreateFilterFromModule(options.module, IID_IBaseFilter, sink.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return Fail("creating the filter from its module", hr);
    ComPtr<IKVFrmKeep> keeper;
    if (FAILED(hr = sink.As(IID_IKVFrmKeep, &keeper))) return Fail("asking the filter for IKVFrmKeep", hr);
    if (FAILED(hr = Configure(keeper.Get(), info, directory))) return Fail("setting up the filter", hr);

    ComPtr<IGraphBuilder> graph;
    hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                          graph.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return Fail("creating the filter graph", hr);
    PushSourceFormat format;
    format.width = kWidth;
    format.height = kHeight;  // bottom-up, as the toolkit takes the rows
    format.bitCount = 24;
    format.avgTimePerFrame = kFrameTime;
    ComPtr<IBaseFilter> sourceFilter;
    // A plain pointer that is not released here; the reference this function holds on the source
    // is the one in sourceFilter.
    TestPushSource* source = nullptr;
    if (FAILED(hr = TestPushSource::Create(format, sourceFilter.ReleaseAndGetAddressOf(), &source))) {
        return Fail("creating the push source", hr);
    }
    if (FAILED(hr = graph->AddFilter(sourceFilter.Get(), L"Source")) ||
        FAILED(hr = graph->AddFilter(sink.Get(), L"KOVA Framekeep (2)"))) {
        return Fail("adding the filters", hr);
    }
    ComPtr<IPin> input = FindInputPin(sink.Get());
    if (!input) return Fail("finding the filter's input pin", E_FAIL);
    // Connects the two pins directly, so the graph cannot insert a converter whose work would be
    // counted as the filter's.
    if (FAILED(hr = graph->ConnectDirect(source->OutputPin(), input.Get(), nullptr))) {
        return Fail("connecting the push source to the filter", hr);
    }
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    if (FAILED(hr = graph.As(IID_IMediaControl, &control)) || FAILED(hr = graph.As(IID_IMediaEvent, &events))) {
        return Fail("asking the graph for its control", hr);
    }

    Stream stream;
    stream.source = source;
    stream.frames = &frames;
    // The long capture runs its thousands of frames whatever the time.
    const bool longCapture = info.kind == CaseKind::LongCapture;
    stream.warmup = options.warmup;
    stream.count = longCapture ? options.longFrames : options.frames;
    stream.maxSeconds = longCapture ? 0 : options.maxSeconds;
    stream.directory = directory;
    Halfway halfway(peaks, stream.count, stream.maxSeconds);
    stream.halfway = &halfway;
    if (FAILED(hr = control->Run())) return Fail("running the graph", hr);
    // The thread uses stream, frames and halfway on this stack frame, so nothing may return
    // between here and the join.
    std::thread streaming(Deliver, &stream);
    hr = WaitForCompletion(events.Get(), stream, options.timeoutSeconds * 1000);
    // Read before the graph is stopped. The measured time thus includes the handling of the end of
    // the stream, but not the tear-down.
    const double end = Now();
    // After a time-out the thread may still be delivering. The graph is stopped first, because the
    // join waits until Deliver returns.
    control->Stop();
    streaming.join();
    if (FAILED(hr)) {
        BSTR error = nullptr;
        keeper->get_LastErrorString(&error);
        const std::wstring text = TakeString(error);
        if (!text.empty()) fprintf(stderr, "framekeep-bench: the filter says: %ls\n", text.c_str());
        return Fail("streaming", hr);
    }

    long files = 0;
    result->bytesWritten = DirectoryBytes(directory, &files) - stream.bytesBefore;
    // A multi-page case leaves one file. Otherwise the warm-up counts too: 2 and 200 measured
    // frames must leave 202 files, so a frame that was dropped or overwritten fails the case.
    const long expected = info.multipage ? 1 : options.warmup + stream.measured;
    if (files != expected) {
        fprintf(stderr, "framekeep-bench: %ld files written, %ld expected\n", files, expected);
        return 1;
    }
    result->frames = stream.measured;
    result->seconds = end - stream.start;
    result->halfwayCommit = halfway.Commit();
    result->thousands = stream.thousands;
    return 0;
}

}  // namespace

// A case with a type name goes through the filter, one without it through the plain loop. The
// peaks object comes first, so that sampling covers the set-up as well.
int RunCase(const Options& options, const CaseInfo& info) {
    MemoryPeaks peaks;
    CreateDirectoryW(options.scratch.c_str(), nullptr);  // when started by hand
    const std::wstring directory = Join(options.scratch, info.id);
    if (!MakeFreshDirectory(directory)) {
        fprintf(stderr, "framekeep-bench: cannot make %ls\n", directory.c_str());
        return 1;
    }
    CaseResult result;
    const int code = info.type ? RunFilter(options, info, directory, peaks, &result)
                               : RunWriteFileLoop(options, info, directory, peaks, &result);
    // Must come before the result line is formatted, since it fills in two of its fields, and it
    // keeps the clean-up out of the peaks.
    peaks.Finish(&result.peakWorkingSet, &result.peakCommit);
    // Runs after a failed case too. The files go first, because RemoveDirectoryW removes only an
    // empty folder.
    if (!options.keepFiles) {
        RemoveDirectoryFiles(directory);
        RemoveDirectoryW(directory.c_str());
    }
    // A failed case prints no result line; its exit code and stderr tell the story.
    if (code != 0) return code;
    fputs(FormatResultLine(result).c_str(), stdout);
    fflush(stdout);
    return 0;
}

}  // namespace bench
