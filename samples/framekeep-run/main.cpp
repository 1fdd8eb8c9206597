// framekeep-run: saves the frames of a video file as image files through the
// registered "KOVA Framekeep (2)" filter, set up through its automation
// interface. An uncompressed AVI goes through the File Source and the AVI
// Splitter; any other file the system's decoders read goes through the
// decoders the graph builder finds for it.
//
//   framekeep-run --input VIDEO --output FRAME.bmp [options]
//
//   --type NAME        a file type by its name, e.g. "PNG 24-bit" (default
//                      "Win BMP 8-bit")
//   --subtype N        the type's sub-type index (default 0, for types that
//                      have sub-types)
//   --quality Q        the quality factor, 2 (best) to 255 (smallest)
//                      (default 2)
//   --multipage        every frame a page of one file (types that allow it)
//   --loop             a multi-page file that plays in a loop
//   --digits N         digits of numbered names (0 to 10, default 5)
//   --existing POLICY  overwrite, skip or next (default next)
//   --list-types       print the file types the toolkit offers and exit
//   --timeout SECONDS  give up when no frame came for this long (default 120)
//
// The filter keeps its settings in the user's registry key from one object
// to the next; every setting a run relies on is set here, from the options
// or their defaults, so that an earlier run never changes a later one.
#include <climits>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include <windows.h>
#include <dshow.h>

#include <KVFrmKeep_h.h>
#include <comsupport/ComPtr.h>

using comsupport::ComPtr;

namespace {

struct Options {
    std::wstring input;
    std::wstring output;
    std::wstring type = L"Win BMP 8-bit";
    long subtype = -1;  // not given: 0 for a type that has sub-types
    long quality = 2;
    bool multipage = false;
    bool loop = false;
    long digits = 5;
    FileSaveOptions existing = SAVE_OPTION_USE_NEXT_NAME;
    bool listTypes = false;
    DWORD timeoutSeconds = 120;
};

void Usage() {
    fwprintf(stderr,
             L"usage: framekeep-run --input VIDEO --output FRAME.bmp [--type NAME] [--subtype N]\n"
             L"       [--quality Q] [--multipage] [--loop] [--digits N] [--existing overwrite|skip|next]\n"
             L"       [--timeout SECONDS] | --list-types\n");
}

bool ParseOptions(int argc, wchar_t** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring option = argv[i];
        if (option == L"--multipage") {
            options->multipage = true;
            continue;
        }
        if (option == L"--loop") {
            options->loop = true;
            continue;
        }
        if (option == L"--list-types") {
            options->listTypes = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::wstring value = argv[++i];
        if (option == L"--input") {
            options->input = value;
        } else if (option == L"--output") {
            options->output = value;
        } else if (option == L"--type") {
            options->type = value;
        } else if (option == L"--subtype") {
            options->subtype = wcstol(value.c_str(), nullptr, 10);
        } else if (option == L"--quality") {
            options->quality = wcstol(value.c_str(), nullptr, 10);
        } else if (option == L"--digits") {
            options->digits = wcstol(value.c_str(), nullptr, 10);
        } else if (option == L"--timeout") {
            options->timeoutSeconds = static_cast<DWORD>(wcstoul(value.c_str(), nullptr, 10));
        } else if (option == L"--existing") {
            if (value == L"overwrite") {
                options->existing = SAVE_OPTION_OVERWRITE;
            } else if (value == L"skip") {
                options->existing = SAVE_OPTION_SKIP;
            } else if (value == L"next") {
                options->existing = SAVE_OPTION_USE_NEXT_NAME;
            } else {
                return false;
            }
        } else {
            return false;
        }
    }
    return options->listTypes || (!options->input.empty() && !options->output.empty());
}

int Fail(const wchar_t* what, HRESULT hr) {
    fwprintf(stderr, L"framekeep-run: %ls failed (0x%08lX)\n", what, static_cast<unsigned long>(hr));
    return 1;
}

// Counts the frames as the filter announces them, and shows progress: the
// frames done, of the stream's length when it is known.
class ProgressCallback : public IKVFrmKeepUserCallback {
public:
    virtual ~ProgressCallback() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IKVFrmKeepUserCallback)) {
            *ppv = static_cast<IKVFrmKeepUserCallback*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG refs = InterlockedDecrement(&m_refs);
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }

    STDMETHODIMP SaveOptionsProc(BSTR* /*fileName*/, SaveCallbackFlagsConstants* action, long /*frameNumber*/,
                                 VARIANT_BOOL /*multiPage*/) override {
        *action = FRAME_OPTION_SAVE;
        const LONG frames = InterlockedIncrement(&m_frames);
        const DWORD now = GetTickCount();
        if (now - m_lastShown >= 1000) {
            if (m_length > 0) {
                wprintf(L"  %ld of %ld frames (%ld %%)\n", static_cast<long>(frames), m_length,
                        static_cast<long>(frames * 100LL / m_length));
            } else {
                wprintf(L"  %ld frames\n", static_cast<long>(frames));
            }
            fflush(stdout);
            m_lastShown = now;
        }
        return S_OK;
    }

    LONG Frames() const { return m_frames; }
    // The stream's length in frames, when known (else 0).
    void SetLength(long frames) { m_length = frames; }

