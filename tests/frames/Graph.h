// Wine's filter graph with the filter object in it, fed by the push source
// or by File Source and AVI Splitter.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <utility>
#include <vector>

#include <comsupport/ComPtr.h>

#include "Framekeep.h"
#include "TestFrames.h"
#include "TestPushSource.h"

// Wine's filter graph with the filter object in it, fed by the push source
// or by File Source + AVI Splitter. The test drives the push source from a
// thread of its choice.
class Graph {
public:
    explicit Graph(Framekeep& keeper);
    ~Graph();
    HRESULT ConnectPushSource(const PushSourceFormat& format);
    HRESULT ConnectAvi(const wchar_t* mediaFile);
    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    TestPushSource* Source() const { return source_; }
    // Delivers a frame with the times given (no stop time when stop < 0,
    // no times at all when start < 0).
    HRESULT Deliver(const Frame& frame, REFERENCE_TIME start, REFERENCE_TIME stop);
    // Frame i of a steady stream: start i * 100 ms, stop 100 ms later.
    HRESULT Deliver(const Frame& frame, int i) { return Deliver(frame, i * kFrameTime, (i + 1) * kFrameTime); }
    // Waits for an event, skipping (and recording) others.
    bool WaitFor(long code, DWORD timeoutMs, LONG_PTR* param1 = nullptr);
    // Every event that has arrived, including those WaitFor recorded.
    std::vector<std::pair<long, LONG_PTR>> Events();

private:
    Framekeep& keeper_;
    comsupport::ComPtr<IGraphBuilder> graph_;
    comsupport::ComPtr<IMediaControl> control_;
    comsupport::ComPtr<IMediaEvent> events_;
    comsupport::ComPtr<IBaseFilter> sourceFilter_;
    TestPushSource* source_ = nullptr;
    std::vector<std::pair<long, LONG_PTR>> seen_;
};
