/*
 * Cuts the directory part from a path and creates directories parents first, since
 * CreateDirectoryW makes only the last component of the path it is given.
 */
#include "persistence/DirectoryTree.h"

#include <windows.h>

std::wstring GetDirectoryPart(const std::wstring& path, bool withDrive) {
    const size_t last = path.find_last_of(L"\\/");
    if (last == std::wstring::npos) return std::wstring();
    std::wstring directory = path.substr(0, last + 1);
    if (!withDrive) {
        const size_t colon = directory.find(L':');
        if (colon != std::wstring::npos) directory.erase(0, colon + 1);
    }
    return directory;
}

void CreateDirectoryTree(const std::wstring& path) {
    if (path.empty()) return;
    std::wstring walk = path;
    for (wchar_t& c : walk) {
        if (c == L'/') c = L'\\';
    }
    // The loop creates what stands before each separator; without a closing one, D:\a\b would end
    // at D:\a.
    if (walk.back() != L'\\') walk += L'\\';
    for (size_t at = walk.find(L'\\'); at != std::wstring::npos; at = walk.find(L'\\', at + 1)) {
        const std::wstring prefix = walk.substr(0, at);
        if (prefix.empty() || prefix.back() == L':') continue;
        (void)CreateDirectoryW(prefix.c_str(), nullptr);
    }
}
