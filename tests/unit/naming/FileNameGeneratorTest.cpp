// Output names: numbered, extension-corrected and temporary names, and what
// counts as an existing file.
#include <string>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>

#include "TestPaths.h"
#include "filter/FileNameGenerator.h"

using comsupport::UniqueHandle;

namespace {

// Composes output names with CFileNameGenerator, counts with its counter, asks which names are
// taken, makes temporary files and takes paths apart with SplitPath. The table-driven cases plant
// a known name, set a counter, generate once and then compare name, counter and digits, so a
// refusal shows as the planted name still standing. SetCounter writes the inherited m_counter,
// which lets a case start at the counter's upper end without counting up to it. The existence and
// temporary-name tests work on real files.
class Generator : public CFileNameGenerator {
public:
    void SetCounter(LONG counter) { m_counter = counter; }
};

struct ComposeCase {
    const wchar_t* base;
    const wchar_t* extension;
    bool numbered;
    LONG digits;
    LONG counter;
    const wchar_t* expected;  // nullptr: nothing is composed
    LONG counterAfter;
};

const ComposeCase kComposeCases[] = {
    {L"D:\\out\\img.bmp", L".bmp", true, 5, 1, L"D:\\out\\img00001.bmp", 2},
    {L"D:\\out\\img.bmp", L".bmp", true, 3, 1234, L"D:\\out\\img1234.bmp", 1235},
    {L"D:\\out\\img.bmp", L".bmp", true, 0, 7, L"D:\\out\\img7.bmp", 8},
    {L"D:\\out\\img.bmp", L".bmp", true, 10, 5, L"D:\\out\\img0000000005.bmp", 6},
    {L"D:\\out\\img.bmp", L".bmp", true, 5, 999999999, L"D:\\out\\img999999999.bmp", 1000000000},
    {L"D:\\out\\x.tif", L".bmp", true, 5, 1, L"D:\\out\\x00001.bmp", 2},
    // Digit counts from a settings load outside 0..10 act as the nearest.
    {L"D:\\out\\img.bmp", L".bmp", true, 11, 12, L"D:\\out\\img0000000012.bmp", 13},
    {L"D:\\out\\img.bmp", L".bmp", true, -4, 3, L"D:\\out\\img3.bmp", 4},
    {L"D:\\out\\img.bmp", L".bmp", true, 5, 1000000000, nullptr, 1000000000},
    {L"D:\\out\\img.bmp", L".bmp", true, 5, -1, nullptr, -1},
    {L"D:\\out\\scan.TIF", L".tif", false, 5, 1, L"D:\\out\\scan.TIF", 1},
    {L"D:\\out\\scan.TIF", L".bmp", false, 5, 1, L"D:\\out\\scan.TIF.bmp", 1},
    {L"D:\\out\\scan", L".bmp", false, 5, 1, L"D:\\out\\scan.bmp", 1},
    {L"D:\\o.v\\scan", L".bmp", false, 5, 1, L"D:\\o.v\\scan.bmp", 1},
    {L"scan", L".png", false, 5, 1, L"scan.png", 1},
};

class ComposeTest : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeTest, ComposesTheNameOrNothing) {
    const ComposeCase& c = GetParam();
    Generator generator;
    generator.SetDigits(c.digits);
    // Plants a name that a case composing nothing must leave in place. The counter is set after
    // this call, so the case's starting value is what the tested call sees.
    generator.Generate(L"D:\\before.bmp", L"", false, false);
    generator.SetCounter(c.counter);

    const NameState state = generator.Generate(c.base, c.extension, true, c.numbered);

    if (c.expected) {
        // Only NotComposed is ruled out; whichever other state comes back is accepted.
        EXPECT_NE(state, NameState::NotComposed);
        EXPECT_STREQ(generator.GetCurrentName(), c.expected);
    } else {
        EXPECT_EQ(state, NameState::NotComposed);
        EXPECT_STREQ(generator.GetCurrentName(), L"D:\\before.bmp");
    }
    EXPECT_EQ(generator.GetCounter(), c.counterAfter);
    // The digit count reads back as it was set: 11 and -4 act as 10 and 0 in the name but are not
    // rewritten in the generator.
    EXPECT_EQ(generator.GetDigits(), c.digits);
}

