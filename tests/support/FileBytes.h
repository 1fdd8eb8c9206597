// Whole files as bytes, for tests that write fixtures or check what a
// program wrote.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

// Empty when the file cannot be read.
std::vector<BYTE> ReadWholeFile(const std::wstring& path);
// Replaces the file; false when it cannot be written whole.
bool WriteWholeFile(const std::wstring& path, const std::vector<BYTE>& bytes);
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);
// The text as UTF-16LE after a byte order mark.
bool WriteUtf16File(const std::wstring& path, const std::wstring& text);
bool PathExists(const std::wstring& path);
// The names of the entries of a directory, "." and ".." left out.
std::vector<std::wstring> DirectoryEntries(const std::wstring& directory);
