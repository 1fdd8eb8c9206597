// Last errors as HRESULTs, writing new files, row copies between strides and
// the shell pass-through.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>

#include "FileBytes.h"
#include "TestPaths.h"
#include "common/Win32Helpers.h"

using comsupport::UniqueHandle;

namespace {

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return "case" + std::to_string(info.index);
}

// Whole file contents, or nothing when it cannot be opened.
// ----------------------------------------------------- HResultFromLastError

struct LastErrorCase {
    DWORD lastError;
    HRESULT expected;
};

// clang-format off
const LastErrorCase kLastErrorCases[] = {
    {0, S_OK},
    {ERROR_FILE_NOT_FOUND, static_cast<HRESULT>(0x80070002)},
    {ERROR_ACCESS_DENIED, static_cast<HRESULT>(0x80070005)},
    {0xFFFF, static_cast<HRESULT>(0x8007FFFF)},
    {0x12345, static_cast<HRESULT>(0x80072345)},  // only the low 16 bits are kept
    {0x8007000E, static_cast<HRESULT>(0x8007000E)},  // negative as signed: as it is
    {0x80000000, static_cast<HRESULT>(0x80000000)},
};
// clang-format on

class HResultFromLastErrorTest : public ::testing::TestWithParam<LastErrorCase> {};

TEST_P(HResultFromLastErrorTest, MapsTheThreadsLastError) {
    SetLastError(GetParam().lastError);
    EXPECT_EQ(HResultFromLastError(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Errors, HResultFromLastErrorTest, ::testing::ValuesIn(kLastErrorCases),
                         CaseName<LastErrorCase>);

// -------------------------------------------------------- WriteBufferToFile

const char kData[] = "0123456789abcdef";
const char kOldContents[] = "old contents";

struct WriteCase {
    const wchar_t* name;  // below the scratch directory, which holds existing.bin
    bool nullData;
    DWORD size;
    HRESULT expected;
    const char* contentsAfter;  // nullptr: no file afterwards
};

const WriteCase kWriteCases[] = {
    {L"new.bin", false, 16, S_OK, kData},
    {L"empty.bin", false, 0, S_OK, ""},
    {L"empty-null.bin", true, 0, S_OK, ""},
    {L"existing.bin", false, 16, HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), kOldContents},
    {L"missing\\new.bin", false, 16, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), nullptr},
    {L"null.bin", true, 16, E_POINTER, nullptr},
};

class WriteBufferToFileTest : public ::testing::TestWithParam<WriteCase> {
protected:
    void SetUp() override {
        m_directory = ScratchDirectoryForTest();
        UniqueHandle existing(
            CreateFileW((m_directory + L"\\existing.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(existing.IsValid());
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(existing.Get(), kOldContents, strlen(kOldContents), &written, nullptr));
    }

    std::wstring m_directory;
};

TEST_P(WriteBufferToFileTest, WritesOnlyNewFiles) {
    const WriteCase& c = GetParam();
    const std::wstring path = m_directory + L"\\" + c.name;

    EXPECT_EQ(WriteBufferToFile(path.c_str(), c.nullData ? nullptr : kData, c.size), c.expected);

    if (c.contentsAfter) {
        ASSERT_TRUE(FileExistsAt(path));
        const std::vector<BYTE> contents = ReadFileBytes(path);
        EXPECT_EQ(std::string(contents.begin(), contents.end()), c.contentsAfter);
    } else {
        EXPECT_FALSE(FileExistsAt(path));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WriteBufferToFileTest, ::testing::ValuesIn(kWriteCases), CaseName<WriteCase>);

// A write that the system cuts short or refuses, made by replacing this
// program's import of WriteFile while a case runs.
using WriteFileFunction = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);

struct FailedWriteCase {
    BOOL result;
    DWORD bytesWritten;  // of the 16 asked for
    DWORD lastError;
    HRESULT expected;
};

const FailedWriteCase kFailedWriteCases[] = {
    // Short, with no error code to tell why.
    {TRUE, 8, 0, HRESULT_FROM_WIN32(ERROR_WRITE_FAULT)},
    {TRUE, 0, 0, HRESULT_FROM_WIN32(ERROR_WRITE_FAULT)},
    {FALSE, 8, ERROR_DISK_FULL, HRESULT_FROM_WIN32(ERROR_DISK_FULL)},
    {FALSE, 0, 0, HRESULT_FROM_WIN32(ERROR_WRITE_FAULT)},
};

FailedWriteCase g_writeOutcome;
WriteFileFunction g_realWriteFile;

BOOL WINAPI FailingWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    const DWORD part = g_writeOutcome.bytesWritten < size ? g_writeOutcome.bytesWritten : size;
    DWORD done = 0;
    if (part > 0 && !g_realWriteFile(file, data, part, &done, overlapped)) return FALSE;
    if (written) *written = done;
    SetLastError(g_writeOutcome.lastError);
    return g_writeOutcome.result;
}

// The import address slots of one function in this program's image.
std::vector<ULONG_PTR*> ImportSlots(const char* dll, const char* function) {
    std::vector<ULONG_PTR*> slots;
    BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
    for (; descriptor->Name; ++descriptor) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + descriptor->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
                slots.push_back(reinterpret_cast<ULONG_PTR*>(&addresses->u1.Function));
            }
        }
    }
    return slots;
}

