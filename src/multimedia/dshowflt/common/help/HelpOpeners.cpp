#include "common/help/HelpOpeners.h"

#include <cwchar>

#include <htmlhelp.h>
#include <strsafe.h>

#include "common/Win32Helpers.h"

namespace {

using HtmlHelpFunction = HWND(WINAPI*)(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data);

// Loaded once and kept for the life of the process: the viewer's windows
// run its code after the call returns.
HtmlHelpFunction ViewerEntryPoint() {
    static const HtmlHelpFunction entry = [] {
        // From the system directory only: a copy beside the host program
        // would otherwise run in every application that shows the help.
        wchar_t path[MAX_PATH];
        const UINT length = GetSystemDirectoryW(path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH || FAILED(StringCchCatW(path, MAX_PATH, L"\\hhctrl.ocx"))) {
            return HtmlHelpFunction();
        }
        HMODULE viewer = LoadLibraryW(path);
        if (!viewer) return HtmlHelpFunction();
        return reinterpret_cast<HtmlHelpFunction>(reinterpret_cast<void*>(GetProcAddress(viewer, "HtmlHelpW")));
    }();
    return entry;
}

void ShowInHtmlHelp(const wchar_t* pathWithTopic) {
    if (HtmlHelpFunction entry = ViewerEntryPoint()) entry(GetDesktopWindow(), pathWithTopic, HH_DISPLAY_TOPIC, 0);
}

CompiledHelpViewer g_viewer = ShowInHtmlHelp;

bool IsUsablePath(const wchar_t* path) { return path && wcsnlen(path, 4) >= 4; }

}  // namespace

int ShellOpenFile(const wchar_t* path) {
    if (!IsUsablePath(path)) return -1;
    ShellExecuteWrapper(nullptr, L"open", path, L"", L"", SW_SHOW);
    return 0;
}

int OpenCompiledHelp(const wchar_t* path) {
    if (!IsUsablePath(path)) return -1;
    g_viewer(path);
    return 0;
}

CompiledHelpViewer SetCompiledHelpViewer(CompiledHelpViewer viewer) {
    const CompiledHelpViewer previous = g_viewer;
    g_viewer = viewer ? viewer : ShowInHtmlHelp;
    return previous;
}
