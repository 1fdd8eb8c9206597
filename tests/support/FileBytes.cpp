/*
 * Wraps the Win32 file calls for tests, with handles that close themselves on each return. Both
 * text writers build a byte vector and pass it to WriteFileBytes, so they replace the file and
 * report failure as it does. The two listing functions answer an empty list when the search cannot
 * start, so a missing directory looks like an empty one.
 */
#include "FileBytes.h"

#include <algorithm>

#include <comsupport/Handle.h>

using comsupport::UniqueFindHandle;
using comsupport::UniqueHandle;

std::vector<BYTE> ReadFileBytes(const std::wstring& path) {
    std::vector<BYTE> bytes;
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return bytes;
    BYTE chunk[64 * 1024];
    DWORD read = 0;
    // At the end of the file ReadFile succeeds with 0 bytes read, so the count has to be tested as
    // well as the result.
    while (ReadFile(file.Get(), chunk, sizeof(chunk), &read, nullptr) && read) {
        bytes.insert(bytes.end(), chunk, chunk + read);
    }
    return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::vector<BYTE>& bytes) {
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file.IsValid()) return false;
    // CREATE_ALWAYS has already emptied the file, so there is nothing left to write.
    if (bytes.empty()) return true;
    DWORD written = 0;
    return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool WriteTextFile(const std::wstring& path, const std::string& text) {
    return WriteFileBytes(path, std::vector<BYTE>(text.begin(), text.end()));
}

bool WriteUtf16File(const std::wstring& path, const std::wstring& text) {
    // The mark FF FE comes first, then each unit low byte first: L"a" gives FF FE 61 00.
    std::vector<BYTE> bytes = {0xFF, 0xFE};
    const BYTE* units = reinterpret_cast<const BYTE*>(text.data());
    bytes.insert(bytes.end(), units, units + text.size() * sizeof(wchar_t));
    return WriteFileBytes(path, bytes);
}

bool FileExistsAt(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::wstring> DirectoryEntries(const std::wstring& directory) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const UniqueFindHandle find(FindFirstFileW((directory + L"\\*").c_str(), &found));
    if (!find.IsValid()) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find.Get(), &found));
    return names;
}

std::vector<std::wstring> FilesIn(const std::wstring& directory) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const UniqueFindHandle find(FindFirstFileW((directory + L"\\*").c_str(), &found));
    if (!find.IsValid()) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(find.Get(), &found));
    // The search returns names in the file system's order, so sorting gives tests a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}
