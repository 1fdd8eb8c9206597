// F1 in the property frame: while one of the maker's pages is active, the
// frame (the page's parent window) is subclassed and its WM_HELP opens the
// filter's help. The frame's user data then points to a HelpFrameRecord,
// which the maker's other modules recognise by its magic, so a frame
// already hooked by any of them keeps its first record.
#pragma once

#include <windows.h>

#include "common/help/HelpText.h"

// "KOVA" in memory order.
constexpr DWORD kHelpFrameMagic = 0x41564F4B;

struct HelpFrameRecord {
    DWORD magic;
    // The name given when the hook was installed; the help lookup may name
    // its topic here in place.
    wchar_t filterName[kHelpTextUnits];
    HWND pageWindow;
    WNDPROC previousProcedure;
    LONG_PTR previousUserData;
    BOOL transform;
};

// S_OK (also when the frame is hooked already, which then changes nothing),
// E_OUTOFMEMORY, E_INVALIDARG for a window without a parent. The record
// lives on the process heap: another of the maker's modules may free it.
HRESULT HookPropertyFrame(HWND page, const wchar_t* filterName, BOOL transform);
// Puts back the procedure and user data of the page's parent and frees its
// record, whichever page installed it; S_OK always.
HRESULT UnhookPropertyFrame(HWND page);
// The hooked frame's window procedure.
LRESULT CALLBACK PropertyFrameWndProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);