void SetSlot(ULONG_PTR* slot, ULONG_PTR value) {
    DWORD protection = 0;
    VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &protection);
    *slot = value;
    VirtualProtect(slot, sizeof(*slot), protection, &protection);
}

// Routes this program's calls of kernel32's WriteFile to FailingWriteFile
// for the lifetime of the object.
class ScopedWriteFileReplacement {
public:
    ScopedWriteFileReplacement() : m_slots(ImportSlots("kernel32.dll", "WriteFile")) {
        if (m_slots.empty()) return;
        g_realWriteFile = reinterpret_cast<WriteFileFunction>(*m_slots[0]);
        for (ULONG_PTR* slot : m_slots) SetSlot(slot, reinterpret_cast<ULONG_PTR>(FailingWriteFile));
    }
    ~ScopedWriteFileReplacement() {
        for (ULONG_PTR* slot : m_slots) SetSlot(slot, reinterpret_cast<ULONG_PTR>(g_realWriteFile));
    }
    ScopedWriteFileReplacement(const ScopedWriteFileReplacement&) = delete;
    ScopedWriteFileReplacement& operator=(const ScopedWriteFileReplacement&) = delete;
    bool Active() const { return !m_slots.empty(); }

private:
    std::vector<ULONG_PTR*> m_slots;
};

class FailedWriteTest : public ::testing::TestWithParam<FailedWriteCase> {};

TEST_P(FailedWriteTest, FailsAndLeavesNoPartialFile) {
    const std::wstring path = ScratchDirectoryForTest() + L"\\partial.bin";
    g_writeOutcome = GetParam();
    HRESULT hr = E_UNEXPECTED;
    {
        ScopedWriteFileReplacement replacement;
        ASSERT_TRUE(replacement.Active());
        SetLastError(0);
        hr = WriteBufferToFile(path.c_str(), kData, 16);
    }

    EXPECT_EQ(hr, GetParam().expected);
    // Gone also shows that the handle was closed: an open one would have kept it.
    EXPECT_FALSE(FileExistsAt(path));
}

INSTANTIATE_TEST_SUITE_P(Writes, FailedWriteTest, ::testing::ValuesIn(kFailedWriteCases), CaseName<FailedWriteCase>);

// ------------------------------------------------------------ CopyImageRows

struct Copy {
    int destinationOffset, sourceOffset, length;
};

// Offsets into 64-byte pictures; the source holds bytes 1 .. 64.
struct CopyRowsCase {
    bool nullSource, nullDestination;
    int sourceOffset, sourceStride, destinationOffset, destinationStride, rows, bytesPerRow;
    int expected;
    std::vector<Copy> copies;  // what must have moved; everything else untouched
};

