// framekeep-run: saves the frames of a video file through the registered
// "KOVA Framekeep (2)" filter.
//
//   framekeep-run --input VIDEO.avi --output FRAME.bmp [--timeout SECONDS]
#include <cstdio>
#include <cwchar>
#include <string>

#include <windows.h>
#include <dshow.h>

#include <comsupport/ComPtr.h>

using comsupport::ComPtr;

namespace {

// {99CBE1B3-A7EF-4FD4-96F8-C2E9149BFB20}
const CLSID CLSID_KVFrmKeep = {0x99cbe1b3, 0xa7ef, 0x4fd4, {0x96, 0xf8, 0xc2, 0xe9, 0x14, 0x9b, 0xfb, 0x20}};

struct Options {
    std::wstring input;
    std::wstring output;
    DWORD timeoutSeconds = 120;
};

void Usage() {
    fwprintf(stderr, L"usage: framekeep-run --input VIDEO.avi --output FRAME.bmp [--timeout SECONDS]\n");
}

bool ParseOptions(int argc, wchar_t** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring option = argv[i];
        if (i + 1 >= argc) return false;
        const wchar_t* value = argv[++i];
        if (option == L"--input") {
            options->input = value;
        } else if (option == L"--output") {
            options->output = value;
        } else if (option == L"--timeout") {
            options->timeoutSeconds = static_cast<DWORD>(wcstoul(value, nullptr, 10));
        } else {
            return false;
        }
    }
    return !options->input.empty() && !options->output.empty();
}

int Fail(const wchar_t* what, HRESULT hr) {
    fwprintf(stderr, L"framekeep-run: %ls failed (0x%08lX)\n", what, static_cast<unsigned long>(hr));
    return 1;
}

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

// Waits for completion or an abort, printing what arrives.
HRESULT WaitForEnd(IMediaEvent* events, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (events->GetEvent(&code, &p1, &p2, 200) != S_OK) continue;
        events->FreeEventParams(code, p1, p2);
        if (code == EC_COMPLETE) return S_OK;
        if (code == EC_ERRORABORT || code == EC_USERABORT) {
            return code == EC_ERRORABORT ? static_cast<HRESULT>(p1) : E_ABORT;
        }
    }
    return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
}

int Run(const Options& options) {
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  graph.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return Fail(L"creating the filter graph", hr);

    ComPtr<IBaseFilter> source, splitter, keeper;
    if (FAILED(hr = CreateFilter(CLSID_AsyncReader, &source))) return Fail(L"creating the File Source", hr);
    if (FAILED(hr = CreateFilter(CLSID_AviSplitter, &splitter))) return Fail(L"creating the AVI Splitter", hr);
    if (FAILED(hr = CreateFilter(CLSID_KVFrmKeep, &keeper))) {
        return Fail(L"creating \"KOVA Framekeep (2)\" (is it registered?)", hr);
    }

    ComPtr<IFileSourceFilter> file;
    if (FAILED(hr = source.As(IID_IFileSourceFilter, &file)) || FAILED(hr = file->Load(options.input.c_str(), nullptr))) {
        return Fail(L"opening the input", hr);
    }
    ComPtr<IFileSinkFilter> sink;
    if (FAILED(hr = keeper.As(IID_IFileSinkFilter, &sink))) return Fail(L"asking for IFileSinkFilter", hr);
    hr = sink->SetFileName(options.output.c_str(), nullptr);
    if (hr != S_OK) return Fail(L"setting the output name", hr);

    if (FAILED(hr = graph->AddFilter(source.Get(), L"File Source"))) return Fail(L"adding the File Source", hr);
    if (FAILED(hr = graph->AddFilter(splitter.Get(), L"AVI Splitter"))) return Fail(L"adding the AVI Splitter", hr);
    if (FAILED(hr = graph->AddFilter(keeper.Get(), L"KOVA Framekeep (2)"))) return Fail(L"adding the filter", hr);
    hr = graph->ConnectDirect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(), FirstPin(splitter.Get(), PINDIR_INPUT).Get(),
                              nullptr);
    if (FAILED(hr)) return Fail(L"connecting the File Source to the AVI Splitter", hr);
    ComPtr<IPin> input = FirstPin(keeper.Get(), PINDIR_INPUT);
    hr = graph->ConnectDirect(FirstPin(splitter.Get(), PINDIR_OUTPUT).Get(), input.Get(), nullptr);
    if (FAILED(hr)) return Fail(L"connecting the video to the filter (uncompressed RGB expected)", hr);

    AM_MEDIA_TYPE type = {};
    if (SUCCEEDED(input->ConnectionMediaType(&type)) && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const BITMAPINFOHEADER& header = reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
        wprintf(L"connected: %ld x %ld, %u bits per pixel\n", header.biWidth, header.biHeight,
                static_cast<unsigned>(header.biBitCount));
    }
    if (type.cbFormat) CoTaskMemFree(type.pbFormat);
    if (type.pUnk) type.pUnk->Release();

    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    if (FAILED(hr = graph.As(IID_IMediaControl, &control)) || FAILED(hr = graph.As(IID_IMediaEvent, &events))) {
        return Fail(L"asking the graph for its control", hr);
    }
    const DWORD started = GetTickCount();
    if (FAILED(hr = control->Run())) return Fail(L"running the graph", hr);
    hr = WaitForEnd(events.Get(), options.timeoutSeconds * 1000);
    control->Stop();
    if (FAILED(hr)) return Fail(L"streaming", hr);
    wprintf(L"complete after %lu ms; output name %ls\n", static_cast<unsigned long>(GetTickCount() - started),
            options.output.c_str());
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
