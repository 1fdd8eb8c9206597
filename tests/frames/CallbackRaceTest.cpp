// The client's callback replaced and released from another thread while
// frames stream and the graph stops and runs again: the filter never calls
// a callback after its last reference is gone, gives every reference back,
// and nothing deadlocks.
#include <atomic>
#include <deque>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "FramesSupport.h"

namespace {

std::atomic<int> g_callsAfterRelease{0};
std::atomic<int> g_calls{0};

// A callback that remembers its final release; its memory outlives the
// test's use of it, so a late call is seen instead of crashing.
class TrackedCallback : public TestComObject<IKVFrmKeepUserCallback> {
public:
    STDMETHODIMP_(ULONG) AddRef() override {
        if (released_) ++g_callsAfterRelease;
        return TestComObject::AddRef();
    }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = static_cast<LONG>(TestComObject::Release());
        if (left == 0) released_ = true;
        if (left < 0) ++g_callsAfterRelease;
        return static_cast<ULONG>(left);
    }
    STDMETHODIMP SaveOptionsProc(BSTR*, SaveCallbackFlagsConstants* action, long, VARIANT_BOOL) override {
        if (released_) ++g_callsAfterRelease;
        ++g_calls;
        // Long enough for the other thread to swap meanwhile.
        Sleep(GetCurrentThreadId() % 2);
        if (released_) ++g_callsAfterRelease;
        *action = FRAME_OPTION_SKIP_AND_KEEP_NAME;  // nothing to write
        return S_OK;
    }

private:
    std::atomic<bool> released_{false};
};

TEST(CallbackSwapRace, NoCallAfterReleaseAndNoDeadlock) {
    std::deque<std::unique_ptr<TrackedCallback>> callbacks;
    std::unique_ptr<PushRig> rig(new PushRig(L"race"));
    ASSERT_EQ(rig->ready, S_OK);
    IKVFrmKeep* keep = rig->keeper.Keep();

    std::atomic<bool> done{false};
    std::atomic<bool> swapped{false};
    std::atomic<int> delivered{0};
    std::thread streaming([&] {
        for (int i = 0; !done; ++i) {
            if (rig->graph.Deliver(rig->frames[i % 16], i) == S_OK) {
                ++delivered;
            } else {
                Sleep(1);  // stopped: no buffers until the next Run
            }
        }
    });
    std::thread swapping([&] {
        for (int i = 0; i < 20000 && !swapped; ++i) {
            callbacks.emplace_back(new TrackedCallback);
            keep->put_SaveOptionsCallback(callbacks.back().get());
            callbacks.back()->Release();
            if (i % 3 == 2) keep->put_SaveOptionsCallback(nullptr);
            if (i % 64 == 0) Sleep(1);
        }
    });

    const ULONGLONG deadline = GetTickCount64() + 60000;
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(SUCCEEDED(rig->graph.Run()));
        Sleep(20);
        ASSERT_EQ(rig->graph.Stop(), S_OK);
        ASSERT_LT(GetTickCount64(), deadline) << "Stop and the callback swap block each other";
    }
    ASSERT_TRUE(SUCCEEDED(rig->graph.Run()));
    Sleep(50);
    swapped = true;
    swapping.join();
    done = true;
    streaming.join();
    ASSERT_EQ(rig->graph.Stop(), S_OK);
    rig.reset();

    EXPECT_GT(delivered.load(), 0);
    EXPECT_GT(g_calls.load(), 0);
    EXPECT_EQ(g_callsAfterRelease.load(), 0);
    // The filter gave back every reference it took.
    for (size_t i = 0; i < callbacks.size(); ++i) ASSERT_EQ(callbacks[i]->References(), 0) << "callback " << i;
}

}  // namespace
