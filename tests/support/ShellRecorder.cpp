/*
 * Routes the shell's open commands to a recorder program and reads back what it wrote. The
 * record's path is chosen first because it is part of the registered command line. That file is
 * the only way back from the recorder processes, so waiting means parsing it again and again until
 * enough lines are there.
 */
#include "ShellRecorder.h"

#include <atomic>

#include <gtest/gtest.h>

#include "TestPaths.h"

namespace {

// Time a second recorder, started right after the first, needs to finish.
constexpr DWORD kSettleMs = 300;

std::wstring NewRecordPath() {
    // Two recorders made within one tick would otherwise share a name; the counter keeps them
    // apart.
    static std::atomic<int> made{0};
    wchar_t directory[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, directory);
    return std::wstring(directory) + L"kv-shell-record-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(++made) + L".txt";
}

}  // namespace

ShellRecorder::ShellRecorder(Associations associations) : m_classes(HKEY_CLASSES_ROOT), m_recordPath(NewRecordPath()) {
    DeleteFileW(m_recordPath.c_str());
    if (associations == Associations::None) return;
    // The quotes keep paths with spaces whole, and the shell puts the address or page in place of
    // %1.
    const std::wstring command =
        L"\"" + WindowsPathOf(KV_SHELL_RECORDER_UNIX_PATH) + L"\" \"" + m_recordPath + L"\" \"%1\"";
    bool stored = true;
    if (associations == Associations::Recorder) {
        stored &= m_classes.SetString(L"https", nullptr, L"URL:HyperText Transfer Protocol with Privacy");
        stored &= m_classes.SetString(L"https", L"URL Protocol", L"");
        stored &= m_classes.SetString(L"https\\shell\\open\\command", nullptr, command);
    }
    stored &= m_classes.SetString(L".htm", nullptr, L"htmlfile");
    stored &= m_classes.SetString(L"htmlfile\\shell\\open\\command", nullptr, command);
    EXPECT_TRUE(stored) << "the private shell associations cannot be written";
}

ShellRecorder::~ShellRecorder() { DeleteFileW(m_recordPath.c_str()); }

std::vector<std::wstring> ShellRecorder::Opened() const {
    std::vector<std::wstring> opened;
    // Write sharing lets the file be read while a recorder still has it open for writing. No file
    // yet means nothing opened.
    HANDLE file = CreateFileW(m_recordPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return opened;
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.append(chunk, read);
    CloseHandle(file);

    size_t start = 0;
    // A line counts once its newline is there: "a\nb" gives just "a", and "b" waits for a later
    // call.
    for (size_t end = bytes.find('\n'); end != std::string::npos; start = end + 1, end = bytes.find('\n', start)) {
        const int length = static_cast<int>(end - start);
        std::wstring line(static_cast<size_t>(length), L'\0');
        if (length > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data() + start, length, &line[0], length);
        // UTF-8 never decodes to more UTF-16 units than it has bytes, so the line was sized by
        // bytes and is now cut at the first null.
        line.resize(wcslen(line.c_str()));
        opened.push_back(line);
    }
    return opened;
}

std::vector<std::wstring> ShellRecorder::WaitForOpened(size_t count, DWORD timeoutMs) const {
    const DWORD start = GetTickCount();
    while (Opened().size() < count && GetTickCount() - start < timeoutMs) Sleep(20);
    Sleep(kSettleMs);
    return Opened();
}
