// The XML settings file store on its own, over Wine's MSXML: blocks as
// Base64, the one opening of a store, element names and titles that cannot
// be written, saving (and failing to save) the file, and the path functions
// that make its directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "ComInit.h"
#include "FileBytes.h"
#include "GuardedBuffer.h"
#include "ModelSettings.h"
#include "PersistenceTesting.h"
#include "SettingsFileTesting.h"
#include "TestPaths.h"
#include "persistence/DirectoryTree.h"
#include "persistence/KVPersistenceImpl.h"
#include "persistence/KVXMLFilePersistence.h"

using comsupport::ComPtr;

namespace {

typedef std::vector<BYTE> Bytes;

// The tests pass a title to stores that they write and null to stores that they only read.
ComPtr<CKVXMLFilePersistence> StoreFor(const std::wstring& path, const wchar_t* title = L"KOVA Framekeep (2)") {
    return ComPtr<CKVXMLFilePersistence>(new CKVXMLFilePersistence(path.c_str(), title));
}

class XmlStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // COM was started when the fixture was constructed; a test without it would fail later
        // with less telling errors. The stores are locals of the tests, so they are released
        // before com_ goes.
        ASSERT_EQ(com_.Result(), S_OK);
        directory_ = ScratchDirectoryForTest();
        path_ = directory_ + L"\\settings.xml";
    }

    // An apartment of its own: a thread that starts no COM then has none.
    ComInit com_{COINIT_APARTMENTTHREADED};
    std::wstring directory_;
    std::wstring path_;
};

// ------------------------------------------------------------------ blocks

TEST_F(XmlStoreTest, ABlockIsItsBase64Text) {
    // 55 bytes are 18 groups of three and one byte over, which makes 19 groups of four, or 76
    // characters, with two padding signs at the end. One line break after 72 characters makes 77.
    Bytes block(55);
    // The factor is odd, so these 55 bytes all differ and a shifted or repeated byte shows up. The
    // first are 11, 48 and 85.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<BYTE>(i * 37 + 11);
    {
        const ComPtr<CKVXMLFilePersistence> store = StoreFor(path_);
        ASSERT_EQ(store->Write(block.data(), 55, L"Block", PERSIST_BINARY, VT_EMPTY), S_OK);
        ASSERT_EQ(store->Write(nullptr, 0, L"Empty", PERSIST_BINARY, VT_EMPTY), S_OK);
        ASSERT_EQ(store->SaveDocument(), S_OK);
    }
    const ParsedSettingsFile parsed = ParseSettingsFile(path_);
    ASSERT_EQ(parsed.values.size(), 2u);
    const std::wstring text = parsed.values[0].second;
    ASSERT_EQ(text.size(), 77u);
    // An XML parser hands a line end on as a single line feed, so the break counts as one unit
    // here whichever form the file has.
    EXPECT_EQ(text[72], L'\n');
    EXPECT_EQ(text.substr(75), L"==");
    EXPECT_EQ(parsed.values[1].second, L"") << "a block of no bytes is an empty element";

    const ComPtr<CKVXMLFilePersistence> reader = StoreFor(path_, nullptr);
    // One byte more than the block, to show that the read stops at the size it was given.
    Bytes read(56, 0xCD);
    ASSERT_EQ(reader->Read(read.data(), 55, L"Block", PERSIST_BINARY, VT_EMPTY), S_OK);
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 55), block);
    EXPECT_EQ(read[55], 0xCD);
    // One byte too small: the block is refused and not cut, and nothing is copied.
    Bytes short_(54, 0xCD);
    EXPECT_EQ(reader->Read(short_.data(), 54, L"Block", PERSIST_BINARY, VT_EMPTY), E_FAIL);
    EXPECT_EQ(short_, Bytes(54, 0xCD));
    // An element without bytes does not pass for a short block; it fails like a missing one.
    EXPECT_EQ(reader->Read(short_.data(), 54, L"Empty", PERSIST_BINARY, VT_EMPTY), E_FAIL);
    EXPECT_EQ(reader->Read(short_.data(), 54, L"Missing", PERSIST_BINARY, VT_EMPTY), E_FAIL);
}

