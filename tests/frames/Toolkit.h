// The stand-in toolkit as the frame-road tests watch it: its call log and
// the fault hooks of the modules the filter object bound.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One K_SaveBitmap call as the stand-in toolkit logged it.
struct SaveCall {
    std::wstring name;
    int format = 0;
    int bits = 0;
    bool options = false;
    DWORD flags = 0;
    int page = 0;
    int delay = 0;
    int result = 0;
};

// The toolkit's call log of this process (KV_KIT_LOG), kept in the file
// given, and the hooks of the modules the filter object bound.
class Toolkit {
public:
    explicit Toolkit(const std::wstring& logFile);
    ~Toolkit();
    std::vector<SaveCall> Saves() const;
    // Calls of an entry point by the log.
    int Calls(const char* entry) const;
    // The next `count` calls of an entry point of either module answer `code`.
    bool FailNext(const char* entry, int code, LONG count) const;
    // K_PutBitmapRowCol copies at most this many bytes.
    bool SetShortCopy(int bytes) const;

private:
    std::vector<std::string> Lines(const char* entry) const;
    std::wstring log_;
};
