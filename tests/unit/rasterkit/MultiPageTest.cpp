// Pages of TIFF, GIF and icon files: appending, replacing, and the files
// that neither may change. What the pages hold is checked by the readers of
// the build machine (FileCases.cpp); here the answers and the page counts.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileBytes.h"
#include "TestPaths.h"
#include "TestPictures.h"
#include "formats/ImageFormats.h"
#include "ToolkitApi.h"

using rasterkit::DescribeFile;
using rasterkit::FileDescription;
using rasterkit::PageOptions;
using rasterkit::SaveImage;

namespace {

const struct Kind {
    const char* name;
    int format;
    int bits;
    const wchar_t* extension;
} kKinds[] = {{"TIFF", 17, 8, L".tif"}, {"GIF", 2, 8, L".gif"}, {"icon", 91, 8, L".ico"}, {"cursor", 92, 4, L".cur"}};

PageOptions Replace(int page) {
    PageOptions options;
    options.replacePage = true;
    options.pageNumber = page;
    return options;
}

int PageCount(const std::wstring& path) {
    FileDescription d;
    return DescribeFile(path.c_str(), &d) == KT_SUCCESS ? d.pages : -1;
}

std::wstring Foreign(const wchar_t* name) { return WindowsPathOf(RASTERKIT_FOREIGN_DIR) + L"\\" + name; }

TEST(RasterkitPages, AppendsPagesAndReplacesThemInPlaceOfTheOld) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-pages");
    const TestPicture photo = Photo(), palette = Palette8();
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const std::wstring path = directory + L"\\pages" + kind.extension;
        const PageOptions append;
        for (int page = 1; page <= 3; ++page) {
            ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), kind.format, kind.bits, 0, photo.View(), &append));
            EXPECT_EQ(page, PageCount(path));
        }
        for (int page : {2, 1, 3}) {
            const PageOptions replace = Replace(page);
            ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), kind.format, kind.bits, 0, palette.View(), &replace));
            EXPECT_EQ(3, PageCount(path));
        }
        // A single-file save starts the file again.
        ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), kind.format, kind.bits, 0, photo.View(), nullptr));
        EXPECT_EQ(1, PageCount(path));
    }
}

TEST(RasterkitPages, MissingPageIsRefusedAndTheFileLeftAsItWas) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-missing-page");
    const TestPicture photo = Photo();
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const std::wstring path = directory + L"\\three" + kind.extension;
        const PageOptions append;
        for (int page = 0; page < 3; ++page) {
            ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), kind.format, kind.bits, 0, photo.View(), &append));
        }
        const std::vector<uint8_t> before = ReadFileBytes(path);
        for (int page : {4, 0, -1}) {
            const PageOptions replace = Replace(page);
            EXPECT_EQ(KT_ERROR_INVALID_PARAMETER,
                      SaveImage(path.c_str(), kind.format, kind.bits, 0, photo.View(), &replace))
                << page;
        }
        EXPECT_EQ(before, ReadFileBytes(path));
        // No file holds no page to replace.
        const std::wstring none = directory + L"\\none" + kind.extension;
        const PageOptions first = Replace(1);
        EXPECT_EQ(KT_ERROR_INVALID_PARAMETER, SaveImage(none.c_str(), kind.format, kind.bits, 0, photo.View(), &first));
        EXPECT_FALSE(FileExistsAt(none));
    }
}

TEST(RasterkitPages, EmptyFileGetsThePageAsItsFirst) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-empty");
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const std::wstring path = directory + L"\\empty" + kind.extension;
        WriteFileBytes(path, {});
        const PageOptions append;
        ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), kind.format, kind.bits, 0, Photo().View(), &append));
        EXPECT_EQ(1, PageCount(path));
    }
}

