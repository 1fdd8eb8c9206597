// Catches what the process sends to the debugger while the object lives:
// OutputDebugStringA raises DBG_PRINTEXCEPTION_C, which a vectored handler
// takes before any debugger would. One capture at a time.
//
//   DebugOutputCapture capture;
//   OutputDebugStringA("x");
//   capture.Text();   // "x"
#pragma once

#include <string>
#include <vector>

#include <windows.h>

class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    // Everything caught, joined, and each OutputDebugStringA call alone.
    std::string Text() const;
    std::vector<std::string> Calls() const;
    void Clear();

private:
    static LONG CALLBACK Catch(EXCEPTION_POINTERS* exception);

    void* m_handler;
};
