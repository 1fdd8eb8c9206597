#include "common/Win32Helpers.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include <shellapi.h>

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

    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return HResultFromLastError();

    HRESULT hr = S_OK;
    DWORD written = 0;
    if (!WriteFile(file, data, size, &written, nullptr) || written != size) {
        hr = HResultFromLastError();
        // A short write need not set an error code; it still failed.
        if (SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    }
    CloseHandle(file);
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

    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(root, subkey, 0, KEY_ALL_ACCESS, &key);
    if (opened != ERROR_SUCCESS) return HResultFromCode(static_cast<DWORD>(opened));

    // On the heap: the recursion is as deep as the tree.
    std::unique_ptr<wchar_t[]> name(new (std::nothrow) wchar_t[kKeyNameCharacters]);
    if (!name) {
        RegCloseKey(key);
        return E_OUTOFMEMORY;
    }
    for (;;) {
        DWORD length = kKeyNameCharacters;
        if (RegEnumKeyExW(key, 0, name.get(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const HRESULT hr = DeleteRegistryTree(key, name.get());
        if (FAILED(hr)) {
            RegCloseKey(key);
            return hr;
        }
    }
    name.reset();
    RegCloseKey(key);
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