// A block read from a file of any origin: a shorter value fills the start of
// the block; a text that cannot be the block's fails it and leaves it as it
// was.
TEST_F(XmlStoreTest, BlocksOfOtherWriters) {
    // TWFu is Base64 for the three bytes 4D 61 6E. Two such groups fill the block of 6, one group
    // fills its first half, and three would need 9 bytes and are refused. The megabyte of text
    // would decode to 786432 bytes.
    struct Case {
        const char* label;
        std::wstring text;
        ULONG size;
        HRESULT hr;
        Bytes block;  // what the block of 6 bytes holds afterwards
    };
    const Bytes untouched(6, 0xCD);
    const Case cases[] = {
        {"exact", L"TWFuTWFu", 6, S_OK, {0x4D, 0x61, 0x6E, 0x4D, 0x61, 0x6E}},
        {"shorter", L"TWFu", 6, S_OK, {0x4D, 0x61, 0x6E, 0xCD, 0xCD, 0xCD}},
        {"lines of two characters", L"TWFu\r\nTWFu", 6, S_OK, {0x4D, 0x61, 0x6E, 0x4D, 0x61, 0x6E}},
        {"longer", L"TWFuTWFuTWFu", 6, E_FAIL, untouched},
        {"a refused character", L"TW*uTWFu", 6, E_FAIL, untouched},
        {"beyond ASCII", L"TWFu\u00c4WFu", 6, E_FAIL, untouched},
        {"a megabyte", std::wstring(1024 * 1024, L'A'), 6, E_FAIL, untouched},
    };
    NamedTexts texts;
    // The names are b0, b1 and so on, since the size is taken before the entry is added. The index
    // therefore links each element to its case.
    for (const Case& c : cases) texts.emplace_back(L"b" + std::to_wstring(texts.size()), c.text);
    ASSERT_TRUE(WriteTextFile(path_, SettingsXml(texts)));
    const ComPtr<CKVXMLFilePersistence> reader = StoreFor(path_, nullptr);
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        // A fresh block for each case, so that bytes of an earlier success cannot stand in for a
        // later one.
        Bytes block = untouched;
        EXPECT_EQ(reader->Read(block.data(), cases[i].size, texts[i].first.c_str(), PERSIST_BINARY, VT_EMPTY),
                  cases[i].hr);
        EXPECT_EQ(block, cases[i].block);
    }
}

// ---------------------------------------------------------- the one opening

TEST_F(XmlStoreTest, AStoreOpensOnceForOneWay) {
    LONG value = 5;
    {
        const ComPtr<CKVXMLFilePersistence> writer = StoreFor(path_);
        ASSERT_EQ(writer->Write(&value, 4, L"v", PERSIST_VALUE, VT_I4), S_OK);
        // The write above opened the store for writing, so even the value just written cannot be
        // read from it. Reading takes a second store on the saved file.
        EXPECT_EQ(writer->Read(&value, 4, L"v", PERSIST_VALUE, VT_I4), E_FAIL);
        ASSERT_EQ(writer->SaveDocument(), S_OK);
    }
    const ComPtr<CKVXMLFilePersistence> reader = StoreFor(path_, nullptr);
    value = 0;
    ASSERT_EQ(reader->Read(&value, 4, L"V", PERSIST_VALUE, VT_I4), S_OK) << "names match without regard to case";
    EXPECT_EQ(value, 5);
    // The other direction: the read has opened this store, and it now refuses to write.
    EXPECT_EQ(reader->Write(&value, 4, L"w", PERSIST_VALUE, VT_I4), E_FAIL);

    // A file that does not load: every later call fails.
    const ComPtr<CKVXMLFilePersistence> missing = StoreFor(directory_ + L"\\missing.xml", nullptr);
    // In a file that loads, a missing string reads as an empty one with S_OK. Here the file itself
    // is missing, so the string must fail and keep its text.
    wchar_t name[kPersistStringUnits] = L"kept";
    EXPECT_EQ(missing->Read(&value, 4, L"v", PERSIST_VALUE, VT_I4), E_FAIL);
    EXPECT_EQ(missing->Read(name, 0, L"FileName", PERSIST_STRING, VT_EMPTY), E_FAIL);
    EXPECT_STREQ(name, L"kept");
    EXPECT_EQ(missing->Write(&value, 4, L"v", PERSIST_VALUE, VT_I4), E_FAIL);
    EXPECT_EQ(missing->SaveDocument(), S_OK) << "a store never written writes nothing";
    EXPECT_FALSE(FileExistsAt(directory_ + L"\\missing.xml"));

    const ComPtr<CKVXMLFilePersistence> unused = StoreFor(directory_ + L"\\unused.xml");
    EXPECT_EQ(unused->SaveDocument(), S_OK);
    // The only entry is the file of the writer: neither the failed store nor the unused one has
    // created anything.
    EXPECT_EQ(DirectoryEntries(directory_), std::vector<std::wstring>{L"settings.xml"});
}

