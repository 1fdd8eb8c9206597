// SaveImage's answers: what it accepts, what it refuses and what it leaves
// on disk in each case.
#include <windows.h>

#include <thread>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "TestPaths.h"
#include "TestPictures.h"
#include "formats/ImageFormats.h"
#include "toolkit/ToolkitApi.h"

using rasterkit::CanSave;
using rasterkit::DescribeFile;
using rasterkit::FileDescription;
using rasterkit::Image;
using rasterkit::PageOptions;
using rasterkit::SaveImage;

namespace {

// Every format id and depth: what CanSave accepts is written and read back
// as such; everything else answers -16 and leaves no file.
TEST(RasterkitSave, WritesExactlyTheFormatsAndDepthsItAccepts) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-accepted");
    const TestPicture photo = Photo();
    const PageOptions append;
    size_t accepted = 0;
    for (int format = -1; format <= 400; ++format) {
        for (int bits : {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 15, 16, 24, 32, 48, 64}) {
            const std::wstring path =
                directory + L"\\f" + std::to_wstring(format) + L"_" + std::to_wstring(bits) + L".img";
            const int result = SaveImage(path.c_str(), format, bits, 0, photo.View(), nullptr);
            if (!CanSave(format, bits)) {
                ASSERT_EQ(KT_ERROR_FEATURE_NOT_AVAILABLE, result) << format << " at " << bits;
                ASSERT_EQ(KT_ERROR_FEATURE_NOT_AVAILABLE,
                          SaveImage(path.c_str(), format, bits, 0, photo.View(), &append));
                ASSERT_FALSE(Exists(path)) << format << " at " << bits;
                continue;
            }
            ++accepted;
            ASSERT_EQ(KT_SUCCESS, result) << format << " at " << bits;
            FileDescription d;
            ASSERT_EQ(KT_SUCCESS, DescribeFile(path.c_str(), &d)) << format << " at " << bits;
            const int describedAs = (format == 21 || format == 23) ? 10 : format;  // JPEG sub-types are JPEG
            EXPECT_EQ(describedAs, d.formatId) << format << " at " << bits;
            EXPECT_EQ(1, d.pages) << format << " at " << bits;
            EXPECT_EQ(photo.width, d.width) << format << " at " << bits;
            EXPECT_EQ(photo.height, d.height) << format << " at " << bits;
            EXPECT_EQ(bits, d.bitsPerPixel) << format << " at " << bits;
        }
    }
    // Win BMP 6, RLE 2, OS/2 4 + 4, icon and cursor 4 + 4, PNG 5, JPEG 2 x 3,
    // TIFF 5 x 3, GIF 8, TGA 4 + 4, Netpbm 6.
    EXPECT_EQ(72u, accepted);
    // Nothing else is left behind, temporary files included.
    EXPECT_EQ(accepted, FilesIn(directory).size());
}

struct Failure {
    const char* what;
    const wchar_t* file;  // in the scratch directory; a missing directory where it says so
    int format, bits, qFactor;
    int width, height, pictureBits;
    bool multiPage;
    int expected;
};

TEST(RasterkitSave, RefusesWhatItCannotWriteAndLeavesNoFile) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-refused");
    const Failure failures[] = {
        {"missing directory", L"missing\\a.bmp", 6, 24, 0, 8, 8, 24, false, KT_ERROR_FILE_OPEN},
        {"missing directory, TIFF page", L"missing\\a.tif", 3, 24, 0, 8, 8, 24, true, KT_ERROR_FILE_OPEN},
        {"missing directory, GIF page", L"missing\\a.gif", 2, 8, 0, 8, 8, 24, true, KT_ERROR_FILE_OPEN},
        {"missing directory, icon page", L"missing\\a.ico", 91, 8, 0, 8, 8, 24, true, KT_ERROR_FILE_OPEN},
        {"missing directory, JPEG", L"missing\\a.jpg", 10, 24, 0, 8, 8, 24, false, KT_ERROR_FILE_OPEN},
        {"no width", L"a.bmp", 6, 24, 0, 0, 8, 24, false, KT_ERROR_INVALID_SIZE},
        {"negative height", L"a.png", 75, 24, 0, 8, -3, 24, false, KT_ERROR_INVALID_SIZE},
        {"too wide", L"a.tif", 3, 24, 0, 70000, 1, 24, false, KT_ERROR_INVALID_SIZE},
        {"too many pixels", L"a.tif", 3, 8, 0, 65535, 65535, 8, false, KT_ERROR_INVALID_SIZE},
        {"icon over 256", L"a.ico", 91, 24, 0, 257, 8, 24, false, KT_ERROR_INVALID_SIZE},
        {"picture of 2 bits", L"a.bmp", 6, 24, 0, 8, 8, 2, false, KT_ERROR_INVALID_BITS_PER_PIXEL},
        {"picture of 0 bits", L"a.gif", 2, 8, 0, 8, 8, 0, false, KT_ERROR_INVALID_BITS_PER_PIXEL},
        {"picture of 12 bits", L"a.png", 75, 8, 0, 8, 8, 12, false, KT_ERROR_INVALID_BITS_PER_PIXEL},
        {"quality factor 1", L"a.jpg", 10, 24, 1, 8, 8, 24, false, KT_ERROR_INVALID_QFACTOR},
        {"quality factor 256", L"a.jpg", 23, 24, 256, 8, 8, 24, false, KT_ERROR_INVALID_QFACTOR},
        {"quality factor -10", L"a.jpg", 21, 8, -10, 8, 8, 24, false, KT_ERROR_INVALID_QFACTOR},
        {"unknown format first", L"a.bmp", 5, 24, 0, 0, 8, 2, false, KT_ERROR_FEATURE_NOT_AVAILABLE},
        {"empty name", L"", 6, 24, 0, 8, 8, 24, false, KT_ERROR_INVALID_FILENAME},
    };
    std::vector<uint8_t> pixels(64 * 8 * 4, 0x55);
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        Image image;
        image.width = f.width;
        image.height = f.height;
        image.bitsPerPixel = f.pictureBits;
        image.bits = pixels.data();
        image.length = pixels.size();
        const PageOptions pages;
        const std::wstring path = *f.file ? directory + L"\\" + f.file : std::wstring();
        EXPECT_EQ(f.expected,
                  SaveImage(path.c_str(), f.format, f.bits, f.qFactor, image, f.multiPage ? &pages : nullptr));
    }
    EXPECT_TRUE(FilesIn(directory).empty());
    EXPECT_EQ(KT_ERROR_INVALID_FILENAME, SaveImage(nullptr, 6, 24, 0, Photo().View(), nullptr));
}

