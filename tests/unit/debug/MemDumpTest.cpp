// The debug memory tracker in a process of its own per case: releases of
// unknown blocks and of the wrong kind, reallocation, dumps to the debugger
// and to a file read back, nesting of the enable count, handles and sockets,
// texts cut at their limits, CAutoMyFree, and eight threads registering and
// releasing at once without a lock made first.
#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DebugOutputCapture.h"
#include "FileBytes.h"
#include "TestPaths.h"
#include "TextConversion.h"
#include "Watchdog.h"
#include "common/debug/AutoMyFree.h"
#include "common/debug/DebugAllocation.h"
#include "common/debug/DebugHandles.h"
#include "common/debug/MemDump.h"

namespace {

// Drives the tracker through its allocation, handle and dump calls and judges it by the strings it
// sends to the debugger or writes to a file. The tracker's state is shared by the whole process: a
// list of live records, a running allocation index and a nesting count for enabling. Exact indices
// are expected from 0 upwards, so a case must start with a fresh tracker. The usual path is to
// register something, release or change it, compare the captured messages, and then dump to see
// which records remain. Dumping leaves the records in place, so it can be repeated as a probe.
const char kFatal[] = "KOVA Memory Dump Fatal Error";

// What the tracker writes for an address, formatted as it formats it.
std::string Pointer(const void* p) {
    char text[32];
    snprintf(text, sizeof(text), "%p", p);
    return text;
}

// An error reaches the debugger as three separate strings in this order, so the expected value is
// a list and not one joined text.
std::vector<std::string> Report(const std::string& text) { return {"\n......", kFatal, text}; }

class MemDumpTest : public ::testing::Test {
protected:
    std::vector<std::string> Calls() const { return capture_.Calls(); }
    // The dump's lines for the debugger, without the header (which holds the time).
    std::vector<std::string> DebuggerDump() {
        // Clearing before and after the dump keeps earlier messages out of the result, and keeps
        // the dump out of later checks on Calls().
        capture_.Clear();
        DumpMemoryLeaks(nullptr);
        std::vector<std::string> calls = capture_.Calls();
        capture_.Clear();
        // With no records the tracker sends nothing, not even the header. An empty result
        // therefore means that nothing is tracked.
        if (calls.empty()) return calls;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test; the rest of the header varies with the time.
        EXPECT_EQ(calls.front().rfind("Created at ", 0), 0u) << calls.front();
        EXPECT_EQ(calls.front().back(), '\n');
        calls.erase(calls.begin());
        return calls;
    }
    static std::vector<std::string> Framed(const std::vector<std::string>& records) {
        // Two lines come before the records and one after. With the header, a dump of one record
        // is five debugger calls and a dump of two is six.
        std::vector<std::string> lines = {"\n=========== Begin Memory leaks =====================================",
                                          "\nFile(Line) LeakIndex    Address   Size     AllocIndex    "};
        lines.insert(lines.end(), records.begin(), records.end());
        lines.push_back("\n=========== End Memory leaks =======================================");
        return lines;
    }
    // Here n is the record's place in the list, counted from 1, while index is the running
    // allocation number, counted from 0. Record("a.c", 10, 1, p, 16, 0) gives a line feed, then
    // "a.c(10) : 0001", the address, "00000016" and "0".
    static std::string Record(const char* file, int line, unsigned n, const void* p, unsigned size, int index) {
        char text[512];
        snprintf(text, sizeof(text), "\n%s(%d) : %04u %s %08u %d", file, line, n, Pointer(p).c_str(), size, index);
        return text;
    }

