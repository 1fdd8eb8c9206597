// The one-purpose helpers: existence by attributes, flipped row copies, GUID
// comparison, COM initialisation and the private message dispatcher.
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>

#include "TestPaths.h"
#include "common/Utilities.h"

using comsupport::UniqueHandle;

namespace {

// ---------------------------------------------------------------- FileExists

enum class PathKind { Empty, Directory, InDirectory };

struct ExistsCase {
    PathKind kind;
    const wchar_t* name;  // below the scratch directory, for InDirectory
    BOOL expected;
};

const ExistsCase kExistsCases[] = {
    {PathKind::InDirectory, L"present.bin", TRUE},
    // Held open by another handle without any sharing: still present.
    {PathKind::InDirectory, L"held.bin", TRUE},
    {PathKind::Directory, nullptr, TRUE},
    {PathKind::InDirectory, L"absent.bin", FALSE},
    {PathKind::InDirectory, L"missing\\present.bin", FALSE},
    {PathKind::Empty, nullptr, FALSE},
};

class FileExistsTest : public ::testing::TestWithParam<ExistsCase> {
protected:
    // CREATE_NEW fails when the file is already there, so the scratch directory must hold neither
    // file beforehand.
    void SetUp() override {
        m_directory = ScratchDirectoryForTest();
        // A local handle, so this file is closed again when SetUp returns.
        UniqueHandle present(
            CreateFileW((m_directory + L"\\present.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(present.IsValid());
        // Kept in the fixture, so the file stays open with share mode 0 while the test body runs.
        // Opening it again to read its data would fail there, yet its attributes can still be
        // read.
        m_held.Reset(
            CreateFileW((m_directory + L"\\held.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(m_held.IsValid());
    }

    std::wstring m_directory;
    UniqueHandle m_held;
};

TEST_P(FileExistsTest, AnswersWhetherAttributesCanBeRead) {
    const ExistsCase& c = GetParam();
    // Stays empty for PathKind::Empty, so FileExists gets a pointer to an empty string, not null.
    std::wstring path;
    if (c.kind == PathKind::Directory) path = m_directory;
    if (c.kind == PathKind::InDirectory) path = m_directory + L"\\" + c.name;
    EXPECT_EQ(FileExists(path.c_str()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, FileExistsTest, ::testing::ValuesIn(kExistsCases),
                         [](const ::testing::TestParamInfo<ExistsCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// ---------------------------------------------------------- CopyRowsFlipped

struct FlipCase {
    // A length or a row count of zero or less must leave the destination as it was.
    int rowLength;
    int rows;
    const char* expected;  // the 12-byte destination afterwards; '.' untouched
};

// clang-format off
const FlipCase kFlipCases[] = {
    {2, 3, "ccbbaa......"},
    {1, 4, "dcba........"},
    {3, 1, "aaa........."},
    {2, 0, "............"},
    {2, -1, "............"},
    {0, 3, "............"},
    {-2, 3, "............"},
};
// clang-format on

class CopyRowsFlippedTest : public ::testing::TestWithParam<FlipCase> {};

TEST_P(CopyRowsFlippedTest, LastSourceRowBecomesFirst) {
    const FlipCase& c = GetParam();
    // Source row r is filled with the letter 'a' + r.
    std::string source;
    // A negative row length would become a huge size_t in append, so it is replaced by 0. With no
    // rows, or a negative count, the loop does not run.
    for (int row = 0; row < c.rows; ++row) source.append(c.rowLength > 0 ? c.rowLength : 0, 'a' + row);
    // Four bytes behind the last row: a copy that starts too far along shows up as 'z'. For {2, 3}
    // the source is "aabbcczzzz" and the result "ccbbaa......".
    source.append(4, 'z');
    // Longer than the rows of the cases need, so that writing past the last row replaces a dot and
    // fails the comparison.
    std::string destination(12, '.');

    CopyRowsFlipped(reinterpret_cast<BYTE*>(&destination[0]), reinterpret_cast<const BYTE*>(source.data()), c.rowLength,
                    c.rows);

    EXPECT_EQ(destination, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, CopyRowsFlippedTest, ::testing::ValuesIn(kFlipCases),
                         [](const ::testing::TestParamInfo<FlipCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// -------------------------------------------------------------- IsEqualGuid

constexpr GUID kGuid = {0x01234567, 0x89ab, 0xcdef, {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe}};

struct GuidCase {
    // Byte offset within the 16 bytes of the GUID, from 0 to 15.
    int changedByte;  // -1: none
    BOOL expected;
};

// One changed byte in each of the four 32-bit words, at different places.
const GuidCase kGuidCases[] = {{-1, TRUE}, {0, FALSE}, {5, FALSE}, {10, FALSE}, {15, FALSE}};

class IsEqualGuidTest : public ::testing::TestWithParam<GuidCase> {};

TEST_P(IsEqualGuidTest, ComparesAllSixteenBytes) {
    const GuidCase& c = GetParam();
    GUID other = kGuid;
    // Flipping a bit always changes the byte, whatever it held. Byte 0 lies in Data1, byte 5 in
    // Data2, and bytes 10 and 15 in Data4.
    if (c.changedByte >= 0) reinterpret_cast<BYTE*>(&other)[c.changedByte] ^= 0x01;
    EXPECT_EQ(IsEqualGuid(&kGuid, &other), c.expected);
    // The arguments are swapped to show that the order does not matter.
    EXPECT_EQ(IsEqualGuid(&other, &kGuid), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Bytes, IsEqualGuidTest, ::testing::ValuesIn(kGuidCases),
                         [](const ::testing::TestParamInfo<GuidCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

TEST(IsEqualGuid, GuidsInsideByteBuffersNeedNoAlignment) {
    // 34 bytes: the GUIDs start at the odd offsets 1 and 17, and one spare byte remains at either
    // end.
    BYTE buffer[2 * sizeof(GUID) + 2];
    memcpy(buffer + 1, &kGuid, sizeof(GUID));
    memcpy(buffer + 1 + sizeof(GUID), &kGuid, sizeof(GUID));
    EXPECT_TRUE(IsEqualGuid(reinterpret_cast<const GUID*>(buffer + 1),
                            reinterpret_cast<const GUID*>(buffer + 1 + sizeof(GUID))));
}

TEST(IsEqualGuid, NullEqualsOnlyNull) {
    EXPECT_TRUE(IsEqualGuid(nullptr, nullptr));
    EXPECT_FALSE(IsEqualGuid(&kGuid, nullptr));
    EXPECT_FALSE(IsEqualGuid(nullptr, &kGuid));
}

// ---------------------------------------------------------- COM on a thread

TEST(ComInitialization, JoinsTheMultithreadedApartmentAndLeavesIt) {
    // Starting from E_FAIL makes a call that never ran fail its check. The results are compared
    // after join(), on the test's own thread.
    HRESULT first = E_FAIL, second = E_FAIL, afterLeaving = E_FAIL;
    // COM is initialised per thread, so a new thread starts with no apartment and leaves that of
    // the test thread alone.
    std::thread worker([&] {
        first = InitializeComMultithreaded();
        second = InitializeComMultithreaded();
        // Two calls, because S_FALSE also counts as a successful initialisation and needs its own
        // release. With only one, the thread would stay in the multithreaded apartment.
        UninitializeCom();
        UninitializeCom();
        // Still in the multithreaded apartment this would be refused.
        afterLeaving = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Balances the call above only if it succeeded; a refused CoInitializeEx must not be
        // released.
        if (SUCCEEDED(afterLeaving)) CoUninitialize();
    });
    worker.join();
    EXPECT_EQ(first, S_OK);
    EXPECT_EQ(second, S_FALSE);
    EXPECT_EQ(afterLeaving, S_OK);
}

TEST(ComInitialization, RefusedOnAnApartmentThread) {
    HRESULT apartment = E_FAIL, multithreaded = E_FAIL;
    std::thread worker([&] {
        apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        multithreaded = InitializeComMultithreaded();
        // Expected to be skipped, as RPC_E_CHANGED_MODE is a failure. Releasing after a refusal
        // would undo the apartment initialisation made just before it.
        if (SUCCEEDED(multithreaded)) UninitializeCom();
        if (SUCCEEDED(apartment)) CoUninitialize();
    });
    worker.join();
    EXPECT_EQ(apartment, S_OK);
    EXPECT_EQ(multithreaded, RPC_E_CHANGED_MODE);
}

// ------------------------------------------------ DispatchQueuedUserMessages

// Messages are written "A:K1": window A or B, a kind, and a tag sent as
// wParam. K is the private message, L and H its neighbours below and above,
// U is WM_USER + 1.
struct DispatchCase {
    // The three strings use one notation, and their order counts: messages are posted from left to
    // right, and the other two lists are compared in the order seen.
    const char* posted;
    const char* dispatched;
    const char* remaining;
};

const DispatchCase kDispatchCases[] = {
    {"A:U1 A:K2 A:U3 A:K4", "A:K2 A:K4", "A:U1 A:U3"},
    {"A:K1 B:K2 B:U3 A:K4", "A:K1 B:K2 A:K4", "B:U3"},
    {"A:L1 A:H2 B:U3", "", "A:L1 A:H2 B:U3"},
    {"", "", ""},
};

// Global, because Windows calls the window procedure without a pointer to the fixture.
std::vector<std::string> g_dispatched;
HWND g_windows[2];

char WindowLetter(HWND window) {
    if (window == g_windows[0]) return 'A';
    if (window == g_windows[1]) return 'B';
    return '?';
}

// Turns a message back into the notation of the case table, the reverse of MessageOfKind: the
// private message for the first window with wParam 2 gives "A:K2". It serves dispatched and
// remaining messages alike.
std::string Describe(HWND window, UINT message, WPARAM tag) {
    char kind = '?';
    if (message == WM_KV_QUEUED_USER_MESSAGE) kind = 'K';
    if (message == WM_KV_QUEUED_USER_MESSAGE - 1) kind = 'L';
    if (message == WM_KV_QUEUED_USER_MESSAGE + 1) kind = 'H';
    if (message == WM_USER + 1) kind = 'U';
    // The braces build the string from three characters, and the tag is appended as decimal
    // digits.
    return std::string{WindowLetter(window), ':', kind} + std::to_string(tag);
}

UINT MessageOfKind(char kind) {
    // clang-format off
    switch (kind) {
        case 'K': return WM_KV_QUEUED_USER_MESSAGE;
        case 'L': return WM_KV_QUEUED_USER_MESSAGE - 1;
        case 'H': return WM_KV_QUEUED_USER_MESSAGE + 1;
        default: return WM_USER + 1;
    }
    // clang-format on
}

std::string Join(const std::vector<std::string>& items) {
    std::string joined;
    // A space goes before an item unless it is the first, so the result can be compared directly
    // with the table, and an empty list gives "".
    for (const std::string& item : items) joined += (joined.empty() ? "" : " ") + item;
    return joined;
}

LRESULT CALLBACK RecordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages from WM_USER up are recorded and go no further. Those below include the ones sent
    // while a window is created, and they must reach DefWindowProcW: answering WM_NCCREATE with 0
    // would make CreateWindowExW fail.
    if (message >= WM_USER) {
        g_dispatched.push_back(Describe(window, message, wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class DispatchTest : public ::testing::TestWithParam<DispatchCase> {
protected:
    void SetUp() override {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = RecordingWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KVDispatchTestWindow";
        ASSERT_NE(RegisterClassW(&windowClass), 0);
        for (HWND& window : g_windows) {
            // HWND_MESSAGE makes a message-only window: it is never shown and gets no broadcast
            // messages, which keeps foreign entries out of the record.
            window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     windowClass.hInstance, nullptr);
            ASSERT_NE(window, nullptr);
        }
        // Cleared after the windows exist, so that neither an earlier case nor their creation
        // leaves entries behind.
        g_dispatched.clear();
    }
    void TearDown() override {
        // The windows go before the class, because UnregisterClassW fails while a window of the
        // class exists. A null entry is one that SetUp did not get to create, and resetting the
        // handles keeps the next case from using old ones.
        for (HWND& window : g_windows) {
            if (window) DestroyWindow(window);
            window = nullptr;
        }
        UnregisterClassW(L"KVDispatchTestWindow", GetModuleHandleW(nullptr));
    }
};

TEST_P(DispatchTest, DispatchesOnlyThePrivateMessage) {
    const DispatchCase& c = GetParam();
    std::istringstream posted(c.posted);
    for (std::string token; posted >> token;) {
        // Takes a token apart by position: in "B:U3" character 0 picks g_windows[1], character 2
        // the message, and the text from character 3 on is the tag.
        HWND window = g_windows[token[0] - 'A'];
        // Posted, not sent, so the message waits in this thread's queue and the window procedure
        // does not see it yet.
        ASSERT_TRUE(PostMessageW(window, MessageOfKind(token[2]), std::stoul(token.substr(3)), 0));
    }

    DispatchQueuedUserMessages();
    // In the first case K2 and K4 have reached the window procedure, while U1 and U3, queued
    // between and before them, have not.
    EXPECT_EQ(Join(g_dispatched), c.dispatched);

    std::vector<std::string> remaining;
    MSG message;
    // Takes what is left for either window in queue order. PM_REMOVE without a dispatch leaves
    // g_dispatched alone and empties this range of the queue for the next case.
    while (PeekMessageW(&message, nullptr, WM_USER, WM_APP - 1, PM_REMOVE)) {
        remaining.push_back(Describe(message.hwnd, message.message, message.wParam));
    }
    EXPECT_EQ(Join(remaining), c.remaining);
}

INSTANTIATE_TEST_SUITE_P(Queues, DispatchTest, ::testing::ValuesIn(kDispatchCases),
                         [](const ::testing::TestParamInfo<DispatchCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

}  // namespace
