#include "common/trace/TraceWriterLink.h"

#include <cstdio>

#include <comsupport/Handle.h>

#include "common/trace/SharedTraceWriter.h"
#include "common/trace/Trace.h"

using comsupport::UniqueHandle;

CTraceWriterLink g_traceWriterLink;

namespace {

// A holder keeps the spin word for microseconds; one that keeps it for a
// second is not a trace writer (another process can make the name first).
constexpr DWORD kSpinLimitMs = 1000;
constexpr DWORD kSpinRetryMs = 10;

bool g_processEnding = false;

// The mapping's contents, the same in every module of the process.
struct MappedWords {
    volatile LONG_PTR writer;  // the writer's address; 0 when none
    volatile LONG spin;        // 0 when free
};

// A view of the mapping for the length of a scope.
class CMappedView {
public:
    explicit CMappedView(HANDLE mapping)
        : m_words(static_cast<MappedWords*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(MappedWords)))) {}
    ~CMappedView() {
        if (m_words) UnmapViewOfFile(const_cast<MappedWords*>(m_words));
    }
    CMappedView(const CMappedView&) = delete;
    CMappedView& operator=(const CMappedView&) = delete;
    MappedWords* Words() const { return m_words; }

private:
    MappedWords* m_words;
};

// Takes the spin word: an attempt that finds it busy gives its increment
// back before it sleeps. FALSE once limitMs have passed (INFINITE: never).
bool TakeSpinWord(volatile LONG* spin, DWORD limitMs) {
    const DWORD first = GetTickCount();
    while (InterlockedIncrement(spin) > 1) {
        InterlockedDecrement(spin);
        if (limitMs != INFINITE && GetTickCount() - first > limitMs) return false;
        Sleep(kSpinRetryMs);
    }
    return true;
}

void GiveSpinWord(volatile LONG* spin) { InterlockedDecrement(spin); }

// Gives the reference back under the spin word, so that no module attaches
// to a writer that is going; the last one clears word 0.
void ReleaseUnderSpinWord(MappedWords* words, CSharedTraceWriter* writer) {
    if (!TakeSpinWord(&words->spin, kSpinLimitMs)) {
        // Without the spin word another module may be attaching to this very
        // writer: the reference stays (the writer is leaked), but this
        // module's timer and buffer go before its code does.
        writer->Shutdown();
        return;
    }
    if (writer->Release() == 0 && words->writer == reinterpret_cast<LONG_PTR>(writer)) words->writer = 0;
    GiveSpinWord(&words->spin);
}

// "%08X.%d.%S" of the process id, the number and the path, with "/" for "\",
// which the object namespace reserves.
void MakeMappingName(const wchar_t* path, int number, char* name, size_t size) {
    snprintf(name, size, "%08lX.%d.%ls", static_cast<unsigned long>(GetCurrentProcessId()), number, path);
    for (char* c = name; *c; ++c) {
        if (*c == '\\') *c = '/';
    }
}

}  // namespace

void RecordProcessDetach(LPVOID reserved) { g_processEnding = reserved != nullptr; }

bool IsProcessEnding() { return g_processEnding; }

CTraceWriterLink::CTraceWriterLink() : m_mapping(nullptr), m_writer(nullptr), m_closing(0) {}

CTraceWriterLink::~CTraceWriterLink() {
    Close();
    Detach();
}

void CTraceWriterLink::Close() { InterlockedExchange(&m_closing, 1); }

CSharedTraceWriter* CTraceWriterLink::Attach(const wchar_t* path, int number) {
    if (CSharedTraceWriter* writer = m_writer) return writer;
    if (m_closing || !path) return nullptr;
    CAutoLock lock(&m_lock);
    // Another thread may have attached meanwhile.
    if (CSharedTraceWriter* writer = m_writer) return writer;
    if (m_closing) return nullptr;
    return AttachLocked(path, number);
}

CSharedTraceWriter* CTraceWriterLink::AttachLocked(const wchar_t* path, int number) {
    char name[2 * MAX_PATH];
    MakeMappingName(path, number, name, sizeof(name));
    UniqueHandle mapping(
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(MappedWords), name));
    if (!mapping.IsValid()) return nullptr;
    CSharedTraceWriter* writer = nullptr;
    {
        CMappedView view(mapping.Get());
        MappedWords* words = view.Words();
        if (!words) return nullptr;
        // Without the spin word the line goes to the debugger alone.
        if (!TakeSpinWord(&words->spin, kSpinLimitMs)) return nullptr;
        if (words->writer == 0) {
            writer = CSharedTraceWriter::Create(path);
            if (writer) words->writer = reinterpret_cast<LONG_PTR>(writer);
        } else {
            // Another process of the session may have made this name first.
            writer = CSharedTraceWriter::FromAddress(words->writer);
        }
        if (writer) writer->AddRef();
        GiveSpinWord(&words->spin);
    }
    if (!writer) return nullptr;
    // The open handle keeps the mapping, and word 0 with it, alive.
    m_mapping = mapping.Detach();
    m_writer = writer;
    return writer;
}

void CTraceWriterLink::Detach() {
    if (IsProcessEnding()) {
        // The other threads are gone, perhaps inside the writer or this link:
        // nothing waits and no timer is deleted.
        if (CSharedTraceWriter* writer = m_writer) writer->WriteAtProcessEnd();
        m_writer = nullptr;
        return;
    }
    CAutoLock lock(&m_lock);
    if (!m_mapping) return;
    if (CSharedTraceWriter* writer = m_writer) {
        CMappedView view(m_mapping);
        if (view.Words()) {
            ReleaseUnderSpinWord(view.Words(), writer);
        } else {
            writer->Release();
        }
        m_writer = nullptr;
    }
    CloseHandle(m_mapping);
    m_mapping = nullptr;
}

void DetachTraceWriter() { g_traceWriterLink.Detach(); }
