// Files as the tests look at them and make them: the whole content, whether
// anything is there, and the entries of a directory.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

// Every byte of the file, read while others may hold it open; empty when it
// cannot be opened.
std::vector<BYTE> ReadFileBytes(const std::wstring& path);
// Replaces the file; false when it cannot be written whole.
bool WriteFileBytes(const std::wstring& path, const std::vector<BYTE>& bytes);
// The text's bytes as they stand.
bool WriteTextFile(const std::wstring& path, const std::string& text);
// The text as UTF-16LE after a byte order mark.
bool WriteUtf16File(const std::wstring& path, const std::wstring& text);
// Anything under the name: a file or a directory.
bool FileExistsAt(const std::wstring& path);
// The names of the entries of a directory, "." and ".." left out.
std::vector<std::wstring> DirectoryEntries(const std::wstring& directory);
// The names of the files (not directories) in a directory, sorted.
std::vector<std::wstring> FilesIn(const std::wstring& directory);
