/*
 * Builds text names that tell objects and modules apart, formatting each into the next slot of a
 * static ring so that callers have nothing to free. The module part is worked out on first use and
 * then kept.
 */
#include "common/threading/InstanceName.h"

#include <cstdio>
#include <cwchar>

#include <dshowbase/ClassFactory.h>

namespace {

constexpr int kRingSize = 8;
constexpr int kModuleNameUnits = 20;

wchar_t g_moduleName[kModuleNameUnits];

// The module's file name without directory and extension, found once; NULL
// when the module's path cannot be had (nothing is kept then).
const wchar_t* ModuleBaseName() {
    if (g_moduleName[0]) return g_moduleName;
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(g_hInst, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const wchar_t* start = path;
    for (const wchar_t* c = path; *c; ++c) {
        if (*c == L'\\' || *c == L'/' || *c == L':') start = c + 1;
    }
    // A dot before the file name belongs to a directory, as in "C:\v1.2\cam", and must not cut the
    // path.
    wchar_t* dot = wcsrchr(path, L'.');
    if (dot && dot >= start) *dot = L'\0';
    swprintf(g_moduleName, kModuleNameUnits, L"%ls", start);
    return g_moduleName;
}

}  // namespace

const wchar_t* MakeInstanceName(const wchar_t* name, const void* object) {
    static wchar_t ring[kRingSize][MAX_PATH];
    static volatile LONG next = -1;
    // The first increment gives slot 0, the ninth slot 0 again; the unsigned cast keeps the index
    // in range once the counter turns negative.
    wchar_t* text = ring[static_cast<ULONG>(InterlockedIncrement(&next)) % kRingSize];
    const wchar_t* module = ModuleBaseName();
    swprintf(text, MAX_PATH, L"%ls.%ls.%08X", name ? name : L"", module ? module : L"BaseClasses",
             static_cast<unsigned>(reinterpret_cast<UINT_PTR>(object)));
    return text;
}