    DebugOutputCapture capture_;
};

TEST_F(MemDumpTest, AllocationAndReleaseLeaveNothing) {
    void* block = DebugMalloc(16, 10, "a.c");
    ASSERT_TRUE(block);
    DebugFree(block, 11, "a.c");
    EXPECT_TRUE(Calls().empty());
    const std::wstring file = ScratchDirectoryForTest() + L"\\leaks.txt";
    DumpMemoryLeaks(Narrow(file).c_str());
    DumpMemoryLeaks(nullptr);
    // Without leaks the dump does not even create the file, so its absence is a sign of a clean
    // run.
    EXPECT_FALSE(FileExistsAt(file));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MemDumpTest, ReleasingAnUnknownBlockIsReportedAndStillFrees) {
    void* block = malloc(8);
    DebugFree(block, 12, "a.c");
    EXPECT_EQ(Calls(), Report("\na.c(12): Trying to free un-allocated memory(" + Pointer(block) + ")"));
    capture_.Clear();
    // Only the address matters here, as a key to look up. A result of 0 means no record matched,
    // and the report has the same wording as the one from DebugFree.
    EXPECT_EQ(RemoveMemDumpItem(MEMDUMP_FAR, block, 13, "b.c"), 0);
    EXPECT_EQ(Calls(), Report("\nb.c(13): Trying to free un-allocated memory(" + Pointer(block) + ")"));
}

// Handles share the word GLOBAL with global memory in the reports, so HandleOnFar and GlobalOnFar
// expect the same text although the kinds passed in differ.
struct WrongKindCase {
    const char* name;
    int registered;
    int released;
    const char* text;  // NULL: the kinds agree
};

// clang-format off
const WrongKindCase kWrongKindCases[] = {
    {"FarOnGlobal",    MEMDUMP_GLOBAL, MEMDUMP_FAR,    "Wrong type of free (FAR) on memory (GLOBAL)."},
    {"GlobalOnFar",    MEMDUMP_FAR,    MEMDUMP_GLOBAL, "Wrong type of free (GLOBAL) on memory (FAR)."},
    {"HandleOnFar",    MEMDUMP_FAR,    MEMDUMP_HANDLE, "Wrong type of free (GLOBAL) on memory (FAR)."},
    {"FarOnHandle",    MEMDUMP_HANDLE, MEMDUMP_FAR,    "Wrong type of free (FAR) on memory (GLOBAL)."},
    {"GlobalOnGlobal", MEMDUMP_GLOBAL, MEMDUMP_GLOBAL, nullptr},
    {"HandleOnHandle", MEMDUMP_HANDLE, MEMDUMP_HANDLE, nullptr},
};
// clang-format on

class WrongKindTest : public MemDumpTest, public ::testing::WithParamInterface<WrongKindCase> {};

TEST_P(WrongKindTest, TheRecordGoesEitherWay) {
    const WrongKindCase& c = GetParam();
    int item = 0;
    // The address of a local variable is enough, because registering and removing only handle the
    // record and do not touch the memory behind it.
    ASSERT_EQ(AllocMemDumpItem(c.registered, &item, 0, 5, "x.c"), 1);
    // A wrong kind is reported but still counts as found: the result is 1 and the record is gone,
    // as the empty dump below confirms.
    EXPECT_EQ(RemoveMemDumpItem(c.released, &item, 7, "y.c"), 1);
    if (c.text) {
        EXPECT_EQ(Calls(), Report("\ny.c(7): " + std::string(c.text) + "\nMemory: " + Pointer(&item)));
    } else {
        EXPECT_TRUE(Calls().empty());
    }
    EXPECT_TRUE(DebuggerDump().empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, WrongKindTest, ::testing::ValuesIn(kWrongKindCases),
                         [](const ::testing::TestParamInfo<WrongKindCase>& info) { return info.param.name; });

TEST_F(MemDumpTest, ForeignBlocksReleasedAsHeapBlocks) {
    int block = 0;
    TrackGlobalMemory(&block, 3, "g.c");
    TrackGlobalMemory(nullptr, 3, "g.c");  // not registered
    // Tracking a global block receives no size, so the record shows 0. The null pointer passed
    // just before left no second record.
    EXPECT_EQ(DebuggerDump(), Framed({Record("g.c", 3, 1, &block, 0, 0)}));
    void* heap = DebugMalloc(4, 4, "g.c");
    ForgetGlobalMemory(heap, 5, "g.c");
    EXPECT_EQ(Calls(), Report("\ng.c(5): Wrong type of free (GLOBAL) on memory (FAR).\nMemory: " + Pointer(heap)));
    // Forgetting dropped only the record, despite the wrong kind, so the block itself must still
    // be freed. Plain free is used because DebugFree would report it as unknown.
    free(heap);
    capture_.Clear();
    ForgetGlobalMemory(&block, 6, "g.c");
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(DebuggerDump().empty());
}

// --------------------------------------------------------- reallocation

TEST_F(MemDumpTest, ReallocationMovesTheRecord) {
    char* first = static_cast<char*>(DebugMalloc(16, 10, "a.c"));
    char* other = static_cast<char*>(DebugMalloc(3, 20, "b.c"));
    std::memcpy(first, "0123456789abcdef", 16);
    // The two allocations took indices 0 and 1, so the reallocation is registered as 2, while the
    // record keeps place 1 ahead of the block from b.c.
    char* moved = static_cast<char*>(DebugRealloc(first, 5000, 30, "c.c"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(std::memcmp(moved, "0123456789abcdef", 16), 0);
    EXPECT_TRUE(Calls().empty());
    // Its place in the list stays; the new position, size and index are its own.
    EXPECT_EQ(DebuggerDump(), Framed({Record("c.c", 30, 1, moved, 5000, 2), Record("b.c", 20, 2, other, 3, 1)}));
    DebugFree(moved, 31, "c.c");
    DebugFree(other, 32, "c.c");
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(DebuggerDump().empty());
}

TEST_F(MemDumpTest, ReallocationToNothingFreesTheRecord) {
    void* block = DebugMalloc(16, 10, "a.c");
    // A size of 0 frees the block and returns null, which here is not a failure; the old pointer
    // must not be used again.
    EXPECT_EQ(DebugRealloc(block, 0, 11, "a.c"), nullptr);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(DebuggerDump().empty());
    // A later block at the same address is a new one, not a stale record's.
    void* next = DebugMalloc(16, 12, "a.c");
    DebugFree(next, 13, "a.c");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MemDumpTest, ReallocationOfNullAllocates) {
    void* block = DebugRealloc(nullptr, 24, 40, "n.c");
    ASSERT_TRUE(block);
    EXPECT_EQ(DebuggerDump(), Framed({Record("n.c", 40, 1, block, 24, 0)}));
    DebugFree(block, 41, "n.c");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MemDumpTest, ReallocationOfUnknownAndForeignBlocksIsReported) {
    void* unknown = malloc(8);
    // The reallocation is carried out although the block is unknown, but the result gets no
    // record. That is why the dump is empty and the block goes back through plain free.
    void* moved = DebugRealloc(unknown, 64, 50, "u.c");
    ASSERT_TRUE(moved);
    EXPECT_EQ(Calls(),
              Report("\nu.c(50): Trying to realloc un-allocated memory.\nMemory: " + Pointer(unknown) + ", Size:64"));
    EXPECT_TRUE(DebuggerDump().empty());
    free(moved);

    capture_.Clear();
    void* foreign = malloc(8);
    TrackGlobalMemory(foreign, 51, "u.c");
    void* grown = DebugRealloc(foreign, 128, 52, "u.c");
    ASSERT_TRUE(grown);
    EXPECT_EQ(Calls(),
              Report("\nu.c(52): Wrong type of realloc (FAR) on memory (GLOBAL).\nMemory: " + Pointer(foreign)));
    // The record follows the block and keeps its kind.
    EXPECT_EQ(DebuggerDump(), Framed({Record("u.c", 52, 1, grown, 128, 1)}));
    // Silence here is the proof that the kind stayed GLOBAL, since a FAR record would have brought
    // a wrong type message.
    ForgetGlobalMemory(grown, 53, "u.c");
    EXPECT_TRUE(Calls().empty());
    free(grown);
}

// ------------------------------------------------------------------ dumps

TEST_F(MemDumpTest, DumpToTheDebuggerListsEveryRecordAndKeepsThem) {
    void* a = DebugMalloc(16, 10, "a.c");
    // The recorded size is 3, the characters without the terminating null.
    char* b = DebugStrDup("abc", 20, "b.c");
    EXPECT_STREQ(b, "abc");
    const std::vector<std::string> lines = Framed({Record("a.c", 10, 1, a, 16, 0), Record("b.c", 20, 2, b, 3, 1)});
    capture_.Clear();
    DumpMemoryLeaks(nullptr);
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].rfind("Created at ", 0), 0u);
    EXPECT_EQ(calls[0].back(), '\n');
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.end()), lines);
    // A second dump gives the same lines, so dumping neither removes records nor renumbers them.
    EXPECT_EQ(DebuggerDump(), lines);
    DebugFree(a, 0, "");
    DebugFree(b, 0, "");
}

