/*
 * Keeps a register of live blocks and handles as a linked list, so that what is left in it can be
 * listed as leaks. A record is appended when something is obtained, updated in place when a block
 * is reallocated and unlinked on release, with the address as its key. Unknown addresses and
 * mismatched kinds are reported to the debugger, after the lock has been released. The register
 * functions do not look at the enable count themselves: callers ask IsMemDumpEnabled first. The
 * lock is created on first use, so no set-up call has to come before the others.
 */
#include "common/debug/MemDump.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The register. The list and the counter are touched only under the lock.
INIT_ONCE g_lockMade = INIT_ONCE_STATIC_INIT;
CRITICAL_SECTION g_lock;
MemDumpItem* g_head = nullptr;
// The last record, so that appending needs no walk; NULL exactly when g_head is.
MemDumpItem* g_tail = nullptr;
// Advanced by reallocations as well as by new records.
unsigned g_allocationCounter = 0;
// Read without the lock, changed by interlocked operations.
volatile LONG g_enableCount = 1;

// Shared by every thread without a lock, as reports are rare: texts of
// threads that report at the same moment may mix.
char g_printText[kMemDumpTextCharacters + 1];
char g_errorText[kMemDumpTextCharacters + 1];

constexpr size_t kHeaderCharacters = 500;
constexpr size_t kLineCharacters = kMemDumpFileCharacters + 100;

// Must return TRUE: otherwise the one-time initialisation counts as failed, and the next caller
// would initialise the section again.
BOOL CALLBACK MakeLock(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&g_lock);
    return TRUE;
}

class RegisterLock {
public:
    RegisterLock() {
        InitMemDump();
        EnterCriticalSection(&g_lock);
    }
    ~RegisterLock() { LeaveCriticalSection(&g_lock); }
    RegisterLock(const RegisterLock&) = delete;
    RegisterLock& operator=(const RegisterLock&) = delete;
};

const char* FileOrEmpty(const char* file) { return file ? file : ""; }

void CopyFileName(char (&to)[kMemDumpFileCharacters + 1], const char* file) {
    // A longer name keeps only its first kMemDumpFileCharacters characters; the array has one more
    // for the terminator.
    const size_t length = strnlen(FileOrEmpty(file), kMemDumpFileCharacters);
    std::memcpy(to, FileOrEmpty(file), length);
    to[length] = '\0';
}

void FormatInto(char (&text)[kMemDumpTextCharacters + 1], const char* format, va_list args) {
    text[0] = '\0';
    // Text that is too long is cut; a formatting error leaves an empty string.
    if (format && vsnprintf(text, sizeof(text), format, args) < 0) text[0] = '\0';
    text[kMemDumpTextCharacters] = '\0';
}

// The first record of the address, and the one before it (NULL at the head).
MemDumpItem* Find(const void* address, MemDumpItem** previous) {
    *previous = nullptr;
    for (MemDumpItem* item = g_head; item; item = item->next) {
        // The kind is not compared, so callers can tell a wrong kind of release from an unknown
        // address. If an address was registered twice, the older record is found.
        if (item->address == address) return item;
        *previous = item;
    }
    return nullptr;
}

void Unlink(MemDumpItem* item, MemDumpItem* previous) {
    (previous ? previous->next : g_head) = item->next;
    // Removing the only record sets the tail to NULL along with the head.
    if (g_tail == item) g_tail = previous;
}

void DumpToFile(FILE* out, const char* header) {
    fputs(header, out);
    fputs("\nIndex    Memory   Size     Line Index    File", out);
    fputs("\n-------- -------- -------- ---- ----- -------------------------------", out);
    unsigned n = 0;
    for (const MemDumpItem* item = g_head; item; item = item->next) {
        fprintf(out, "\n%08u %p %08u %04u %05u %s", ++n, item->address, item->size, static_cast<unsigned>(item->line),
                item->allocationIndex, item->file);
    }
}

void DumpToDebugger(const char* header) {
    OutputDebugStringA(header);
    OutputDebugStringA("\n=========== Begin Memory leaks =====================================");
    OutputDebugStringA("\nFile(Line) LeakIndex    Address   Size     AllocIndex    ");
    unsigned n = 0;
    char line[kLineCharacters];
    for (const MemDumpItem* item = g_head; item; item = item->next) {
        // The file(line) form at the start lets Visual Studio jump to the source position from its
        // output window.
        snprintf(line, sizeof(line), "\n%s(%d) : %04u %p %08u %d", item->file, item->line, ++n, item->address,
                 item->size, static_cast<int>(item->allocationIndex));
        OutputDebugStringA(line);
    }
    OutputDebugStringA("\n=========== End Memory leaks =======================================");
}

}  // namespace

