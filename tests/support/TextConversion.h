// Text between the tests' two kinds: UTF-16 for the Windows side, UTF-8
// for messages, manifests and logs.
#pragma once

#include <string>

#include <windows.h>

inline std::string Narrow(const std::wstring& text) {
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    // The first call only measures: "é" is one UTF-16 unit but two bytes. Passing the length keeps
    // embedded null characters and leaves the terminator out of the count.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), length, &out[0], bytes, nullptr, nullptr);
    return out;
}

inline std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = static_cast<int>(text.size());
    // Counts UTF-16 units, not characters: a four-byte UTF-8 sequence becomes two units.
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), length, nullptr, 0);
    std::wstring out(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), length, &out[0], units);
    return out;
}
