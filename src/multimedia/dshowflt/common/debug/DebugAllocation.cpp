#include "common/debug/DebugAllocation.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "common/debug/MemDump.h"

namespace {

// The block registered, or freed when it cannot be.
template <class T>
T* Registered(T* block, size_t size, int line, const char* file) {
    if (!block || !IsMemDumpEnabled()) return block;
    if (AllocMemDumpItem(MEMDUMP_FAR, block, static_cast<unsigned>(size), line, file)) return block;
    free(block);
    return nullptr;
}

}  // namespace

void* DebugMalloc(size_t size, int line, const char* file) { return Registered(malloc(size), size, line, file); }

void* DebugCalloc(size_t count, size_t elementSize, int line, const char* file) {
    return Registered(calloc(count, elementSize), count * elementSize, line, file);
}

char* DebugStrDup(const char* text, int line, const char* file) {
    if (!text) return nullptr;
    return Registered(_strdup(text), strlen(text), line, file);
}

wchar_t* DebugWcsDup(const wchar_t* text, int line, const char* file) {
    if (!text) return nullptr;
    return Registered(_wcsdup(text), wcslen(text) * sizeof(wchar_t), line, file);
}

void* DebugRealloc(void* block, size_t size, int line, const char* file) {
    if (!block) return DebugMalloc(size, line, file);
    // realloc would free the block and answer NULL: its record goes with it.
    if (size == 0) {
        DebugFree(block, line, file);
        return nullptr;
    }
    void* moved = realloc(block, size);
    // The old address is only the record's name once the block has moved,
    // never read through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
    if (moved && IsMemDumpEnabled()) ReallocMemDumpItem(block, moved, static_cast<unsigned>(size), line, file);
#pragma GCC diagnostic pop
    return moved;
}

void DebugFree(void* block, int line, const char* file) {
    if (IsMemDumpEnabled()) RemoveMemDumpItem(MEMDUMP_FAR, block, line, file);
    free(block);
}
