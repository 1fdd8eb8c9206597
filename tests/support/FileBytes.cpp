#include "FileBytes.h"

#include <comsupport/Handle.h>

std::vector<BYTE> ReadFileBytes(const std::wstring& path) {
    std::vector<BYTE> bytes;
    const comsupport::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return bytes;
    const DWORD size = GetFileSize(file.Get(), nullptr);
    bytes.resize(size);
    DWORD read = 0;
    if (size) ReadFile(file.Get(), bytes.data(), size, &read, nullptr);
    bytes.resize(read);
    return bytes;
}

bool FileExistsAt(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
