// The call log and fault settings behind the test hooks, per module and
// process-wide, safe from any thread. The exported hook functions are at
// the end.
//
// A line of the environment's log (KV_KIT_LOG), one per call:
//   pid=412 module=file version=22 entry=K_SaveBitmap name="C:\out\a.gif"
//   bitmap=0x0061FE20 format=2 bits=8 quality=0 options=0x0061F000
//   word0=1610 flags=0x20 page=2 delay=100 width=64 height=48 source_bits=24
//   j2k12=3 result=1
// (on one line). Arguments come by name in the entry point's order; pointers
// as 0x-addresses or NULL; word0 is word 0 of the structure received.
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "KitCalls.h"

namespace kit {

namespace {

// What the log and the name lookup need to know of one entry point. Finish pairs the words of
// `arguments` with the recorded arguments by position, so their order must be the order in which
// the entry point hands them to its Call.
struct EntryInfo {
    const char* name;
    ModuleKind kind;
    const char* arguments;  // names, space-separated
};

// Indexed by the numeric value of Entry, so the rows must stand in the enum's order. The assertion
// below checks only the number of rows; two swapped rows would compile and log calls under each
// other's names.
constexpr EntryInfo kEntries[] = {
    {"K_InitBitmap", ModuleKind::Kernel, "bitmap size width height bits"},
    {"K_AccessBitmap", ModuleKind::Kernel, "bitmap"},
    {"K_FreeBitmap", ModuleKind::Kernel, "bitmap"},
    {"K_ReleaseBitmap", ModuleKind::Kernel, "bitmap"},
    {"K_GetBitmapRow", ModuleKind::Kernel, "bitmap buffer row bytes"},
    {"K_DestroyBitmapList", ModuleKind::Kernel, "list"},
    {"K_GetBitmapListCount", ModuleKind::Kernel, "list count"},
    {"K_GetBitmapListItem", ModuleKind::Kernel, "list index bitmap size"},
    {"K_CreateBitmap", ModuleKind::Kernel,
     "bitmap size memory width height bits row_order palette color_order data length"},
    {"K_IsGrayScaleBitmap", ModuleKind::Kernel, "bitmap"},
    {"K_PutBitmapColors", ModuleKind::Kernel, "bitmap first count colors"},
    {"K_PutBitmapRowCol", ModuleKind::Kernel, "bitmap buffer row column bytes"},
    {"K_VersionInfo", ModuleKind::Kernel, "info size"},
    {"K_GetDefaultLoadFileOption", ModuleKind::File, "options size"},
    {"K_GetDefaultSaveFileOption", ModuleKind::File, "options size"},
    {"K_LoadBitmap", ModuleKind::File, "name bitmap size bits row_order load_options file_info"},
    {"K_LoadBitmapList", ModuleKind::File, "name list bits row_order load_options file_info"},
    {"K_FileInfo", ModuleKind::File, "name file_info size flags load_options"},
    {"K_GetExtensionAudio", ModuleKind::File, "extensions stream data size"},
    {"K_ReadFileExtensions", ModuleKind::File, "name extensions load_options"},
    {"K_FreeExtensions", ModuleKind::File, "extensions"},
    {"K_GetDefaultJ2KOptions", ModuleKind::File, "options size"},
    {"K_SetJ2KOptions", ModuleKind::File, "options"},
    {"K_SaveBitmap", ModuleKind::File, "name bitmap format bits quality options"},
};
constexpr int kEntryCount = static_cast<int>(Entry::Count);
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == kEntryCount, "one row per entry point");

// Counted in UTF-16 units with the terminator, so a value of up to 2047 units is used and a longer
// one counts as unset.
constexpr DWORD kEnvironmentUnits = 2048;

// A failure set in-process: `remaining` counts down by one per failed call, and 0 means no failure
// is pending.
struct Fault {
    int code = 0;
    LONG remaining = 0;
};

// Everything below is guarded by g_lock.
SRWLOCK g_lock = SRWLOCK_INIT;
// The last call of each entry point, which also carries its running call count.
KVKitCall g_records[kEntryCount];
Fault g_faults[kEntryCount];
int g_shortCopy = -1;
DWORD g_createFlags = 0;
// The environment's faults: the text last seen, and how many calls of each
// entry point it has failed since.
wchar_t g_faultText[kEnvironmentUnits];
LONG g_faultUsed[kEntryCount];
// Appends from the threads of this module one at a time.
SRWLOCK g_logLock = SRWLOCK_INIT;

// Holds a lock exclusively for the length of a scope. SRW locks are not recursive: code inside
// such a scope must not call a function that takes the same lock, or the thread waits for itself.
class Exclusive {
public:
    explicit Exclusive(SRWLOCK* lock) : m_lock(lock) { AcquireSRWLockExclusive(m_lock); }
    ~Exclusive() { ReleaseSRWLockExclusive(m_lock); }
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;

private:
    SRWLOCK* m_lock;
};

// Appends one line (without its end) to the log file.
void AppendLine(const wchar_t* logPath, const char* text);

// The index of an entry point of this module; -1 for any other name.
int OwnEntry(const char* name) {
    if (!name) return -1;
    // The table lists both modules' entry points, so the kind is compared too: the other module's
    // names get -1 although they have a row. Case matters here, unlike in the environment's names.
    for (int i = 0; i < kEntryCount; ++i) {
        if (kEntries[i].kind == kModuleKind && std::strcmp(kEntries[i].name, name) == 0) return i;
    }
    return -1;
}

// Looks at the first seven units only. A shorter name is no danger: its terminator differs from
// the prefix and ends the comparison there.
bool IsHookPrefix(const wchar_t* name) {
    static const wchar_t kPrefix[] = L"KV_KIT_";
    for (int i = 0; i < 7; ++i) {
        wchar_t c = name[i];
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
        if (c != kPrefix[i]) return false;
    }
    return true;
}

// Whether any variable of the process environment is named KV_KIT_...,
// ignoring case as the environment does: one walk over a copy of the
// environment block. Only then are the hooks' variables read one by one;
// the usual call, with none set, costs this walk and nothing else.
bool AnyHookVariable() {
    wchar_t* block = GetEnvironmentStringsW();
    // Without a copy to walk, read the variables one by one.
    if (!block) return true;
    bool found = false;
    // The block is a run of zero-terminated NAME=value strings closed by an empty one, so stepping
    // over each terminator reaches the next string or the end.
    for (const wchar_t* variable = block; !found && *variable; variable += wcslen(variable) + 1) {
        if (*variable == L'K' || *variable == L'k') found = IsHookPrefix(variable);
    }
    FreeEnvironmentStringsW(block);
    return found;
}

// The variable's text, or false when it is unset, empty or too long.
bool Environment(const wchar_t* name, wchar_t* text, DWORD units) {
    const DWORD length = GetEnvironmentVariableW(name, text, units);
    // On success the length excludes the terminator; for a buffer too small it is the size needed,
    // terminator included. With 64 units, a value of 63 gives 63 and passes, while one of 64 gives
    // 65 and is refused.
    return length > 0 && length < units;
}

// Base 0 reads the prefix: "0x20" is 32, "32" is 32 and "010" is octal 8. Trailing spaces are
// accepted, any other rest is refused, and `*value` is written only on success, so a caller's
// default survives a failure.
bool ParseNumber(const wchar_t* text, long* value) {
    wchar_t* end = nullptr;
    const long parsed = std::wcstol(text, &end, 0);
    if (end == text) return false;
    while (*end == L' ') ++end;
    if (*end) return false;
    *value = parsed;
    return true;
}

// The environment's number, or `fallback`.
long EnvironmentNumber(const wchar_t* name, long fallback) {
    wchar_t text[64];
    long value = 0;
    return Environment(name, text, 64) && ParseNumber(text, &value) ? value : fallback;
}

// "K_SaveBitmap=-5*3,K_FileInfo=-10": the item of entry `index`, if any.
bool FindFaultItem(const wchar_t* text, int index, int* code, long* count) {
    wchar_t name[64];
    const char* wanted = kEntries[index].name;
    const size_t wantedLength = std::strlen(wanted);
    // The bound is inclusive so that the terminator is copied too. The table's names are plain
    // ASCII and well under 64 characters, so widening unit by unit is enough.
    for (size_t i = 0; i <= wantedLength; ++i) name[i] = static_cast<wchar_t>(wanted[i]);
    const wchar_t* p = text;
    while (*p) {
        while (*p == L' ' || *p == L',' || *p == L';') ++p;
        const wchar_t* item = p;
        while (*p && *p != L',' && *p != L';') ++p;
        const size_t itemLength = static_cast<size_t>(p - item);
        // The '=' right after the name keeps K_LoadBitmap from matching an item for
        // K_LoadBitmapList, and the length test requires at least one character of value. For
        // "K_SaveBitmap=-5*3" the item has 17 units and the name 12, which leaves the 4 units
        // "-5*3": code -5, count 3.
        if (itemLength > wantedLength + 1 && std::wcsncmp(item, name, wantedLength) == 0 &&
            item[wantedLength] == L'=') {
            wchar_t value[64] = {};
            const size_t valueLength = itemLength - wantedLength - 1;
            if (valueLength >= 64) return false;
            std::wmemcpy(value, item + wantedLength + 1, valueLength);
            wchar_t* star = std::wcschr(value, L'*');
            long parsedCode = 0;
            *count = -1;
            // Without a star the count stays -1, which the caller takes as every call. A written
            // count must not be negative; 0 is accepted and fails no call.
            if (star) {
                *star = 0;
                if (!ParseNumber(star + 1, count) || *count < 0) return false;
            }
            if (!ParseNumber(value, &parsedCode)) return false;
            *code = static_cast<int>(parsedCode);
            return true;
        }
    }
    return false;
}

// Decides whether the environment fails this call, and uses up one of the counted failures if so.
// `*code` may be written even when the answer is false, so it means something only after true.
bool EnvironmentFault(int index, bool hookVariables, int* code) {
    wchar_t text[kEnvironmentUnits];
    const bool present = hookVariables && Environment(L"KV_KIT_FAIL", text, kEnvironmentUnits);
    Exclusive lock(&g_lock);
    if (!present) {
        // Forgetting the text makes a later value count as new, even if it is the same as before,
        // so its failures start again from the first.
        g_faultText[0] = 0;
        return false;
    }
    // Any change to the text restarts the counts of all entry points, including those whose own
    // item stayed the same.
    if (std::wcscmp(text, g_faultText) != 0) {
        std::wcscpy(g_faultText, text);
        for (LONG& used : g_faultUsed) used = 0;
    }
    long count = 0;
    if (!FindFaultItem(text, index, code, &count)) return false;
    if (count < 0) return true;
    // With a count of 3, calls that find 0, 1 or 2 used fail; the fourth finds 3 and runs
    // normally.
    if (g_faultUsed[index] >= count) return false;
    ++g_faultUsed[index];
    return true;
}

// A growing line of the log.
class Line {
public:
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (m_length >= sizeof(m_text)) return;
        va_list arguments;
        va_start(arguments, format);
        const int written = std::vsnprintf(m_text + m_length, sizeof(m_text) - m_length, format, arguments);
        va_end(arguments);
        if (written > 0) m_length += static_cast<size_t>(written);
        // vsnprintf answers the length the text would have had, which can exceed the room left.
        // Pulling the length back to the terminator's place keeps later calls inside the buffer;
        // the line is then simply cut.
        if (m_length >= sizeof(m_text)) m_length = sizeof(m_text) - 1;
    }
    void AddName(const char* key, const wchar_t* name) {
        // One UTF-16 unit takes at most 3 bytes in UTF-8 (a surrogate pair takes 4 for two units),
        // so any recorded name fits with its terminator.
        char utf8[3 * KVKIT_FILE_NAME_UNITS + 1];
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof(utf8), nullptr, nullptr);
        if (bytes <= 0) utf8[0] = 0;
        Add(" %s=\"%s\"", key, utf8);
    }
    const char* Text() const { return m_text; }

