// The INI section store on its own, through Wine's profile functions
// (which cache files: every case has a file of its own): the section a
// store pass leaves, blocks, texts read with room to tell a cut, and texts
// that the file cannot hold as they are.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include <comsupport/ComPtr.h>

#include "FileBytes.h"
#include "GuardedBuffer.h"
#include "ModelSettings.h"
#include "SettingsFileTesting.h"
#include "TestPaths.h"
#include "persistence/KVIniFilePersistence.h"

using comsupport::ComPtr;

namespace {

const wchar_t kSection[] = L"KOVA Framekeep (2)";

ComPtr<IKVPersistence> StoreFor(const std::wstring& path, const wchar_t* section = kSection) {
    return ComPtr<IKVPersistence>(new CKVIniFilePersistence(path.c_str(), section));
}

// The lines of an ANSI file.
std::vector<std::string> Lines(const std::wstring& path) {
    const std::vector<BYTE> bytes = ReadFileBytes(path);
    std::vector<std::string> lines;
    std::string line;
    for (BYTE b : bytes) {
        if (b == '\r') continue;
        if (b == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(b);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::wstring Key(const std::wstring& path, const wchar_t* section, const wchar_t* key) {
    wchar_t text[512] = {};
    GetPrivateProfileStringW(section, key, L"(none)", text, 512, path.c_str());
    return text;
}

class IniStoreTest : public ::testing::Test {
protected:
    void SetUp() override { directory_ = ScratchDirectoryForTest(); }
    std::wstring Path(const wchar_t* name) const { return directory_ + L"\\" + name; }

    std::wstring directory_;
};

// A store pass erases its section before its first value, whatever that
// is: the section then holds exactly the pass's keys, in order, and the
// file's other sections stay.
TEST_F(IniStoreTest, AStorePassErasesItsSectionFirst) {
    const std::wstring path = Path(L"erase.ini");
    ASSERT_TRUE(WriteTextFile(path, std::string("; kept\r\n[Other]\r\na=1\r\n[KOVA Framekeep (2)]\r\nold=1\r\n"
                                                "QFactor=9\r\n")));
    {
        const ComPtr<IKVPersistence> store = StoreFor(path);
        const LONG number = -5;
        ASSERT_EQ(store->Write(&number, 4, L"QFactor", PERSIST_VALUE, VT_I4), S_OK);
        ASSERT_EQ(store->Write(L"C:\\a.bmp", 0, L"FileName", PERSIST_STRING, VT_EMPTY), S_OK);
        ASSERT_EQ(store->Write(L"", 0, L"Empty", PERSIST_STRING, VT_EMPTY), S_OK);
        ASSERT_EQ(store->Write(nullptr, 0, L"Null", PERSIST_STRING, VT_EMPTY), S_OK);
    }
    EXPECT_EQ(Lines(path), (std::vector<std::string>{"; kept", "[Other]", "a=1", "[KOVA Framekeep (2)]", "QFactor=-5",
                                                     "FileName=C:\\a.bmp", "Empty=", "Null="}));

    // A first value that is a block: the section goes all the same.
    const std::wstring blocks = Path(L"blocks.ini");
    ASSERT_TRUE(WriteTextFile(blocks, std::string("[KOVA Framekeep (2)]\r\nold=1\r\nBlock=AAAA\r\n")));
    const ComPtr<IKVPersistence> store = StoreFor(blocks);
    BYTE block[3] = {1, 2, 3};
    EXPECT_EQ(store->Write(block, 3, L"Block", PERSIST_BINARY, VT_EMPTY), E_NOTIMPL);
    EXPECT_EQ(Key(blocks, kSection, L"old"), L"(none)");
    EXPECT_EQ(Key(blocks, kSection, L"Block"), L"(none)");
}

TEST_F(IniStoreTest, ReadsNeverErase) {
    const std::wstring path = Path(L"read.ini");
    ASSERT_TRUE(WriteTextFile(path, std::string("[KOVA Framekeep (2)]\r\nBlock=AAAA\r\nq=12\r\n")));
    const ComPtr<IKVPersistence> store = StoreFor(path);
    BYTE block[3] = {1, 2, 3};
    EXPECT_EQ(store->Read(block, 3, L"Block", PERSIST_BINARY, VT_EMPTY), E_NOTIMPL);
    EXPECT_EQ(store->Read(block, 3, L"NoBlock", PERSIST_BINARY, VT_EMPTY), E_FAIL);
    EXPECT_EQ(block[0], 1);
    LONG number = 0;
    ASSERT_EQ(store->Read(&number, 4, L"Q", PERSIST_VALUE, VT_I4), S_OK) << "keys match without regard to case";
    EXPECT_EQ(number, 12);
    EXPECT_EQ(Key(path, kSection, L"Block"), L"AAAA");
}

// Missing files, sections, keys and empty values: "" for a string, E_FAIL
// for anything else.
TEST_F(IniStoreTest, WhatIsMissing) {
    const std::wstring path = Path(L"missing.ini");
    ASSERT_TRUE(WriteTextFile(path, std::string("[KOVA Framekeep (2)]\r\nempty=\r\n[Other]\r\nq=4\r\n")));
    struct Case {
        std::wstring path;
        const wchar_t* section;
        const wchar_t* key;
    };
    const Case cases[] = {
        {Path(L"no-such.ini"), kSection, L"q"},
        {path, L"No Such Section", L"q"},
        {path, kSection, L"q"},
        {path, kSection, L"empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.key));
        const ComPtr<IKVPersistence> store = StoreFor(c.path, c.section);
        LONG number = 77;
        EXPECT_EQ(store->Read(&number, 4, c.key, PERSIST_VALUE, VT_I4), E_FAIL);
        EXPECT_EQ(number, 77);
        wchar_t name[kPersistStringUnits] = L"kept";
        EXPECT_EQ(store->Read(name, 0, c.key, PERSIST_STRING, VT_EMPTY), S_OK);
        EXPECT_STREQ(name, L"");
    }
    EXPECT_FALSE(FileExistsAt(Path(L"no-such.ini"))) << "reads make no file";
}

// Texts are read with room for one unit more than any text the store keeps:
// one that reaches it is refused, never cut to a name nobody chose, and the
// caller's buffer (which ends at a page nothing may touch) stays as it was.
TEST_F(IniStoreTest, TextsAreReadWithRoomToTell) {
    const std::wstring path = Path(L"long.ini");
    NamedTexts texts = LongStrings();
    texts.emplace_back(L"n300", std::wstring(299, L'0') + L"1");
    ASSERT_TRUE(WriteUtf16File(path, IniSection(kSection, texts)));
    const ComPtr<IKVPersistence> store = StoreFor(path);
    ExpectTheOneStringCapacity(store.Get());
    LONG number = 5;
    EXPECT_EQ(store->Read(&number, 4, L"n300", PERSIST_VALUE, VT_I4), E_FAIL);
    EXPECT_EQ(number, 5);
}

// What a key cannot hold as it is fails its value: the profile functions
// would strip blanks and quotes around it or lose characters the file's
// encoding lacks, and a line break would write lines of its own. A file
// that starts as UTF-16 keeps every character.
TEST_F(IniStoreTest, TextsTheFileCannotHold) {
    const std::wstring ansi = Path(L"ansi.ini");
    const std::wstring wide = Path(L"wide.ini");
    ASSERT_TRUE(WriteUtf16File(wide, L""));
    const std::wstring beyondAnsi = L"C:\\\u5199\u771f\U0001F4F7.bmp";
    struct Case {
        const char* label;
        std::wstring text;
        bool ansiHolds;
        bool wideHolds;
    };
    // clang-format off
    const Case cases[] = {
        {"plain", L"C:\\frames\\a.bmp", true, true},
        {"beyond the code page", beyondAnsi, false, true},
        {"blanks around", L" a ", false, false},
        {"quotes around", L"\"a\"", false, false},
        {"a line feed", L"a\n[Other]\nk=v", false, false},
        {"a carriage return", L"a\r[Other]\rk=v", false, false},
    };
    // clang-format on
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::wstring key = L"k" + std::to_wstring(n++);
        EXPECT_EQ(StoreFor(ansi)->Write(c.text.c_str(), 0, key.c_str(), PERSIST_STRING, VT_EMPTY),
                  c.ansiHolds ? S_OK : E_FAIL);
        EXPECT_EQ(StoreFor(wide)->Write(c.text.c_str(), 0, key.c_str(), PERSIST_STRING, VT_EMPTY),
                  c.wideHolds ? S_OK : E_FAIL);
        if (c.wideHolds) {
            EXPECT_EQ(Key(wide, kSection, key.c_str()), c.text);
        }
    }
    EXPECT_EQ(Key(ansi, L"Other", L"k"), L"(none)") << "no line of a text became a key";
    EXPECT_EQ(Key(wide, L"Other", L"k"), L"(none)");
}

// A value without a name is refused: the profile functions would list the
// section's keys for it, or delete the section.
TEST_F(IniStoreTest, AValueWithoutAName) {
    const std::wstring path = Path(L"nameless.ini");
    ASSERT_TRUE(WriteTextFile(path, std::string("[KOVA Framekeep (2)]\r\nq=12\r\n")));
    const ComPtr<IKVPersistence> store = StoreFor(path);
    wchar_t name[kPersistStringUnits] = L"kept";
    EXPECT_EQ(store->Read(name, 0, nullptr, PERSIST_STRING, VT_EMPTY), E_INVALIDARG);
    EXPECT_EQ(store->Read(name, 0, L"", PERSIST_STRING, VT_EMPTY), E_INVALIDARG);
    EXPECT_STREQ(name, L"kept");
    EXPECT_EQ(store->Write(name, 0, nullptr, PERSIST_STRING, VT_EMPTY), E_INVALIDARG);
    EXPECT_EQ(Key(path, kSection, L"q"), L"12");
}

TEST_F(IniStoreTest, AFileThatCannotBeWritten) {
    const ComPtr<IKVPersistence> store = StoreFor(Path(L"no\\such\\directory.ini"));
    const LONG number = 1;
    EXPECT_EQ(store->Write(&number, 4, L"q", PERSIST_VALUE, VT_I4), E_FAIL);
    EXPECT_EQ(store->Write(&number, 4, L"q", PERSIST_VALUE, VT_I4), E_FAIL);
}

}  // namespace
