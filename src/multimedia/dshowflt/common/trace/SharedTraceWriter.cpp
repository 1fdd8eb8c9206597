#include "common/trace/SharedTraceWriter.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include <comsupport/Handle.h>

#include "common/threading/TryAutoLock.h"
#include "common/trace/Trace.h"
#include "common/trace/TraceWriterLink.h"

using comsupport::UniqueHandle;

TraceFileOpener g_traceFileOpener = OpenTraceFileForAppend;

namespace {

constexpr DWORD kWriterMagic = 0x5754564B;  // "KVTW"
constexpr DWORD kTimerPeriodMs = 500;
constexpr LONGLONG kThrottleMs = 51;
constexpr DWORD kOpenRetryLimitMs = 1000;
constexpr DWORD kLockWaitMs = 1000;
const BYTE kUtf8Mark[] = {0xEF, 0xBB, 0xBF};

// The module whose code runs: the address of its own TraceFlags word.
const void* ThisModule() { return const_cast<const DWORD*>(&TraceFlags); }

CHeapBuffer* NewHeapBuffer() {
    try {
        return new CHeapBuffer();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Room for n more bytes, growing by at least the size held, so that many
// small lines do not move the text each time.
void ReserveAhead(CBaseBuffer* buffer, LONG n) {
    const LONG needed = buffer->Length() + n;
    if (needed <= buffer->Capacity()) return;
    const LONG doubled = buffer->Capacity() > LONG_MAX / 2 ? LONG_MAX : 2 * buffer->Capacity();
    buffer->Reserve(needed > doubled ? needed : doubled);
}

// Appends the line with every "\r\n", lone "\r" and lone "\n" as "\r\n"; an
// append that fails loses that piece.
void AppendWithLineEnds(CBaseBuffer* buffer, const char* line) {
    LONG length = 0;
    LONG added = 0;
    for (const char* c = line; *c; ++c, ++length) {
        if ((*c == '\r' && c[1] != '\n') || (*c == '\n' && (c == line || c[-1] != '\r'))) ++added;
    }
    ReserveAhead(buffer, length + added);
    const char* run = line;
    for (const char* c = line;; ++c) {
        if (*c == '\0') {
            buffer->Append(run, static_cast<LONG>(c - run));
            return;
        }
        if (*c != '\r' && *c != '\n') continue;
        buffer->Append(run, static_cast<LONG>(c - run));
        buffer->Append("\r\n", 2);
        if (*c == '\r' && c[1] == '\n') ++c;
        run = c + 1;
    }
}

// The trace's narrow text is in the ANSI code page; the file, as its mark
// says, holds UTF-8. FALSE when the text cannot be converted.
bool ConvertToUtf8(const BYTE* bytes, LONG count, CBuffer* wide, CBuffer* utf8) {
    const char* text = reinterpret_cast<const char*>(bytes);
    const int units = MultiByteToWideChar(CP_ACP, 0, text, count, nullptr, 0);
    if (units <= 0 || FAILED(wide->SetData(nullptr, units * static_cast<LONG>(sizeof(wchar_t))))) return false;
    wchar_t* wideText = reinterpret_cast<wchar_t*>(wide->Data());
    if (MultiByteToWideChar(CP_ACP, 0, text, count, wideText, units) != units) return false;
    const int length = WideCharToMultiByte(CP_UTF8, 0, wideText, units, nullptr, 0, nullptr, nullptr);
    if (length <= 0 || FAILED(utf8->SetData(nullptr, length))) return false;
    return WideCharToMultiByte(CP_UTF8, 0, wideText, units, reinterpret_cast<char*>(utf8->Data()), length, nullptr,
                               nullptr) == length;
}

bool WriteAll(HANDLE file, const void* bytes, DWORD count) {
    DWORD written = 0;
    return WriteFile(file, bytes, count, &written, nullptr) && written == count;
}

// "<path>\<file name of the path>", or false when it does not fit.
bool JoinNameInside(const wchar_t* path, wchar_t* joined) {
    const wchar_t* name = path;
    for (const wchar_t* c = path; *c; ++c) {
        if (*c == L'\\' || *c == L'/' || *c == L':') name = c + 1;
    }
    if (!*name) return false;
    const int length = swprintf(joined, MAX_PATH, L"%ls\\%ls", path, name);
    return length > 0 && length < MAX_PATH;
}

void DeleteTimer(HANDLE queue, HANDLE timer, volatile LONG* busy) {
    // Callbacks that start meanwhile do not flush.
    InterlockedIncrement(busy);
    // Waits for a callback that runs now: the module's code must outlive it.
    if (timer) DeleteTimerQueueTimer(queue, timer, INVALID_HANDLE_VALUE);
    // Wine answers ERROR_IO_PENDING here even for an idle queue.
    DeleteTimerQueueEx(queue, nullptr);
    InterlockedDecrement(busy);
}

}  // namespace

HANDLE WINAPI OpenTraceFileForAppend(const wchar_t* path) {
    return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

CSharedTraceWriter* CSharedTraceWriter::Create(const wchar_t* path) {
    void* block = HeapAlloc(GetProcessHeap(), 0, sizeof(CSharedTraceWriter));
    return block ? new (block) CSharedTraceWriter(path) : nullptr;
}

CSharedTraceWriter* CSharedTraceWriter::FromAddress(LONG_PTR address) {
    void* block = reinterpret_cast<void*>(address);
    const HANDLE heap = GetProcessHeap();
    if (!block || !HeapValidate(heap, 0, block)) return nullptr;
    const SIZE_T size = HeapSize(heap, 0, block);
    if (size == static_cast<SIZE_T>(-1) || size < sizeof(CSharedTraceWriter)) return nullptr;
    CSharedTraceWriter* writer = static_cast<CSharedTraceWriter*>(block);
    if (writer->m_magic != kWriterMagic || writer->m_layoutSize != sizeof(CSharedTraceWriter)) return nullptr;
    return writer;
}

CSharedTraceWriter::CSharedTraceWriter(const wchar_t* path)
    : m_magic(kWriterMagic),
      m_layoutSize(sizeof(CSharedTraceWriter)),
      m_pending(nullptr),
      m_attachCount(0),
      m_timerQueue(nullptr),
      m_timer(nullptr),
      m_creator(nullptr),
      m_timerBusy(0),
      m_fallbackAllowed(TRUE) {
    swprintf(m_path, MAX_PATH, L"%ls", path ? path : L"");
}

CSharedTraceWriter::~CSharedTraceWriter() {
    WriteBuffer(m_pending);
    DeletePending();
}

LONG CSharedTraceWriter::AddRef() { return InterlockedIncrement(&m_attachCount); }

LONG CSharedTraceWriter::Release() {
    const LONG remaining = InterlockedDecrement(&m_attachCount);
    Shutdown();
    if (remaining == 0) Destroy();
    return remaining;
}

void CSharedTraceWriter::Destroy() {
    {
        // Never freed under a holder of its lock: leaked instead.
        CTryAutoLock<COwnerCritSec> lock(&m_lock, kLockWaitMs);
        if (!lock.Held()) return;
        // A line traced after the last release's shutdown started a timer
        // that still points here: leaked rather than freed under it.
        if (m_timerQueue) return;
        WriteBuffer(m_pending);
        DeletePending();
    }
    m_magic = 0;
    this->~CSharedTraceWriter();
    HeapFree(GetProcessHeap(), 0, this);
}

void CSharedTraceWriter::DeletePending() {
    delete m_pending;
    m_pending = nullptr;
}

void CSharedTraceWriter::Shutdown() {
    HANDLE queue = nullptr;
    HANDLE timer = nullptr;
    {
        COwnerAutoLock lock(&m_lock);
        // The buffer's code belongs to the module that made it.
        WriteBuffer(m_pending);
        DeletePending();
        if (m_creator == ThisModule()) {
            queue = InterlockedExchangePointer(const_cast<HANDLE*>(&m_timerQueue), nullptr);
            timer = m_timer;
            m_timer = nullptr;
            m_creator = nullptr;
        }
    }
    // Outside the lock, which a running callback may be waiting for.
    if (queue) DeleteTimer(queue, timer, &m_timerBusy);
}

void CSharedTraceWriter::WriteAtProcessEnd() {
    CTryAutoLock<COwnerCritSec> lock(&m_lock);
    if (lock.Held()) WriteBuffer(m_pending);
}

void CSharedTraceWriter::AppendLine(const char* line) {
    if (!line) return;
    COwnerAutoLock lock(&m_lock);
    if (!m_pending) m_pending = NewHeapBuffer();
    if (!m_pending) return;
    AppendWithLineEnds(m_pending, line);
    // Without a timer the text waits for the next flush by a release.
    if (!m_timerQueue) StartTimer();
}

HRESULT CSharedTraceWriter::StartTimer() {
    HANDLE queue = CreateTimerQueue();
    if (!queue) return E_OUTOFMEMORY;
    if (InterlockedCompareExchangePointer(const_cast<HANDLE*>(&m_timerQueue), queue, nullptr) != nullptr) {
        DeleteTimerQueueEx(queue, nullptr);
        return S_OK;
    }
    HANDLE timer = nullptr;
    if (!CreateTimerQueueTimer(&timer, queue, TimerProc, this, kTimerPeriodMs, kTimerPeriodMs, 0)) {
        InterlockedExchangePointer(const_cast<HANDLE*>(&m_timerQueue), nullptr);
        DeleteTimerQueueEx(queue, nullptr);
        return E_OUTOFMEMORY;
    }
    m_timer = timer;
    m_creator = ThisModule();
    return S_OK;
}

VOID CALLBACK CSharedTraceWriter::TimerProc(PVOID writer, BOOLEAN /*fired*/) {
    CSharedTraceWriter* self = static_cast<CSharedTraceWriter*>(writer);
    if (!self) return;
    // No second flush while one, or a timer shutdown, is in progress.
    if (InterlockedIncrement(&self->m_timerBusy) < 2) self->Flush(TRUE);
    InterlockedDecrement(&self->m_timerBusy);
}

void CSharedTraceWriter::Flush(BOOL fromTimer) {
    CHeapBuffer taken;
    {
        COwnerAutoLock lock(&m_lock);
        if (!m_pending || m_pending->Length() < 1) return;
        if (fromTimer && m_throttle.GetElapsedMs() < kThrottleMs) return;
        if (FAILED(m_pending->Swap(&taken))) {
            // Storage that another module's code allocated goes back through
            // that code: the text is copied out instead.
            if (FAILED(taken.SetData(m_pending->Data(), m_pending->Length()))) return;
            m_pending->Empty();
        }
    }
    // The file is written outside the lock.
    WriteBuffer(&taken);
}

void CSharedTraceWriter::WriteBuffer(CBaseBuffer* buffer) {
    if (!buffer || buffer->Length() < 1) return;
    WriteToFile(buffer->Data(), buffer->Length());
    buffer->Empty();
    m_throttle.Restart();
}

void CSharedTraceWriter::CopyPath(wchar_t* path) {
    COwnerAutoLock lock(&m_lock);
    memcpy(path, m_path, sizeof(m_path));
}

// A trace file that cannot be created where it is asked for goes into a
// directory of that very name, made when it does not exist yet; once.
bool CSharedTraceWriter::FallBackToDirectory(wchar_t* path) {
    COwnerAutoLock lock(&m_lock);
    if (!m_fallbackAllowed) {
        // Another thread has moved the file meanwhile.
        memcpy(path, m_path, sizeof(m_path));
        return true;
    }
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!CreateDirectoryW(path, nullptr)) return false;
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    wchar_t joined[MAX_PATH];
    if (!JoinNameInside(path, joined)) return false;
    memcpy(m_path, joined, sizeof(m_path));
    memcpy(path, joined, sizeof(m_path));
    m_fallbackAllowed = FALSE;
    return true;
}

void CSharedTraceWriter::WriteToFile(const BYTE* bytes, LONG count) {
    wchar_t path[MAX_PATH];
    CopyPath(path);
    const DWORD first = GetTickCount();
    HANDLE opened = g_traceFileOpener(path);
    while (opened == INVALID_HANDLE_VALUE && m_fallbackAllowed) {
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED && FallBackToDirectory(path)) {
            opened = g_traceFileOpener(path);
            break;
        }
        // Only a file that another writer holds is waited for, and not at
        // process end.
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        if (!held || IsProcessEnding() || GetTickCount() - first > kOpenRetryLimitMs) break;
        Sleep(1);
        opened = g_traceFileOpener(path);
    }
    UniqueHandle file(opened);
    if (!file.IsValid()) return;  // the text is dropped; later text is tried afresh

    LARGE_INTEGER size = {};
    if (GetFileSizeEx(file.Get(), &size) && size.QuadPart == 0) WriteAll(file.Get(), kUtf8Mark, sizeof(kUtf8Mark));
    const LARGE_INTEGER zero = {};
    SetFilePointerEx(file.Get(), zero, nullptr, FILE_END);
    CBuffer wide;
    CBuffer utf8;
    if (GetACP() != CP_UTF8 && ConvertToUtf8(bytes, count, &wide, &utf8)) {
        WriteAll(file.Get(), utf8.Data(), static_cast<DWORD>(utf8.Length()));
    } else {
        WriteAll(file.Get(), bytes, static_cast<DWORD>(count));
    }
}
