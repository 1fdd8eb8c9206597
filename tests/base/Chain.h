// A push source and a test sink joined to a fake graph, for the streaming
// tests without Wine's graph manager. The filters' states are driven
// directly, both together unless a test wants them apart.
#pragma once

#include <gtest/gtest.h>

#include <comsupport/ComPtr.h>

#include "ComInit.h"
#include "FakeGraph.h"
#include "TestPushSource.h"
#include "TestSink.h"

struct Chain {
    ComInit com;
    comsupport::ComPtr<FakeGraph> graph = FakeGraph::Create();
    comsupport::ComPtr<IBaseFilter> sourceFilter;
    comsupport::ComPtr<IBaseFilter> sinkFilter;
    TestPushSource* source = nullptr;
    TestSink* sink = nullptr;

    explicit Chain(const PushSourceFormat& format = PushSourceFormat()) {
        TestPushSource::Create(format, sourceFilter.ReleaseAndGetAddressOf(), &source);
        TestSink::Create(sinkFilter.ReleaseAndGetAddressOf(), &sink);
        graph->AddFilter(sourceFilter.Get(), L"Source");
        graph->AddFilter(sinkFilter.Get(), L"Sink");
    }

    ~Chain() {
        // Connected pins hold each other's filters: undo before releasing.
        if (sourceFilter) sourceFilter->Stop();
        if (sinkFilter) sinkFilter->Stop();
        if (source) source->OutputPin()->Disconnect();
        if (sink) sink->InputPin()->Disconnect();
    }

    bool Built() const { return source && sink && graph; }
    HRESULT Connect(const AM_MEDIA_TYPE* type = nullptr) {
        return source->OutputPin()->Connect(sink->InputPin(), type);
    }

    // Sink first, as a graph starts the downstream filters first.
    HRESULT Pause() {
        HRESULT hr = sinkFilter->Pause();
        return SUCCEEDED(hr) ? sourceFilter->Pause() : hr;
    }
    HRESULT Run() {
        HRESULT hr = sinkFilter->Run(0);
        return SUCCEEDED(hr) ? sourceFilter->Run(0) : hr;
    }
    HRESULT Stop() {
        HRESULT hr = sourceFilter->Stop();
        HRESULT sinkHr = sinkFilter->Stop();
        return FAILED(hr) ? hr : sinkHr;
    }

    // A connected chain in the running state, or a failed assertion.
    ::testing::AssertionResult ConnectAndRun() {
        if (!Built()) return ::testing::AssertionFailure() << "filters not created";
        HRESULT hr = Connect();
        if (hr != S_OK) return ::testing::AssertionFailure() << "Connect: 0x" << std::hex << hr;
        hr = Run();
        if (hr != S_OK) return ::testing::AssertionFailure() << "Run: 0x" << std::hex << hr;
        return ::testing::AssertionSuccess();
    }

    LONG_PTR SinkIdentity() const { return reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(sinkFilter.Get())); }
};