TEST_F(MemDumpTest, DumpToAFile) {
    void* a = DebugCalloc(3, 5, 10, "a.c");
    // Sizes are in bytes: three wide characters of 2 bytes are recorded as 6, again without the
    // terminator. The block from DebugCalloc above is recorded as 3 * 5 = 15.
    wchar_t* b = DebugWcsDup(L"abc", 20, "b.c");
    EXPECT_EQ(std::wstring(b), L"abc");
    const std::wstring file = ScratchDirectoryForTest() + L"\\leaks.txt";
    DumpMemoryLeaks(Narrow(file).c_str());
    EXPECT_TRUE(Calls().empty());

    const std::vector<BYTE> bytes = ReadFileBytes(file);
    const std::string text(bytes.begin(), bytes.end());
    ASSERT_EQ(text.rfind("Created at ", 0), 0u) << text;
    // Written in text mode: every line feed is a CR LF.
    const size_t headerEnd = text.find("\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    char lineA[128];
    char lineB[128];
    // The file has its own column order, with the source line and index ahead of the file name.
    // After the address, this record reads 00000015 0010 00000 a.c.
    snprintf(lineA, sizeof(lineA), "\r\n%08u %s %08u %04u %05u %s", 1u, Pointer(a).c_str(), 15u, 10u, 0u, "a.c");
    snprintf(lineB, sizeof(lineB), "\r\n%08u %s %08u %04u %05u %s", 2u, Pointer(b).c_str(), 6u, 20u, 1u, "b.c");
    EXPECT_EQ(text.substr(headerEnd), std::string("\r\n\r\nIndex    Memory   Size     Line Index    File") +
                                          "\r\n-------- -------- -------- ---- ----- -------------------------------" +
                                          lineA + lineB);
    DebugFree(a, 0, "");
    DebugFree(b, 0, "");
}

TEST_F(MemDumpTest, AFileThatCannotBeWrittenGivesTheDebuggerDump) {
    void* a = DebugMalloc(1, 1, "a.c");
    capture_.Clear();
    DumpMemoryLeaks("Z:\\no-such-directory-kv\\leaks.txt");
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 5u);
    // The first record is the fourth call, after the header and the two opening lines of the
    // frame.
    EXPECT_EQ(calls[3], Record("a.c", 1, 1, a, 1, 0));
    DebugFree(a, 0, "");
}

