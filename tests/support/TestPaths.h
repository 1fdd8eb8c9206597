// Paths of the build tree as Windows programs under Wine see them.
#pragma once

#include <string>

// "/a/b" -> "Z:\a\b"
std::wstring WindowsPathOf(const char* unixPath);

std::wstring ModulePath();
std::wstring MediaPath(const wchar_t* fileName);
// A fresh, empty directory for one test's files, under the build tree's
// test-scratch directory; the name may hold a directory of its own.
std::wstring ScratchDirectory(const wchar_t* name);
// The running GoogleTest case as a file name: "Suite.Case", parameters
// included, with '_' for the characters a file name cannot hold.
std::wstring TestCaseName();
// A scratch directory named after the running case.
std::wstring ScratchDirectoryForTest();
