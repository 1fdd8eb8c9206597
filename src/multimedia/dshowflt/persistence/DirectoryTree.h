// The directory part of a path, and every directory along one made.
#pragma once

#include <string>

// Everything up to and with the last "\" or "/" (the whole path when it ends
// with one); empty without a separator. Without the drive, a part holding a
// ":" loses everything up to and with its first ":".
std::wstring GetDirectoryPart(const std::wstring& path, bool withDrive);

// Creates each directory of the path from the left ("/" counts as "\"):
// for D:\a\b\ the directories D:\a and D:\a\b. Prefixes that are empty or end
// with ":" are passed over; a directory that exists, cannot be one (a server
// or share of a UNC path) or is refused does not stop the walk, whose
// results are not examined: the write that follows tells.
void CreateDirectoryTree(const std::wstring& path);