// A value whose name is no XML element name fails alone; the file holds the
// others and loads.
TEST_F(XmlStoreTest, NamesThatAreNoElementNames) {
    const ComPtr<CKVXMLFilePersistence> store = StoreFor(path_);
    LONG value = 7;
    // Besides blanks, markup characters and the empty name, this covers the colon, which XML keeps
    // for namespace prefixes, and a digit, hyphen or dot in first place.
    for (const wchar_t* name : {L"a b", L"1abc", L"", L"x:y", L"<", L"-a", L".a", L"a&b"}) {
        EXPECT_EQ(store->Write(&value, 4, name, PERSIST_VALUE, VT_I4), E_FAIL) << testing::PrintToString(name);
    }
    // Hyphen, dot and digit are allowed after the first character, and letters need not be ASCII.
    for (const wchar_t* name : {L"_kv_ser_ver_", L"a-b.c9", L"\u00e9t\u00e9"}) {
        EXPECT_EQ(store->Write(&value, 4, name, PERSIST_VALUE, VT_I4), S_OK) << testing::PrintToString(name);
    }
    ASSERT_EQ(store->SaveDocument(), S_OK);
    const ParsedSettingsFile parsed = ParseSettingsFile(path_);
    ASSERT_TRUE(parsed.loaded);
    // Exactly the three good values in the order written, so a refused name leaves no element
    // behind.
    EXPECT_EQ(parsed.values, (NamedTexts{{L"_kv_ser_ver_", L"7"}, {L"a-b.c9", L"7"}, {L"\u00e9t\u00e9", L"7"}}));
}

// A title that cannot stand in the file as it is fails every value and
// writes nothing; any other title is the root's.
TEST_F(XmlStoreTest, Titles) {
    // The refused titles contain an apostrophe, a less-than sign or an ampersand; a double quote
    // and a greater-than sign are accepted. Put between apostrophes unescaped, a' b='c would
    // become two attributes. The title a&amp;b would be well formed but would read back as a&b, so
    // it is refused too.
    struct Case {
        std::wstring title;
        bool written;
    };
    // clang-format off
    const Case cases[] = {
        {L"KOVA Framekeep (2)", true}, {L"", true},         {L"a\"b", true},        {L"a>b", true},
        {L"\u5199\u771f", true},        {L"a'b", false},    {L"a' b='c", false},    {L"a<b", false},
        {L"a&b", false},                {L"a&amp;b", false},
    };
    // clang-format on
    CKVPersistenceImpl frontEnd;
    frontEnd.SetVersion(1);
    VersioningScope versioning(true);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.title));
        // A file of its own for each title, so that the file of an accepted title cannot be taken
        // for that of a refused one.
        const std::wstring path = directory_ + L"\\title" + std::to_wstring(n++) + L".xml";
        const ComPtr<CKVXMLFilePersistence> store = StoreFor(path, c.title.c_str());
        LONG value = 1;
        EXPECT_EQ(store->Write(&value, 4, L"v", PERSIST_VALUE, VT_I4), c.written ? S_OK : E_FAIL);
        // The second write shows that a refused title fails the store for good and not just its
        // first value.
        EXPECT_EQ(store->Write(&value, 4, L"w", PERSIST_VALUE, VT_I4), c.written ? S_OK : E_FAIL);
        ModelSettings model;
        // The same title through the front end, which runs a whole pass and saves; the file parsed
        // below comes from this call.
        EXPECT_EQ(frontEnd.SaveToXmlFile(path.c_str(), c.title.c_str(), &model), c.written ? S_OK : E_FAIL);
        const ParsedSettingsFile parsed = ParseSettingsFile(path);
        EXPECT_EQ(parsed.loaded, c.written);
        if (c.written) {
            EXPECT_EQ(parsed.root, L"doc");
            // Comparing the whole list also shows that the title has not broken up into further
            // attributes.
            EXPECT_EQ(parsed.attributes, (NamedTexts{{L"title", c.title}}));
        }
    }
}

