// Paths of the build tree as Windows programs under Wine see them.
#pragma once

#include <string>

// "/a/b" -> "Z:\a\b"
std::wstring WindowsPathOf(const char* unixPath);

std::wstring ModulePath();
std::wstring MediaPath(const wchar_t* fileName);
// A fresh, empty directory for one test's files.
std::wstring ScratchDirectory(const wchar_t* name);
// The same, named after the GoogleTest case that is running.
std::wstring ScratchDirectoryForTest();
