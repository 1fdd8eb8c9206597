#include "formats/FileIo.h"

#include <atomic>
#include <cstring>
#include <string>

#include <winternl.h>

#include "ToolkitApi.h"

namespace rasterkit::detail {

namespace {

// Makes temporary names unique between threads of the process.
std::atomic<unsigned> g_temporaryCounter{0};

int OpenErrorCode(DWORD error) {
    return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? KT_ERROR_FILE_NOT_FOUND
                                                                            : KT_ERROR_FILE_OPEN;
}

std::wstring DirectoryPart(const wchar_t* path) {
    const std::wstring text = path;
    const size_t slash = text.find_last_of(L"\\/");
    if (slash != std::wstring::npos) return text.substr(0, slash + 1);
    if (text.size() >= 2 && text[1] == L':') return text.substr(0, 2);
    return std::wstring();
}

bool WriteAll(HANDLE handle, const uint8_t* data, size_t count) {
    while (count) {
        const DWORD chunk = count > (1u << 20) ? (1u << 20) : static_cast<DWORD>(count);
        DWORD written = 0;
        if (!WriteFile(handle, data, chunk, &written, nullptr) || written != chunk) return false;
        data += chunk;
        count -= chunk;
    }
    return true;
}

bool WritePieces(HANDLE handle, const FilePiece* pieces, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!WriteAll(handle, static_cast<const uint8_t*>(pieces[i].data), pieces[i].size)) return false;
    }
    return true;
}

// Through a temporary file and a rename, for a name that may be taken.
int WriteThroughTemporary(const wchar_t* path, const FilePiece* pieces, size_t count) {
    const std::wstring directory = DirectoryPart(path);
    std::wstring temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t name[40];
        wsprintfW(name, L"~kv%lx_%x.tmp", GetCurrentProcessId(), g_temporaryCounter.fetch_add(1));
        temporary = directory + name;
        handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return KT_ERROR_FILE_OPEN;
    }
    if (handle == INVALID_HANDLE_VALUE) return KT_ERROR_FILE_OPEN;
    const bool written = WritePieces(handle, pieces, count);
    CloseHandle(handle);
    if (!written) {
        DeleteFileW(temporary.c_str());
        return KT_ERROR_FILE_WRITE;
    }
    if (!MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
        const DWORD error = GetLastError();
        DeleteFileW(temporary.c_str());
        // The name is taken by a file in use, a directory or a read-only file.
        return (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION ||
                error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
                   ? KT_ERROR_FILE_OPEN
                   : KT_ERROR_FILE_WRITE;
    }
    return KT_SUCCESS;
}

}  // namespace

int WriteWholeFile(const wchar_t* path, const FilePiece* pieces, size_t count) {
    // A name nobody holds yet has no earlier file to keep: it is written in
    // place, which spares the rename. Anything else (a file of that name, a
    // directory, a device, no such directory) takes the replacing path,
    // which also gives each of those its answer.
    HANDLE handle = CreateFileW(path, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return WriteThroughTemporary(path, pieces, count);
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return WriteThroughTemporary(path, pieces, count);
    }
    if (WritePieces(handle, pieces, count)) {
        CloseHandle(handle);
        return KT_SUCCESS;
    }
    // Nothing half written stays behind: deleted through the handle, so
    // that no file someone else made under the name later is touched.
    FILE_DISPOSITION_INFO disposition = {TRUE};
    const bool deleted = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
    CloseHandle(handle);
    if (!deleted) DeleteFileW(path);
    return KT_ERROR_FILE_WRITE;
}

File::~File() { Close(); }

int File::Open(const wchar_t* path, bool forChanges) {
    Close();
    const DWORD access = forChanges ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
    const DWORD share = forChanges ? 0 : (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    handle_ = CreateFileW(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return OpenErrorCode(GetLastError());
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) {
        Close();
        return KT_ERROR_FILE_OPEN;
    }
    size_ = static_cast<uint64_t>(size.QuadPart);
    return KT_SUCCESS;
}

void File::Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    size_ = 0;
}

// Positioned by a seek and a plain read or write: an offset handed to the
// call itself costs many times more in some system layers.
bool File::Seek(uint64_t offset) const {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) != FALSE;
}

bool File::ReadAt(uint64_t offset, void* buffer, size_t count) const {
    if (offset > size_ || count > size_ - offset || !Seek(offset)) return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (count) {
        const DWORD chunk = count > (1u << 20) ? (1u << 20) : static_cast<DWORD>(count);
        DWORD read = 0;
        if (!ReadFile(handle_, out, chunk, &read, nullptr) || read != chunk) return false;
        out += chunk;
        count -= chunk;
    }
    return true;
}

bool File::WriteAt(uint64_t offset, const void* data, size_t count) {
    if (!Seek(offset)) return false;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    while (count) {
        const DWORD chunk = count > (1u << 20) ? (1u << 20) : static_cast<DWORD>(count);
        DWORD written = 0;
        if (!WriteFile(handle_, in, chunk, &written, nullptr) || written != chunk) return false;
        in += chunk;
        offset += chunk;
        count -= chunk;
        if (offset > size_) size_ = offset;
    }
    return true;
}

bool File::Number(uint64_t* number) const {
    // The file system's own question: the whole file description, or its
    // id with the volume's serial number, cost a volume query each in some
    // system layers.
    IO_STATUS_BLOCK status;
    FILE_INTERNAL_INFORMATION internal;
    if (!NT_SUCCESS(NtQueryInformationFile(handle_, &status, &internal, sizeof internal, FileInternalInformation))) {
        return false;
    }
    *number = static_cast<uint64_t>(internal.IndexNumber.QuadPart);
    return true;
}

bool File::Truncate(uint64_t size) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) return false;
    size_ = size;
    return true;
}

bool FileReader::Read(void* out, size_t count) {
    uint8_t* p = static_cast<uint8_t*>(out);
    while (count) {
        if (position_ < bufferStart_ || position_ >= bufferStart_ + buffer_.size()) {
            if (position_ >= file_.Size()) return false;
            const uint64_t left = file_.Size() - position_;
            buffer_.resize(left < (1u << 16) ? static_cast<size_t>(left) : (1u << 16));
            if (!file_.ReadAt(position_, buffer_.data(), buffer_.size())) return false;
            bufferStart_ = position_;
        }
        const size_t offset = static_cast<size_t>(position_ - bufferStart_);
        size_t take = buffer_.size() - offset;
        if (take > count) take = count;
        std::memcpy(p, buffer_.data() + offset, take);
        p += take;
        count -= take;
        position_ += take;
    }
    return true;
}

bool FileReader::Skip(uint64_t count) {
    if (count > file_.Size() - position_ || position_ > file_.Size()) return false;
    position_ += count;
    return true;
}

}  // namespace rasterkit::detail