private:
    char m_text[2048] = {};
    size_t m_length = 0;
};

}  // namespace

void Call::FileName(const wchar_t* name) {
    if (!name) return;
    const size_t length = std::wcslen(name);
    // Keeps at most 259 units, leaving the last place for the terminator.
    const size_t kept = length < KVKIT_FILE_NAME_UNITS - 1 ? length : KVKIT_FILE_NAME_UNITS - 1;
    std::wmemcpy(m_record.fileName, name, kept);
    m_record.fileName[kept] = 0;
}

void Call::StructureWord0(const void* structure) {
    if (!structure) return;
    // Must run before the entry point changes the structure, or the record shows the new word. The
    // copy makes no demand on the structure's type or alignment.
    std::memcpy(&m_record.structureWord0, structure, sizeof(DWORD));
    m_hasWord0 = true;
}

// In-process failures come first; while one is pending, the environment is not asked and its
// counts are not used up. The inner scope releases g_lock before EnvironmentFault takes it again.
bool Call::Injected(int* code) {
    const int index = static_cast<int>(m_entry);
    {
        Exclusive lock(&g_lock);
        Fault& fault = g_faults[index];
        if (fault.remaining > 0) {
            --fault.remaining;
            *code = fault.code;
            return true;
        }
    }
    // Called even when no hook variable is set, because EnvironmentFault then clears the text it
    // remembers.
    return EnvironmentFault(index, HookVariables(), code);
}

