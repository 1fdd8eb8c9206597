// A host process of its own for the graph streams that another process
// saved: it opens a compound file, loads each filter stream with
// OleLoadFromStream (which creates the filter by its class identifier from
// the registered module) and writes the loaded object's settings image, one
// line of hexadecimal bytes a stream. Usage:
//   settings_peer <compound file> <streams> <result file>
// Its HKEY_CURRENT_USER is a private key of its own, as in every test
// process that makes filter objects. Exit codes: 0 done, 2 usage, 3 no
// private key, 4 no COM, 5 the file, 6 a stream, 7 a load, 8 an image, 9 the
// result file.
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>
#include <ole2.h>

#include <KVFrmKeep_h.h>
#include <comsupport/ComPtr.h>

#include "PrivateRegistryKey.h"

using comsupport::ComPtr;

namespace {

int LoadStreams(const wchar_t* file, int count, std::string* lines) {
    ComPtr<IStorage> storage;
    if (FAILED(StgOpenStorage(file, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                              storage.ReleaseAndGetAddressOf()))) {
        return 5;
    }
    for (int i = 0; i < count; ++i) {
        ComPtr<IStream> stream;
        const std::wstring name = L"Filter" + std::to_wstring(i);
        if (FAILED(storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                       stream.ReleaseAndGetAddressOf()))) {
            return 6;
        }
        ComPtr<IKMMCommon> common;
        if (FAILED(OleLoadFromStream(stream.Get(), IID_IKMMCommon, common.ReleaseAndGetVoidAddress()))) return 7;
        LONG size = 0;
        if (FAILED(common->WriteToMemory(nullptr, &size)) || size <= 0) return 8;
        std::vector<char> image(static_cast<size_t>(size));
        if (FAILED(common->WriteToMemory(image.data(), &size))) return 8;
        char byte[4];
        for (char b : image) {
            std::snprintf(byte, sizeof(byte), "%02X ", static_cast<unsigned char>(b));
            *lines += byte;
        }
        *lines += "\n";
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    const PrivateRegistryKey userKey(HKEY_CURRENT_USER);
    if (!userKey.IsActive()) return 3;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 4;
    std::string lines;
    int code = LoadStreams(argv[1], _wtoi(argv[2]), &lines);
    CoUninitialize();
    if (code != 0) return code;
    FILE* result = _wfopen(argv[3], L"wb");
    if (!result) return 9;
    const bool written = std::fwrite(lines.data(), 1, lines.size(), result) == lines.size();
    return std::fclose(result) == 0 && written ? 0 : 9;
}
