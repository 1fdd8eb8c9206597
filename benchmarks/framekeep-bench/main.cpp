// framekeep-bench: frames per second and peak memory of the "KOVA
// Framekeep (2)" filter saving 640 x 480 RGB24 frames in several file types,
// beside a plain WriteFile loop of the same bytes (one new file per frame)
// as the limit.
//
//   framekeep-bench --module KVFrmKeep2.ax [options]
//
//   --module PATH      the filter's module file; it is loaded directly, so
//                      it need not be registered
//   --scratch DIR      where the cases write (default %TEMP%\framekeep-bench);
//                      each case's files are deleted after it
//   --frames N         measured frames a case (default 200)
//   --warmup N         frames before the clock starts (default 2)
//   --max-seconds S    end a case early once it has measured this long
//                      (default 8; 0: always the full frame count)
//   --case ID          run only this case (repeatable); see --list-cases
//   --timeout SECONDS  give up on a case after this long (default 300)
//   --keep-files       leave the written files in the scratch directory
//   --long-frames N    frames of the long capture (default 8000)
//   --peer ID=FPS      the frames per second of the peer (ffmpeg natively on
//                      the same frames) for case ID: the table shows the ratio
//   --write-frames F   write the frames the cases feed, raw top-down BGR24
//                      640 x 480, one after the other, to F and exit
//   --list-cases       print the cases and exit
//
// Each case runs in a process of its own (this program, started with
// --run-case ID), so that its peak memory is its own. After the table, what
// a filter object costs from creation to release and what a graph stream's
// Save plus Load costs. Every process of the benchmark keeps to a private
// HKEY_CURRENT_USER of its own: the filter objects load the user's settings
// when they are made and commit them when they go.
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include <windows.h>

#include "Bench.h"
#include "PrivateRegistryKey.h"

