// Answers the dialogs and message boxes that the process shows while it
// lives, records what they showed, and answers them from a list; when the
// list runs out it gives the answer for the rest (IDCANCEL unless told).
// DialogThreads::Any: a thread of its own finds the dialogs of every thread
// (the prompts of the streaming thread). DialogThreads::Calling: a hook on
// the calling thread answers that thread's dialogs as they open, and no
// thread runs; under Wine a thread enumerating windows can deadlock with a
// registration loading the filter mapper meanwhile.
//
//   DialogAnswerer answerer({Press(IDC_SAVE_SKIP, true)});   // the prompt: Skip, apply to all
//   DialogAnswerer boxes({}, Press(IDYES), DialogThreads::Calling);  // this thread's boxes: Yes
//   ... answerer.Seen()[0].caption
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What was seen of one dialog or message box.
struct SeenDialog {
    std::wstring caption;
    std::wstring text;  // the "Save options" question, or the message box's text
    std::wstring name;  // the name the "Save options" prompt shows
    bool nextNameEnabled = false;
    bool applyChecked = false;
    bool hasCloseBox = false;
    std::vector<int> buttonOrder;        // the prompt's buttons in tab order
    std::map<int, std::wstring> labels;  // texts of the prompt's buttons and check box
    std::vector<int> buttons;            // a message box's button ids
};

// How to answer a dialog.
struct Answer {
    enum Kind { Command, EscapeKey, LeaveOpen };
    Kind kind = Command;
    int command = IDCANCEL;
    bool applyToAll = false;  // the prompt's "&Apply to all items" is checked first
};
Answer Press(int command, bool applyToAll = false);
Answer Escape();
Answer LeaveOpen();

// Whose dialogs are answered: the calling thread's only, or any thread's.
enum class DialogThreads { Calling, Any };

class DialogAnswerer {
public:
    explicit DialogAnswerer(std::vector<Answer> answers = {}, Answer otherwise = Answer(),
                            DialogThreads threads = DialogThreads::Any);
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    void SetAnswers(std::vector<Answer> answers);
    std::vector<SeenDialog> Seen() const;
    size_t SeenCount() const;
    bool WaitForSeen(size_t count, DWORD timeoutMs) const;

private:
    static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam);
    void Watch();
    void Handle(HWND dialog);

    mutable std::mutex lock_;
    std::vector<Answer> answers_;
    const Answer otherwise_;
    size_t nextAnswer_ = 0;
    std::vector<SeenDialog> seen_;
    std::vector<HWND> open_;  // seen and not yet gone
    HHOOK hook_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;  // only for DialogThreads::Any
};