// An existing file of another kind is not a multi-page file to add to: -9,
// and not a byte of it changes.
TEST(RasterkitPages, FileOfAnotherFormatIsLeftUntouched) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-other-format");
    const wchar_t* others[] = {L"notes.txt", L"pil.png", L"pil3.gif", L"pil3.tif", L"pil.ico", L"pil.bmp"};
    for (const Kind& kind : kKinds) {
        for (const wchar_t* other : others) {
            const std::wstring extension = std::wstring(other).substr(std::wstring(other).find(L'.'));
            if (extension == kind.extension) continue;
            SCOPED_TRACE(std::string(kind.name) + " onto " + std::string(extension.begin(), extension.end()));
            const std::wstring path = directory + L"\\" + other;
            const std::vector<uint8_t> original = ReadFileBytes(Foreign(other));
            ASSERT_FALSE(original.empty());
            WriteFileBytes(path, original);
            const PageOptions append;
            EXPECT_EQ(KT_ERROR_FILE_FORMAT,
                      SaveImage(path.c_str(), kind.format, kind.bits, 0, Photo().View(), &append));
            const PageOptions replace = Replace(1);
            EXPECT_EQ(KT_ERROR_FILE_FORMAT,
                      SaveImage(path.c_str(), kind.format, kind.bits, 0, Photo().View(), &replace));
            EXPECT_EQ(original, ReadFileBytes(path));
        }
    }
    // An icon file is no cursor file, nor the other way round.
    const std::wstring icon = directory + L"\\icon.ico";
    ASSERT_EQ(KT_SUCCESS, SaveImage(icon.c_str(), 91, 8, 0, Photo().View(), nullptr));
    const PageOptions append;
    EXPECT_EQ(KT_ERROR_FILE_FORMAT, SaveImage(icon.c_str(), 92, 8, 0, Photo().View(), &append));
}

TEST(RasterkitPages, PagesOfForeignFilesAreReplacedAndAppended) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-foreign-pages");
    const struct {
        const wchar_t* file;
        int format;
    } files[] = {{L"pil3.tif", 3}, {L"be3.tif", 87}, {L"ffmpeg3.gif", 2}, {L"pil3.gif", 2}};
    for (const auto& f : files) {
        const std::wstring path = directory + L"\\" + f.file;
        ASSERT_TRUE(CopyFileW(Foreign(f.file).c_str(), path.c_str(), FALSE));
        const PageOptions replace = Replace(2), append;
        ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), f.format, 8, 0, Photo().View(), &replace));
        EXPECT_EQ(3, PageCount(path));
        ASSERT_EQ(KT_SUCCESS,
                  SaveImage(path.c_str(), f.format, 24 / (f.format == 2 ? 3 : 1), 0, Noise().View(), &append));
        EXPECT_EQ(4, PageCount(path));
    }
}

// A file that changed between two pages, made anew or by another writer,
// gets the next page after its own last page, not where the earlier file
// ended.
TEST(RasterkitPages, FileChangedBetweenPagesGetsThePageAfterItsOwnLast) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-changed-between-pages");
    const std::wstring path = directory + L"\\changed.tif";
    const PageOptions append;
    const TestPicture photo = Photo(), noise = Noise();
    for (int page = 0; page < 2; ++page)
        ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), 3, 24, 0, photo.View(), &append));
    // Another writer's three pages under the name.
    ASSERT_TRUE(CopyFileW(Foreign(L"pil3.tif").c_str(), path.c_str(), FALSE));
    ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), 3, 24, 0, noise.View(), &append));
    EXPECT_EQ(4, PageCount(path));
    // A single file of this writer, then pages again.
    ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), 3, 24, 0, noise.View(), nullptr));
    ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), 3, 24, 0, photo.View(), &append));
    EXPECT_EQ(2, PageCount(path));
    // The file put back as it was before its last page.
    const std::vector<uint8_t> twoPages = ReadFileBytes(path);
    ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), 3, 24, 0, noise.View(), &append));
    WriteFileBytes(path, twoPages);
    ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), 3, 24, 0, photo.View(), &append));
    EXPECT_EQ(3, PageCount(path));
}

// A larger page widens the GIF's logical screen, so readers show it whole.
TEST(RasterkitPages, GifScreenGrowsWithALargerPage) {
    const std::wstring path = ScratchDirectory(L"rasterkit-gif-screen") + L"\\screen.gif";
    const PageOptions append;
    ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), 2, 8, 0, Photo(40, 50).View(), &append));
    ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), 2, 8, 0, Photo(70, 20).View(), &append));
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_EQ(70, bytes[6] | bytes[7] << 8);
    EXPECT_EQ(50, bytes[8] | bytes[9] << 8);
}