namespace {

using bench::CaseInfo;
using bench::CaseResult;
using bench::Options;

void Usage() {
    fprintf(stderr,
            "usage: framekeep-bench --module KVFrmKeep2.ax [--scratch DIR] [--frames N] [--warmup N]\n"
            "       [--max-seconds S] [--case ID]... [--timeout SECONDS] [--keep-files] [--long-frames N]\n"
            "       [--peer ID=FPS]... | --write-frames FILE | --list-cases\n");
}

bool ParseCount(const std::wstring& text, long low, long* value) {
    wchar_t* end = nullptr;
    const long parsed = wcstol(text.c_str(), &end, 10);
    if (text.empty() || *end != L'\0' || parsed < low) return false;
    *value = parsed;
    return true;
}

bool ParseOptions(int argc, wchar_t** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring option = argv[i];
        if (option == L"--keep-files") {
            options->keepFiles = true;
            continue;
        }
        if (option == L"--list-cases") {
            options->listCases = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::wstring value = argv[++i];
        long number = 0;
        if (option == L"--module") {
            options->module = value;
        } else if (option == L"--scratch") {
            options->scratch = value;
        } else if (option == L"--frames") {
            if (!ParseCount(value, 1, &options->frames)) return false;
        } else if (option == L"--warmup") {
            if (!ParseCount(value, 0, &options->warmup)) return false;
        } else if (option == L"--max-seconds") {
            wchar_t* end = nullptr;
            options->maxSeconds = wcstod(value.c_str(), &end);
            if (value.empty() || *end != L'\0' || options->maxSeconds < 0) return false;
        } else if (option == L"--timeout") {
            if (!ParseCount(value, 1, &number)) return false;
            options->timeoutSeconds = static_cast<DWORD>(number);
        } else if (option == L"--case") {
            if (!bench::FindCase(value)) {
                fprintf(stderr, "framekeep-bench: no case \"%ls\" (see --list-cases)\n", value.c_str());
                return false;
            }
            options->cases.push_back(value);
        } else if (option == L"--long-frames") {
            if (!ParseCount(value, 1, &options->longFrames)) return false;
        } else if (option == L"--write-frames") {
            options->writeFrames = value;
        } else if (option == L"--peer") {
            const size_t equals = value.find(L'=');
            if (equals == std::wstring::npos || !bench::FindCase(value.substr(0, equals))) return false;
            wchar_t* end = nullptr;
            const double rate = wcstod(value.c_str() + equals + 1, &end);
            if (*end != L'\0' || rate <= 0) return false;
            options->peers.push_back({value.substr(0, equals), rate});
        } else if (option == L"--run-case") {
            if (!bench::FindCase(value)) return false;
            options->runCase = value;
        } else {
            return false;
        }
    }
    if (options->scratch.empty()) {
        wchar_t temp[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        if (length == 0 || length > MAX_PATH) return false;
        options->scratch = bench::Join(temp, L"framekeep-bench");
    }
    while (options->scratch.size() > 3 && (options->scratch.back() == L'\\' || options->scratch.back() == L'/')) {
        options->scratch.pop_back();
    }
    return true;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// Runs one case in a new process of this program and reads its result line.
bool RunCaseProcess(const Options& options, const CaseInfo& info, CaseResult* result) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    std::wstring command = Quoted(self) + L" --run-case " + info.id + L" --scratch " + Quoted(options.scratch) +
                           L" --frames " + std::to_wstring(options.frames) + L" --warmup " +
                           std::to_wstring(options.warmup) + L" --max-seconds " + std::to_wstring(options.maxSeconds) +
                           L" --timeout " + std::to_wstring(options.timeoutSeconds) + L" --long-frames " +
                           std::to_wstring(options.longFrames);
    if (!options.module.empty()) command += L" --module " + Quoted(options.module);
    if (options.keepFiles) command += L" --keep-files";

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    const BOOL started =
        CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return false;
    }
    std::string output;
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code == 0 && bench::ParseResultLine(output, result);
}

double Megabytes(ULONGLONG bytes) { return static_cast<double>(bytes) / 1e6; }

double PeerRate(const Options& options, const CaseInfo& info) {
    for (const auto& peer : options.peers) {
        if (peer.first == info.id) return peer.second;
    }
    return 0;
}

// The long capture's frames per second, thousand by thousand.
void PrintThousands(const CaseInfo& info, const CaseResult& result) {
    if (result.thousands.empty()) return;
    printf("\n%s: frames/s of each thousand frames into one folder\n", info.label);
    for (size_t i = 0; i < result.thousands.size(); ++i) {
        printf("  frames %5zu-%5zu %8.1f frames/s  %6.2f ms a frame\n", i * 1000 + 1, (i + 1) * 1000,
               result.thousands[i], 1000.0 / result.thousands[i]);
    }
}

int RunAll(const Options& options) {
    std::vector<const CaseInfo*> selected;
    for (const CaseInfo& info : bench::Cases()) {
        bool wanted = options.cases.empty();
        for (const std::wstring& id : options.cases) wanted = wanted || id == info.id;
        if (wanted) selected.push_back(&info);
    }
    for (const CaseInfo* info : selected) {
        if (info->type && options.module.empty()) {
            fprintf(stderr, "framekeep-bench: the filter's cases need --module\n");
            return 2;
        }
    }
    const bool madeScratch = CreateDirectoryW(options.scratch.c_str(), nullptr) != FALSE;
    if (!madeScratch && GetLastError() != ERROR_ALREADY_EXISTS) {
        fprintf(stderr, "framekeep-bench: cannot make %ls\n", options.scratch.c_str());
        return 1;
    }

    char cap[64] = "";
    if (options.maxSeconds > 0) snprintf(cap, sizeof cap, " (or fewer after %g s)", options.maxSeconds);
    printf(
        "framekeep-bench: %ld x %ld RGB24 frames of %ld bytes, %ld a case%s after %ld warm-up frame%s;\n"
        "each case in its own process, writing into %ls\n\n",
        bench::kWidth, bench::kHeight, bench::kFrameBytes, options.frames, cap, options.warmup,
        options.warmup == 1 ? "" : "s", options.scratch.c_str());
    fflush(stdout);

    struct Row {
        const CaseInfo* info;
        bool ok;
        CaseResult result;
    };
    std::vector<Row> rows;
    for (const CaseInfo* info : selected) {
        Row row = {info, false, {}};
        row.ok = RunCaseProcess(options, *info, &row.result);
        rows.push_back(row);
    }

    printf("%-24s %7s %8s %9s %9s %6s %8s %11s %20s %14s\n", "case", "frames", "seconds", "frames/s", "ffmpeg/s",
           "ratio", "MB/s", "peak WS MB", "commit MB half/end", "bytes written");
    int failures = 0;
    for (const Row& row : rows) {
        if (!row.ok) {
            ++failures;
            printf("%-24s failed (see the messages above)\n", row.info->label);
            continue;
        }
        const CaseResult& r = row.result;
        const double seconds = r.seconds > 0 ? r.seconds : 1e-9;
        const double rate = r.frames / seconds;
        const double peer = PeerRate(options, *row.info);
        char peerText[16] = "", ratioText[16] = "";
        if (peer > 0) {
            snprintf(peerText, sizeof peerText, "%.1f", peer);
            snprintf(ratioText, sizeof ratioText, "%.2f", rate / peer);
        }
        char commit[32];
        snprintf(commit, sizeof commit, "%.1f / %.1f", Megabytes(r.halfwayCommit), Megabytes(r.peakCommit));
        printf("%-24s %7ld %8.3f %9.1f %9s %6s %8.1f %11.1f %20s %14llu\n", row.info->label, r.frames, r.seconds, rate,
               peerText, ratioText, Megabytes(static_cast<ULONGLONG>(r.frames) * bench::kFrameBytes) / seconds,
               Megabytes(r.peakWorkingSet), commit, r.bytesWritten);
    }
    for (const Row& row : rows) {
        if (row.ok) PrintThousands(*row.info, row.result);
    }
    printf(
        "\nMB = 10^6 bytes; MB/s counts the frame data received (%ld bytes a frame), not the bytes written;\n"
        "ratio: frames/s over ffmpeg's on the same frames; commit: the peak at half the frames and at the end.\n",
        bench::kFrameBytes);
    const Row* limit = nullptr;
    for (const Row& row : rows) {
        if (row.ok && row.info->kind == bench::CaseKind::WriteFileLoop) limit = &row;
    }
    if (limit && limit->result.seconds > 0) {
        const double limitRate = limit->result.frames / limit->result.seconds;
        for (const Row& row : rows) {
            if (!row.ok || !row.info->type || row.result.seconds <= 0) continue;
            printf("%-24s %5.1f%% of the WriteFile loop's frame rate\n", row.info->label,
                   100.0 * row.result.frames / row.result.seconds / limitRate);
        }
    }
    if (madeScratch && !options.keepFiles) RemoveDirectoryW(options.scratch.c_str());
    if (!options.module.empty()) {
        printf("\n");
        fflush(stdout);
        if (bench::RunSettingsFigures(options) != 0) ++failures;
    }
    return failures ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage();
        return 2;
    }
    if (options.listCases) {
        for (const CaseInfo& info : bench::Cases()) printf("%-16ls %s\n", info.id, info.label);
        return 0;
    }
    const PrivateRegistryKey userKey(HKEY_CURRENT_USER);
    if (!userKey.IsActive()) {
        fprintf(stderr, "framekeep-bench: HKEY_CURRENT_USER cannot be redirected (error %ld)\n", userKey.Error());
        return 1;
    }
    if (!options.runCase.empty()) return bench::RunCase(options, *bench::FindCase(options.runCase));
    if (!options.writeFrames.empty()) return bench::WriteFramesFile(options.writeFrames) ? 0 : 1;
    return RunAll(options);
}