// ------------------------------------------------------- enabling, nested

TEST_F(MemDumpTest, EnablingNests) {
    // Each FALSE has to be matched by one TRUE. After two FALSE and one TRUE tracking is still
    // off, and only the second TRUE turns it on again.
    EnableMemDump(FALSE);
    void* unseen = DebugMalloc(8, 1, "e.c");
    EXPECT_TRUE(DebuggerDump().empty());
    EnableMemDump(FALSE);
    EnableMemDump(TRUE);
    void* stillUnseen = DebugMalloc(8, 2, "e.c");
    EXPECT_TRUE(DebuggerDump().empty());
    DebugFree(stillUnseen, 3, "e.c");  // off: nothing to say
    EXPECT_TRUE(Calls().empty());
    EnableMemDump(TRUE);
    // On again: a block made while it was off is unknown.
    DebugFree(unseen, 4, "e.c");
    EXPECT_EQ(Calls(), Report("\ne.c(4): Trying to free un-allocated memory(" + Pointer(unseen) + ")"));
    void* seen = DebugMalloc(8, 5, "e.c");
    // Index 0 shows that the two blocks made while tracking was off did not advance the running
    // number.
    EXPECT_EQ(DebuggerDump(), Framed({Record("e.c", 5, 1, seen, 8, 0)}));
    DebugFree(seen, 6, "e.c");
}

