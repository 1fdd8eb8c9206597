// Numbered value lists in a private key: finding, adding and removing texts
// over lists with gaps, foreign types and texts stored without their
// terminator; keys without the rights an operation needs; and failures of
// the operations' storage, which must leave the list as it was.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>

#include "PrivateRegistry.h"
#include "RegistryContents.h"
#include "TestAllocator.h"
#include "common/win32/NumberedValueList.h"

using comsupport::RegKey;

namespace {

const wchar_t kKey[] = L"Software\\KV\\List";

class NumberedListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test's body from running, so no case changes values while
        // the private registry is not in place.
        ASSERT_TRUE(registry_.IsActive());
        CreateRegistryKey(HKEY_CURRENT_USER, kKey);
    }
    void Store(const ValueMap& values) { StoreValues(HKEY_CURRENT_USER, kKey, values); }
    // The handle stays with key_, so callers do not close it. The check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    HKEY Open(REGSAM access) {
        EXPECT_EQ(key_.Open(HKEY_CURRENT_USER, kKey, access), ERROR_SUCCESS);
        return key_.Get();
    }

    // Declared before key_ and so destroyed after it: the open key goes while the private registry
    // still stands.
    PrivateRegistry registry_;
    RegKey key_;
};

// ------------------------------------------------------------ the list cases

enum class Operation { Find, Add, Remove };

struct ListCase {
    const char* name;
    ValueMap before;
    Operation operation;
    std::wstring text;
    HRESULT result;  // Find: S_OK found, S_FALSE not
    // For a text not found, the first index that has no value: "0", "1" and "3" give 2, the place
    // an add would fill.
    DWORD index;     // Find only
    // Compared after a Find as well, so a search that writes to the key fails its row.
    ValueMap after;
};

// clang-format off
const ListCase kListCases[] = {
    // "3" lies behind the gap at "2": outside the list until "2" is filled.
    {"FindBehindAGap", {{L"0", Text(L"a")}, {L"1", Text(L"b")}, {L"3", Text(L"d")}}, Operation::Find, L"d", S_FALSE, 2,
     {{L"0", Text(L"a")}, {L"1", Text(L"b")}, {L"3", Text(L"d")}}},
    {"AddFillsTheGap", {{L"0", Text(L"a")}, {L"1", Text(L"b")}, {L"3", Text(L"d")}}, Operation::Add, L"new", S_OK, 0,
     {{L"0", Text(L"a")}, {L"1", Text(L"b")}, {L"2", Text(L"new")}, {L"3", Text(L"d")}}},
    {"FindJoinedAfterTheGap", {{L"0", Text(L"a")}, {L"1", Text(L"b")}, {L"2", Text(L"c")}, {L"3", Text(L"d")}},
     Operation::Find, L"d", S_OK, 3, {{L"0", Text(L"a")}, {L"1", Text(L"b")}, {L"2", Text(L"c")}, {L"3", Text(L"d")}}},
    {"AddPresentWritesNothing", {{L"0", Text(L"a")}, {L"1", Text(L"b")}}, Operation::Add, L"b", S_OK, 0,
     {{L"0", Text(L"a")}, {L"1", Text(L"b")}}},
    {"AddToEmptyKey", {}, Operation::Add, L"first", S_OK, 0, {{L"0", Text(L"first")}}},
    {"AddOtherCase", {{L"0", Text(L"abc")}}, Operation::Add, L"ABC", S_OK, 0,
     {{L"0", Text(L"abc")}, {L"1", Text(L"ABC")}}},
    {"EmptyTextStoredAndFound", {{L"0", Text(L"a")}, {L"1", Text(L"")}}, Operation::Find, L"", S_OK, 1,
     {{L"0", Text(L"a")}, {L"1", Text(L"")}}},
    {"AddEmptyText", {{L"0", Text(L"a")}}, Operation::Add, L"", S_OK, 0, {{L"0", Text(L"a")}, {L"1", Text(L"")}}},
    {"OtherTypesCountButNeverMatch", {{L"0", Dword(0x61)}, {L"1", Text(L"a")}}, Operation::Find, L"a", S_OK, 1,
     {{L"0", Dword(0x61)}, {L"1", Text(L"a")}}},
    {"ExpandStringNeverMatches", {{L"0", Text(L"a", REG_EXPAND_SZ)}}, Operation::Find, L"a", S_FALSE, 1,
     {{L"0", Text(L"a", REG_EXPAND_SZ)}}},
    {"TextWithoutTerminatorNeverMatches", {{L"0", TextWithoutTerminator(L"ab")}}, Operation::Find, L"ab", S_FALSE, 1,
     {{L"0", TextWithoutTerminator(L"ab")}}},
    {"SameSizeOtherText", {{L"0", Text(L"ab")}, {L"1", Text(L"cd")}}, Operation::Find, L"cd", S_OK, 1,
     {{L"0", Text(L"ab")}, {L"1", Text(L"cd")}}},
    {"NotFoundGivesTheLength", {{L"0", Text(L"a")}, {L"1", Text(L"b")}}, Operation::Find, L"z", S_FALSE, 2,
     {{L"0", Text(L"a")}, {L"1", Text(L"b")}}},
    {"RemoveFirstOfThree", {{L"0", Text(L"a")}, {L"1", Text(L"b")}, {L"2", Text(L"c")}}, Operation::Remove, L"a", S_OK,
     0, {{L"0", Text(L"b")}, {L"1", Text(L"c")}}},
    {"RemoveLast", {{L"0", Text(L"a")}, {L"1", Text(L"b")}}, Operation::Remove, L"b", S_OK, 0, {{L"0", Text(L"a")}}},
    // The tail moves with its types and exact bytes; what lies behind a gap stays.
    {"RemoveMovesEveryType",
     {{L"0", Text(L"a")}, {L"1", Text(L"x")}, {L"2", Dword(5)}, {L"3", TextWithoutTerminator(L"yz")},
      {L"5", Text(L"far")}},
     Operation::Remove, L"x", S_OK, 0,
     {{L"0", Text(L"a")}, {L"1", Dword(5)}, {L"2", TextWithoutTerminator(L"yz")}, {L"5", Text(L"far")}}},
    {"RemoveAbsentChangesNothing", {{L"0", Text(L"a")}, {L"2", Text(L"c")}}, Operation::Remove, L"c", S_OK, 0,
     {{L"0", Text(L"a")}, {L"2", Text(L"c")}}},
    // Only names in the list's form count.
    {"NamesWithZerosInFront", {{L"00", Text(L"a")}, {L"0", Text(L"b")}}, Operation::Find, L"a", S_FALSE, 1,
     {{L"00", Text(L"a")}, {L"0", Text(L"b")}}},
};
// clang-format on