INSTANTIATE_TEST_SUITE_P(Names, ComposeTest, ::testing::ValuesIn(kComposeCases),
                         [](const ::testing::TestParamInfo<ComposeCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

TEST(FileNameGenerator, NameThatDoesNotFitIsNotComposed) {
    Generator generator;
    // The number and the extension push this base past 259 characters.
    const std::wstring base = L"D:\\" + std::wstring(251, L'a') + L".bmp";
    // The base alone is 3 + 251 + 4 = 258 characters and would fit; five digits make it 263.
    generator.Generate(L"D:\\before.bmp", L"", false, false);
    EXPECT_EQ(generator.Generate(base.c_str(), L".bmp", true, true), NameState::NotComposed);
    EXPECT_STREQ(generator.GetCurrentName(), L"D:\\before.bmp");
    // A refused name uses up no number.
    EXPECT_EQ(generator.GetCounter(), 1);

    // 3 + 256 = 259 characters, the longest name that is accepted. Appending .bmp would make it
    // 263, so the same base is refused with the extension and taken without it.
    const std::wstring longest = L"D:\\" + std::wstring(256, L'b');
    EXPECT_EQ(generator.Generate(longest.c_str(), L".bmp", true, false), NameState::NotComposed);
    EXPECT_NE(generator.Generate(longest.c_str(), L"", false, false), NameState::NotComposed);
    EXPECT_EQ(std::wstring(generator.GetCurrentName()), longest);
}

TEST(FileNameGenerator, CounterOperations) {
    Generator generator;
    EXPECT_EQ(generator.GetCounter(), 1);
    // The return value is the counter after the step, not before it.
    EXPECT_EQ(generator.IncrementCounter(), 2);
    EXPECT_EQ(generator.IncrementCounter(), 3);
    generator.ResetCounter();
    EXPECT_EQ(generator.GetCounter(), 1);
    EXPECT_EQ(generator.GetDigits(), 5);
}

// A name is taken whenever something is there under it: a directory, or a
// file another program holds open without sharing, counts. Names that
// cannot exist (no such directory, characters no file name may hold) are
// left to the save, which reports why it cannot write.
TEST(FileNameGenerator, NameIsTakenWhenAnythingIsThere) {
    const std::wstring dir = ScratchDirectory(L"naming-exists");
    const std::wstring file = dir + L"\\present.bmp";
    {
        // Closed at the end of the block, so the first checks meet a file that nobody holds.
        // CREATE_NEW fails if the file is already there, so the scratch directory must not contain
        // it.
        UniqueHandle created(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(created.IsValid());
    }
    EXPECT_TRUE(CFileNameGenerator::FileExists(file.c_str()));
    EXPECT_TRUE(CFileNameGenerator::FileExists(dir.c_str()));
    EXPECT_FALSE(CFileNameGenerator::FileExists((dir + L"\\absent.bmp").c_str()));
    EXPECT_FALSE(CFileNameGenerator::FileExists((dir + L"\\no-such-directory\\img.bmp").c_str()));
    EXPECT_FALSE(CFileNameGenerator::FileExists((dir + L"\\a?b.bmp").c_str()));

    // Share mode 0 makes another open for reading fail with a sharing violation, so an existence
    // check that opened the file to read it would wrongly call the name free.
    UniqueHandle held(CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.IsValid());
    EXPECT_TRUE(CFileNameGenerator::FileExists(file.c_str()));

    Generator generator;
    // Takes the name unchanged and reports whether it is already there, whether the file is held
    // or not.
    EXPECT_TRUE(generator.UseBaseName(file.c_str()));
    EXPECT_EQ(std::wstring(generator.GetCurrentName()), file);
    held.Reset();
    EXPECT_TRUE(generator.UseBaseName(file.c_str()));
    EXPECT_FALSE(generator.UseBaseName((dir + L"\\absent.bmp").c_str()));
}

TEST(FileNameGenerator, TemporaryNameIsANewEmptyKvFile) {
    wchar_t buffer[kPathUnits];
    // Success returns the caller's own buffer; failure returns nullptr.
    ASSERT_EQ(CFileNameGenerator::MakeTempName(buffer), buffer);

    wchar_t tempDir[kPathUnits];
    GetTempPathW(kPathUnits, tempDir);
    const std::wstring name = buffer;
    // GetTempPathW ends its result with a backslash, so what follows this prefix is the bare file
    // name.
    EXPECT_EQ(name.compare(0, wcslen(tempDir), tempDir), 0);
    const std::wstring leaf = name.substr(wcslen(tempDir));
    EXPECT_EQ(leaf.compare(0, 2, L"KV"), 0) << "leaf " << std::string(leaf.begin(), leaf.end());
    EXPECT_EQ(leaf.substr(leaf.size() - 4), L".tmp");

    WIN32_FILE_ATTRIBUTE_DATA data;
    // The file must already exist, which is what keeps the name from being handed out twice.
    ASSERT_TRUE(GetFileAttributesExW(buffer, GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 0u);
    DeleteFileW(buffer);
}

TEST(FileNameGenerator, NoTemporaryNameWithoutATemporaryDirectory) {
    const std::wstring missing = ScratchDirectory(L"naming-temp") + L"\\missing";
    // GetTempPathW takes TMP before TEMP and does not check that the directory exists, so both
    // variables point at the missing one.
    SetEnvironmentVariableW(L"TMP", missing.c_str());
    SetEnvironmentVariableW(L"TEMP", missing.c_str());
    wchar_t buffer[kPathUnits];
    EXPECT_EQ(CFileNameGenerator::MakeTempName(buffer), nullptr);
}

TEST(PathParts, SplitsLikeTheRunTime) {
    PathParts parts;
    // Only the last dot of the last component starts the extension. The drive keeps its colon, the
    // directory both its separators and the extension its dot, so the four parts joined give the
    // path back.
    SplitPath(L"D:\\out.d\\img.x.bmp", &parts);
    EXPECT_STREQ(parts.drive, L"D:");
    EXPECT_STREQ(parts.directory, L"\\out.d\\");
    EXPECT_STREQ(parts.name, L"img.x");
    EXPECT_STREQ(parts.extension, L".bmp");

    // Reuses the filled structure: drive and directory must be emptied, not left over from the
    // path before.
    SplitPath(L"pic.png", &parts);
    EXPECT_STREQ(parts.drive, L"");
    EXPECT_STREQ(parts.directory, L"");
    EXPECT_STREQ(parts.name, L"pic");
    EXPECT_STREQ(parts.extension, L".png");

    // Forward slashes separate as backslashes do and are kept as written.
    SplitPath(L"D:/x/shot", &parts);
    EXPECT_STREQ(parts.directory, L"/x/");
    EXPECT_STREQ(parts.name, L"shot");
    EXPECT_STREQ(parts.extension, L"");
}

}  // namespace