void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    Put16(bytes, at, static_cast<uint16_t>(value));
    Put16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// Existing files made to hurt: TIFF page chains that loop or point past the
// end, entry counts the file cannot hold. Appending and replacing refuse
// them, and the file stays as it was.
TEST(RasterkitPages, HostileTiffChainsAreRefusedAndTheFileLeftAsItWas) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-hostile-tiff");
    const auto tiff = [](size_t size) {
        std::vector<uint8_t> bytes(size, 0);
        bytes[0] = 'I';
        bytes[1] = 'I';
        bytes[2] = 42;
        return bytes;
    };
    std::vector<std::vector<uint8_t>> files;
    std::vector<uint8_t> loop = tiff(40);  // 8 -> 22 -> 8
    Put32(loop, 4, 8);
    Put32(loop, 10, 22);
    Put32(loop, 24, 8);
    files.push_back(loop);
    std::vector<uint8_t> pastTheEnd = tiff(16);
    Put32(pastTheEnd, 4, 0xFFFFFFF0u);
    files.push_back(pastTheEnd);
    std::vector<uint8_t> hugeCount = tiff(16);
    Put32(hugeCount, 4, 8);
    Put16(hugeCount, 8, 0xFFFF);
    files.push_back(hugeCount);
    std::vector<uint8_t> cutLink = tiff(13);
    Put32(cutLink, 4, 8);
    files.push_back(cutLink);
    for (size_t n = 0; n < files.size(); ++n) {
        SCOPED_TRACE(n);
        const std::wstring path = directory + L"\\hostile" + std::to_wstring(n) + L".tif";
        WriteFileBytes(path, files[n]);
        const PageOptions append;
        EXPECT_EQ(KT_ERROR_FILE_FORMAT, SaveImage(path.c_str(), 3, 24, 0, Photo().View(), &append));
        const PageOptions replace = Replace(1);
        EXPECT_NE(KT_SUCCESS, SaveImage(path.c_str(), 3, 24, 0, Photo().View(), &replace));
        EXPECT_EQ(files[n], ReadFileBytes(path));
        EXPECT_EQ(-1, PageCount(path));
    }
}

// An icon directory whose entries all claim the whole file is refused before
// its images are read, and the file stays as it was.
TEST(RasterkitPages, AnIconDirectoryClaimingMoreThanTheFileIsRefused) {
    const std::wstring path = ScratchDirectory(L"rasterkit-hostile-icon") + L"\\claims.ico";
    const unsigned count = 0xFFFF;
    std::vector<uint8_t> bytes(6 + 16 * count + 1024, 0);
    Put16(bytes, 2, 1);
    Put16(bytes, 4, count);
    for (unsigned i = 0; i < count; ++i) Put32(bytes, 6 + 16 * i + 8, static_cast<uint32_t>(bytes.size()));
    WriteFileBytes(path, bytes);
    const PageOptions append;
    EXPECT_EQ(KT_ERROR_FILE_FORMAT, SaveImage(path.c_str(), 91, 8, 0, Photo(16, 16).View(), &append));
    EXPECT_EQ(bytes, ReadFileBytes(path));
}

// A page appended to a file of the earlier GIF version makes it one of the
// later version, whose blocks the delays and the loop mark are.
TEST(RasterkitPages, AnEarlierGifTakesTheLaterVersionWithItsNewPage) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-gif-version");
    const PageOptions append;
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "rewritten");
        const std::wstring path = directory + (inPlace ? L"\\in-place.gif" : L"\\rewritten.gif");
        ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), 2, 8, 0, Photo().View(), nullptr));
        std::vector<uint8_t> bytes = ReadFileBytes(path);
        ASSERT_GE(bytes.size(), 6u);
        bytes[4] = '7';
        WriteFileBytes(path, bytes);
        const PageOptions replace = Replace(1);
        ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), 2, 8, 0, Photo().View(), inPlace ? &append : &replace));
        const std::vector<uint8_t> after = ReadFileBytes(path);
        ASSERT_GE(after.size(), 6u);
        EXPECT_EQ("GIF89a", std::string(after.begin(), after.begin() + 6));
    }
}

}  // namespace
