// A program that binds the toolkit once, for the scenarios that need a host
// executable in a directory of their own (the application directory is a
// discovery candidate). Usage:
//   toolkit_probe <machine key> <result file>
// <machine key>: a key below HKEY_CURRENT_USER that stands in for
// HKEY_LOCAL_MACHINE, or "-" for the real one. The result file receives one
// UTF-8 line: the bound version, a tab, the directory of the file module.
#include <windows.h>

#include <string>

#include "toolkit/Loader.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    const std::wstring key = argv[1];
    if (key != L"-") {
        HKEY root = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &root) != ERROR_SUCCESS) return 3;
        const LONG redirected = RegOverridePredefKey(HKEY_LOCAL_MACHINE, root);
        RegCloseKey(root);
        if (redirected != ERROR_SUCCESS) return 4;
    }

    std::wstring line;
    {
        CLoader loader;
        line = std::to_wstring(loader.GetToolkitVersion()) + L"\t";
        if (HMODULE file = loader.GetFileModule()) {
            wchar_t path[MAX_PATH];
            const DWORD length = GetModuleFileNameW(file, path, MAX_PATH);
            std::wstring text(path, length);
            line += text.substr(0, text.find_last_of(L'\\'));
        }
    }

    char utf8[4 * MAX_PATH];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, utf8, sizeof(utf8), nullptr, nullptr);
    if (bytes <= 0) return 5;
    HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 6;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, utf8, static_cast<DWORD>(bytes - 1), &written, nullptr);
    CloseHandle(file);
    return wrote ? 0 : 7;
}