private:
    volatile LONG m_refs = 1;
    volatile LONG m_frames = 0;
    long m_length = 0;
    DWORD m_lastShown = GetTickCount();
};

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf()))) return {};
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction) return pin;
    }
    return {};
}

HRESULT CreateFilter(REFCLSID clsid, ComPtr<IBaseFilter>* filter) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter->ReleaseAndGetVoidAddress());
}

// Waits for completion or an abort, or until no frame came for `timeoutMs`.
HRESULT WaitForEnd(IMediaEvent* events, const ProgressCallback& progress, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    LONG frames = progress.Frames();
    while (GetTickCount() - start < timeoutMs) {
        if (progress.Frames() != frames) {
            frames = progress.Frames();
            start = GetTickCount();
        }
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (events->GetEvent(&code, &p1, &p2, 200) != S_OK) continue;
        events->FreeEventParams(code, p1, p2);
        if (code == EC_COMPLETE) return S_OK;
        if (code == EC_ERRORABORT) return static_cast<HRESULT>(p1);
        if (code == EC_USERABORT) return E_ABORT;
    }
    return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
}

std::wstring TakeString(BSTR text) {
    std::wstring copy = text ? text : L"";
    SysFreeString(text);
    return copy;
}

int ListTypes(IKVFrmKeep* keeper) {
    long count = 0;
    keeper->get_SupportedFileTypesCount(&count);
    for (long i = 0; i < count; ++i) {
        BSTR name = nullptr;
        BSTR extension = nullptr;
        keeper->get_InfoFileTypeString(i, &name);
        keeper->get_InfoFileTypeExt(i, &extension);
        long subtypes = 0;
        keeper->get_InfoFileSubTypesCount(i, &subtypes);
        wprintf(L"%3ld  %-36ls %-6ls", i, TakeString(name).c_str(), TakeString(extension).c_str());
        for (long j = 0; j < subtypes; ++j) {
            BSTR subtype = nullptr;
            keeper->get_InfoFileSubTypeString(i, j, &subtype);
            wprintf(L"%ls[%ld] %ls", j == 0 ? L" " : L", ", j, TakeString(subtype).c_str());
        }
        wprintf(L"\n");
    }
    if (count == 0) wprintf(L"no file types: is the toolkit installed?\n");
    return 0;
}

