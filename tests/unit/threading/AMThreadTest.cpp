// The worker thread: calls before and after Create, requests posted and
// called, the posted request that is still outstanding when a call comes,
// a worker that has ended, a look at a request, and the last release on the
// worker itself.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>

#include "common/threading/AMThread.h"

using comsupport::UniqueHandle;

namespace {

constexpr DWORD kQuit = 0;
constexpr DWORD kNoWorker = static_cast<DWORD>(E_FAIL);
constexpr DWORD kPromptlyMs = 50;

// Answers each request with ten times its value and ends on 0. It can be
// held before it fetches its first request, and made to sleep between
// fetching a request and answering it.
class EchoWorker : public CAMThread {
public:
    static EchoWorker* Make(bool gated) { return new EchoWorker(gated); }

    std::vector<DWORD> Seen() {
        std::lock_guard<std::mutex> lock(m_seenLock);
        return m_seen;
    }
    void Open() { SetEvent(m_gate.Get()); }
    void SleepBeforeReplies(DWORD ms) { m_replyDelay = ms; }
    // Set when the next request has been fetched.
    HANDLE Fetched() const { return m_fetched.Get(); }

    using CAMThread::CheckRequest;
    using CAMThread::GetRequest;

    std::atomic<bool>* deleted = nullptr;

protected:
    DWORD ThreadProc() override {
        WaitForSingleObject(m_gate.Get(), INFINITE);
        for (;;) {
            const DWORD request = GetRequest();
            {
                std::lock_guard<std::mutex> lock(m_seenLock);
                m_seen.push_back(request);
            }
            SetEvent(m_fetched.Get());
            if (m_replyDelay) Sleep(m_replyDelay);
            Reply(request * 10);
            if (request == kQuit) return 7;
        }
    }
    ~EchoWorker() override {
        if (deleted) *deleted = true;
    }

private:
    explicit EchoWorker(bool gated)
        : m_gate(CreateEventW(nullptr, TRUE, gated ? FALSE : TRUE, nullptr)),
          m_fetched(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

    UniqueHandle m_gate;
    UniqueHandle m_fetched;
    std::atomic<DWORD> m_replyDelay{0};
    std::mutex m_seenLock;
    std::vector<DWORD> m_seen;
};

// One worker per test, asked to end and released at the end.
class AMThreadTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (!worker_) return;
        worker_->Open();
        worker_->CallWorker(kQuit);
        worker_->Release();
    }
    EchoWorker* worker_ = nullptr;
};

TEST_F(AMThreadTest, CallsBeforeCreateFailAndCreateSucceedsOnce) {
    worker_ = EchoWorker::Make(false);
    EXPECT_EQ(worker_->CallWorker(5), kNoWorker);
    EXPECT_EQ(worker_->PostRequest(5), E_FAIL);
    EXPECT_TRUE(worker_->Create());
    EXPECT_FALSE(worker_->Create());
    EXPECT_EQ(worker_->CallWorker(5), 50u);
    EXPECT_EQ(worker_->CallWorker(6), 60u);
    EXPECT_EQ(worker_->Seen(), (std::vector<DWORD>{5, 6}));
}

TEST_F(AMThreadTest, CallAfterAnUnfetchedPostWaitsForThePostsReply) {
    worker_ = EchoWorker::Make(true);
    ASSERT_TRUE(worker_->Create());
    EXPECT_EQ(worker_->PostRequest(1), S_OK);
    // One request at a time: a second post is refused while the first waits.
    EXPECT_EQ(worker_->PostRequest(3), S_FALSE);
    worker_->Open();
    EXPECT_EQ(worker_->CallWorker(2), 20u);
    EXPECT_EQ(worker_->Seen(), (std::vector<DWORD>{1, 2}));
}

TEST_F(AMThreadTest, CallAfterAFetchedButUnansweredPostKeepsItsRequest) {
    worker_ = EchoWorker::Make(false);
    ASSERT_TRUE(worker_->Create());
    worker_->SleepBeforeReplies(200);
    EXPECT_EQ(worker_->PostRequest(1), S_OK);
    ASSERT_EQ(WaitForSingleObject(worker_->Fetched(), 5000), WAIT_OBJECT_0);
    EXPECT_EQ(worker_->CallWorker(2), 20u);
    EXPECT_EQ(worker_->Seen(), (std::vector<DWORD>{1, 2}));
    worker_->SleepBeforeReplies(0);
}

TEST_F(AMThreadTest, AnsweredPostLeavesNoReplyForTheNextCall) {
    worker_ = EchoWorker::Make(false);
    ASSERT_TRUE(worker_->Create());
    EXPECT_EQ(worker_->PostRequest(1), S_OK);
    ASSERT_EQ(WaitForSingleObject(worker_->Fetched(), 5000), WAIT_OBJECT_0);
    Sleep(50);
    EXPECT_EQ(worker_->PostRequest(4), S_OK);
    EXPECT_EQ(worker_->CallWorker(3), 30u);
    EXPECT_EQ(worker_->Seen(), (std::vector<DWORD>{1, 4, 3}));
}

