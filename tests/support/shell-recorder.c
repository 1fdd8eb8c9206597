/* Stands in for the browser and the HTML viewer while tests run: the shell
 * association "open" runs it as
 *     shell-recorder.exe RECORD-FILE WHAT-WAS-OPENED
 * and it appends the second argument as one UTF-8 line to the record file. */
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    char line[4 * MAX_PATH + 2];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, line, sizeof(line) - 1, NULL, NULL);
    if (bytes <= 0) return 3;
    line[bytes - 1] = '\n';
    /* Two recorders may write at once: wait for the other one's turn. */
    for (int attempt = 0; attempt < 200; ++attempt) {
        HANDLE file =
            CreateFileW(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            const BOOL ok = WriteFile(file, line, (DWORD)bytes, &written, NULL);
            CloseHandle(file);
            return ok && written == (DWORD)bytes ? 0 : 4;
        }
        Sleep(10);
    }
    return 5;
}