// The index and extension of the file type of that name.
HRESULT FindType(IKVFrmKeep* keeper, const std::wstring& type, long* index) {
    long count = 0;
    keeper->get_SupportedFileTypesCount(&count);
    for (long i = 0; i < count; ++i) {
        BSTR name = nullptr;
        keeper->get_InfoFileTypeString(i, &name);
        if (TakeString(name) != type) continue;
        *index = i;
        return S_OK;
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

// The type, and the sub-type asked for or the type's first, never one an
// earlier run left.
HRESULT SelectType(IKVFrmKeep* keeper, long index, long subtype) {
    HRESULT hr = keeper->put_FileTypeIndex(index);
    if (FAILED(hr)) return hr;
    long subtypes = 0;
    if (FAILED(hr = keeper->get_InfoFileSubTypesCount(index, &subtypes))) return hr;
    if (subtype >= 0 || subtypes > 0) hr = keeper->put_FileSubTypeIndex(subtype >= 0 ? subtype : 0);
    return FAILED(hr) ? hr : S_OK;
}

// The name with the extension given in place of its own.
std::wstring WithExtension(const std::wstring& path, const std::wstring& extension) {
    const size_t slash = path.find_last_of(L"\\/");
    const size_t dot = path.find_last_of(L'.');
    const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

// Sets the filter up; `output` receives the output name, with the type's
// extension.
HRESULT Configure(IKVFrmKeep* keeper, const Options& options, std::wstring* output) {
    long index = -1;
    HRESULT hr = FindType(keeper, options.type, &index);
    if (FAILED(hr)) {
        fwprintf(stderr, L"framekeep-run: no file type \"%ls\" (see --list-types)\n", options.type.c_str());
        return hr;
    }
    // The selection first: a type's extension can depend on its sub-type.
    // A name with that very extension then changes no selection; the
    // selection is made again in case a filter thinks otherwise.
    if (FAILED(hr = SelectType(keeper, index, options.subtype))) return hr;
    BSTR ext = nullptr;
    if (FAILED(hr = keeper->get_InfoFileTypeExt(index, &ext))) return hr;
    *output = WithExtension(options.output, TakeString(ext));
    BSTR name = SysAllocString(output->c_str());
    hr = keeper->put_FileName(name);
    SysFreeString(name);
    if (hr != S_OK) return E_INVALIDARG;
    if (FAILED(hr = SelectType(keeper, index, options.subtype))) return hr;
    if (FAILED(hr = keeper->put_QFactor(options.quality))) return hr;
    if ((hr = keeper->put_NumberingDigits(options.digits)) != S_OK) return E_INVALIDARG;
    if (FAILED(hr = keeper->put_SaveMultipage(options.multipage ? VARIANT_TRUE : VARIANT_FALSE)) ||
        FAILED(hr = keeper->put_LoopOnMultipage(options.loop ? VARIANT_TRUE : VARIANT_FALSE)) ||
        FAILED(hr = keeper->put_HandleExistingFile(options.existing))) {
        return hr;
    }
    // A batch job answers no questions: an output name is always given, and
    // nothing is asked about an existing file or shown about a failure.
    if (FAILED(hr = keeper->put_UseTempFileName(VARIANT_TRUE)) ||
        FAILED(hr = keeper->put_PromptOverwrite(VARIANT_FALSE)) ||
        FAILED(hr = keeper->put_EnableMessageBoxes(VARIANT_FALSE))) {
        return hr;
    }
    return S_OK;
}

// The files the run wrote: the output name and the numbered names beside it.
void PrintWrittenFiles(const std::wstring& output, DWORD since) {
    const size_t slash = output.find_last_of(L"\\/");
    const std::wstring directory = slash == std::wstring::npos ? L"." : output.substr(0, slash);
    std::wstring stem = slash == std::wstring::npos ? output : output.substr(slash + 1);
    const size_t dot = stem.find_last_of(L'.');
    if (dot != std::wstring::npos) stem = stem.substr(0, dot);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((directory + L"\\" + stem + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        wprintf(L"no files written\n");
        return;
    }
    int files = 0;
    ULONGLONG bytes = 0;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        ++files;
        bytes += (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        if (files <= 5) wprintf(L"  %ls\\%ls\n", directory.c_str(), found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    if (files > 5) wprintf(L"  ... and %d more\n", files - 5);
    wprintf(L"%d files, %llu bytes, in %lu ms\n", files, bytes, static_cast<unsigned long>(GetTickCount() - since));
}

// File Source, AVI Splitter and the filter, connected directly: the road of
// an uncompressed AVI.
HRESULT ConnectThroughAviSplitter(IGraphBuilder* graph, IPin* input, const std::wstring& path) {
    ComPtr<IBaseFilter> source, splitter;
    HRESULT hr = CreateFilter(CLSID_AsyncReader, &source);
    if (FAILED(hr) || FAILED(hr = CreateFilter(CLSID_AviSplitter, &splitter))) return hr;
    ComPtr<IFileSourceFilter> file;
    if (FAILED(hr = source.As(IID_IFileSourceFilter, &file)) || FAILED(hr = file->Load(path.c_str(), nullptr))) {
        return hr;
    }
    if (FAILED(hr = graph->AddFilter(source.Get(), L"File Source")) ||
        FAILED(hr = graph->AddFilter(splitter.Get(), L"AVI Splitter"))) {
        return hr;
    }
    hr = graph->ConnectDirect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(), FirstPin(splitter.Get(), PINDIR_INPUT).Get(),
                              nullptr);
    if (SUCCEEDED(hr)) hr = graph->ConnectDirect(FirstPin(splitter.Get(), PINDIR_OUTPUT).Get(), input, nullptr);
    if (FAILED(hr)) {
        // Not an uncompressed AVI: the graph goes back to the filter alone.
        graph->RemoveFilter(splitter.Get());
        graph->RemoveFilter(source.Get());
    }
    return hr;
}

// The source the graph builder picks for the file, and the decoders it
// finds between one of its outputs and the filter.
HRESULT ConnectThroughDecoders(IGraphBuilder* graph, IPin* input, const std::wstring& path) {
    ComPtr<IBaseFilter> source;
    HRESULT hr = graph->AddSourceFilter(path.c_str(), L"Source", source.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IEnumPins> pins;
    if (FAILED(hr = source->EnumPins(pins.ReleaseAndGetAddressOf()))) return hr;
    ComPtr<IPin> pin;
    hr = VFW_E_CANNOT_CONNECT;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) continue;
        if (SUCCEEDED(hr = graph->Connect(pin.Get(), input))) return hr;
    }
    return hr;
}

HRESULT ConnectInput(IGraphBuilder* graph, IPin* input, const std::wstring& path) {
    if (SUCCEEDED(ConnectThroughAviSplitter(graph, input, path))) return S_OK;
    return ConnectThroughDecoders(graph, input, path);
}

// The stream's length in frames when the graph knows it: counted in frames,
// or its duration over the connection's frame time; else 0.
long StreamLength(IGraphBuilder* graph, const AM_MEDIA_TYPE& type) {
    ComPtr<IMediaSeeking> seeking;
    if (FAILED(graph->QueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress()))) return 0;
    LONGLONG duration = 0;
    if (SUCCEEDED(seeking->SetTimeFormat(&TIME_FORMAT_FRAME)) && SUCCEEDED(seeking->GetDuration(&duration))) {
        seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
        return duration > 0 && duration < LONG_MAX ? static_cast<long>(duration) : 0;
    }
    const REFERENCE_TIME frameTime = type.cbFormat >= sizeof(VIDEOINFOHEADER)
                                         ? reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame
                                         : 0;
    if (frameTime <= 0 || FAILED(seeking->GetDuration(&duration)) || duration <= 0) return 0;
    const LONGLONG frames = (duration + frameTime / 2) / frameTime;
    return frames < LONG_MAX ? static_cast<long>(frames) : 0;
}

int Run(const Options& options) {
    ComPtr<IBaseFilter> keeperFilter;
    HRESULT hr = CreateFilter(CLSID_KVFrmKeep, &keeperFilter);
    if (FAILED(hr)) return Fail(L"creating \"KOVA Framekeep (2)\" (is it registered?)", hr);
    ComPtr<IKVFrmKeep> keeper;
    if (FAILED(hr = keeperFilter.As(IID_IKVFrmKeep, &keeper))) return Fail(L"asking for IKVFrmKeep", hr);
    if (options.listTypes) return ListTypes(keeper.Get());
    std::wstring output;
    if (FAILED(hr = Configure(keeper.Get(), options, &output))) return Fail(L"setting up the filter", hr);
    // The filter holds its own reference for as long as it needs one.
    ComPtr<ProgressCallback> progress = ComPtr<ProgressCallback>::Attach(new ProgressCallback());
    keeper->put_SaveOptionsCallback(progress.Get());

    ComPtr<IGraphBuilder> graph;
    hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                          graph.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return Fail(L"creating the filter graph", hr);
    if (FAILED(hr = graph->AddFilter(keeperFilter.Get(), L"KOVA Framekeep (2)"))) return Fail(L"adding the filter", hr);
    ComPtr<IPin> input = FirstPin(keeperFilter.Get(), PINDIR_INPUT);
    if (FAILED(hr = ConnectInput(graph.Get(), input.Get(), options.input))) {
        return Fail(L"connecting the input's video to the filter (uncompressed RGB, or a file the system decodes)", hr);
    }

    AM_MEDIA_TYPE type = {};
    if (SUCCEEDED(input->ConnectionMediaType(&type)) && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const BITMAPINFOHEADER& header = reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
        wprintf(L"connected: %ld x %ld, %u bits per pixel; writing \"%ls\"\n", header.biWidth, header.biHeight,
                static_cast<unsigned>(header.biBitCount), options.type.c_str());
    }
    const long length = StreamLength(graph.Get(), type);
    if (type.cbFormat) CoTaskMemFree(type.pbFormat);
    if (type.pUnk) type.pUnk->Release();
    progress->SetLength(length);

    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    if (FAILED(hr = graph.As(IID_IMediaControl, &control)) || FAILED(hr = graph.As(IID_IMediaEvent, &events))) {
        return Fail(L"asking the graph for its control", hr);
    }
    const DWORD started = GetTickCount();
    if (FAILED(hr = control->Run())) return Fail(L"running the graph", hr);
    hr = WaitForEnd(events.Get(), *progress.Get(), options.timeoutSeconds * 1000);
    control->Stop();
    keeper->put_SaveOptionsCallback(nullptr);
    if (FAILED(hr)) {
        BSTR error = nullptr;
        keeper->get_LastErrorString(&error);
        fwprintf(stderr, L"framekeep-run: %ls\n", TakeString(error).c_str());
        return Fail(L"streaming", hr);
    }
    const DWORD elapsed = GetTickCount() - started;
    wprintf(L"%ld frames handled from %ls in %lu ms (%.1f frames/s)\n", static_cast<long>(progress->Frames()),
            options.input.c_str(), static_cast<unsigned long>(elapsed),
            elapsed ? progress->Frames() * 1000.0 / elapsed : 0.0);
    PrintWrittenFiles(output, started);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage();
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return Fail(L"initialising COM", E_FAIL);
    const int result = Run(options);
    CoUninitialize();
    return result;
}