TEST_F(AMThreadTest, PostWhileAnotherClientIsInACallIsRefusedAtOnce) {
    worker_ = EchoWorker::Make(false);
    ASSERT_TRUE(worker_->Create());
    worker_->SleepBeforeReplies(300);
    std::atomic<DWORD> reply{0};
    std::thread caller([&] { reply = worker_->CallWorker(2); });
    ASSERT_EQ(WaitForSingleObject(worker_->Fetched(), 5000), WAIT_OBJECT_0);
    const DWORD start = GetTickCount();
    EXPECT_EQ(worker_->PostRequest(9), S_FALSE);
    EXPECT_LT(GetTickCount() - start, kPromptlyMs);
    caller.join();
    EXPECT_EQ(reply, 20u);
    worker_->SleepBeforeReplies(0);
    EXPECT_EQ(worker_->Seen(), (std::vector<DWORD>{2}));
}

TEST_F(AMThreadTest, CallToAWorkerThatHasEndedFails) {
    worker_ = EchoWorker::Make(false);
    ASSERT_TRUE(worker_->Create());
    EXPECT_EQ(worker_->CallWorker(kQuit), 0u);
    EXPECT_EQ(worker_->CallWorker(5), kNoWorker);
    // A new worker after the old handle is closed.
    worker_->CloseThreadHandle();
    EXPECT_TRUE(worker_->Create());
    EXPECT_EQ(worker_->CallWorker(5), 50u);
}

TEST_F(AMThreadTest, CheckRequestLooksWithoutTaking) {
    worker_ = EchoWorker::Make(false);
    DWORD parameter = 99;
    const DWORD start = GetTickCount();
    EXPECT_FALSE(worker_->CheckRequest(&parameter, 0));
    EXPECT_LT(GetTickCount() - start, kPromptlyMs);
    EXPECT_EQ(parameter, 99u);
}

// A worker whose body looks at its first request before it fetches it.
class PeekingWorker : public CAMThread {
public:
    DWORD peeked = 0;
    DWORD fetched = 0;
    BOOL found = FALSE;

protected:
    DWORD ThreadProc() override {
        found = CheckRequest(&peeked, 5000);
        fetched = GetRequest();  // still pending: no wait
        Reply(fetched + 1);
        return 0;
    }
};

TEST(AMThreadPeekTest, APendingRequestStaysPendingAfterALook) {
    PeekingWorker* worker = new PeekingWorker();
    ASSERT_TRUE(worker->Create());
    EXPECT_EQ(worker->CallWorker(41), 42u);
    EXPECT_TRUE(worker->found);
    EXPECT_EQ(worker->peeked, 41u);
    EXPECT_EQ(worker->fetched, 41u);
    worker->Release();
}

// A worker that drops the last reference to itself once told to.
class SelfReleasingWorker : public CAMThread {
public:
    SelfReleasingWorker(HANDLE go, std::atomic<bool>* deleted, std::atomic<DWORD>* threadId)
        : m_go(go), m_deleted(deleted), m_threadId(threadId) {}

protected:
    DWORD ThreadProc() override {
        *m_threadId = GetCurrentThreadId();
        const DWORD request = GetRequest();
        Reply(request);
        WaitForSingleObject(m_go, INFINITE);
        Release();  // the last reference: nothing of the object after this
        return 7;
    }
    ~SelfReleasingWorker() override { *m_deleted = true; }

private:
    HANDLE m_go;
    std::atomic<bool>* m_deleted;
    std::atomic<DWORD>* m_threadId;
};

TEST(AMThreadLifetimeTest, LastReleaseOnTheWorkerDeletesWithoutWaitingForItself) {
    UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> deleted{false};
    std::atomic<DWORD> threadId{0};
    SelfReleasingWorker* worker = new SelfReleasingWorker(go.Get(), &deleted, &threadId);
    ASSERT_TRUE(worker->Create());
    EXPECT_EQ(worker->AddRef(), 2);  // the worker's own
    EXPECT_EQ(worker->CallWorker(3), 3u);
    UniqueHandle thread(OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, threadId));
    ASSERT_TRUE(thread.IsValid());
    EXPECT_EQ(worker->Release(), 1);
    SetEvent(go.Get());
    ASSERT_EQ(WaitForSingleObject(thread.Get(), 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(deleted);
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(thread.Get(), &exitCode));
    EXPECT_EQ(exitCode, 7u);
}

TEST(AMThreadLifetimeTest, DestructionFromAnotherThreadWaitsForTheWorker) {
    std::atomic<bool> deleted{false};
    EchoWorker* worker = EchoWorker::Make(false);
    worker->deleted = &deleted;
    ASSERT_TRUE(worker->Create());
    worker->SleepBeforeReplies(200);
    EXPECT_EQ(worker->PostRequest(kQuit), S_OK);
    ASSERT_EQ(WaitForSingleObject(worker->Fetched(), 5000), WAIT_OBJECT_0);
    const DWORD start = GetTickCount();
    EXPECT_EQ(worker->Release(), 0);
    EXPECT_TRUE(deleted);
    // The body still slept when the release began.
    EXPECT_GE(GetTickCount() - start, 100u);
}

}  // namespace
