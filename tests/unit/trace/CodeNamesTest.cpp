// The name tables: sizes, order and ranges, every row and every gap through
// the lookup, the rows that share a code, and the HRESULT rows that the
// platform headers also name.
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <dshow.h>
#include <nserror.h>
#include <urlmon.h>
#include <vfwmsgs.h>

#include "common/trace/CodeNames.h"

namespace {

// What one table must look like. The count is held by address, so it is read when the test runs
// and not while this array is being initialised. distinctCodes is below expectedRows where rows
// share a code.
struct TableCase {
    const char* name;
    const CodeName* rows;
    const int* count;
    int expectedRows;
    size_t distinctCodes;
    DWORD first;
    DWORD last;
};

// 122 rows with 120 codes leave two rows that repeat a code, and 207 with 204 leave three.
// kSharedCodes below has as many entries for each of these tables. A row added to a table changes
// its numbers here.
const TableCase kTables[] = {
    {"HResultNames", HResultNames, &HResultNameCount, 122, 120, 0x00000000, 0xFEDCBA98},
    {"WinsockErrorNames", WinsockErrorNames, &WinsockErrorNameCount, 89, 89, 0x2714, 0x2B17},
    {"EventCodeNames", EventCodeNames, &EventCodeNameCount, 76, 76, 0x01, 0x11B},
    {"WindowMessageNames", WindowMessageNames, &WindowMessageNameCount, 207, 204, 0x0000, 0x0312},
};

class TableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableTest, RowsRiseFromTheFirstCodeToTheLast) {
    const TableCase& table = GetParam();
    // Fatal, because the loop and the last-row check below index the table by this count.
    ASSERT_EQ(*table.count, table.expectedRows);
    std::set<DWORD> codes;
    for (int i = 0; i < *table.count; ++i) {
        codes.insert(table.rows[i].code);
        ASSERT_TRUE(table.rows[i].name && *table.rows[i].name) << i;
        if (i > 0) {
            // Equal neighbours are allowed, since some codes have more than one row; a falling
            // code is not.
            EXPECT_LE(table.rows[i - 1].code, table.rows[i].code) << table.rows[i].name;
        }
    }
    EXPECT_EQ(codes.size(), table.distinctCodes);
    EXPECT_EQ(table.rows[0].code, table.first);
    EXPECT_EQ(table.rows[*table.count - 1].code, table.last);
}

TEST_P(TableTest, LookupFindsEveryCodeAndNothingBetweenOrOutside) {
    const TableCase& table = GetParam();
    const int n = *table.count;
    for (int i = 0; i < n; ++i) {
        const CodeName* found = FindCodeName(table.rows[i].code, table.rows, n);
        ASSERT_TRUE(found) << table.rows[i].name;
        // Compares the code and not the row's address: where rows share a code, either would pass
        // here. SharedCodeTest settles which one is shown.
        EXPECT_EQ(found->code, table.rows[i].code);
        const DWORD next = table.rows[i].code + 1;
        // Only a real gap is probed. With codes 5, 5, 8 the first 5 is skipped because 6 is not
        // below the next code, 5; the second probes 6, which must not be found.
        if (i + 1 < n && next < table.rows[i + 1].code) {
            EXPECT_FALSE(FindCodeName(next, table.rows, n)) << "after " << table.rows[i].name;
        }
    }
    // A table that starts at 0 has nothing below it: 0 - 1 would wrap to 0xFFFFFFFF.
    if (table.first > 0) {
        EXPECT_FALSE(FindCodeName(table.first - 1, table.rows, n));
    }
    EXPECT_FALSE(FindCodeName(table.last + 1, table.rows, n));
}

