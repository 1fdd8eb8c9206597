// A worker thread with a one-request-at-a-time call channel from client
// threads, reference counted; the derived class supplies the body.
//
//   class CEcho : public CAMThread {
//       DWORD ThreadProc() override {
//           for (;;) { DWORD p = GetRequest(); Reply(p * 10); if (!p) return 0; }
//       }
//   };
//   worker->Create(); worker->CallWorker(5);  // 50
#pragma once

#include <windows.h>

#include <comsupport/Handle.h>
#include <dshowbase/CritSec.h>

class CAMThread {
public:
    // Events that cannot be created are reported as E_OUTOFMEMORY in the
    // result, when one is given and still holds a success code.
    explicit CAMThread(HRESULT* result = nullptr);
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    LONG AddRef();
    // The last release deletes the object, also on the worker thread.
    LONG Release();

    // FALSE when a worker exists or the thread cannot be created.
    BOOL Create();
    // Sends a request and waits for its reply; a posted request still
    // outstanding is answered first. E_FAIL without a worker or when the
    // worker ends without replying.
    DWORD CallWorker(DWORD parameter);
    // Sends a request without waiting for the reply. S_FALSE (nothing sent)
    // while another client is in a call or a posted request is outstanding;
    // E_FAIL without a worker.
    HRESULT PostRequest(DWORD parameter);
    // Closes the handle of a worker that may still run; Create can follow.
    void CloseThreadHandle();

protected:
    // The worker's body; its result is the thread's exit code.
    virtual DWORD ThreadProc() = 0;
    // Waits for the destructor's end of the worker unless it runs on the
    // worker itself.
    virtual ~CAMThread();

    // Worker side: the next request (waits without limit), a look at a
    // pending request (the request stays pending), and the reply.
    DWORD GetRequest();
    BOOL CheckRequest(DWORD* parameter, DWORD timeoutMs);
    void Reply(DWORD value);

    // For the derived class's own use.
    CCritSec m_workerLock;

private:
    static DWORD WINAPI InitialThreadProc(void* object);
    // TRUE when the reply came, FALSE when the worker ended first.
    BOOL WaitForReply(HANDLE thread);

    DWORD m_parameter;
    DWORD m_reply;
    comsupport::UniqueHandle m_send;      // manual reset: a request waits
    comsupport::UniqueHandle m_complete;  // automatic reset: the reply
    HANDLE volatile m_thread;
    volatile DWORD m_workerThreadId;
    volatile LONG m_references;
    // Set by a post until its reply, so that no request overtakes it.
    volatile LONG m_postOutstanding;
    CCritSec m_accessLock;
};
