// What the filter's settings cost outside the frames, in one process: filter
// objects made and released one after the other, alone in the process and
// beside another living one (each loads the settings from the user's key and
// commits them there at its end), the two registry passes by themselves, and
// Save plus Load of a graph stream in memory (IPersistStream).
#include <cstdio>

#include <windows.h>
#include <dshow.h>

#include <KVFrmKeep_h.h>
#include <comsupport/ComPtr.h>

#include "Bench.h"

using comsupport::ComPtr;

namespace bench {

namespace {

constexpr int kObjects = 200;
constexpr int kPairs = 2000;
constexpr int kWarmup = 2;

int Fail(const char* what, HRESULT hr) {
    fprintf(stderr, "framekeep-bench: %s failed (0x%08lX)\n", what, static_cast<unsigned long>(hr));
    return 1;
}

// Milliseconds a filter object costs from creation to its release.
HRESULT MeasureObjects(const std::wstring& module, int objects, double* milliseconds) {
    double start = 0;
    for (int i = 0; i < kWarmup + objects; ++i) {
        if (i == kWarmup) start = Now();
        ComPtr<IBaseFilter> filter;
        const HRESULT hr = CreateFilterFromModule(module, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress());
        if (FAILED(hr)) return hr;
    }
    *milliseconds = (Now() - start) * 1000 / objects;
    return S_OK;
}

// Milliseconds of the registry passes alone: LoadSettings and CommitSettings.
HRESULT MeasureRegistryPasses(const std::wstring& module, double* milliseconds) {
    ComPtr<IKMMCommon> common;
    HRESULT hr = CreateFilterFromModule(module, IID_IKMMCommon, common.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    double start = 0;
    for (int i = 0; i < kWarmup + kObjects; ++i) {
        if (i == kWarmup) start = Now();
        if (FAILED(hr = common->CommitSettings()) || FAILED(hr = common->LoadSettings())) return hr;
    }
    *milliseconds = (Now() - start) * 1000 / kObjects;
    return S_OK;
}

// Microseconds of one Save into a memory stream and one Load from it; the
// stream's size.
HRESULT MeasureSaveAndLoad(const std::wstring& module, double* microseconds, ULONGLONG* bytes) {
    ComPtr<IPersistStream> persist;
    HRESULT hr = CreateFilterFromModule(module, IID_IPersistStream, persist.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    ComPtr<IFileSinkFilter> sink;
    if (FAILED(hr = persist.As(IID_IFileSinkFilter, &sink))) return hr;
    // A name of a usual length.
    if (FAILED(hr = sink->SetFileName(L"C:\\Users\\Public\\Videos\\capture\\frame.bmp", nullptr))) return hr;
    ComPtr<IStream> stream;
    if (FAILED(hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()))) return hr;
    double start = 0;
    for (int i = 0; i < kWarmup + kPairs; ++i) {
        if (i == kWarmup) start = Now();
        LARGE_INTEGER origin = {};
        ULARGE_INTEGER none = {};
        if (FAILED(hr = stream->Seek(origin, STREAM_SEEK_SET, nullptr)) || FAILED(hr = stream->SetSize(none)) ||
            FAILED(hr = persist->Save(stream.Get(), TRUE))) {
            return hr;
        }
        ULARGE_INTEGER end = {};
        if (FAILED(hr = stream->Seek(origin, STREAM_SEEK_CUR, &end))) return hr;
        *bytes = end.QuadPart;
        if (FAILED(hr = stream->Seek(origin, STREAM_SEEK_SET, nullptr)) || FAILED(hr = persist->Load(stream.Get()))) {
            return hr;
        }
    }
    *microseconds = (Now() - start) * 1e6 / kPairs;
    return S_OK;
}

}  // namespace

int RunSettingsFigures(const Options& options) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return Fail("initialising COM", E_FAIL);
    struct ComScope {
        ~ComScope() { CoUninitialize(); }
    } comScope;
    double aloneMs = 0;
    HRESULT hr = MeasureObjects(options.module, 20, &aloneMs);
    if (FAILED(hr)) return Fail("making filter objects", hr);
    double besideMs = 0;
    double passesMs = 0;
    {
        // Another object alive keeps the catalogue of file types.
        ComPtr<IBaseFilter> kept;
        if (FAILED(hr = CreateFilterFromModule(options.module, IID_IBaseFilter, kept.ReleaseAndGetVoidAddress())) ||
            FAILED(hr = MeasureObjects(options.module, kObjects, &besideMs)) ||
            FAILED(hr = MeasureRegistryPasses(options.module, &passesMs))) {
            return Fail("making filter objects", hr);
        }
    }
    double pairUs = 0;
    ULONGLONG bytes = 0;
    if (FAILED(hr = MeasureSaveAndLoad(options.module, &pairUs, &bytes))) return Fail("saving and loading", hr);
    printf(
        "Filter object made and released, alone   %8.2f ms  (20 objects; each builds and frees the catalogue of\n"
        "                                                      file types and binds the toolkit)\n",
        aloneMs);
    printf("Filter object made and released, beside  %8.2f ms  (%d objects while another lives)\n", besideMs, kObjects);
    printf("  of that, its registry passes           %8.2f ms  (LoadSettings and CommitSettings, 16 values each)\n",
           passesMs);
    printf("IPersistStream Save plus Load            %8.1f us  (%d pairs, a graph stream of %llu bytes in memory)\n",
           pairUs, kPairs, bytes);
    return 0;
}

}  // namespace bench