INSTANTIATE_TEST_SUITE_P(CodeNames, TableTest, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

// The smallest inputs: a single row is found by its own code only, and a count of 0 or a null
// table gives null.
TEST(CodeNamesTest, TablesOfFewerThanTwoRowsFindOnlyTheirRow) {
    const CodeName one[] = {{5, "five"}};
    EXPECT_EQ(FindCodeName(5, one, 1), &one[0]);
    EXPECT_FALSE(FindCodeName(6, one, 1));
    EXPECT_FALSE(FindCodeName(5, one, 0));
    EXPECT_FALSE(FindCodeName(5, nullptr, 1));
}

// A code that several rows carry, and the text that the lookup must pick from among them.
struct SharedCodeCase {
    const CodeName* rows;
    const int* count;
    DWORD code;
    const char* shown;
};

const SharedCodeCase kSharedCodes[] = {
    {WindowMessageNames, &WindowMessageNameCount, 0x0100, "WM_KEYDOWN"},
    {WindowMessageNames, &WindowMessageNameCount, 0x010F, "WM_IME_COMPOSITION"},
    {WindowMessageNames, &WindowMessageNameCount, 0x0200, "WM_MOUSEMOVE"},
    {HResultNames, &HResultNameCount, 0x00050024, "KVMM_S_DVR_WAITING"},
    {HResultNames, &HResultNameCount, 0x80050042, "KVMM_E_NO_MEDIA - No media handler is available."},
};

class SharedCodeTest : public ::testing::TestWithParam<SharedCodeCase> {};

// The platform headers, for example, give 0x0100 to both WM_KEYFIRST and WM_KEYDOWN, and a reader
// of a trace wants the message itself. A change to the search or to the order of equal rows can
// change which row comes back.
TEST_P(SharedCodeTest, LookupShowsTheNamedRow) {
    const CodeName* found = FindCodeName(GetParam().code, GetParam().rows, *GetParam().count);
    ASSERT_TRUE(found);
    EXPECT_STREQ(found->name, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(CodeNames, SharedCodeTest, ::testing::ValuesIn(kSharedCodes));

// Each row reads "WSA... = meaning". The 3 is the length of " = ", so a row that ends right after
// the sign fails the last check.
TEST(CodeNamesTest, WinsockRowsGiveTheNameAndWhatItMeans) {
    for (int i = 0; i < WinsockErrorNameCount; ++i) {
        const std::string row = WinsockErrorNames[i].name;
        const size_t equals = row.find(" = ");
        ASSERT_NE(equals, std::string::npos) << row;
        EXPECT_EQ(row.compare(0, 3, "WSA"), 0) << row;
        EXPECT_GT(row.size(), equals + 3) << row;
    }
}

// HRESULT rows whose names the platform headers define: the header's value
// must be the row's code, and the row must begin with the name.
// clang-format off
#define KV_HEADER_CODE(expression) {#expression, static_cast<DWORD>(expression)}
// clang-format on

struct HeaderCode {
    const char* name;
    DWORD code;
};

const HeaderCode kHeaderCodes[] = {
    KV_HEADER_CODE(S_OK),
    KV_HEADER_CODE(S_FALSE),
    KV_HEADER_CODE(MK_S_ASYNCHRONOUS),
    KV_HEADER_CODE(VFW_S_STATE_INTERMEDIATE),
    KV_HEADER_CODE(VFW_S_CANT_CUE),
    KV_HEADER_CODE(E_NOTIMPL),
    KV_HEADER_CODE(E_NOINTERFACE),
    KV_HEADER_CODE(E_POINTER),
    KV_HEADER_CODE(E_ABORT),
    KV_HEADER_CODE(E_FAIL),
    KV_HEADER_CODE(E_UNEXPECTED),
    KV_HEADER_CODE(RPC_E_TIMEOUT),
    KV_HEADER_CODE(MK_E_UNAVAILABLE),
    KV_HEADER_CODE(VFW_E_INVALIDMEDIATYPE),
    KV_HEADER_CODE(VFW_E_NO_ACCEPTABLE_TYPES),
    KV_HEADER_CODE(VFW_E_INVALID_DIRECTION),
    KV_HEADER_CODE(VFW_E_BUFFER_OVERFLOW),
    KV_HEADER_CODE(VFW_E_BUFFERS_OUTSTANDING),
    KV_HEADER_CODE(VFW_E_NOT_COMMITTED),
    KV_HEADER_CODE(VFW_E_STATE_CHANGED),
    KV_HEADER_CODE(VFW_E_NOT_STOPPED),
    KV_HEADER_CODE(VFW_E_WRONG_STATE),
    KV_HEADER_CODE(VFW_E_TYPE_NOT_ACCEPTED),
    KV_HEADER_CODE(VFW_E_SAMPLE_REJECTED),
    KV_HEADER_CODE(VFW_E_SAMPLE_REJECTED_EOS),
    KV_HEADER_CODE(VFW_E_TIMEOUT),
    KV_HEADER_CODE(VFW_E_INVALID_MEDIA_TYPE),
    KV_HEADER_CODE(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)),
    KV_HEADER_CODE(E_ACCESSDENIED),
    KV_HEADER_CODE(E_HANDLE),
    KV_HEADER_CODE(E_OUTOFMEMORY),
    KV_HEADER_CODE(HRESULT_FROM_WIN32(ERROR_WRITE_FAULT)),
    KV_HEADER_CODE(HRESULT_FROM_WIN32(ERROR_READ_FAULT)),
    KV_HEADER_CODE(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)),
    KV_HEADER_CODE(HRESULT_FROM_WIN32(ERROR_HANDLE_EOF)),
    KV_HEADER_CODE(E_INVALIDARG),
    KV_HEADER_CODE(HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)),
    KV_HEADER_CODE(HRESULT_FROM_WIN32(ERROR_NOACCESS)),
    KV_HEADER_CODE(NS_E_CONNECTION_FAILURE),
    KV_HEADER_CODE(NS_E_INVALID_REQUEST),
    KV_HEADER_CODE(NS_E_INVALID_DATA),
    KV_HEADER_CODE(NS_E_INVALID_STREAM),
    KV_HEADER_CODE(NS_E_LICENSE_REQUIRED),
    KV_HEADER_CODE(NS_E_INVALID_PUSH_PUBLISHING_POINT),
    KV_HEADER_CODE(NS_E_DRM_DEBUGGING_NOT_ALLOWED),
    KV_HEADER_CODE(NS_E_INTERNAL_SERVER_ERROR),
    KV_HEADER_CODE(NS_E_SERVER_UNAVAILABLE),
    KV_HEADER_CODE(NS_E_REFUSED_BY_SERVER),
    KV_HEADER_CODE(NS_E_INCOMPATIBLE_SERVER),
    KV_HEADER_CODE(NS_E_PUSH_CANNOTCONNECT),
    KV_HEADER_CODE(NS_E_INCOMPATIBLE_PUSH_SERVER),
};

TEST(CodeNamesTest, HResultRowsAgreeWithThePlatformHeaders) {
    for (const HeaderCode& header : kHeaderCodes) {
        const CodeName* found = FindCodeName(header.code, HResultNames, HResultNameCount);
        ASSERT_TRUE(found) << header.name;
        // Compares only as many characters as the header's name has, so that a row may go on with
        // a description, as "MK_S_ASYNCHRONOUS - Operation succeeded, ..." does.
        EXPECT_EQ(std::string(found->name).compare(0, strlen(header.name), header.name), 0)
            << header.name << " -> " << found->name;
    }
}

}  // namespace