// ------------------------------------------------------ handles, sockets

TEST_F(MemDumpTest, HandlesAreTrackedAndClosed) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(event);
    // The handle is returned unchanged, even when it is null or invalid and so not tracked. This
    // lets a call that creates a handle be wrapped directly, as is done further down.
    EXPECT_EQ(TrackHandle(event, 60, "h.c"), event);
    EXPECT_EQ(TrackHandle(nullptr, 61, "h.c"), nullptr);
    EXPECT_EQ(TrackHandle(INVALID_HANDLE_VALUE, 62, "h.c"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(DebuggerDump(), Framed({Record("h.c", 60, 1, event, 0, 0)}));
    EXPECT_TRUE(DebugCloseHandle(event, 63, "h.c"));
    EXPECT_TRUE(DebuggerDump().empty());
    EXPECT_FALSE(CloseHandle(event));  // closed already

    // An invalid handle gives FALSE without a report, so cleanup code may pass one without filling
    // the log.
    EXPECT_FALSE(DebugCloseHandle(INVALID_HANDLE_VALUE, 64, "h.c"));
    ForgetHandle(nullptr, 65, "h.c");
    ForgetHandle(INVALID_HANDLE_VALUE, 66, "h.c");
    EXPECT_TRUE(Calls().empty());

    // Forgotten, but not closed.
    HANDLE kept = TrackHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr), 67, "h.c");
    ForgetHandle(kept, 68, "h.c");
    EXPECT_TRUE(DebuggerDump().empty());
    // SetEvent succeeds only on an open handle, so this shows that forgetting removed the record
    // and nothing more.
    EXPECT_TRUE(SetEvent(kept));
    // An unknown handle is reported and closed all the same.
    EXPECT_TRUE(DebugCloseHandle(kept, 69, "h.c"));
    EXPECT_EQ(Calls(), Report("\nh.c(69): Trying to free un-allocated memory(" + Pointer(kept) + ")"));
    EXPECT_FALSE(SetEvent(kept));
}

TEST_F(MemDumpTest, SocketsAreClosed) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(s, INVALID_SOCKET);
    // A socket is tracked by its value cast to a handle, and DebugCloseSocket must look it up by
    // that same value to find the record.
    TrackHandle(reinterpret_cast<HANDLE>(s), 70, "s.c");
    EXPECT_EQ(DebugCloseSocket(s, 71, "s.c"), 0);
    EXPECT_TRUE(DebuggerDump().empty());
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);  // closed already
    // An invalid socket counts as success, with 0 returned and nothing reported, whereas
    // closesocket itself would return SOCKET_ERROR.
    EXPECT_EQ(DebugCloseSocket(INVALID_SOCKET, 72, "s.c"), 0);
    EXPECT_TRUE(Calls().empty());
    WSACleanup();
}

// --------------------------------------------------------- text limits