class ListCaseTest : public NumberedListTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListCaseTest, KeepsTheListWithoutGaps) {
    const ListCase& c = GetParam();
    Store(c.before);
    HKEY key = Open(KEY_ALL_ACCESS);
    switch (c.operation) {
    case Operation::Find: {
        // No row expects this number, so a search that leaves the index unset is noticed.
        DWORD index = 0xDEAD;
        const BOOL found = FindInNumberedList(key, c.text.c_str(), static_cast<DWORD>(c.text.size()), &index);
        // The function gives a BOOL, so the row's S_OK and S_FALSE are turned into TRUE and FALSE.
        EXPECT_EQ(found, c.result == S_OK ? TRUE : FALSE);
        EXPECT_EQ(index, c.index);
        break;
    }
    case Operation::Add:
        // Adding a text that is already there gives S_OK too; only the comparison at the end tells
        // that nothing was written.
        EXPECT_EQ(AddToNumberedList(key, c.text.c_str()), c.result);
        break;
    case Operation::Remove:
        // S_OK also when the text is not in the list, as with "c" at "2" behind a gap at "1",
        // which must stay.
        EXPECT_EQ(RemoveFromNumberedList(key, c.text.c_str()), c.result);
        break;
    }
    // The whole key is compared, so a leftover last value shows: after RemoveMovesEveryType the
    // old "2" and "3" are at "1" and "2", and no "3" remains.
    EXPECT_EQ(ReadValues(HKEY_CURRENT_USER, kKey), c.after);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ListCaseTest, ::testing::ValuesIn(kListCases),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return info.param.name; });

TEST_F(NumberedListTest, FindComparesOnlyTheLengthGiven) {
    Store({{L"0", Text(L"ab")}});
    DWORD index = 0;
    // "abc" cut to 2 characters is "ab".
    EXPECT_TRUE(FindInNumberedList(Open(KEY_READ), L"abc", 2, &index));
    // Had all of "abc" been compared, the search would have passed the only value and given 1.
    EXPECT_EQ(index, 0u);
}

// ------------------------------------------------------ keys without rights

TEST_F(NumberedListTest, AddThroughAReadOnlyKeyIsRefused) {
    Store({{L"0", Text(L"a")}});
    // The right to read is enough to find that "b" is absent; what is refused is the writing of
    // "1".
    EXPECT_EQ(AddToNumberedList(Open(KEY_READ), L"b"), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadValues(HKEY_CURRENT_USER, kKey), (ValueMap{{L"0", Text(L"a")}}));
}

