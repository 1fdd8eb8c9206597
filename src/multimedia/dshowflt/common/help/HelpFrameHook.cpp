#include "common/help/HelpFrameHook.h"

#include <strsafe.h>

#include "common/help/FilterHelp.h"

namespace {

constexpr DWORD kReadableProtection = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                                      PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// Whether every byte of the block is committed and readable; the frame's
// user data may be anything another module put there.
bool IsReadableBlock(const void* start, size_t size) {
    auto address = reinterpret_cast<UINT_PTR>(start);
    const UINT_PTR end = address + size;
    if (address == 0 || end < address) return false;
    while (address < end) {
        MEMORY_BASIC_INFORMATION region = {};
        if (VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof(region)) == 0) return false;
        if (region.State != MEM_COMMIT || (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) ||
            !(region.Protect & kReadableProtection)) {
            return false;
        }
        address = reinterpret_cast<UINT_PTR>(region.BaseAddress) + region.RegionSize;
    }
    return true;
}

HelpFrameRecord* RecordOf(HWND frame) {
    auto* record = reinterpret_cast<HelpFrameRecord*>(GetWindowLongPtrW(frame, GWLP_USERDATA));
    if (!IsReadableBlock(record, sizeof(HelpFrameRecord))) return nullptr;
    return record->magic == kHelpFrameMagic ? record : nullptr;
}

HWND FrameOf(HWND page) { return page ? GetParent(page) : nullptr; }

}  // namespace

HRESULT HookPropertyFrame(HWND page, const wchar_t* filterName, BOOL transform) {
    HWND frame = FrameOf(page);
    if (!frame) return E_INVALIDARG;
    if (RecordOf(frame)) return S_OK;

    auto* record =
        static_cast<HelpFrameRecord*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(HelpFrameRecord)));
    if (!record) return E_OUTOFMEMORY;
    record->magic = kHelpFrameMagic;
    StringCchCopyW(record->filterName, kHelpTextUnits, filterName ? filterName : L"");
    record->pageWindow = page;
    record->previousUserData = GetWindowLongPtrW(frame, GWLP_USERDATA);
    SetWindowLongPtrW(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
    record->transform = transform;
    SetLastError(0);
    const LONG_PTR previous = SetWindowLongPtrW(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PropertyFrameWndProc));
    const DWORD error = GetLastError();
    if (previous == 0 && error != 0) {
        // Not hooked after all: the frame keeps what it had.
        SetWindowLongPtrW(frame, GWLP_USERDATA, record->previousUserData);
        HeapFree(GetProcessHeap(), 0, record);
        return HRESULT_FROM_WIN32(error);
    }
    record->previousProcedure = reinterpret_cast<WNDPROC>(previous);
    return S_OK;
}

HRESULT UnhookPropertyFrame(HWND page) {
    HWND frame = FrameOf(page);
    HelpFrameRecord* record = frame ? RecordOf(frame) : nullptr;
    if (!record) return S_OK;
    SetWindowLongPtrW(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(record->previousProcedure));
    SetWindowLongPtrW(frame, GWLP_USERDATA, record->previousUserData);
    HeapFree(GetProcessHeap(), 0, record);
    return S_OK;
}

LRESULT CALLBACK PropertyFrameWndProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    HelpFrameRecord* record = RecordOf(frame);
    if (!record) return 0;
    if (message != WM_HELP) return CallWindowProcW(record->previousProcedure, frame, message, wParam, lParam);

    // The lookup runs on a copy: its message box lets the pages go, and an
    // unhook frees the record meanwhile. The record keeps the topic name
    // the lookup put in place of its own while it is still the frame's.
    wchar_t name[kHelpTextUnits];
    StringCchCopyNW(name, kHelpTextUnits, record->filterName, kHelpTextUnits - 1);
    const int result = ShowFilterHelp(name, record->transform);
    if (RecordOf(frame) == record) StringCchCopyW(record->filterName, kHelpTextUnits, name);
    if (result != 0) MessageBoxW(nullptr, L"Can't find help file.", name, MB_OK);
    return 1;
}
