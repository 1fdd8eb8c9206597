// Nothing switches tracing on: a whole life of the real module in Wine's
// filter graph leaves no trace file, no shared mapping and nothing of the
// trace on the debugger channel.
#include <string>

#include <gtest/gtest.h>

#include <dshow.h>

#include <comsupport/ComPtr.h>

#include "ComInit.h"
#include "DebugOutputCapture.h"
#include "ModuleLoader.h"
#include "PinLookup.h"
#include "TestPaths.h"
#include "TestPushSource.h"
#include "TraceModules.h"

using comsupport::ComPtr;

namespace {

// The per-sample step's own notice of a frame after Stop, not the trace's.
std::string WithoutStopNotices(std::string text) {
    const std::string notice = "The condition achieved ";
    // Each pass shortens the text, so the loop ends. Only the notice is cut out; anything around
    // it remains and fails the comparison with an empty text.
    for (size_t at = text.find(notice); at != std::string::npos; at = text.find(notice)) text.erase(at, notice.size());
    return text;
}

// Looks at this directory only, not below it. A missing directory and one without bitmaps both
// count as 0.
long FilesIn(const std::wstring& directory) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((directory + L"\\*.bmp").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    long count = 0;
    do {
        // FindFirstFileW has already delivered a match, so it is counted before the next one is
        // asked for.
        ++count;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return count;
}

// Create, connect, Pause, Run, frames, Stop, release.
void LiveOnce(const FilterModule& module, const std::wstring& output) {
    ComPtr<IBaseFilter> sink;
    ASSERT_EQ(module.Create(kClsidFilter, IID_IBaseFilter, &sink), S_OK);
    ComPtr<IFileSinkFilter> fileSink;
    ASSERT_EQ(sink.As(IID_IFileSinkFilter, &fileSink), S_OK);
    // Set before the graph runs, and in the scratch directory, where the files are counted at the
    // end.
    ASSERT_EQ(fileSink->SetFileName((output + L"\\frame.bmp").c_str(), nullptr), S_OK);

    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<IBaseFilter> sourceFilter;
    TestPushSource* source = nullptr;
    ASSERT_EQ(TestPushSource::Create(PushSourceFormat(), sourceFilter.ReleaseAndGetAddressOf(), &source), S_OK);
    ASSERT_EQ(graph->AddFilter(sourceFilter.Get(), L"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.Get(), L"Sink"), S_OK);
    ComPtr<IPin> input = FirstPin(sink.Get(), PINDIR_INPUT);
    ASSERT_TRUE(input);
    ASSERT_EQ(graph->ConnectDirect(source->OutputPin(), input.Get(), nullptr), S_OK);

    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph.As(IID_IMediaControl, &control), S_OK);
    ASSERT_EQ(control->Pause(), S_OK);
    // Run may answer S_FALSE while filters are still changing state, so any success is accepted.
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    for (int i = 0; i < 5; ++i) {
        // The first argument reaches at most 4 * 40 = 160 and fits a BYTE. Each frame lasts 400000
        // units of 100 ns, which is 40 ms, and starts where the one before ended.
        EXPECT_EQ(source->DeliverFrame(static_cast<BYTE>(i * 40), i * 400000, (i + 1) * 400000), S_OK);
    }
    EXPECT_EQ(source->DeliverEndOfStream(), S_OK);
    EXPECT_EQ(control->Stop(), S_OK);
    // One file for each frame proves that the module did its work, so the silence checked later is
    // not that of an idle filter.
    EXPECT_EQ(FilesIn(output), 5);
}

TEST(SilenceTest, AWholeLifeOfTheModuleLeavesNoTrace) {
    const std::wstring output = ScratchDirectoryForTest();
    const std::wstring defaultPath = L"c:\\KOVATrace.txt";
    // An old file would make the check at the end fail although this run wrote nothing, so the
    // test stops here.
    ASSERT_EQ(GetFileAttributesW(defaultPath.c_str()), INVALID_FILE_ATTRIBUTES) << "left by an earlier run";
    // Starts before the module is loaded and outlives it, so anything said while loading or
    // unloading is captured as well.
    DebugOutputCapture capture;
    {
        // The block destroys the module first and then ends COM, both before the checks below look
        // for what is left.
        ComInit com;
        FilterModule module;
        ASSERT_TRUE(module.Loaded());
        // A failed ASSERT in there returns from LiveOnce only. The failure is recorded, and the
        // checks below still run.
        LiveOnce(module, output);
        // LiveOnce has released its pointers by now, so S_OK means that no object of the module
        // was left alive.
        EXPECT_EQ(module.CanUnloadNow(), S_OK);
    }
    EXPECT_EQ(WithoutStopNotices(capture.Text()), "");
    EXPECT_EQ(GetFileAttributesW(defaultPath.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(OpenFileMappingA(FILE_MAP_READ, FALSE, TraceMappingName(defaultPath).c_str()));
    // Tells a mapping that does not exist from one that exists but could not be opened.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
