#include "common/threading/AMThread.h"

#include <objbase.h>

#include "common/threading/TryAutoLock.h"

namespace {

typedef HRESULT(WINAPI* CoInitializeExFunction)(LPVOID, DWORD);
typedef void(WINAPI* CoUninitializeFunction)();

const DWORD kNoWorker = static_cast<DWORD>(E_FAIL);

void SetFailure(HRESULT* result, HANDLE created) {
    if (!created && result && SUCCEEDED(*result)) *result = E_OUTOFMEMORY;
}

}  // namespace

CAMThread::CAMThread(HRESULT* result)
    : m_parameter(0),
      m_reply(0),
      m_send(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_complete(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_thread(nullptr),
      m_workerThreadId(0),
      m_references(1),
      m_postOutstanding(0) {
    SetFailure(result, m_send.Get());
    SetFailure(result, m_complete.Get());
}

CAMThread::~CAMThread() {
    HANDLE thread = InterlockedExchangePointer(const_cast<HANDLE*>(&m_thread), nullptr);
    if (!thread) return;
    if (GetCurrentThreadId() != m_workerThreadId) WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

LONG CAMThread::AddRef() { return InterlockedIncrement(&m_references); }

LONG CAMThread::Release() {
    const LONG remaining = InterlockedDecrement(&m_references);
    if (remaining == 0) delete this;
    return remaining;
}

BOOL CAMThread::Create() {
    CAutoLock lock(&m_accessLock);
    if (m_thread) return FALSE;
    ResetEvent(m_send.Get());
    InterlockedExchange(&m_postOutstanding, 0);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, InitialThreadProc, this, 0, &id);
    if (!thread) return FALSE;
    InterlockedExchangePointer(const_cast<HANDLE*>(&m_thread), thread);
    return TRUE;
}

DWORD WINAPI CAMThread::InitialThreadProc(void* object) {
    CAMThread* self = static_cast<CAMThread*>(object);
    // COM only when the process has it already; the body may delete the
    // object, so nothing of it is touched after ThreadProc.
    CoUninitializeFunction uninitialize = nullptr;
    HRESULT com = E_FAIL;
    if (HMODULE ole = GetModuleHandleW(L"ole32.dll")) {
        const CoInitializeExFunction initialize =
            reinterpret_cast<CoInitializeExFunction>(reinterpret_cast<void*>(GetProcAddress(ole, "CoInitializeEx")));
        uninitialize =
            reinterpret_cast<CoUninitializeFunction>(reinterpret_cast<void*>(GetProcAddress(ole, "CoUninitialize")));
        if (initialize && uninitialize) com = initialize(nullptr, COINIT_DISABLE_OLE1DDE);
    }
    self->m_workerThreadId = GetCurrentThreadId();
    const DWORD result = self->ThreadProc();
    if (SUCCEEDED(com)) uninitialize();
    return result;
}

BOOL CAMThread::WaitForReply(HANDLE thread) {
    // The reply wins over the end of a worker that replied and then ended.
    HANDLE waits[2] = {m_complete.Get(), thread};
    return WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0;
}

DWORD CAMThread::CallWorker(DWORD parameter) {
    CAutoLock lock(&m_accessLock);
    HANDLE thread = m_thread;
    if (!thread) return kNoWorker;
    if (m_postOutstanding) {
        // A posted request, fetched or not, is answered before this one.
        if (!WaitForReply(thread)) return kNoWorker;
    } else {
        // A reply that nobody waited for.
        ResetEvent(m_complete.Get());
    }
    if (!m_thread) return kNoWorker;
    m_parameter = parameter;
    SetEvent(m_send.Get());
    if (!WaitForReply(thread)) return kNoWorker;
    return m_reply;
}

HRESULT CAMThread::PostRequest(DWORD parameter) {
    // Never blocks behind another client.
    CTryAutoLock<CCritSec> lock(&m_accessLock);
    if (!lock.Held()) return S_FALSE;
    if (!m_thread) return E_FAIL;
    if (InterlockedCompareExchange(&m_postOutstanding, 1, 0) != 0) return S_FALSE;
    // A reply that nobody waited for; the next one answers this post.
    ResetEvent(m_complete.Get());
    m_parameter = parameter;
    SetEvent(m_send.Get());
    return S_OK;
}

DWORD CAMThread::GetRequest() {
    WaitForSingleObject(m_send.Get(), INFINITE);
    const DWORD parameter = m_parameter;
    ResetEvent(m_send.Get());
    return parameter;
}

BOOL CAMThread::CheckRequest(DWORD* parameter, DWORD timeoutMs) {
    if (WaitForSingleObject(m_send.Get(), timeoutMs) != WAIT_OBJECT_0) return FALSE;
    if (parameter) *parameter = m_parameter;
    return TRUE;
}

void CAMThread::Reply(DWORD value) {
    m_reply = value;
    ResetEvent(m_send.Get());
    SetEvent(m_complete.Get());
    // After the reply is set: a caller that still sees the post outstanding
    // waits for that reply, one that does not drops it.
    InterlockedExchange(&m_postOutstanding, 0);
}

void CAMThread::CloseThreadHandle() {
    HANDLE thread = InterlockedExchangePointer(const_cast<HANDLE*>(&m_thread), nullptr);
    if (!thread) return;
    CloseHandle(thread);
    m_workerThreadId = 0;
}
