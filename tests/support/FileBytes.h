// Files as the tests look at them: the whole content, and whether anything
// is there.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

// Every byte of the file, read while others may hold it open; empty when it
// cannot be opened.
std::vector<BYTE> ReadFileBytes(const std::wstring& path);
// Anything under the name: a file or a directory.
bool FileExistsAt(const std::wstring& path);