// ---------------------------------------------------------------- strings

// The one string capacity; missing and empty strings are "".
TEST_F(XmlStoreTest, Strings) {
    NamedTexts texts = LongStrings();
    texts.emplace_back(L"empty", L"");
    ASSERT_TRUE(WriteTextFile(path_, SettingsXml(texts)));
    const ComPtr<CKVXMLFilePersistence> reader = StoreFor(path_, nullptr);
    // Runs first on the reader, so the reads below also show that the two strings refused for
    // their length do not stop the store.
    ExpectTheOneStringCapacity(reader.Get());
    wchar_t name[kPersistStringUnits] = L"before";
    ASSERT_EQ(reader->Read(name, 0, L"empty", PERSIST_STRING, VT_EMPTY), S_OK);
    EXPECT_STREQ(name, L"");
    // The read before has emptied the buffer. Without a new text, a call that writes nothing would
    // pass the next check.
    wcscpy(name, L"before");
    ASSERT_EQ(reader->Read(name, 0, L"missing", PERSIST_STRING, VT_EMPTY), S_OK);
    EXPECT_STREQ(name, L"");
    LONG value = 3;
    // The same empty element is good as a string but fails as a number, and the number keeps its
    // value.
    EXPECT_EQ(reader->Read(&value, 4, L"empty", PERSIST_VALUE, VT_I4), E_FAIL);
    EXPECT_EQ(value, 3);
}

// ---------------------------------------------------------------- saving

// The file is written after the pass, and a write that fails is the
// operation's answer and leaves no file behind.
TEST_F(XmlStoreTest, SavesThatFail) {
    CKVPersistenceImpl frontEnd;
    frontEnd.SetVersion(1);
    VersioningScope versioning(true);
    ModelSettings model;

    const std::wstring drive = MissingDrive();
    // An empty answer would turn the path below into \settings\x.xml on the current drive, where
    // saving could succeed.
    ASSERT_FALSE(drive.empty());
    const std::wstring onMissingDrive = drive + L"\\settings\\x.xml";
    EXPECT_HRESULT_FAILED(frontEnd.SaveToXmlFile(onMissingDrive.c_str(), L"t", &model));
    EXPECT_FALSE(FileExistsAt(onMissingDrive));

    const std::wstring aDirectory = directory_ + L"\\a-directory";
    ASSERT_TRUE(CreateDirectoryW(aDirectory.c_str(), nullptr));
    // The name is taken by a directory, so no file can be written under it.
    EXPECT_HRESULT_FAILED(frontEnd.SaveToXmlFile(aDirectory.c_str(), L"t", &model));

    std::vector<std::wstring> entries = DirectoryEntries(directory_);
    std::sort(entries.begin(), entries.end());
    // The whole scratch directory is compared, so a partly written file under some other name
    // would be noticed as well.
    EXPECT_EQ(entries, std::vector<std::wstring>{L"a-directory"}) << "nothing left behind";
    EXPECT_TRUE(DirectoryEntries(aDirectory).empty());

    // An existing file is replaced whole.
    ASSERT_TRUE(WriteTextFile(path_, std::string(5000, 'x')));
    // Any of the 5000 characters left behind the new document would make it malformed, and
    // ParseSettingsFile would then return no values.
    ASSERT_EQ(frontEnd.SaveToXmlFile(path_.c_str(), L"t", &model), S_OK);
    EXPECT_EQ(ParseSettingsFile(path_).values, ModelTexts(model.values, 1));
}