TEST_F(NumberedListTest, ASearchThatCannotQueryWritesNothing) {
    // Without the right to query, the list cannot be read: "0" is no free index.
    Store({{L"0", Text(L"a")}});
    // This right would allow setting "0", so an add that took the refused read for an empty list
    // would overwrite "a".
    EXPECT_EQ(AddToNumberedList(Open(KEY_SET_VALUE), L"b"), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RemoveFromNumberedList(Open(KEY_SET_VALUE), L"a"), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    DWORD index = 0xDEAD;
    EXPECT_FALSE(FindInNumberedList(Open(KEY_SET_VALUE), L"a", 1, &index));
    // The BOOL cannot tell a refused read from a text not found. The index is where the search
    // stopped, and "0" is in fact taken.
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(ReadValues(HKEY_CURRENT_USER, kKey), (ValueMap{{L"0", Text(L"a")}}));
}

TEST_F(NumberedListTest, RemoveThroughAReadOnlyKeyLosesNothing) {
    // Three values, because removing "a" means moving "b" to "0" and "c" to "1": a removal that
    // stopped halfway would show as a lost or doubled text.
    const ValueMap list = {{L"0", Text(L"a")}, {L"1", Text(L"b")}, {L"2", Text(L"c")}};
    Store(list);
    EXPECT_EQ(RemoveFromNumberedList(Open(KEY_READ), L"a"), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadValues(HKEY_CURRENT_USER, kKey), list);
}

// ------------------------------------------------------ the storage failing

class ListStorageTest : public NumberedListTest {
protected:
    void SetUp() override {
        // A fatal failure in there returns only from that call, so the allocator is reset in
        // either case.
        NumberedListTest::SetUp();
        TestAllocator::Reset();
    }
    void TearDown() override {
        // The tests keep their buffers in inner scopes, so all of them are destroyed by now and a
        // block still live is a leak.
        EXPECT_EQ(TestAllocator::LiveBlocks(), 0u);
        EXPECT_EQ(TestAllocator::BadFrees(), 0);
    }
};

TEST_F(ListStorageTest, ASearchWithoutMemoryIsNoNotFound) {
    // "bb" has the size of "ab", so its text must be read to compare.
    const ValueMap list = {{L"0", Text(L"a")}, {L"1", Text(L"bb")}};
    Store(list);
    HKEY key = Open(KEY_ALL_ACCESS);
    {
        CTestBuffer scratch;
        // No allocation may succeed from here until the limit is changed.
        TestAllocator::Allow(0);
        DWORD index = 0;
        EXPECT_EQ(SearchNumberedList(key, L"ab", 2, &index, &scratch), E_OUTOFMEMORY);
        // "a" with its terminator takes 4 bytes and "ab" takes 6, so "0" is ruled out by size
        // alone. The first text that needs memory is "bb" at "1", and the index stays there.
        EXPECT_EQ(index, 1u);
        // Without the failure the same search ends at the list's end.
        TestAllocator::Allow(-1);
        // The same buffer serves again after its failed allocation.
        EXPECT_EQ(SearchNumberedList(key, L"ab", 2, &index, &scratch), S_FALSE);
        EXPECT_EQ(index, 2u);
    }
    {
        // A new buffer, since one that already holds a block from the search above could do
        // without an allocation and never meet the limit.
        CTestBuffer scratch;
        TestAllocator::Allow(0);
        // A search that took the failure for "not found" would overwrite "1".
        EXPECT_EQ(AddToNumberedList(key, L"ab", &scratch), E_OUTOFMEMORY);
        // "bb" is in the list, but confirming that takes the read that fails. S_OK, the answer for
        // an absent text, would hide that nothing was removed.
        EXPECT_EQ(RemoveFromNumberedList(key, L"bb", &scratch), E_OUTOFMEMORY);
    }
    EXPECT_EQ(ReadValues(HKEY_CURRENT_USER, kKey), list);
}

TEST_F(ListStorageTest, RemoveWithoutRoomForTheTailLosesNothing) {
    const ValueMap list = {{L"0", Text(L"a")}, {L"1", Text(L"b")}, {L"2", Text(L"c")}, {L"3", Text(L"d")}};
    Store(list);
    HKEY key = Open(KEY_ALL_ACCESS);
    // Every count of successful allocations short of what the removal needs.
    for (int allowed = 0;; ++allowed) {
        // New in each round, so that no block from an earlier round adds to the number allowed.
        CTestBuffer scratch;
        TestAllocator::Allow(allowed);
        const HRESULT hr = RemoveFromNumberedList(key, L"b", &scratch);
        if (hr == S_OK) {
            // Rounds 0 and 1 must both have failed, which shows that the removal takes at least
            // two allocations.
            EXPECT_GT(allowed, 1) << "the removal needs the search's block and the tail's";
            break;
        }
        EXPECT_EQ(hr, E_OUTOFMEMORY) << allowed;
        // The unchanged list is also what lets the next round start without storing it again.
        EXPECT_EQ(ReadValues(HKEY_CURRENT_USER, kKey), list) << allowed;
        // Ends the loop, which has no condition of its own, if the removal keeps failing however
        // much is allowed.
        ASSERT_LT(allowed, 20);
    }
    // "b" is gone from "1", "c" has moved from "2" to "1" and "d" from "3" to "2", and the old "3"
    // is deleted.
    EXPECT_EQ(ReadValues(HKEY_CURRENT_USER, kKey),
              (ValueMap{{L"0", Text(L"a")}, {L"1", Text(L"c")}, {L"2", Text(L"d")}}));
}

}  // namespace