// The answer is kept for the rest of this Call, so the environment block is walked at most once
// per call; the variables' values are still read at each use.
bool Call::HookVariables() {
    if (!m_environmentRead) {
        m_hookVariables = AnyHookVariable();
        m_environmentRead = true;
    }
    return m_hookVariables;
}

int Call::Finish(int result) {
    const int index = static_cast<int>(m_entry);
    m_record.result = result;
    {
        Exclusive lock(&g_lock);
        // The whole record is replaced below, so the count has to be carried over from the old one
        // first, under the same lock, for two threads' calls both to count.
        m_record.calls = g_records[index].calls + 1;
        g_records[index] = m_record;
    }
    wchar_t logPath[MAX_PATH];
    // The record above is stored first, so the in-process hooks work whether or not a log is set.
    if (!HookVariables() || !Environment(L"KV_KIT_LOG", logPath, MAX_PATH)) return result;

    Line line;
    const EntryInfo& info = kEntries[index];
    line.Add("pid=%lu module=%s version=%d entry=%s", GetCurrentProcessId(),
             kModuleKind == ModuleKind::Kernel ? "kernel" : "file", kLayoutVersion, info.name);
    const char* names = info.arguments;
    // Walks the names and the arguments in step: from "bitmap buffer row", the first turn prints
    // six characters, then `names` moves past the space to "buffer".
    for (int i = 0; i < m_record.argumentCount; ++i) {
        const char* end = std::strchr(names, ' ');
        const int length = end ? static_cast<int>(end - names) : static_cast<int>(std::strlen(names));
        const bool isNull = m_record.nullArguments & (1u << i);
        // An argument called exactly "name" is logged as the recorded text instead of its address;
        // a null one falls through to NULL.
        if (length == 4 && std::strncmp(names, "name", 4) == 0 && !isNull) {
            line.AddName("name", m_record.fileName);
        } else if (isNull) {
            line.Add(" %.*s=NULL", length, names);
        } else if (m_pointers & (1u << i)) {
            line.Add(" %.*s=0x%08lX", length, names, m_record.arguments[i]);
        } else {
            // Goes through LONG so that a negative argument, stored as a DWORD, prints as -1 and
            // not 4294967295.
            line.Add(" %.*s=%ld", length, names, static_cast<long>(static_cast<LONG>(m_record.arguments[i])));
        }
        names = end ? end + 1 : names + length;
    }
    if (m_hasWord0) line.Add(" word0=%lu", m_record.structureWord0);
    if (m_isSave) {
        line.Add(" flags=0x%lX page=%d delay=%d width=%d height=%d source_bits=%d", m_record.saveFlags,
                 m_record.pageNumber, m_record.delay, m_record.bitmapWidth, m_record.bitmapHeight,
                 m_record.bitmapBitsPerPixel);
    }
    if (m_hasJ2kField12) line.Add(" j2k12=%d", m_record.j2kField12);
    line.Add(" result=%d", result);
    AppendLine(logPath, line.Text());
    return result;
}

