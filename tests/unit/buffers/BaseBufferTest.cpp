// CBaseBuffer on an allocator that can be told to fail: exact growth, the
// byte and text operations with their terminator rule, the conversions,
// refused sizes, and that an operation which cannot grow changes nothing.
#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "TestBuffers.h"

using namespace std::string_literals;

namespace {

using Operation = std::function<HRESULT(CTestBuffer&)>;

// Win32 error codes wrapped as HRESULTs, the form in which the conversion cases expect them back.
const HRESULT kInsufficientBuffer = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
const HRESULT kInvalidParameter = HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);
// No such code page exists.
const UINT kNoCodePage = 12345;

// The euro sign is one UTF-16 unit but three UTF-8 bytes, while the accented e below takes two.
// The cases use the difference to exercise different amounts of room per unit.
const std::string kEuroUtf8 = "\xE2\x82\xAC";
const std::string kEAcuteUtf8 = "\xC3\xA9";

std::string Repeat(const std::string& part, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += part;
    return all;
}

// ------------------------------------------------------------------ Reserve

struct ReserveCase {
    const char* name;
    LONG initial;  // capacity (and bytes in use) before
    LONG n;
    LONG capacity;  // after
    // Allocation attempts made by Reserve alone; zero wherever the requested size already fits.
    int allocations;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// dumping the bytes of the struct.
void PrintTo(const ReserveCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const ReserveCase kReserveCases[] = {
    {"NothingOnEmpty", 0, 0, 0, 0},      {"NegativeOnEmpty", 0, -5, 0, 0}, {"FirstBlock", 0, 7, 7, 1},
    {"EqualToCapacity", 8, 8, 8, 0},     {"BelowCapacity", 8, 3, 8, 0},    {"Negative", 8, -1, 8, 0},
    {"OneMore", 8, 9, 9, 1},             {"Large", 8, 1000, 1000, 1},
};
// clang-format on

class BufferReserveTest : public AllocatorTest, public ::testing::WithParamInterface<ReserveCase> {};

// Growth is exact and never shrinks: from 8 bytes, a request for 9 gives a capacity of 9, while
// requests for 3 or -1 succeed and leave 8.
TEST_P(BufferReserveTest, GrowsToExactlyTheSizeAskedForAndKeepsTheContents) {
    const ReserveCase& c = GetParam();
    std::string initial;
    // A running alphabet makes lost or shifted bytes show up in the comparison, which a single
    // repeated character would hide.
    for (LONG i = 0; i < c.initial; ++i) initial += static_cast<char>('a' + i % 26);
    CTestBuffer b;
    if (!initial.empty()) Fill(b, initial);
    // Taken after Fill, so that the allocation made for the initial contents is not charged to
    // Reserve.
    const int before = TestAllocator::Attempts();

    EXPECT_TRUE(b.Reserve(c.n));
    EXPECT_EQ(b.Capacity(), c.capacity);
    EXPECT_EQ(TestAllocator::Attempts() - before, c.allocations);
    // Reserve changes the capacity but not the bytes in use: going from 8 to 1000 still leaves 8
    // bytes to compare.
    EXPECT_EQ(Bytes(b), initial);
    EXPECT_EQ(b.Data() == nullptr, c.capacity == 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BufferReserveTest, ::testing::ValuesIn(kReserveCases), CaseName());

using BufferStorageTest = AllocatorTest;

// Follows one buffer through its whole life. Empty resets just the length, so later writes can
// reuse the block, while Free gives the block back and resets the capacity as well.
TEST_F(BufferStorageTest, EmptyKeepsTheStorageAndFreeReleasesIt) {
    CTestBuffer b;
    Fill(b, "abcd");
    const BYTE* data = b.Data();

    b.Empty();
    EXPECT_EQ(b.Length(), 0);
    EXPECT_EQ(b.Capacity(), 4);
    EXPECT_EQ(b.Data(), data);
    EXPECT_EQ(TestAllocator::LiveBlocks(), 1u);

    b.Free();
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(b.Length(), 0);
    EXPECT_EQ(b.Capacity(), 0);
    EXPECT_EQ(TestAllocator::LiveBlocks(), 0u);
    // Freeing a buffer that holds nothing must be harmless.
    b.Free();

    // A freed buffer grows again from nothing; its destructor releases that.
    EXPECT_EQ(b.AppendChar('x'), S_OK);
    // The s suffix builds a std::string that keeps the embedded zero, so this expects two bytes,
    // the character and its terminator.
    EXPECT_EQ(Bytes(b), "x\0"s);
    EXPECT_EQ(TestAllocator::LiveBlocks(), 1u);
}

TEST_F(BufferStorageTest, GetAppendPointerPointsBehindTheBytesInUse) {
    CTestBuffer b;
    Fill(b, "ab");
    BYTE* where = nullptr;
    // Two bytes in use plus five requested give the capacity of 7 checked below. The length stays
    // at 2, since the call provides room and does not count it as used.
    ASSERT_EQ(b.GetAppendPointer(&where, 5), S_OK);
    EXPECT_EQ(where, b.Data() + 2);
    EXPECT_EQ(b.Capacity(), 7);
    EXPECT_EQ(Bytes(b), "ab");

    // Room that is there already is not reserved again.
    const int attempts = TestAllocator::Attempts();
    // The output pointer is optional. Nothing was written into the earlier room, so 2 + 5 still
    // fits in 7 and the allocator must not be asked.
    EXPECT_EQ(b.GetAppendPointer(nullptr, 5), S_OK);
    EXPECT_EQ(b.Capacity(), 7);
    EXPECT_EQ(TestAllocator::Attempts(), attempts);
}

// A caller may hand back what AppendAndGet gave it, or any other part of the
// buffer's own bytes: they must be read before the old storage goes away.
TEST_F(BufferStorageTest, AppendOfTheBuffersOwnBytesSurvivesGrowth) {
    CTestBuffer b;
    Fill(b, "abc");
    // The source is the buffer's own storage. Its capacity is three bytes and the result needs
    // six, so the append has to move to a new block while still reading from the old one.
    BYTE* data = b.Data();
    LONG length = b.Length();
    ASSERT_EQ(b.AppendAndGet(&data, &length), S_OK);
    EXPECT_EQ(Bytes(b), "abcabc");
    // On success both arguments are updated to describe the whole buffer, not just the appended
    // part, and the pointer refers to the new storage.
    EXPECT_EQ(data, b.Data());
    EXPECT_EQ(length, 6);

    // This time the source begins inside the buffer: two bytes from offset 1, which are "bc".
    ASSERT_EQ(b.Append(b.Data() + 1, 2), S_OK);
    EXPECT_EQ(Bytes(b), "abcabcbc");
}

// --------------------------------------------------------------- Contents

struct ContentCase {
    const char* name;
    // An empty string here means the buffer is never filled, so the operation starts without any
    // storage.
    std::string initial;
    Operation op;
    HRESULT hr;
    // The complete contents afterwards, terminator included where one belongs. For a case that
    // fails it repeats the initial bytes.
    std::string expected;
};

void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

// The other buffer is not limited by the test allocator.
HRESULT AppendTextOf(CTestBuffer& b, const std::string& bytes) {
    CBuffer other;
    // The second buffer takes its storage elsewhere, so the allowance set by the growth tests is
    // spent by the destination alone.
    if (!bytes.empty()) Fill(other, bytes);
    return b.AppendText(other);
}

// clang-format off
const ContentCase kContentCases[] = {
    // Bytes.
    {"SetDataCopies", "ab\0"s, [](CTestBuffer& b) { return b.SetData("wxyz", 4); }, S_OK, "wxyz"},
    {"SetDataOfNullGivesZeros", "", [](CTestBuffer& b) { return b.SetData(nullptr, 8); }, S_OK,
     std::string(8, '\0')},
    {"SetDataOfNothingEmpties", "abc", [](CTestBuffer& b) { return b.SetData("x", 0); }, S_OK, ""},
    {"SetDataFromItsOwnTail", "abcdef", [](CTestBuffer& b) { return b.SetData(b.Data() + 2, 4); }, S_OK, "cdef"},
    {"AppendAddsBehind", "ab\0"s, [](CTestBuffer& b) { return b.Append("cd", 2); }, S_OK, "ab\0cd"s},
    {"AppendToEmpty", "", [](CTestBuffer& b) { return b.Append("cd", 2); }, S_OK, "cd"},
    {"AppendByteKeepsNoTerminator", "ab\0"s, [](CTestBuffer& b) { return b.AppendByte(0); }, S_OK, "ab\0\0"s},

    // Text keeps one terminator.
    {"AppendCharAfterTerminator", "ab\0"s, [](CTestBuffer& b) { return b.AppendChar('c'); }, S_OK, "abc\0"s},
    {"AppendCharUnterminated", "ab", [](CTestBuffer& b) { return b.AppendChar('c'); }, S_OK, "abc\0"s},
    {"AppendCharToEmpty", "", [](CTestBuffer& b) { return b.AppendChar('c'); }, S_OK, "c\0"s},
    {"AppendFormatTwice", "",
     [](CTestBuffer& b) {
         // The second call must overwrite the terminator left by the first: "1\0" becomes "12\0",
         // not "1\0" followed by "2\0".
         HRESULT hr = b.AppendFormat("%d", 1);
         return SUCCEEDED(hr) ? b.AppendFormat("%d", 2) : hr;
     },
     S_OK, "12\0"s},
    {"AppendFormatConversions", "x\0"s,
     [](CTestBuffer& b) { return b.AppendFormat("%s-%03d-%ls-%x", "ab", 7, L"wide", 255u); }, S_OK,
     "xab-007-wide-ff\0"s},
    {"AppendFormatOfNothing", "ab\0"s, [](CTestBuffer& b) { return b.AppendFormat("%s", ""); }, S_OK, "ab\0"s},
    {"FormatReplaces", "abcdef\0"s, [](CTestBuffer& b) { return b.Format("%c%d", 'x', 5); }, S_OK, "x5\0"s},
    {"AppendTextOfUnterminated", "ab\0"s, [](CTestBuffer& b) { return AppendTextOf(b, "cd"); }, S_OK, "abcd\0"s},
    {"AppendTextOfTerminated", "ab\0"s, [](CTestBuffer& b) { return AppendTextOf(b, "cd\0"s); }, S_OK,
     "abcd\0"s},
    {"AppendTextOfNothingToNothing", "", [](CTestBuffer& b) { return AppendTextOf(b, ""); }, S_OK, "\0"s},
    {"AppendTextOfNothingTerminates", "ab", [](CTestBuffer& b) { return AppendTextOf(b, ""); }, S_OK, "ab\0"s},
    {"AppendTextOfItself", "ab\0"s, [](CTestBuffer& b) { return b.AppendText(b); }, S_OK, "abab\0"s},
    {"DropTerminator", "ab\0\0"s,
     [](CTestBuffer& b) {
         // Just one zero goes, even when two are present. The lambda returns S_OK to fit the
         // Operation signature; the bytes are what is checked.
         b.DropTerminator();
         return S_OK;
     },
     S_OK, "ab\0"s},
    {"DropTerminatorWithoutOne", "ab",
     [](CTestBuffer& b) {
         // Without a trailing zero nothing may be removed, so the final letter has to survive.
         b.DropTerminator();
         return S_OK;
     },
     S_OK, "ab"},
    {"TrimTrailingZeros", "a\0b\0\0\0"s,
     [](CTestBuffer& b) {
         // Trimming stops at the last byte that is not zero: six bytes shrink to three, and the
         // zero between the two letters stays.
         b.TrimTrailingZeros();
         return S_OK;
     },
     S_OK, "a\0b"s},
    {"TrimTrailingZerosOfZerosOnly", "\0\0"s,
     [](CTestBuffer& b) {
         // With nothing but zeros the trim runs down to length zero and must stop there.
         b.TrimTrailingZeros();
         return S_OK;
     },
     S_OK, ""},

    // A wide argument that has no narrow form is a format error: nothing is added.
    {"AppendFormatOfUnconvertibleText", "ab\0"s,
     [](CTestBuffer& b) { return b.AppendFormat("[%ls]", L"a\u20ACb"); }, E_INVALIDARG, "ab\0"s},
    {"FormatOfUnconvertibleText", "ab\0"s, [](CTestBuffer& b) { return b.Format("x%lsy", L"\u20AC"); },
     E_INVALIDARG, "ab\0"s},
    {"AppendFormatWithoutFormat", "ab\0"s, [](CTestBuffer& b) { return b.AppendFormat(nullptr); }, E_POINTER,
     "ab\0"s},

    // UTF-16 to narrow text.
    {"SetWideStringWithTerminator", "xyz", [](CTestBuffer& b) { return b.SetWideString(L"abc", -1, CP_ACP); },
     S_OK, "abc\0"s},
    {"SetWideStringCounted", "", [](CTestBuffer& b) { return b.SetWideString(L"abcdef", 3, CP_ACP); }, S_OK,
     "abc\0"s},
    {"SetWideStringOfNothing", "xyz", [](CTestBuffer& b) { return b.SetWideString(L"abc", 0, CP_ACP); }, S_OK,
     "\0"s},
    {"AppendWideStringCounted", "ab\0"s, [](CTestBuffer& b) { return b.AppendWideString(L"cd", 2, CP_ACP); },
     S_OK, "abcd\0"s},
    {"AppendWideStringWithTerminator", "ab\0"s,
     [](CTestBuffer& b) { return b.AppendWideString(L"cd", -1, CP_ACP); }, S_OK, "abcd\0"s},
    // Three bytes for one unit: more than two bytes a unit must be had.
    {"SetWideStringUtf8WithTerminator", "",
     [](CTestBuffer& b) { return b.SetWideString(L"\u20AC\u20AC", -1, CP_UTF8); }, S_OK,
     kEuroUtf8 + kEuroUtf8 + "\0"s},
    {"SetWideStringUtf8Counted", "", [](CTestBuffer& b) { return b.SetWideString(L"\u20AC\u20AC", 2, CP_UTF8); },
     S_OK, kEuroUtf8 + kEuroUtf8 + "\0"s},
    {"AppendWideStringUtf8", "ab\0"s, [](CTestBuffer& b) { return b.AppendWideString(L"\u20AC", 1, CP_UTF8); },
     S_OK, "ab" + kEuroUtf8 + "\0"s},
    {"SetWideStringUtf8Long", "",
     [](CTestBuffer& b) {
         // Two hundred units become 600 bytes plus a terminator, so a result well beyond a few
         // characters is covered too.
         static const std::wstring text(200, L'\u20AC');
         return b.SetWideString(text.c_str(), -1, CP_UTF8);
     },
     S_OK, Repeat(kEuroUtf8, 200) + "\0"s},
    {"SetWideStringUtf8Mixed", "",
     [](CTestBuffer& b) { return b.SetWideString(L"a\u00E9\u20AC\U0001F600", -1, CP_UTF8); }, S_OK,
     "a" + kEAcuteUtf8 + kEuroUtf8 + "\xF0\x9F\x98\x80\0"s},
    {"SetWideStringInUnknownCodePage", "ab\0"s,
     [](CTestBuffer& b) { return b.SetWideString(L"x", 1, kNoCodePage); }, kInvalidParameter, "ab\0"s},
    {"AppendWideStringWithoutText", "ab\0"s, [](CTestBuffer& b) { return b.AppendWideString(nullptr, 1, CP_ACP); },
     E_POINTER, "ab\0"s},
};
// clang-format on

class BufferContentTest : public AllocatorTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(BufferContentTest, GivesTheExpectedBytes) {
    const ContentCase& c = GetParam();
    CTestBuffer b;
    if (!c.initial.empty()) Fill(b, c.initial);
    // Taken before the operation so that a failing case can be compared with the state it started
    // from.
    const Snapshot before(b);

    EXPECT_EQ(c.op(b), c.hr);
    EXPECT_EQ(Bytes(b), c.expected);
    EXPECT_LE(b.Length(), b.Capacity());
    // Storage and capacity go together: the pointer is null exactly when the capacity is zero,
    // even after an operation that leaves no bytes in use.
    EXPECT_EQ(b.Data() == nullptr, b.Capacity() == 0);
    if (FAILED(c.hr)) {
        EXPECT_EQ(Snapshot(b), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, BufferContentTest, ::testing::ValuesIn(kContentCases), CaseName());

// ---------------------------------------------------------- Refused sizes

struct RefusedCase {
    const char* name;
    Operation op;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// These run on a buffer with three bytes in use. ReserveExtra with LONG_MAX - 2 would need one
// byte more than LONG_MAX, the smallest sum that overflows. The lengths with bit 30 set are
// positive and would not overflow when added to 3, yet they must be refused as well.
const RefusedCase kRefusedCases[] = {
    {"SetDataNegative", [](CTestBuffer& b) { return b.SetData("x", -1); }},
    {"AppendNegative", [](CTestBuffer& b) { return b.Append("x", -1); }},
    {"AppendOverflowing", [](CTestBuffer& b) { return b.Append("x", LONG_MAX - 1); }},
    {"AppendAndGetNegative",
     [](CTestBuffer& b) {
         // Pointer and length are both input and output. After a refusal they must still describe
         // the caller's own source, so the caller can go on using them.
         BYTE source[] = "x";
         BYTE* data = source;
         LONG length = -2;
         HRESULT hr = b.AppendAndGet(&data, &length);
         EXPECT_EQ(data, source);
         EXPECT_EQ(length, -2);
         return hr;
     }},
    {"ReserveExtraNegative", [](CTestBuffer& b) { return b.ReserveExtra(-1); }},
    {"ReserveExtraOverflowing", [](CTestBuffer& b) { return b.ReserveExtra(LONG_MAX - 2); }},
    {"GetAppendPointerNegative",
     [](CTestBuffer& b) {
         // A real address as the starting value shows that the refused call left the pointer alone
         // and did not set it to null.
         BYTE marker = 0;
         BYTE* where = &marker;
         HRESULT hr = b.GetAppendPointer(&where, -1);
         EXPECT_EQ(where, &marker);
         return hr;
     }},
    {"GetAppendPointerOverflowing", [](CTestBuffer& b) { return b.GetAppendPointer(nullptr, LONG_MAX); }},
    {"AppendWideStringLengthWithBit30", [](CTestBuffer& b) { return b.AppendWideString(L"x", 0x40000000, CP_ACP); }},
    {"SetWideStringLengthWithBit30", [](CTestBuffer& b) { return b.SetWideString(L"x", 0x40000001, CP_ACP); }},
};

class BufferRefusedSizeTest : public AllocatorTest, public ::testing::WithParamInterface<RefusedCase> {};

// Refusal has to come before any work. For the overflowing append this matters twice, because its
// source is far shorter than the length passed and must not be read.
TEST_P(BufferRefusedSizeTest, AnswersInvalidArgumentAndTouchesNothing) {
    CTestBuffer b;
    Fill(b, "ab\0"s);
    const Snapshot before(b);
    const int attempts = TestAllocator::Attempts();

    EXPECT_EQ(GetParam().op(b), E_INVALIDARG);
    EXPECT_EQ(Snapshot(b), before);
    // An unchanged count proves that the size was rejected up front and not by an allocation that
    // failed.
    EXPECT_EQ(TestAllocator::Attempts(), attempts);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BufferRefusedSizeTest, ::testing::ValuesIn(kRefusedCases), CaseName());

// ------------------------------------------------------- Failure atomicity

struct GrowCase {
    const char* name;
    std::string initial;  // at exactly its own capacity, so that the operation must grow
    Operation op;
    // The full contents expected when the allocator grants a single request.
    std::string afterOneAllocation;
};

void PrintTo(const GrowCase& c, std::ostream* os) { *os << c.name; }

HRESULT ToBSTRAndCheck(CTestBuffer& b, const wchar_t* expected) {
    // A value that is neither null nor a real string. If the conversion fails, finding null
    // afterwards proves that ToBSTR cleared the output itself.
    BSTR text = reinterpret_cast<BSTR>(&b);
    HRESULT hr = b.ToBSTR(&text, CP_ACP);
    if (FAILED(hr)) {
        EXPECT_EQ(text, nullptr);
    } else {
        // Taking the length from the BSTR compares the whole string, including characters behind
        // an embedded zero.
        EXPECT_EQ(std::wstring(text, SysStringLen(text)), expected);
        SysFreeString(text);
    }
    return hr;
}

// clang-format off
const GrowCase kGrowCases[] = {
    {"Reserve", "ab\0"s, [](CTestBuffer& b) { return b.Reserve(4) ? S_OK : E_OUTOFMEMORY; }, "ab\0"s},
    {"SetData", "ab\0"s, [](CTestBuffer& b) { return b.SetData("wxyz", 4); }, "wxyz"},
    {"SetDataOfZeros", "ab\0"s, [](CTestBuffer& b) { return b.SetData(nullptr, 6); }, std::string(6, '\0')},
    {"Append", "ab\0"s, [](CTestBuffer& b) { return b.Append("cd", 2); }, "ab\0cd"s},
    {"AppendAndGet", "ab\0"s,
     [](CTestBuffer& b) {
         BYTE source[] = "cd";
         BYTE* data = source;
         LONG length = 2;
         HRESULT hr = b.AppendAndGet(&data, &length);
         // Either both values change or neither does. On success the five bytes now in the buffer
         // are described, and on failure the original two-byte source.
         EXPECT_EQ(data, FAILED(hr) ? source : b.Data());
         EXPECT_EQ(length, FAILED(hr) ? 2 : b.Length());
         return hr;
     },
     "ab\0cd"s},
    {"AppendByte", "ab\0"s, [](CTestBuffer& b) { return b.AppendByte('c'); }, "ab\0c"s},
    {"AppendChar", "ab\0"s, [](CTestBuffer& b) { return b.AppendChar('c'); }, "abc\0"s},
    {"AppendFormat", "ab\0"s, [](CTestBuffer& b) { return b.AppendFormat("%d", 12); }, "ab12\0"s},
    {"Format", "ab\0"s, [](CTestBuffer& b) { return b.Format("%s", "wxyz"); }, "wxyz\0"s},
    // The terminator too comes with the one reservation.
    {"AppendTextOfUnterminated", "ab\0"s, [](CTestBuffer& b) { return AppendTextOf(b, "cd"); }, "abcd\0"s},
    {"AppendTextOntoUnterminated", "ab", [](CTestBuffer& b) { return AppendTextOf(b, "cd"); }, "abcd\0"s},
    {"AppendTextOfTerminated", "ab\0"s, [](CTestBuffer& b) { return AppendTextOf(b, "cd\0"s); }, "abcd\0"s},
    {"AppendWideString", "ab\0"s, [](CTestBuffer& b) { return b.AppendWideString(L"cd", 2, CP_ACP); },
     "abcd\0"s},
    {"AppendWideStringUtf8", "ab\0"s, [](CTestBuffer& b) { return b.AppendWideString(L"\u20AC", -1, CP_UTF8); },
     "ab" + kEuroUtf8 + "\0"s},
    {"SetWideString", "ab\0"s, [](CTestBuffer& b) { return b.SetWideString(L"wxyz", -1, CP_ACP); }, "wxyz\0"s},
    {"SetWideStringUtf8", "ab\0"s, [](CTestBuffer& b) { return b.SetWideString(L"\u20AC\u20AC", -1, CP_UTF8); },
     kEuroUtf8 + kEuroUtf8 + "\0"s},
    {"ReserveExtra", "ab\0"s, [](CTestBuffer& b) { return b.ReserveExtra(5); }, "ab\0"s},
    {"GetAppendPointer", "ab\0"s,
     [](CTestBuffer& b) {
         BYTE marker = 0;
         BYTE* where = &marker;
         HRESULT hr = b.GetAppendPointer(&where, 1);
         // The expected address is computed after the call, since growth may have moved the
         // storage.
         EXPECT_EQ(where, FAILED(hr) ? &marker : b.Data() + b.Length());
         return hr;
     },
     "ab\0"s},
    {"ToBSTROfUnterminated", "ab", [](CTestBuffer& b) { return ToBSTRAndCheck(b, L"ab"); }, "ab\0"s},
};
// clang-format on

class BufferGrowFailureTest : public AllocatorTest, public ::testing::WithParamInterface<GrowCase> {};

TEST_P(BufferGrowFailureTest, NoStorageLeavesEverythingAsItWas) {
    const GrowCase& c = GetParam();
    CTestBuffer b;
    Fill(b, c.initial);
    const Snapshot before(b);
    // The allowance is cut off after Fill, which needs the allocator itself to set up the initial
    // contents.
    TestAllocator::Allow(0);
    const int attempts = TestAllocator::Attempts();

    EXPECT_EQ(c.op(b), E_OUTOFMEMORY);
    EXPECT_EQ(Snapshot(b), before);
    // At least one request must have reached the allocator. Otherwise the case never had to grow
    // and the failure would prove nothing about running out of storage.
    EXPECT_GT(TestAllocator::Attempts(), attempts);
}

// An operation must request its full size at once. Appending "cd" to an unterminated "ab" needs
// five bytes with the terminator; reserving four first and one later would fail here.
TEST_P(BufferGrowFailureTest, OneAllocationIsEnough) {
    const GrowCase& c = GetParam();
    CTestBuffer b;
    Fill(b, c.initial);
    TestAllocator::Allow(1);

    EXPECT_EQ(c.op(b), S_OK);
    EXPECT_EQ(Bytes(b), c.afterOneAllocation);
}

INSTANTIATE_TEST_SUITE_P(Operations, BufferGrowFailureTest, ::testing::ValuesIn(kGrowCases), CaseName());

// Converted text that fills all the room it was given: when the terminator
// then cannot be had, the text stays, unterminated, and the answer is S_OK.
struct UnterminatedCase {
    const char* name;
    std::string initial;
    Operation op;
    // The converted text without its terminator. The second half of the test adds the zero to this
    // same value.
    std::string expected;
};

void PrintTo(const UnterminatedCase& c, std::ostream* os) { *os << c.name; }

// In both cases two units convert to four UTF-8 bytes and use up the room obtained for them. The
// terminator then needs a further allocation.
const UnterminatedCase kUnterminatedCases[] = {
    {"SetWideString", "", [](CTestBuffer& b) { return b.SetWideString(L"\u00E9\u00E9", 2, CP_UTF8); },
     kEAcuteUtf8 + kEAcuteUtf8},
    {"AppendWideString", "ab\0"s, [](CTestBuffer& b) { return b.AppendWideString(L"\u00E9\u00E9", 2, CP_UTF8); },
     "ab" + kEAcuteUtf8 + kEAcuteUtf8},
};

class BufferUnterminatedTest : public AllocatorTest, public ::testing::WithParamInterface<UnterminatedCase> {};

TEST_P(BufferUnterminatedTest, TextStaysWhenOnlyTheTerminatorIsMissing) {
    const UnterminatedCase& c = GetParam();
    CTestBuffer b;
    if (!c.initial.empty()) Fill(b, c.initial);
    // One request is enough for the text, and the one for the terminator is refused.
    TestAllocator::Allow(1);

    // The answer is still S_OK, so callers cannot take success as proof that a terminator is
    // present.
    EXPECT_EQ(c.op(b), S_OK);
    EXPECT_EQ(Bytes(b), c.expected);

    // With storage to be had the same call ends in a terminator.
    TestAllocator::Allow(-1);
    // A fresh buffer is needed because the first one already holds the converted text.
    CTestBuffer again;
    if (!c.initial.empty()) Fill(again, c.initial);
    EXPECT_EQ(c.op(again), S_OK);
    EXPECT_EQ(Bytes(again), c.expected + "\0"s);
}

INSTANTIATE_TEST_SUITE_P(Conversions, BufferUnterminatedTest, ::testing::ValuesIn(kUnterminatedCases), CaseName());

// ------------------------------------------------------ Back to UTF-16

struct ToWideCase {
    const char* name;
    std::string bytes;
    UINT codePage;
    // The room passed to ToWideChar, counted in UTF-16 units and including the terminator. It must
    // not exceed the 16 units of the array in the test.
    int units;
    HRESULT hr;
    // Null where the conversion fails; the contents of the array are then not compared.
    const wchar_t* expected;
};

void PrintTo(const ToWideCase& c, std::ostream* os) { *os << c.name; }

// "abc" with its terminator needs four units, so 4 is enough and 3 is not. An empty buffer still
// needs one unit for the terminator, which is why it succeeds with 1 and fails with 0.
const ToWideCase kToWideCases[] = {
    {"WithRoomToSpare", "abc\0"s, CP_ACP, 8, S_OK, L"abc"},
    {"ExactlyFitting", "abc\0"s, CP_ACP, 4, S_OK, L"abc"},
    {"OneUnitShort", "abc\0"s, CP_ACP, 3, kInsufficientBuffer, nullptr},
    {"NoUnits", "abc\0"s, CP_ACP, 0, kInsufficientBuffer, nullptr},
    {"Utf8", kEuroUtf8 + "\0"s, CP_UTF8, 2, S_OK, L"\u20AC"},
    {"Empty", "", CP_ACP, 1, S_OK, L""},
    {"EmptyWithNoUnits", "", CP_ACP, 0, kInsufficientBuffer, nullptr},
    {"UnknownCodePage", "abc\0"s, kNoCodePage, 8, kInvalidParameter, nullptr},
};

class BufferToWideCharTest : public AllocatorTest, public ::testing::WithParamInterface<ToWideCase> {};

TEST_P(BufferToWideCharTest, ConvertsTheBytesInUse) {
    const ToWideCase& c = GetParam();
    CTestBuffer b;
    if (!c.bytes.empty()) Fill(b, c.bytes);
    wchar_t text[16];
    // Fills the array with a visible character and no terminator, so the string comparison below
    // depends on the one ToWideChar writes.
    std::fill(std::begin(text), std::end(text), L'#');

    EXPECT_EQ(b.ToWideChar(text, c.units, c.codePage), c.hr);
    if (c.expected) {
        EXPECT_EQ(std::wstring(text), c.expected);
    }
    // With no room at all, not even a terminator may be written.
    if (c.units == 0) {
        EXPECT_EQ(text[0], L'#');
    }
    // The conversion reads the buffer without altering it, whether it succeeds or not. ToBSTR
    // differs here, as it may add a terminator.
    EXPECT_EQ(Bytes(b), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Arrays, BufferToWideCharTest, ::testing::ValuesIn(kToWideCases), CaseName());

// One conversion to a BSTR, with the effect it has on the buffer as well as the string it returns.
struct ToBSTRCase {
    const char* name;
    std::string bytes;
    UINT codePage;
    HRESULT hr;
    // A std::wstring and not a plain pointer, because one case expects a zero in the middle of the
    // text.
    std::wstring expected;
    // ToBSTR terminates the buffer before converting: "abc" is left as "abc\0", and an empty
    // buffer ends up holding a single zero.
    std::string bytesAfter;
};

void PrintTo(const ToBSTRCase& c, std::ostream* os) { *os << c.name; }

// Just the final zero is treated as the terminator. In the InnerZero case six bytes give a string
// of five units, with the inner zero kept.
const ToBSTRCase kToBSTRCases[] = {
    {"Terminated", "abc\0"s, CP_ACP, S_OK, L"abc", "abc\0"s},
    {"Unterminated", "abc", CP_ACP, S_OK, L"abc", "abc\0"s},
    {"Empty", "", CP_ACP, S_OK, L"", "\0"s},
    {"Utf8", kEuroUtf8 + "\0"s, CP_UTF8, S_OK, L"\u20AC", kEuroUtf8 + "\0"s},
    {"InnerZero", "ab\0cd\0"s, CP_ACP, S_OK, L"ab\0cd"s, "ab\0cd\0"s},
    {"UnknownCodePage", "abc\0"s, kNoCodePage, kInvalidParameter, L"", "abc\0"s},
};

class BufferToBSTRTest : public AllocatorTest, public ::testing::WithParamInterface<ToBSTRCase> {};

TEST_P(BufferToBSTRTest, ConvertsUpToTheTerminator) {
    const ToBSTRCase& c = GetParam();
    CTestBuffer b;
    if (!c.bytes.empty()) Fill(b, c.bytes);
    // Starts as a non-null value that is not a string, so the null expected after a failure must
    // come from ToBSTR.
    BSTR text = reinterpret_cast<BSTR>(&b);

    EXPECT_EQ(b.ToBSTR(&text, c.codePage), c.hr);
    if (SUCCEEDED(c.hr)) {
        // An empty buffer has to give an allocated empty string. The length alone could not show
        // this, since SysStringLen returns zero for null too.
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::wstring(text, SysStringLen(text)), c.expected);
        // The string belongs to the caller, who releases it with SysFreeString.
        SysFreeString(text);
    } else {
        EXPECT_EQ(text, nullptr);
    }
    EXPECT_EQ(Bytes(b), c.bytesAfter);
}

INSTANTIATE_TEST_SUITE_P(Strings, BufferToBSTRTest, ::testing::ValuesIn(kToBSTRCases), CaseName());

// -------------------------------------------------------------------- Swap

using BufferSwapTest = AllocatorTest;

TEST_F(BufferSwapTest, ExchangesStorageBetweenBuffersOfOneAllocator) {
    CTestBuffer a;
    CTestBuffer b;
    Fill(a, "abc");
    Fill(b, "wxyz\0"s);
    // Leaves the second buffer with storage but no bytes in use, so the swap has to carry a
    // capacity that differs from the length.
    b.Empty();
    const Snapshot first(a);
    const Snapshot second(b);

    EXPECT_EQ(a.Swap(&b), S_OK);
    EXPECT_EQ(Snapshot(a), second);
    EXPECT_EQ(Snapshot(b), first);

    // A null partner is reported as an error and leaves the buffer with what it received from the
    // swap before.
    EXPECT_EQ(a.Swap(nullptr), E_POINTER);
    EXPECT_EQ(Snapshot(a), second);
}

// Swapping would leave blocks to be released through an allocator they did not come from, so
// buffers with different allocators must refuse, whichever of them is asked.
TEST_F(BufferSwapTest, RefusesBuffersOfAnotherAllocator) {
    CTestBuffer test;
    CBuffer runtime;
    CHeapBuffer process;
    Fill(test, "abc");
    Fill(runtime, "de");
    Fill(process, "f");
    const Snapshot testBefore(test);
    const Snapshot runtimeBefore(runtime);
    const Snapshot processBefore(process);

    // Calling through the base type selects the Swap that CBaseBuffer declares.
    CBaseBuffer& runtimeBase = runtime;
    EXPECT_EQ(runtimeBase.Swap(&process), E_INVALIDARG);
    EXPECT_EQ(process.Swap(&runtime), E_INVALIDARG);
    EXPECT_EQ(test.Swap(&runtime), E_INVALIDARG);
    EXPECT_EQ(test.Swap(&process), E_INVALIDARG);

    // The snapshots cover both sides of the refused calls, since a half-finished exchange could
    // damage the argument as well as the buffer called.
    EXPECT_EQ(Snapshot(test), testBefore);
    EXPECT_EQ(Snapshot(runtime), runtimeBefore);
    EXPECT_EQ(Snapshot(process), processBefore);
}

}  // namespace
