// The process-wide trace writer through two modules that carry the trace
// facility: the file's mark and line ends, one writer for both modules, the
// timer, a file that another process holds, the directory fallback, the
// mapping's life, a planted mapping, a module unloaded while another traces,
// and process exits while the timer writes.
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>

#include "TestPaths.h"
#include "TraceModules.h"
#include "common/trace/SharedTraceWriter.h"
#include "common/trace/Trace.h"
#include "common/trace/TraceWriterLink.h"

using comsupport::UniqueHandle;

namespace {

constexpr DWORD kToFile = TRACE_ENABLED | TRACE_TO_FILE;
const std::string kMark = "\xEF\xBB\xBF";

// The two words of the trace mapping of a path, seen through a view of the
// test's own: made first, as another process of the session could, or the
// writer's own opened. The handle keeps the mapping alive while it lives.
class MappingWords {
public:
    enum class Open { Create, Existing };
    MappingWords(const std::wstring& path, Open open)
        : m_mapping(open == Open::Create
                        ? CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8,
                                             TraceMappingName(path).c_str())
                        : OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, TraceMappingName(path).c_str())),
          m_words(m_mapping.IsValid()
                      ? static_cast<volatile LONG_PTR*>(MapViewOfFile(m_mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, 8))
                      : nullptr) {}
    ~MappingWords() { Close(); }
    MappingWords(const MappingWords&) = delete;
    MappingWords& operator=(const MappingWords&) = delete;

    bool Mapped() const { return m_words != nullptr; }
    volatile LONG_PTR& Writer() { return m_words[0]; }
    volatile LONG_PTR& Spin() { return m_words[1]; }
    void Close() {
        if (m_words) UnmapViewOfFile(const_cast<LONG_PTR*>(m_words));
        m_words = nullptr;
        m_mapping.Reset();
    }

private:
    UniqueHandle m_mapping;
    volatile LONG_PTR* m_words;
};

std::wstring ModuleA() { return WindowsPathOf(KV_TRACE_MODULE_A); }
std::wstring ModuleB() { return WindowsPathOf(KV_TRACE_MODULE_B); }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadAll(const std::wstring& path) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!file.IsValid()) return "<none>";
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file.Get(), chunk, sizeof(chunk), &got, nullptr) && got > 0) bytes.append(chunk, got);
    return bytes;
}

// Waits until the file holds the text or the time is up.
bool WaitForFile(const std::wstring& path, const std::string& text, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (ReadAll(path) != text) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

UniqueHandle StartProcess(const std::wstring& program, const std::wstring& arguments) {
    std::wstring command = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return UniqueHandle();
    }
    CloseHandle(process.hThread);
    return UniqueHandle(process.hProcess);
}

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = ScratchDirectoryForTest();
        path_ = directory_ + L"\\trace.txt";
    }

    std::wstring directory_;
    std::wstring path_;
};

