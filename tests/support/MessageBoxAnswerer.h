// Answers the message boxes that the calling thread shows while it lives,
// and keeps what they said.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

class MessageBoxAnswerer {
public:
    struct Box {
        std::wstring caption;
        std::wstring text;
    };

    // answer: the command a button sends, such as IDYES or IDNO.
    explicit MessageBoxAnswerer(int answer);
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    int Shown() const { return static_cast<int>(m_boxes.size()); }
    // Every box in the order shown, and the last one's texts.
    const std::vector<Box>& Boxes() const { return m_boxes; }
    const std::wstring& Caption() const { return m_boxes.empty() ? m_none : m_boxes.back().caption; }
    const std::wstring& Text() const { return m_boxes.empty() ? m_none : m_boxes.back().text; }

private:
    static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam);

    HHOOK m_hook;
    int m_answer;
    std::vector<Box> m_boxes;
    std::wstring m_none;
};