int Call::ShortCopyLimit() {
    int limit;
    {
        Exclusive lock(&g_lock);
        limit = g_shortCopy;
    }
    const long fromEnvironment = HookVariables() ? EnvironmentNumber(L"KV_KIT_SHORT_COPY", -1) : -1;
    // The smaller of the two limits wins, and a negative one does not count: 10 in-process and 4
    // from the environment give 4, as do -1 and 4.
    if (fromEnvironment >= 0 && (limit < 0 || fromEnvironment < limit)) limit = static_cast<int>(fromEnvironment);
    return limit;
}

DWORD Call::CreateFlagsMask() {
    DWORD mask;
    {
        Exclusive lock(&g_lock);
        mask = g_createFlags;
    }
    // The two masks are combined, so neither source can clear a bit the other sets.
    return mask | (HookVariables() ? static_cast<DWORD>(EnvironmentNumber(L"KV_KIT_CREATE_FLAGS", 0)) : 0);
}

void LogLine(const char* text) {
    wchar_t logPath[MAX_PATH];
    // There is no Call here to remember the answer, so each line walks the environment anew.
    if (!AnyHookVariable() || !Environment(L"KV_KIT_LOG", logPath, MAX_PATH)) return;
    AppendLine(logPath, text);
}

namespace {

void AppendLine(const wchar_t* logPath, const char* text) {
    Exclusive lock(&g_logLock);
    // Append-only access: every line lands at the end, also between processes.
    HANDLE file = CreateFileW(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A log that cannot be opened loses the line and nothing else; the logged call keeps its
    // result.
    if (file == INVALID_HANDLE_VALUE) return;
    char buffer[2100];
    const int length = std::snprintf(buffer, sizeof(buffer), "%s\n", text);
    DWORD written = 0;
    // The line and its newline go out in a single write, so another process appending to the same
    // file cannot land between them.
    if (length > 0) WriteFile(file, buffer, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

}  // namespace kit

using namespace kit;

extern "C" {

void KVKIT_HOOK KVKit_Reset(void) {
    Exclusive lock(&g_lock);
    for (KVKitCall& record : g_records) record = KVKitCall{};
    for (Fault& fault : g_faults) fault = Fault{};
    // The remembered text stays, so without this an unchanged KV_KIT_FAIL would go on with its old
    // counts; now its counted failures begin again.
    for (LONG& used : g_faultUsed) used = 0;
    g_shortCopy = -1;
    g_createFlags = 0;
}

LONG KVKIT_HOOK KVKit_GetCallCount(const char* entry) {
    const int index = OwnEntry(entry);
    if (index < 0) return -1;
    AcquireSRWLockShared(&g_lock);
    const LONG calls = g_records[index].calls;
    ReleaseSRWLockShared(&g_lock);
    return calls;
}

BOOL KVKIT_HOOK KVKit_GetLastCall(const char* entry, KVKitCall* call) {
    const int index = OwnEntry(entry);
    // The size is checked before anything is copied, since the assignment writes a full KVKitCall
    // into the caller's memory.
    if (index < 0 || !call || call->size != sizeof(KVKitCall)) return FALSE;
    AcquireSRWLockShared(&g_lock);
    *call = g_records[index];
    ReleaseSRWLockShared(&g_lock);
    // The record of an entry point never called is all zero, size included, so the caller's size
    // is put back to let the same structure be passed again.
    call->size = sizeof(KVKitCall);
    return TRUE;
}

BOOL KVKIT_HOOK KVKit_FailNext(const char* entry, int code, LONG count) {
    const int index = OwnEntry(entry);
    if (index < 0) return FALSE;
    Exclusive lock(&g_lock);
    g_faults[index].code = code;
    // Replaces what was pending rather than adding to it: asking for 3 and then 2 leaves 2. A
    // negative count cancels like 0.
    g_faults[index].remaining = count > 0 ? count : 0;
    return TRUE;
}

void KVKIT_HOOK KVKit_SetShortCopy(int bytes) {
    Exclusive lock(&g_lock);
    // Every negative value is stored as -1; 0 is a real limit.
    g_shortCopy = bytes < 0 ? -1 : bytes;
}

void KVKIT_HOOK KVKit_SetCreateFlags(DWORD mask) {
    Exclusive lock(&g_lock);
    // The new mask replaces the previous one, so 0 removes it.
    g_createFlags = mask;
}

int KVKIT_HOOK KVKit_GetLayoutVersion(void) { return kLayoutVersion; }

}  // extern "C"
