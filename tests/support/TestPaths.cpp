/*
 * Turns the Unix paths that the build supplies as macros into paths on Wine's Z: drive, and gives
 * a test an emptied directory to write to. ScratchDirectoryForTest takes its name from the running
 * case through TestCaseName. ScratchDirectory then clears what an earlier run left under that name
 * and creates the directory again.
 */
#include "TestPaths.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

std::wstring WindowsPathOf(const char* unixPath) {
    std::wstring path = L"Z:";
    for (const char* c = unixPath; *c; ++c) path += (*c == '/') ? L'\\' : static_cast<wchar_t>(*c);
    return path;
}

std::wstring ModulePath() { return WindowsPathOf(KV_MODULE_UNIX_PATH); }

std::wstring MediaPath(const wchar_t* fileName) { return WindowsPathOf(KV_MEDIA_UNIX_DIR) + L"\\" + fileName; }

namespace {
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Following ".." would climb out of the tree being deleted, and "." would recurse
            // without end.
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                // DeleteFileW refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}
}  // namespace

std::wstring ScratchDirectory(const wchar_t* name) {
    const std::wstring root = WindowsPathOf(KV_BUILD_UNIX_DIR) + L"\\test-scratch";
    // CreateDirectoryW makes one level at a time, so the root has to exist first; if it already
    // does, the call just fails.
    CreateDirectoryW(root.c_str(), nullptr);
    const std::wstring directory = root + L"\\" + name;
    RemoveTree(directory);
    CreateDirectoryW(directory.c_str(), nullptr);
    return directory;
}

std::wstring TestCaseName() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised names contain slashes: "Sizes/Scale.Works/0" becomes "Sizes_Scale.Works_0".
    const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "no-test";
    std::wstring wide;
    for (char c : name) wide += (c == '/' || c == '\\' || c == ':') ? L'_' : static_cast<wchar_t>(c);
    return wide;
}

std::wstring ScratchDirectoryForTest() { return ScratchDirectory(TestCaseName().c_str()); }
