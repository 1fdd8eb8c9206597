// The text form of values shared by the text stores: decimal integers both
// ways, the scalar types it takes and those it refuses, failed coercions,
// empty texts and the string capacity.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include <comsupport/Bstr.h>
#include "persistence/ValueText.h"

namespace {

// A null text becomes a marker, so that a missing text and an empty one compare differently. The
// result code goes out through hr.
std::wstring TextOf(const void* data, ULONG size, VARTYPE vt, HRESULT* hr) {
    comsupport::Bstr text;
    *hr = ValueToText(data, size, vt, text.ReleaseAndGetAddressOf());
    return text ? std::wstring(text.Get(), text.Length()) : L"<none>";
}

TEST(ValueTextTest, IntegersBecomeDecimalTexts) {
    struct Case {
        LONG value;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0, L"0"}, {1, L"1"}, {-1, L"-1"}, {-5, L"-5"}, {INT_MIN, L"-2147483648"}, {INT_MAX, L"2147483647"}};
    for (const Case& c : cases) {
        // Starts as a failure code, so the S_OK expected below can only come from the call.
        HRESULT hr = E_UNEXPECTED;
        EXPECT_EQ(TextOf(&c.value, 4, VT_I4, &hr), c.text);
        EXPECT_EQ(hr, S_OK);
        // No case has this value, so a TextToValue that answers S_OK without writing is noticed.
        LONG back = 12345;
        comsupport::Bstr text(SysAllocString(c.text));
        EXPECT_EQ(TextToValue(text.Get(), &back, 4, VT_I4), S_OK);
        EXPECT_EQ(back, c.value);
    }
    const BYTE version = 1;
    HRESULT hr = E_UNEXPECTED;
    EXPECT_EQ(TextOf(&version, 1, VT_UI1, &hr), L"1");
    EXPECT_EQ(hr, S_OK);
}

// A one-byte value changes one byte, between untouched neighbours.
TEST(ValueTextTest, AValueChangesExactlyItsOwnBytes) {
    // Four bytes lie before the target and five behind it. A write as wide as a LONG would spill
    // over bytes 5 to 7 and show up in the comparison.
    BYTE bytes[10];
    std::memset(bytes, 0xAB, sizeof(bytes));
    comsupport::Bstr one(SysAllocString(L"1"));
    ASSERT_EQ(TextToValue(one.Get(), bytes + 4, 1, VT_UI1), S_OK);
    const BYTE expected[10] = {0xAB, 0xAB, 0xAB, 0xAB, 1, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof(bytes)), 0);
}