void InitMemDump() { InitOnceExecuteOnce(&g_lockMade, MakeLock, nullptr, nullptr); }

void EnableMemDump(BOOL enable) {
    if (enable) {
        InterlockedIncrement(&g_enableCount);
    } else {
        InterlockedDecrement(&g_enableCount);
    }
}

// The count starts at 1, so tracking is on from the beginning. Calls nest: two disables bring it
// to -1, and two enables are needed to reach 1 again.
BOOL IsMemDumpEnabled() { return g_enableCount >= 1 ? TRUE : FALSE; }

int AllocMemDumpItem(int kind, const void* address, unsigned size, int line, const char* file) {
    // Plain malloc, as DebugMalloc would register this record too and recurse without end. The
    // record is filled in before the lock is taken, which keeps the locked part short.
    MemDumpItem* item = static_cast<MemDumpItem*>(malloc(sizeof(MemDumpItem)));
    if (!item) return 0;
    item->address = address;
    item->size = size;
    item->line = line;
    CopyFileName(item->file, file);
    item->kind = kind;
    item->next = nullptr;
    RegisterLock lock;
    item->allocationIndex = g_allocationCounter++;
    (g_tail ? g_tail->next : g_head) = item;
    g_tail = item;
    return 1;
}

int RemoveMemDumpItem(int kind, const void* address, int line, const char* file) {
    // Copied out under the lock because the record is freed there; -1 means not found, so kinds
    // must not be negative.
    int registeredKind = -1;
    {
        RegisterLock lock;
        MemDumpItem* previous = nullptr;
        MemDumpItem* item = Find(address, &previous);
        if (item) {
            registeredKind = item->kind;
            Unlink(item, previous);
            free(item);
        }
    }
    if (registeredKind < 0) {
        ReportMemDumpError("\n%s(%d): Trying to free un-allocated memory(%p)", FileOrEmpty(file), line, address);
        return 0;
    }
    // A wrong kind is only reported: the record is already gone and the result is still 1.
    if (registeredKind != kind) {
        ReportMemDumpError(kind == MEMDUMP_FAR ? "\n%s(%d): Wrong type of free (FAR) on memory (GLOBAL).\nMemory: %p"
                                               : "\n%s(%d): Wrong type of free (GLOBAL) on memory (FAR).\nMemory: %p",
                           FileOrEmpty(file), line, address);
    }
    return 1;
}

void ReallocMemDumpItem(const void* oldAddress, const void* newAddress, unsigned size, int line, const char* file) {
    int registeredKind = -1;
    {
        RegisterLock lock;
        MemDumpItem* previous = nullptr;
        if (MemDumpItem* item = Find(oldAddress, &previous)) {
            registeredKind = item->kind;
            item->address = newAddress;
            item->size = size;
            item->line = line;
            // The record keeps its place in the list but gets a new index, so a dump need not be
            // in index order: with records 0 and 1, reallocating the first lists 2, then 1.
            item->allocationIndex = g_allocationCounter++;
            CopyFileName(item->file, file);
        }
    }
    if (registeredKind < 0) {
        ReportMemDumpError("\n%s(%d): Trying to realloc un-allocated memory.\nMemory: %p, Size:%u", FileOrEmpty(file),
                           line, oldAddress, size);
    } else if (registeredKind != MEMDUMP_FAR) {
        ReportMemDumpError("\n%s(%d): Wrong type of realloc (FAR) on memory (GLOBAL).\nMemory: %p", FileOrEmpty(file),
                           line, oldAddress);
    }
}

void DumpMemoryLeaks(const char* fileName) {
    RegisterLock lock;
    // With nothing registered, an existing dump file is left untouched, as opening it for writing
    // would empty it.
    if (!g_head) return;
    // Without a name, or when the file cannot be opened, the list goes to the debugger instead.
    FILE* out = fileName ? fopen(fileName, "w") : nullptr;
    char header[kHeaderCharacters];
    const time_t now = time(nullptr);
    const char* when = ctime(&now);
    snprintf(header, sizeof(header), "Created at %s", when ? when : "");
    if (out) {
        DumpToFile(out, header);
        fclose(out);
    } else {
        DumpToDebugger(header);
    }
}

void MemDumpPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatInto(g_printText, format, args);
    va_end(args);
    OutputDebugStringA(g_printText);
}

void ReportMemDumpError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatInto(g_errorText, format, args);
    va_end(args);
    OutputDebugStringA("\n......");
    OutputDebugStringA("KOVA Memory Dump Fatal Error");
    OutputDebugStringA(g_errorText);
}