TEST_F(WriterTest, FileBeginsWithTheMarkOnceAndEveryLineEndIsAPair) {
    // An empty file gets the mark as a new one does.
    UniqueHandle(CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    TraceModule a(ModuleA());
    ASSERT_TRUE(a.Loaded());
    a.Setup(kToFile, path_);
    a.Append("a\nb");
    a.Append("a\rb");
    a.Append("a\r\nb");
    a.Trace("\n\nA");
    a.Flush();
    const std::string first = kMark + "a\r\nba\r\nba\r\nb\r\n\r\nA";
    EXPECT_EQ(ReadAll(path_), first);
    a.Append("\r\rz\n\n");
    a.Flush();
    EXPECT_EQ(ReadAll(path_), first + "\r\n\r\nz\r\n\r\n");
}

TEST_F(WriterTest, NarrowTextReachesTheFileAsUtf8) {
    if (GetACP() != 1252) GTEST_SKIP() << "the case is written for code page 1252, not " << GetACP();
    TraceModule a(ModuleA());
    ASSERT_TRUE(a.Loaded());
    a.Setup(kToFile, path_);
    a.Append("caf\xE9 \x80");
    a.Flush();
    EXPECT_EQ(ReadAll(path_), kMark + "caf\xC3\xA9 \xE2\x82\xAC");
}

TEST_F(WriterTest, TwoModulesShareOneWriterAndOneFileInAppendOrder) {
    TraceModule a(ModuleA());
    TraceModule b(ModuleB());
    ASSERT_TRUE(a.Loaded() && b.Loaded());
    a.Setup(kToFile, path_);
    b.Setup(kToFile, path_);
    CSharedTraceWriter* writer = a.Writer();
    ASSERT_TRUE(writer);
    EXPECT_EQ(b.Writer(), writer);
    // Two references, one per module.
    EXPECT_EQ(writer->AddRef(), 3);
    EXPECT_EQ(writer->Release(), 2);
    a.Append("1\n");
    b.Append("2\n");
    a.Trace("\n3");
    b.Trace("\n4");
    b.Flush();
    EXPECT_EQ(ReadAll(path_), kMark + "1\r\n2\r\n\r\n3\r\n4");
    // Each module's detach gives its reference back; the last one writes.
    b.Append("5");
    a.Detach();
    EXPECT_EQ(ReadAll(path_), kMark + "1\r\n2\r\n\r\n3\r\n45");
    b.Append("6");
    b.Detach();
    EXPECT_EQ(ReadAll(path_), kMark + "1\r\n2\r\n\r\n3\r\n456");
}

TEST_F(WriterTest, ALineReachesTheFileByTheTimerAlone) {
    TraceModule a(ModuleA());
    ASSERT_TRUE(a.Loaded());
    a.Setup(kToFile, path_);
    a.Trace("\nby the timer");
    EXPECT_TRUE(WaitForFile(path_, kMark + "\r\nby the timer", 5000)) << ReadAll(path_);
}

TEST_F(WriterTest, HeldFileDropsThatFlushButNotTheNext) {
    const std::wstring eventName = L"KVTraceFileHeld." + std::to_wstring(GetCurrentProcessId());
    UniqueHandle held(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
    ASSERT_TRUE(held.IsValid());
    UniqueHandle holder = StartProcess(WindowsPathOf(KV_TRACE_FILE_HOLDER), L"\"" + path_ + L"\" 4000 " + eventName);
    ASSERT_TRUE(holder.IsValid());
    ASSERT_EQ(WaitForSingleObject(held.Get(), 30000), WAIT_OBJECT_0);

    TraceModule a(ModuleA());
    ASSERT_TRUE(a.Loaded());
    a.Setup(kToFile, path_);
    a.Append("first");
    a.Flush();
    // The writer gave up while the file was still held.
    EXPECT_EQ(WaitForSingleObject(holder.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_EQ(WaitForSingleObject(holder.Get(), 30000), WAIT_OBJECT_0);
    a.Append("second");
    a.Flush();
    EXPECT_EQ(ReadAll(path_), kMark + "second");
}

TEST_F(WriterTest, ExistingDirectoryTakesTheFileInsideForEveryModule) {
    const std::wstring named = directory_ + L"\\KOVATrace.txt";
    ASSERT_TRUE(CreateDirectoryW(named.c_str(), nullptr));
    TraceModule a(ModuleA());
    TraceModule b(ModuleB());
    ASSERT_TRUE(a.Loaded() && b.Loaded());
    a.Setup(kToFile, named);
    b.Setup(kToFile, named);
    a.Append("a");
    a.Flush();
    const std::wstring inside = named + L"\\KOVATrace.txt";
    EXPECT_EQ(ReadAll(inside), kMark + "a");
    // The other module, attached by the path it was given, writes there too.
    EXPECT_EQ(b.Writer(), a.Writer());
    b.Append("b");
    b.Flush();
    EXPECT_EQ(ReadAll(inside), kMark + "ab");
}

int g_refusedOpens = 0;

HANDLE WINAPI RefuseFirstOpen(const wchar_t* path) {
    if (g_refusedOpens++ == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return OpenTraceFileForAppend(path);
}

TEST_F(WriterTest, RefusedCreateMakesADirectoryOfTheFilesName) {
    // This module's own trace code, whose open step the test replaces.
    const TraceFileOpener saved = g_traceFileOpener;
    g_traceFileOpener = RefuseFirstOpen;
    wcsncpy(TraceFilePath, path_.c_str(), MAX_PATH - 1);
    AppendToTraceFile("x");
    TraceAndFlush(nullptr);
    DetachTraceWriter();
    g_traceFileOpener = saved;
    EXPECT_EQ(g_refusedOpens, 2);
    EXPECT_TRUE(GetFileAttributesW(path_.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(ReadAll(path_ + L"\\trace.txt"), kMark + "x");
}

TEST_F(WriterTest, ReleaseWritesAndTheLastDetachEndsTheMapping) {
    TraceModule a(ModuleA());
    ASSERT_TRUE(a.Loaded());
    a.Setup(kToFile, path_);
    a.Append("p");
    CSharedTraceWriter* writer = a.Writer();
    ASSERT_TRUE(writer);
    // A handle of our own keeps the mapping, so that word 0 can be read.
    MappingWords words(path_, MappingWords::Open::Existing);
    ASSERT_TRUE(words.Mapped());
    EXPECT_EQ(words.Writer(), reinterpret_cast<LONG_PTR>(writer));
    a.Detach();
    EXPECT_EQ(ReadAll(path_), kMark + "p");
    EXPECT_EQ(words.Writer(), 0);
    words.Close();
    EXPECT_FALSE(OpenFileMappingA(FILE_MAP_READ, FALSE, TraceMappingName(path_).c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // The next line makes a new writer: one reference, this module's.
    a.Append("q");
    writer = a.Writer();
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->AddRef(), 2);
    EXPECT_EQ(writer->Release(), 1);
    a.Flush();
    EXPECT_EQ(ReadAll(path_), kMark + "pq");
}

TEST_F(WriterTest, ClosingLinkAttachesToNothing) {
    CTraceWriterLink link;
    link.Close();
    EXPECT_EQ(link.Attach(path_.c_str(), kTraceWriterNumber), nullptr);
    EXPECT_FALSE(OpenFileMappingA(FILE_MAP_READ, FALSE, TraceMappingName(path_).c_str()));
}

// Another process of the session may make the mapping's name first and
// plant any word 0: lines then go nowhere, and nothing breaks.
struct PlantedCase {
    const char* name;
    std::function<LONG_PTR()> plant;
};

int g_notOnTheHeap = 0;

void* HeapBlock(SIZE_T bytes, DWORD first = 0, DWORD second = 0) {
    DWORD* block = static_cast<DWORD*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes));
    block[0] = first;
    block[1] = second;
    return block;
}

// clang-format off
const PlantedCase kPlantedCases[] = {
    {"Unmapped", [] { return static_cast<LONG_PTR>(0x12345678); }},
    {"NotOnTheHeap", [] { return reinterpret_cast<LONG_PTR>(&g_notOnTheHeap); }},
    {"HeapBlockOfAnotherKind", [] { return reinterpret_cast<LONG_PTR>(HeapBlock(1024)); }},
    {"InsideAHeapBlock", [] { return reinterpret_cast<LONG_PTR>(static_cast<BYTE*>(HeapBlock(1024)) + 16); }},
    {"TooSmallBlock", [] { return reinterpret_cast<LONG_PTR>(HeapBlock(8, 0x5754564B, 8)); }},
    {"OtherLayout",
     [] {
         return reinterpret_cast<LONG_PTR>(HeapBlock(4096, 0x5754564B, sizeof(CSharedTraceWriter) + 4));
     }},
};
// clang-format on

class PlantedMappingTest : public WriterTest, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedMappingTest, LinesGoNowhere) {
    MappingWords words(path_, MappingWords::Open::Create);
    ASSERT_TRUE(words.Mapped());
    const LONG_PTR planted = GetParam().plant();
    words.Writer() = planted;

    TraceModule a(ModuleA());
    ASSERT_TRUE(a.Loaded());
    a.Setup(kToFile, path_);
    EXPECT_EQ(a.Writer(), nullptr);
    a.Trace("\nline");
    a.Append("line");
    a.Flush();
    EXPECT_FALSE(Exists(path_));
    EXPECT_EQ(words.Writer(), planted);
    EXPECT_EQ(words.Spin(), 0);
}

INSTANTIATE_TEST_SUITE_P(Writer, PlantedMappingTest, ::testing::ValuesIn(kPlantedCases),
                         [](const ::testing::TestParamInfo<PlantedCase>& info) { return info.param.name; });

TEST_F(WriterTest, ModuleUnloadedWhileAnotherTracesLeavesTheOtherWriting) {
    constexpr int kLines = 3000;
    TraceModule a(ModuleA());
    TraceModule b(ModuleB());
    ASSERT_TRUE(a.Loaded() && b.Loaded());
    a.Setup(kToFile, path_);
    b.Setup(kToFile, path_);
    // The first line makes the writer and its timer, in the first module's code.
    a.Trace("\na");
    std::atomic<int> traced{0};
    std::thread tracing([&] {
        char line[32];
        for (int i = 0; i < kLines; ++i) {
            snprintf(line, sizeof(line), "\nb%d", i);
            b.Trace(line);
            traced = i + 1;
            if (i % 100 == 0) Sleep(5);
        }
    });
    while (traced < kLines / 3) Sleep(1);
    a.Free();
    EXPECT_EQ(GetModuleHandleW(L"trace-module-a.dll"), nullptr);
    tracing.join();

    // The last lines reach the file by the timer that the other module
    // started after the first one's was gone.
    std::string expected = kMark + "\r\na";
    for (int i = 0; i < kLines; ++i) expected += "\r\nb" + std::to_string(i);
    EXPECT_TRUE(WaitForFile(path_, expected, 5000)) << ReadAll(path_).size() << " of " << expected.size();
}

TEST_F(WriterTest, ProcessEndingWhileTheTimerWritesEndsPromptly) {
    // Each probe traces to a file that this process holds, so that its
    // timer is busy retrying the open when the probe ends.
    constexpr int kRounds = 10;
    constexpr int kProbes = 10;
    const std::wstring probe = WindowsPathOf(KV_TRACE_EXIT_PROBE);
    int promptly = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<UniqueHandle> held;
        std::vector<UniqueHandle> probes;
        for (int i = 0; i < kProbes; ++i) {
            const int n = round * kProbes + i;
            const std::wstring path = directory_ + L"\\exit" + std::to_wstring(n) + L".txt";
            held.emplace_back(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(held.back().IsValid());
            const std::wstring delay = std::to_wstring(600 + (n * 97) % 800);
            probes.push_back(StartProcess(probe, L"\"" + ModuleA() + L"\" \"" + path + L"\" " + delay));
            ASSERT_TRUE(probes.back().IsValid());
        }
        for (UniqueHandle& process : probes) {
            DWORD code = 1;
            const bool ended = WaitForSingleObject(process.Get(), 15000) == WAIT_OBJECT_0;
            if (ended && GetExitCodeProcess(process.Get(), &code) && code == 0) {
                ++promptly;
            } else {
                TerminateProcess(process.Get(), 9);
            }
        }
    }
    EXPECT_EQ(promptly, kRounds * kProbes);
}

// A spin word that another process of the session planted and never gives
// back: a traced line still returns (to the debugger alone) instead of
// waiting for ever.
TEST_F(WriterTest, APlantedSpinWordNeverHangsATracedLine) {
    MappingWords words(path_, MappingWords::Open::Create);
    ASSERT_TRUE(words.Mapped());
    words.Spin() = 1;
    TraceModule a(ModuleA());
    ASSERT_TRUE(a.Loaded());
    a.Setup(kToFile, path_);
    std::atomic<bool> done{false};
    std::thread tracing([&] {
        a.Trace("\nline");
        done = true;
    });
    const DWORD start = GetTickCount();
    while (!done && GetTickCount() - start < 10000) Sleep(10);
    const bool returned = done;
    words.Spin() = 0;  // so that a hung line ends and the test with it
    tracing.join();
    EXPECT_TRUE(returned) << "a traced line waited for the planted spin word";
    EXPECT_EQ(words.Writer(), 0) << "no writer was placed without the spin word";
}

// A detach that cannot have the spin word keeps the writer (leaked, for a
// module that may be attaching to it) but writes its pending text and stops
// its own timer before its code goes.
TEST_F(WriterTest, ADetachWithoutTheSpinWordKeepsTheWriterAndStopsItsTimer) {
    TraceModule a(ModuleA());
    ASSERT_TRUE(a.Loaded());
    a.Setup(kToFile, path_);
    a.Trace("\npending");
    CSharedTraceWriter* writer = a.Writer();
    ASSERT_TRUE(writer);
    MappingWords words(path_, MappingWords::Open::Existing);
    ASSERT_TRUE(words.Mapped());
    words.Spin() = 1;
    a.Detach();
    words.Spin() = 0;
    EXPECT_EQ(ReadAll(path_), kMark + "\r\npending");
    EXPECT_EQ(words.Writer(), reinterpret_cast<LONG_PTR>(writer));
    a.Free();
    Sleep(1500);  // a timer left in the unloaded code would fault here
}

}  // namespace
