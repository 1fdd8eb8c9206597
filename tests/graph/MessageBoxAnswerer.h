// Answers the message boxes that the calling thread shows while it lives,
// and keeps what they said.
#pragma once

#include <string>

#include <windows.h>

class MessageBoxAnswerer {
public:
    // answer: the command a button sends, such as IDYES or IDNO.
    explicit MessageBoxAnswerer(int answer);
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    int Shown() const { return m_shown; }
    const std::wstring& Caption() const { return m_caption; }
    const std::wstring& Text() const { return m_text; }

private:
    static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam);

    HHOOK m_hook;
    int m_answer;
    int m_shown;
    std::wstring m_caption;
    std::wstring m_text;
};