const CopyRowsCase kCopyRowsCases[] = {
    {true, false, 0, 8, 0, 8, 3, 8, -1, {}},
    {false, true, 0, 8, 0, 8, 3, 8, -1, {}},
    // All equal: one block.
    {false, false, 0, 8, 0, 8, 3, 8, 0, {{0, 0, 24}}},
    {false, false, 4, 8, 0, 8, 0, 8, 0, {}},
    {false, false, 4, 8, 0, 8, -2, 8, 0, {}},
    {false, false, 0, 0, 0, 0, 3, 0, 0, {}},
    // All equal and negative: the pointers mark the ends of their pictures.
    {false, false, 32, -4, 40, -4, 2, -4, 0, {{32, 24, 8}}},
    {false, false, 32, -4, 40, -4, -2, -4, 0, {}},
    // A block beyond the address space is refused, not wrapped to zero bytes.
    {false, false, 0, 0x40000000, 0, 0x40000000, 4, 0x40000000, -1, {}},
    // Different strides: row by row from the first rows' starts.
    {false, false, 0, 8, 0, 12, 3, 6, 0, {{0, 0, 6}, {12, 8, 6}, {24, 16, 6}}},
    {false, false, 16, -8, 0, 8, 3, 8, 0, {{0, 16, 8}, {8, 8, 8}, {16, 0, 8}}},
    {false, false, 0, 8, 0, 12, 0, 6, 0, {}},
    // A row length that is no length.
    {false, false, 0, 8, 0, 12, 3, 0, -1, {}},
    {false, false, 0, 8, 0, 12, 3, -4, -1, {}},
    {false, false, 0, 8, 0, 8, 3, -8, -1, {}},
};

class CopyImageRowsTest : public ::testing::TestWithParam<CopyRowsCase> {};

TEST_P(CopyImageRowsTest, CopiesTheRowsBetweenStrides) {
    const CopyRowsCase& c = GetParam();
    BYTE source[64];
    BYTE destination[64];
    BYTE expected[64];
    for (int i = 0; i < 64; ++i) source[i] = static_cast<BYTE>(i + 1);
    memset(destination, 0xEE, sizeof(destination));
    memset(expected, 0xEE, sizeof(expected));
    for (const Copy& copy : c.copies) {
        memcpy(expected + copy.destinationOffset, source + copy.sourceOffset, copy.length);
    }

    const int result = CopyImageRows(c.nullSource ? nullptr : source + c.sourceOffset, c.sourceStride,
                                     c.nullDestination ? nullptr : destination + c.destinationOffset,
                                     c.destinationStride, c.rows, c.bytesPerRow);

    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(std::vector<BYTE>(destination, destination + 64), std::vector<BYTE>(expected, expected + 64));
}

INSTANTIATE_TEST_SUITE_P(Pictures, CopyImageRowsTest, ::testing::ValuesIn(kCopyRowsCases), CaseName<CopyRowsCase>);

// ---------------------------------------------------------------- The shell

// Only what launches nothing: a file that is not there and a scheme with no
// handler come back as the shell's error values.
struct ShellCase {
    const char* file;  // nullptr: a missing file in the scratch directory
    INT_PTR expected;
};

const ShellCase kShellCases[] = {
    {nullptr, SE_ERR_FNF},
    {"kvtest-no-such-scheme:nothing", SE_ERR_NOASSOC},
};

class ShellExecuteWrapperTest : public ::testing::TestWithParam<ShellCase> {
protected:
    std::wstring File() {
        if (GetParam().file) {
            const std::string file = GetParam().file;
            return std::wstring(file.begin(), file.end());
        }
        return ScratchDirectoryForTest() + L"\\absent.txt";
    }
};

TEST_P(ShellExecuteWrapperTest, WideCallAnswersTheShellsResult) {
    const std::wstring file = File();
    const HINSTANCE result = ShellExecuteWrapper(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_HIDE);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(result), GetParam().expected);
}

TEST_P(ShellExecuteWrapperTest, NarrowCallAnswersTheShellsResult) {
    const std::wstring wide = File();
    const std::string file(wide.begin(), wide.end());  // the scratch path is plain ASCII
    const HINSTANCE result = ShellExecuteWrapperA(nullptr, "open", file.c_str(), nullptr, nullptr, SW_HIDE);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(result), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Calls, ShellExecuteWrapperTest, ::testing::ValuesIn(kShellCases), CaseName<ShellCase>);

}  // namespace