// Texts that are no value of the type fail with E_FAIL, not the coercion's
// own code, and leave the value alone.
TEST(ValueTextTest, TextsThatAreNoValueOfTheTypeFail) {
    struct Case {
        const wchar_t* text;
        VARTYPE vt;
        ULONG size;
    };
    // The numbers lie just outside their types: 4294967296 is 2^32 and would be cut to 0 in four
    // bytes, 256 would be cut to 0 in one byte, and -1 would turn into 255. The text 12abc checks
    // that a valid start is not enough.
    const Case cases[] = {
        {L"abc", VT_I4, 4},   {L"", VT_I4, 4},     {L"4294967296", VT_I4, 4}, {L"99999999999", VT_I4, 4},
        {L"12abc", VT_I4, 4}, {L"256", VT_UI1, 1}, {L"-1", VT_UI1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text " << c.text);
        // Wider than each size in the table, so the check below also sees a write past the value.
        BYTE bytes[8];
        std::memset(bytes, 0x5A, sizeof(bytes));
        comsupport::Bstr text(SysAllocString(c.text));
        EXPECT_EQ(TextToValue(text.Get(), bytes, c.size, c.vt), E_FAIL);
        for (BYTE b : bytes) EXPECT_EQ(b, 0x5A);
    }
    LONG value = 7;
    // A null text is treated like a text that is no number: E_FAIL, with the value kept.
    EXPECT_EQ(TextToValue(nullptr, &value, 4, VT_I4), E_FAIL);
    EXPECT_EQ(value, 7);
}

// Only scalar types of at most 8 bytes, with a size that fits the type: a
// pointer payload would hand out or free memory that the caller owns.
TEST(ValueTextTest, OnlyScalarTypesWithinTheirWidth) {
    struct Case {
        VARTYPE vt;
        ULONG size;
        bool taken;
    };
    // The refusals are of two kinds. VT_I4 with 5 or 0 bytes and VT_I8 with 9 have a good type and
    // a wrong size; the rest have a type that is refused whatever the size, such as VT_BSTR with
    // the 4 bytes of a 32-bit pointer.
    const Case cases[] = {
        {VT_I1, 1, true},
        {VT_UI2, 2, true},
        {VT_UI4, 4, true},
        {VT_I8, 8, true},
        {VT_R8, 8, true},
        {VT_BOOL, 2, true},
        {VT_I4, 5, false},
        {VT_I4, 0, false},
        {VT_I8, 9, false},
        {VT_BSTR, 4, false},
        {VT_DISPATCH, 4, false},
        {VT_UNKNOWN, 4, false},
        {VT_VARIANT, 8, false},
        {VT_DECIMAL, 8, false},
        {VT_ARRAY | VT_I4, 4, false},
        {VT_BYREF | VT_I4, 4, false},
        {VT_EMPTY, 4, false},
        {VT_NULL, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vt " << c.vt << " size " << c.size);
        BYTE value[16] = {1};
        const comsupport::Bstr original(SysAllocString(L"untouched"));
        // A second pointer to a string that original still owns. ValueToText must therefore
        // overwrite it without freeing it, or the string would be freed twice.
        BSTR text = original.Get();
        const HRESULT toText = ValueToText(value, c.size, c.vt, &text);
        EXPECT_EQ(SUCCEEDED(toText), c.taken);
        if (SUCCEEDED(toText)) {
            // On success the pointer holds a new string that belongs to the caller.
            SysFreeString(text);
        } else {
            EXPECT_EQ(toText, E_FAIL);
            // Compares the pointers, not the characters: a failure must not even replace the
            // string by an equal one.
            EXPECT_EQ(text, original.Get());
        }

        BYTE bytes[16];
        std::memset(bytes, 0x5A, sizeof(bytes));
        // This text converts to each type that is taken, so a refusal comes from the type or the
        // size and not from the text.
        comsupport::Bstr one(SysAllocString(L"1"));
        const HRESULT toValue = TextToValue(one.Get(), bytes, c.size, c.vt);
        EXPECT_EQ(SUCCEEDED(toValue), c.taken);
        if (!c.taken) {
            for (BYTE b : bytes) EXPECT_EQ(b, 0x5A);
        }
    }
}

// ------------------------------------------------- the text stores' rules

TEST(ValueTextTest, StoredTextsOfValuesAndStrings) {
    comsupport::Bstr text;
    const LONG five = 5;
    ASSERT_EQ(MakeStoredText(&five, 4, PERSIST_VALUE, VT_I4, text.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_STREQ(text.Get(), L"5");
    ASSERT_EQ(MakeStoredText(L"C:\\a", 0, PERSIST_STRING, VT_EMPTY, text.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_STREQ(text.Get(), L"C:\\a");
    // A null string and an empty one are stored alike, as a text of length zero.
    for (const wchar_t* empty : {L"", static_cast<const wchar_t*>(nullptr)}) {
        ASSERT_EQ(MakeStoredText(empty, 0, PERSIST_STRING, VT_EMPTY, text.ReleaseAndGetAddressOf()), S_OK);
        EXPECT_EQ(text.Length(), 0u);
    }
    // The two refusals have different codes: a value type without a text form is E_FAIL, while a
    // binary block is an invalid argument for this function.
    EXPECT_EQ(MakeStoredText(&five, 4, PERSIST_VALUE, VT_BSTR, text.ReleaseAndGetAddressOf()), E_FAIL);
    EXPECT_EQ(MakeStoredText(&five, 4, PERSIST_BINARY, VT_EMPTY, text.ReleaseAndGetAddressOf()), E_INVALIDARG);
}

TEST(ValueTextTest, StoredTextsReadBack) {
    LONG value = 3;
    comsupport::Bstr twelve(SysAllocString(L"12"));
    EXPECT_EQ(ApplyStoredText(twelve.Get(), &value, 4, PERSIST_VALUE, VT_I4), S_OK);
    EXPECT_EQ(value, 12);
    comsupport::Bstr empty(SysAllocString(L""));
    // An empty text is no number, so it fails here, although the same text is a good string
    // further down.
    EXPECT_EQ(ApplyStoredText(empty.Get(), &value, 4, PERSIST_VALUE, VT_I4), E_FAIL);
    EXPECT_EQ(ApplyStoredText(nullptr, &value, 4, PERSIST_VALUE, VT_I4), E_FAIL);
    EXPECT_EQ(value, 12);

    // One unit more than the capacity; the mark in it shows a write past the end.
    wchar_t name[kPersistStringUnits + 1];
    name[kPersistStringUnits] = L'#';
    wcscpy(name, L"previous");
    EXPECT_EQ(ApplyStoredText(empty.Get(), name, 0, PERSIST_STRING, VT_EMPTY), S_OK);
    EXPECT_STREQ(name, L"");

    // The longest string that fits leaves one unit for the terminator.
    const std::wstring longest(kPersistStringUnits - 1, L'l');
    comsupport::Bstr fits(SysAllocString(longest.c_str()));
    EXPECT_EQ(ApplyStoredText(fits.Get(), name, 0, PERSIST_STRING, VT_EMPTY), S_OK);
    EXPECT_EQ(std::wstring(name), longest);
    EXPECT_EQ(name[kPersistStringUnits], L'#');

    wcscpy(name, L"previous");
    // One character more leaves no room for the terminator. The text is refused whole, not cut,
    // and the previous name stays.
    comsupport::Bstr tooLong(SysAllocString(std::wstring(kPersistStringUnits, L't').c_str()));
    EXPECT_EQ(ApplyStoredText(tooLong.Get(), name, 0, PERSIST_STRING, VT_EMPTY), E_FAIL);
    EXPECT_STREQ(name, L"previous");
    EXPECT_EQ(name[kPersistStringUnits], L'#');
}

}  // namespace
