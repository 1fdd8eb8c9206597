// File access of the writers, with the toolkit's result codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <windows.h>

namespace rasterkit::detail {

// A stretch of a file's content, written from where it lies.
struct FilePiece {
    const void* data;
    size_t size;
};

// Writes the pieces, one after the other, as the file `path`. A new name is
// written directly, and deleted again when the write fails. An existing
// file is replaced only by a complete one: the content goes to a temporary
// file of the same directory first, so a failed save leaves the earlier
// file as it was.
// KT_SUCCESS, KT_ERROR_FILE_OPEN or KT_ERROR_FILE_WRITE.
int WriteWholeFile(const wchar_t* path, const FilePiece* pieces, size_t count);
inline int WriteWholeFile(const wchar_t* path, std::initializer_list<FilePiece> pieces) {
    return WriteWholeFile(path, pieces.begin(), pieces.size());
}
inline int WriteWholeFile(const wchar_t* path, const std::vector<FilePiece>& pieces) {
    return WriteWholeFile(path, pieces.data(), pieces.size());
}
inline int WriteWholeFile(const wchar_t* path, const std::vector<uint8_t>& bytes) {
    return WriteWholeFile(path, {{bytes.data(), bytes.size()}});
}

// An existing file, open for reading or for changes in place.
class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // KT_SUCCESS; KT_ERROR_FILE_NOT_FOUND when there is no such file (or
    // directory); KT_ERROR_FILE_OPEN otherwise. A file opened for changes
    // is shared with nobody until it is closed.
    int Open(const wchar_t* path, bool forChanges);
    void Close();

    uint64_t Size() const { return size_; }
    bool ReadAt(uint64_t offset, void* buffer, size_t count) const;  // false when the file is shorter
    bool WriteAt(uint64_t offset, const void* data, size_t count);
    bool Truncate(uint64_t size);
    // The file's number on its volume; 0 where the file system numbers no
    // files.
    bool Number(uint64_t* number) const;

private:
    bool Seek(uint64_t offset) const;

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    uint64_t size_ = 0;
};

// Sequential reading of a File through a buffer, for walking block
// structures without a system call per block.
class FileReader {
public:
    FileReader(const File& file, uint64_t offset) : file_(file), position_(offset) {}

    uint64_t Position() const { return position_; }
    bool Read(void* out, size_t count);
    bool Skip(uint64_t count);
    bool Byte(uint8_t* out) { return Read(out, 1); }

private:
    const File& file_;
    uint64_t position_;
    std::vector<uint8_t> buffer_;
    uint64_t bufferStart_ = 0;
};

}  // namespace rasterkit::detail
