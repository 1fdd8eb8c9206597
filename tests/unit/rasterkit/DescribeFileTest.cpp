// DescribeFile on files of other writers, and its errors.
#include <windows.h>

#include <gtest/gtest.h>

#include "FileBytes.h"
#include "TestPaths.h"
#include "formats/ImageFormats.h"
#include "ToolkitApi.h"

using rasterkit::DescribeFile;
using rasterkit::FileDescription;

namespace {

// Returned by value, so the c_str() pointers taken from it in the tests live only until the end of
// the statement that uses them.
std::wstring Foreign(const wchar_t* name) { return WindowsPathOf(RASTERKIT_FOREIGN_DIR) + L"\\" + name; }

TEST(RasterkitDescribe, FilesOfOtherWriters) {
    // One row per file; pages counts the whole file, while the width, height and depth are single
    // values even where a file holds several pages.
    const struct {
        const wchar_t* file;
        int pages, format, width, height, bits;
    } files[] = {
        {L"pil3.tif", 3, 17, 20, 10, 24},    {L"be3.tif", 3, 3, 20, 10, 24},      {L"ffmpeg3.gif", 3, 2, 48, 32, 8},
        {L"pil3.gif", 3, 2, 48, 32, 8},      {L"long_mark.gif", 3, 2, 48, 32, 8}, {L"pil.png", 1, 75, 30, 20, 24},
        {L"pil4.png", 1, 75, 30, 20, 4},     {L"ffmpeg.png", 1, 75, 30, 20, 24},  {L"pil.bmp", 1, 6, 30, 20, 24},
        {L"pil8.bmp", 1, 6, 30, 20, 8},      {L"ffmpeg.bmp", 1, 6, 30, 20, 24},   {L"pil.jpg", 1, 10, 30, 20, 24},
        {L"pil_grey.jpg", 1, 10, 30, 20, 8}, {L"pil.tga", 1, 4, 30, 20, 24},      {L"pil_rle.tga", 1, 262, 30, 20, 24},
        {L"ffmpeg.tga", 1, 4, 30, 20, 24},   {L"pil.ico", 2, 91, 16, 16, 24},  // RGB PNG images
        {L"pil.pgm", 1, 105, 30, 20, 8},     {L"pil.ppm", 1, 107, 30, 20, 24},    {L"pil.pbm", 1, 103, 30, 20, 1},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(std::wstring(f.file).c_str());
        FileDescription d;
        // ASSERT, because the fields compared below mean nothing after a failed call; it ends the
        // test, so later rows go unchecked.
        ASSERT_EQ(KT_SUCCESS, DescribeFile(Foreign(f.file).c_str(), &d));
        EXPECT_EQ(f.pages, d.pages);
        EXPECT_EQ(f.format, d.formatId);
        EXPECT_EQ(f.width, d.width);
        EXPECT_EQ(f.height, d.height);
        EXPECT_EQ(f.bits, d.bitsPerPixel);
    }
}

TEST(RasterkitDescribe, AnswersWhyAFileCannotBeDescribed) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-describe");
    const std::wstring held = directory + L"\\held.png";
    // A scratch copy is locked below, so the shared source file stays usable. FALSE lets the copy
    // replace one already there.
    ASSERT_TRUE(CopyFileW(Foreign(L"pil.png").c_str(), held.c_str(), FALSE));
    const struct {
        const char* what;
        std::wstring path;
        int expected;
    } cases[] = {
        {"missing file", directory + L"\\missing.tif", KT_ERROR_FILE_NOT_FOUND},
        {"missing directory", directory + L"\\missing\\a.gif", KT_ERROR_FILE_NOT_FOUND},
        {"empty file", Foreign(L"empty.bin"), KT_ERROR_FILE_FORMAT},
        {"text file", Foreign(L"notes.txt"), KT_ERROR_FILE_FORMAT},
        {"a directory", directory, KT_ERROR_FILE_OPEN},
        {"in use, shared with nobody", held, KT_ERROR_FILE_OPEN},
    };
    // Share mode 0 makes other opens of held.png fail until CloseHandle, so the handle must stay
    // open for the whole loop.
    HANDLE holder = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    for (const auto& c : cases) {
        FileDescription d;
        // The 7 is a marker: finding 0 afterwards shows that DescribeFile itself clears the
        // description when it fails.
        d.pages = 7;
        EXPECT_EQ(c.expected, DescribeFile(c.path.c_str(), &d)) << c.what;
        EXPECT_EQ(0, d.pages) << c.what;
    }
    // Released first, so that the lock cannot be the reason for the error expected from the null
    // description.
    CloseHandle(holder);
    EXPECT_EQ(KT_ERROR_INVALID_PARAMETER, DescribeFile(held.c_str(), nullptr));
    FileDescription d;
    EXPECT_EQ(KT_ERROR_INVALID_FILENAME, DescribeFile(nullptr, &d));
    // A file whose page chain runs in a circle is no TIFF to count.
    std::vector<uint8_t> looped = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 8, 0, 0, 0};
    // Bytes 4 to 7 put the first directory at offset 8. There a count of 0 is followed by the next
    // offset, again 8, so the directory names itself as its successor.
    WriteFileBytes(directory + L"\\looped.tif", looped);
    EXPECT_EQ(KT_ERROR_FILE_FORMAT, DescribeFile((directory + L"\\looped.tif").c_str(), &d));
}

}  // namespace