TEST_F(MemDumpTest, TextsAreCutAtTheirLimits) {
    const std::string longText(5000, 'q');
    MemDumpPrint("%s!", longText.c_str());
    ReportMemDumpError("%s!", longText.c_str());
    MemDumpPrint(nullptr);
    ReportMemDumpError(nullptr);
    const std::vector<std::string> calls = Calls();
    // Each print makes one call and each error report makes three, so the four calls above give 1
    // + 3 + 1 + 3 = 8.
    ASSERT_EQ(calls.size(), 8u);
    // The text is cut to 4095 characters, so the exclamation mark after the 5000 letters is lost.
    EXPECT_EQ(calls[0], std::string(4095, 'q'));
    EXPECT_EQ(calls[1], "\n......");
    EXPECT_EQ(calls[2], kFatal);
    EXPECT_EQ(calls[3], std::string(4095, 'q'));
    // A null format is printed as an empty string, and the null error report still sends its two
    // leading strings before the empty text at position 7.
    EXPECT_EQ(calls[4], "");
    EXPECT_EQ(calls[7], "");
    MemDumpPrint("%d-%s", 7, "x");
    EXPECT_EQ(Calls().back(), "7-x");

    const std::string longFile(300, 'f');
    void* block = DebugMalloc(1, 80, longFile.c_str());
    // A record keeps the first 259 characters of a file name, so the last 41 of these 300 are
    // dropped.
    EXPECT_EQ(DebuggerDump(), Framed({Record(std::string(259, 'f').c_str(), 80, 1, block, 1, 0)}));
    DebugFree(block, 81, "");
}

TEST_F(MemDumpTest, AutoMyFreeReleasesThroughTheTracker) {
    { CAutoMyFree held(DebugMalloc(8, 90, "m.c")); }
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(DebuggerDump().empty());
    { CAutoMyFree none(nullptr); }
    EXPECT_TRUE(Calls().empty());
    void* untracked = malloc(8);
    { CAutoMyFree held(untracked); }
    // The destructor passes a fixed name and number, so a report from it does not tell where the
    // holder was used.
    EXPECT_EQ(Calls(), Report("\nautomyfree(29): Trying to free un-allocated memory(" + Pointer(untracked) + ")"));
}

// ------------------------------------------------------------ threads

TEST_F(MemDumpTest, EightThreadsAtOnceWithoutALockMadeFirst) {
    Watchdog watchdog("eight threads registering and releasing", 60000);
    constexpr int kThreads = 8;
    constexpr int kPairs = 10000;
    // A manual-reset event stays set, so one SetEvent releases all eight threads together,
    // including one that reaches its wait late.
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([start, t] {
            WaitForSingleObject(start, INFINITE);
            for (int i = 0; i < kPairs; ++i) {
                void* block = DebugMalloc(static_cast<size_t>(16 + t), i, "thread.c");
                // A failed ASSERT would only leave this thread's function and let the others run
                // on, so a failed allocation ends the process instead.
                if (!block) std::abort();
                DebugFree(block, i, "thread.c");
            }
        });
    }
    SetEvent(start);
    // The threads wait on the start event, so they must be joined before it is closed. Joining
    // also makes the checks below see a list that no longer changes.
    for (std::thread& thread : threads) thread.join();
    CloseHandle(start);
    // A record lost or damaged by a race would show up here as a report of an unknown block, or in
    // the dump below as a leftover.
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(DebuggerDump().empty());
    // The counter went up by every registration.
    void* last = DebugMalloc(1, 1, "z.c");
    // The threads used 8 * 10000 = 80000 indices, 0 to 79999, so this block must get 80000. Two
    // threads drawing the same number would make it smaller. Its place is 1 because the list was
    // empty.
    EXPECT_EQ(DebuggerDump(), Framed({Record("z.c", 1, 1, last, 1, kThreads * kPairs)}));
    DebugFree(last, 2, "z.c");
}

}  // namespace
