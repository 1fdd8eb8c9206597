#include "common/Win32Helpers.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include <shellapi.h>

#include <comsupport/Handle.h>

namespace {

// Registry key names are at most 255 characters.
constexpr DWORD kKeyNameCharacters = 256;

HRESULT HResultFromCode(DWORD code) {
    if (static_cast<LONG>(code) <= 0) return static_cast<HRESULT>(code);
    return static_cast<HRESULT>(0x80070000u | (code & 0xFFFFu));
}

}  // namespace

HRESULT HResultFromLastError() { return HResultFromCode(GetLastError()); }

HRESULT WriteBufferToFile(const wchar_t* path, const void* data, DWORD size) {
    if (!path || (!data && size != 0)) return E_POINTER;

    HRESULT hr = S_OK;
    {
        comsupport::UniqueHandle file(
            CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid()) return HResultFromLastError();

        DWORD written = 0;
        if (!WriteFile(file.Get(), data, size, &written, nullptr) || written != size) {
            hr = HResultFromLastError();
            // A short write need not set an error code; it still failed.
            if (SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
        }
    }  // closed before a failed file is deleted
    // The file is ours (it did not exist before): leave no truncated copy behind.
    if (FAILED(hr)) DeleteFileW(path);
    return hr;
}

HRESULT DeleteRegistryKey(HKEY key, const wchar_t* subkey) {
    return HResultFromCode(static_cast<DWORD>(RegDeleteKeyW(key, subkey)));
}

HRESULT DeleteRegistryTree(HKEY root, const wchar_t* subkey) {
    // An empty name opens the root itself and would empty it.
    if (!subkey || !*subkey) return E_INVALIDARG;

    {
        comsupport::RegKey key;
        const LONG opened = key.Open(root, subkey, KEY_ALL_ACCESS);
        if (opened != ERROR_SUCCESS) return HResultFromCode(static_cast<DWORD>(opened));

        // On the heap: the recursion is as deep as the tree.
        std::unique_ptr<wchar_t[]> name(new (std::nothrow) wchar_t[kKeyNameCharacters]);
        if (!name) return E_OUTOFMEMORY;
        for (;;) {
            DWORD length = kKeyNameCharacters;
            if (RegEnumKeyExW(key.Get(), 0, name.get(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
                break;
            }
            const HRESULT hr = DeleteRegistryTree(key.Get(), name.get());
            if (FAILED(hr)) return hr;
        }
    }  // the key is closed before it is deleted
    return HResultFromCode(static_cast<DWORD>(RegDeleteKeyW(root, subkey)));
}

HINSTANCE ShellExecuteWrapper(HWND owner, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                              const wchar_t* directory, int showCommand) {
    return ShellExecuteW(owner, verb, file, parameters, directory, showCommand);
}

HINSTANCE ShellExecuteWrapperA(HWND owner, const char* verb, const char* file, const char* parameters,
                               const char* directory, int showCommand) {
    return ShellExecuteA(owner, verb, file, parameters, directory, showCommand);
}

int CopyImageRows(const BYTE* source, int sourceStride, BYTE* destination, int destinationStride, int rows,
                  int bytesPerRow) {
    if (!source || !destination) return -1;

    if (sourceStride == destinationStride && sourceStride == bytesPerRow) {
        // Contiguous pictures: one block. A negative stride means both pointers
        // mark the end of their images.
        if (rows < 1) return 0;
        const int64_t total = static_cast<int64_t>(sourceStride) * rows;
        const int64_t magnitude = total < 0 ? -total : total;
        if (magnitude > PTRDIFF_MAX) return -1;
        const size_t bytes = static_cast<size_t>(magnitude);
        if (total < 0) {
            std::memcpy(destination - bytes, source - bytes, bytes);
        } else {
            std::memcpy(destination, source, bytes);
        }
        return 0;
    }

    // Row by row, the pointers are the first rows' starts whatever the strides' signs.
    if (bytesPerRow <= 0) return -1;
    for (int row = 0; row < rows; ++row) {
        if (row > 0) {
            source += sourceStride;
            destination += destinationStride;
        }
        std::memcpy(destination, source, static_cast<size_t>(bytesPerRow));
    }
    return 0;
}