// Without COM on the thread there is no parser: the failure is the answer.
TEST_F(XmlStoreTest, AThreadWithoutCom) {
    // Lives on the stack of the test while the thread uses it. The wait without a time limit keeps
    // it alive long enough and lets hr be read afterwards.
    struct Work {
        std::wstring path;
        // Starts as success, so the expected failure code can only come from the thread.
        HRESULT hr = S_OK;
        static DWORD WINAPI Run(void* context) {
            Work* work = static_cast<Work*>(context);
            VersioningScope versioning(true);
            CKVPersistenceImpl frontEnd;
            ModelSettings model;
            work->hr = frontEnd.SaveToXmlFile(work->path.c_str(), L"t", &model);
            return 0;
        }
    } work;
    work.path = path_;
    HANDLE thread = CreateThread(nullptr, 0, Work::Run, &work, 0, nullptr);
    ASSERT_TRUE(thread);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(work.hr, CO_E_NOTINITIALIZED);
    EXPECT_FALSE(FileExistsAt(path_));
}

// --------------------------------------------------------- path functions

TEST(DirectoryPartTest, Table) {
    // The part reaches up to and including the last separator, and either slash counts as one.
    // Without the drive, D: is dropped from the front. D:c.xml has no separator, so even with the
    // drive its part is empty.
    struct Case {
        const wchar_t* path;
        bool withDrive;
        const wchar_t* part;
    };
    const Case cases[] = {
        {L"D:\\a\\b\\c.xml", true, L"D:\\a\\b\\"},
        {L"D:\\a\\b\\c.xml", false, L"\\a\\b\\"},
        {L"c.xml", true, L""},
        {L"D:c.xml", true, L""},
        {L"D:\\a/b", true, L"D:\\a/"},
        {L"D:\\a\\", true, L"D:\\a\\"},
        {L"D:\\a\\", false, L"\\a\\"},
        {L"\\\\srv\\share\\c.xml", true, L"\\\\srv\\share\\"},
        {L"a/b/", false, L"a/b/"},
        {L"", true, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDirectoryPart(c.path, c.withDrive), c.part) << testing::PrintToString(c.path) << c.withDrive;
    }
}

// The cases run in order against one directory. The third builds on the a\b of the first, and the
// second shows that the last component is made without a trailing separator too. The file written
// beforehand blocks the fourth.
TEST(DirectoryTreeTest, Table) {
    const std::wstring root = ScratchDirectoryForTest();
    ASSERT_TRUE(WriteTextFile(root + L"\\file", std::string("in the way")));
    struct Case {
        std::wstring path;
        std::vector<std::wstring> made;  // below the scratch directory
    };
    // clang-format off
    const Case cases[] = {
        {root + L"\\a\\b\\", {L"a", L"a\\b"}},
        {root + L"/c/d", {L"c", L"c\\d"}},
        {root + L"\\a\\b\\e\\", {L"a\\b\\e"}},
        {root + L"\\file\\g\\", {}},
        {L"rel\\sub\\", {L"rel", L"rel\\sub"}},
        {L"", {}},
    };
    // clang-format on
    wchar_t previous[MAX_PATH];
    ASSERT_TRUE(GetCurrentDirectoryW(MAX_PATH, previous));
    // The relative case resolves against the current directory, so it has to be the scratch
    // directory during the loop.
    ASSERT_TRUE(SetCurrentDirectoryW(root.c_str()));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        CreateDirectoryTree(c.path);
        for (const std::wstring& made : c.made) {
            const DWORD attributes = GetFileAttributesW((root + L"\\" + made).c_str());
            // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be
            // ruled out before that bit is tested.
            EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                << testing::PrintToString(made);
        }
    }
    // The current directory belongs to the whole process, so later tests would inherit it. The
    // checks in the loop are EXPECTs, which do not leave the function before this line.
    SetCurrentDirectoryW(previous);
    EXPECT_FALSE(FileExistsAt(root + L"\\file\\g"));
    std::vector<std::wstring> entries = DirectoryEntries(root);
    std::sort(entries.begin(), entries.end());
    // The top level holds just these four names, so neither the blocked path nor the empty one has
    // made a directory elsewhere in it.
    EXPECT_EQ(entries, (std::vector<std::wstring>{L"a", L"c", L"file", L"rel"}));
}

}  // namespace