TEST(RasterkitSave, QualityFactorsOfTheToolkitRangeAndTheDefaultsAreAccepted) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-quality");
    for (int q : {0, -1, -9, 2, 100, 255}) {
        const std::wstring path = directory + L"\\q" + std::to_wstring(q + 10) + L".jpg";
        EXPECT_EQ(KT_SUCCESS, SaveImage(path.c_str(), 10, 24, q, Photo().View(), nullptr)) << q;
    }
    // Other formats have no quality factor to check.
    EXPECT_EQ(KT_SUCCESS, SaveImage((directory + L"\\a.png").c_str(), 75, 24, 1000, Photo().View(), nullptr));
}

// A save replaces the file of that name as a whole; one that fails leaves
// it as it was.
TEST(RasterkitSave, ReplacesAWholeFileAndKeepsItWhenTheSaveFails) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-replace");
    const std::wstring path = directory + L"\\frame.bmp";
    ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), 6, 24, 0, Noise().View(), nullptr));
    const std::vector<uint8_t> big = ReadBytes(path);
    ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), 6, 24, 0, Photo(5, 3).View(), nullptr));
    const std::vector<uint8_t> small = ReadBytes(path);
    EXPECT_EQ(size_t(14 + 40 + 16 * 3), small.size());

    // In use by someone who shares it with nobody: -14, and the file stays.
    HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    EXPECT_EQ(KT_ERROR_FILE_OPEN, SaveImage(path.c_str(), 6, 24, 0, Noise().View(), nullptr));
    const PageOptions append;
    EXPECT_EQ(KT_ERROR_FILE_OPEN, SaveImage(path.c_str(), 3, 24, 0, Noise().View(), &append));
    CloseHandle(holder);
    EXPECT_EQ(small, ReadBytes(path));
    // A directory of that name is no file to replace.
    ASSERT_TRUE(CreateDirectoryW((directory + L"\\taken.png").c_str(), nullptr));
    EXPECT_EQ(KT_ERROR_FILE_OPEN, SaveImage((directory + L"\\taken.png").c_str(), 75, 24, 0, Photo().View(), nullptr));
    EXPECT_EQ(std::vector<std::wstring>{L"frame.bmp"}, FilesIn(directory));
}

// Two graphs may save at the same time, into the same directory.
TEST(RasterkitSave, ThreadsSavingAtOnceDoNotDisturbEachOther) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-threads");
    const TestPicture photo = Photo(), noise = Noise();
    const int formats[] = {6, 75, 17, 2};
    std::vector<int> results(4 * 20, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const std::wstring path = directory + L"\\t" + std::to_wstring(t) + L"_" + std::to_wstring(i);
                const PageOptions append;
                // Every other save adds a page to the thread's own file.
                results[t * 20 + i] = i % 2 ? SaveImage((path + L".x").c_str(), formats[t], 8, 0, noise.View(), nullptr)
                                            : SaveImage((directory + L"\\pages" + std::to_wstring(t)).c_str(),
                                                        t % 2 ? 3 : 2, 8, 0, photo.View(), &append);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(KT_SUCCESS, results[i]) << i;
    EXPECT_EQ(4u * 10 + 4, FilesIn(directory).size());
    for (int t = 0; t < 4; ++t) {
        FileDescription d;
        ASSERT_EQ(KT_SUCCESS, DescribeFile((directory + L"\\pages" + std::to_wstring(t)).c_str(), &d));
        EXPECT_EQ(10, d.pages);
    }
}

}  // namespace
