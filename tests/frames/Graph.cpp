/*
 * Builds a DirectShow filter graph around the keeper's filter, feeds it from the push source or an
 * AVI file, and collects the graph's events. A connect call has to come before Run or Pause, and
 * Deliver works only after ConnectPushSource has set source_. Results come back as HRESULTs, so a
 * failed set-up shows up in the caller's checks. WaitFor and Events take from the same event queue
 * and share the record in seen_.
 */
#include "Graph.h"

#include <cstring>

#include "PinLookup.h"
#include "TestPaths.h"

using comsupport::ComPtr;

// If the graph can't be created, the pointers stay null and the later calls return E_FAIL or
// false. The keeper is held by reference and must outlive this object.
Graph::Graph(Framekeep& keeper) : keeper_(keeper) {
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph_.ReleaseAndGetVoidAddress()))) {
        return;
    }
    graph_.As(IID_IMediaControl, &control_);
    graph_.As(IID_IMediaEvent, &events_);
    graph_->AddFilter(keeper_.Filter(), L"KOVA Framekeep (2)");
}

Graph::~Graph() {
    if (control_) control_->Stop();
}

HRESULT Graph::ConnectPushSource(const PushSourceFormat& format) {
    if (!graph_) return E_FAIL;
    HRESULT hr = TestPushSource::Create(format, sourceFilter_.ReleaseAndGetAddressOf(), &source_);
    if (FAILED(hr)) return hr;
    hr = graph_->AddFilter(sourceFilter_.Get(), L"Push source");
    if (FAILED(hr)) return hr;
    // ConnectDirect puts no converter in between, so the filter itself must accept the format
    // offered.
    return graph_->ConnectDirect(source_->OutputPin(), keeper_.Input(), nullptr);
}

HRESULT Graph::ConnectAvi(const wchar_t* mediaFile) {
    if (!graph_) return E_FAIL;
    ComPtr<IBaseFilter> reader, splitter;
    HRESULT hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reader.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    ComPtr<IFileSourceFilter> file;
    if (FAILED(hr = reader.As(IID_IFileSourceFilter, &file))) return hr;
    if (FAILED(hr = file->Load(MediaPath(mediaFile).c_str(), nullptr))) return hr;
    hr = CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          splitter.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    if (FAILED(hr = graph_->AddFilter(reader.Get(), L"File Source"))) return hr;
    if (FAILED(hr = graph_->AddFilter(splitter.Get(), L"AVI Splitter"))) return hr;
    hr = graph_->ConnectDirect(FirstPin(reader.Get(), PINDIR_OUTPUT).Get(),
                               FirstPin(splitter.Get(), PINDIR_INPUT).Get(), nullptr);
    if (FAILED(hr)) return hr;
    // The splitter creates its output pins only once its input is connected and the file parsed,
    // so this lookup can't move up. The first stream must be the video.
    ComPtr<IPin> video = FirstPin(splitter.Get(), PINDIR_OUTPUT);
    if (!video) return E_FAIL;
    return graph_->ConnectDirect(video.Get(), keeper_.Input(), nullptr);
}

HRESULT Graph::Run() { return control_ ? control_->Run() : E_FAIL; }

HRESULT Graph::Pause() { return control_ ? control_->Pause() : E_FAIL; }

HRESULT Graph::Stop() { return control_ ? control_->Stop() : E_FAIL; }

HRESULT Graph::Deliver(const Frame& frame, REFERENCE_TIME start, REFERENCE_TIME stop) {
    if (!source_) return E_FAIL;
    CBaseOutputPin* pin = source_->OutputPinObject();
    ComPtr<IMediaSample> sample;
    // Waits for a free buffer, and fails while the allocator is not committed, as before Run or
    // Pause.
    HRESULT hr = pin->GetDeliveryBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    if (FAILED(hr = sample->GetPointer(&data))) return hr;
    if (sample->GetSize() < static_cast<long>(frame.bytes.size())) return VFW_E_BUFFER_OVERFLOW;
    memcpy(data, frame.bytes.data(), frame.bytes.size());
    sample->SetActualDataLength(static_cast<long>(frame.bytes.size()));
    if (start >= 0) {
        REFERENCE_TIME first = start;
        // With start 0 and stop -1 the sample gets a start time only; a negative start leaves out
        // both.
        REFERENCE_TIME last = stop;
        if (FAILED(hr = sample->SetTime(&first, stop >= 0 ? &last : nullptr))) return hr;
    }
    sample->SetSyncPoint(TRUE);
    return pin->Deliver(sample.Get());
}

// Events already in seen_ don't count, only new ones. The deadline is checked only when a 20 ms
// wait brings nothing, so even a timeout of 0 looks at the queue once.
bool Graph::WaitFor(long code, DWORD timeoutMs, LONG_PTR* param1) {
    if (!events_) return false;
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        long got = 0;
        LONG_PTR first = 0, second = 0;
        if (events_->GetEvent(&got, &first, &second, 20) == S_OK) {
            events_->FreeEventParams(got, first, second);
            // The parameter is kept as a plain number; what it may have pointed to has been freed.
            seen_.emplace_back(got, first);
            if (got == code) {
                if (param1) *param1 = first;
                return true;
            }
            continue;
        }
        if (GetTickCount64() >= deadline) return false;
    }
}

std::vector<std::pair<long, LONG_PTR>> Graph::Events() {
    if (events_) {
        long got = 0;
        LONG_PTR first = 0, second = 0;
        // Timeout 0 empties the queue without waiting. seen_ is not cleared, so a later call
        // returns the earlier events again.
        while (events_->GetEvent(&got, &first, &second, 0) == S_OK) {
            events_->FreeEventParams(got, first, second);
            seen_.emplace_back(got, first);
        }
    }
    return seen_;
}
