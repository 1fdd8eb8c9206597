// SaveImage's answers: what it accepts, what it refuses and what it leaves
// on disk in each case.
#include <windows.h>

#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "FileBytes.h"
#include "TestPaths.h"
#include "TestPictures.h"
#include "formats/ImageFormats.h"
#include "ToolkitApi.h"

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
                ASSERT_FALSE(FileExistsAt(path)) << format << " at " << bits;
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
    const std::vector<uint8_t> big = ReadFileBytes(path);
    ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), 6, 24, 0, Photo(5, 3).View(), nullptr));
    const std::vector<uint8_t> small = ReadFileBytes(path);
    EXPECT_EQ(size_t(14 + 40 + 16 * 3), small.size());

    // In use by someone who shares it with nobody: -14, and the file stays.
    HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    EXPECT_EQ(KT_ERROR_FILE_OPEN, SaveImage(path.c_str(), 6, 24, 0, Noise().View(), nullptr));
    const PageOptions append;
    EXPECT_EQ(KT_ERROR_FILE_OPEN, SaveImage(path.c_str(), 3, 24, 0, Noise().View(), &append));
    CloseHandle(holder);
    EXPECT_EQ(small, ReadFileBytes(path));
    // A directory of that name is no file to replace.
    ASSERT_TRUE(CreateDirectoryW((directory + L"\\taken.png").c_str(), nullptr));
    EXPECT_EQ(KT_ERROR_FILE_OPEN, SaveImage((directory + L"\\taken.png").c_str(), 75, 24, 0, Photo().View(), nullptr));
    EXPECT_EQ(std::vector<std::wstring>{L"frame.bmp"}, FilesIn(directory));
}

// Memory that ends where `length` does: the page after it cannot be read,
// so that reading one byte too far faults.
class EdgeMemory {
public:
    explicit EdgeMemory(const std::vector<uint8_t>& bytes) {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        const size_t page = system.dwPageSize;
        const size_t committed = (bytes.size() + page - 1) / page * page;
        m_memory =
            static_cast<uint8_t*>(VirtualAlloc(nullptr, committed + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (!m_memory) return;
        DWORD old = 0;
        VirtualProtect(m_memory + committed, page, PAGE_NOACCESS, &old);
        m_bits = m_memory + committed - bytes.size();
        if (!bytes.empty()) std::memcpy(m_bits, bytes.data(), bytes.size());
    }
    ~EdgeMemory() {
        if (m_memory) VirtualFree(m_memory, 0, MEM_RELEASE);
    }
    EdgeMemory(const EdgeMemory&) = delete;
    EdgeMemory& operator=(const EdgeMemory&) = delete;
    const uint8_t* Bits() const { return m_bits; }

private:
    uint8_t* m_memory = nullptr;
    uint8_t* m_bits = nullptr;
};

void Put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The Windows bitmap of a complete picture at its own depth, as the format
// has it: headers, the palette with its reserved bytes zero (a grey ramp
// for an 8-bit picture without one), then the picture's rows with their
// padding, the reserved byte of 32-bit pixels and the top bit of 5-5-5
// pixels zero.
std::vector<uint8_t> OwnDepthBitmap(const Image& image, const std::vector<uint8_t>& rows) {
    const int bits = image.bitsPerPixel;
    const size_t stride = (static_cast<size_t>(image.width) * bits + 31) / 32 * 4;
    const size_t used = static_cast<size_t>(image.width) * bits / 8;
    std::vector<RGBQUAD> palette;
    if (bits == 8) {
        if (image.palette) {
            palette.assign(image.palette, image.palette + image.paletteEntries);
        } else {
            for (int i = 0; i < 256; ++i) palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i), 0});
        }
    }
    const size_t offset = 14 + 40 + palette.size() * 4;
    std::vector<uint8_t> file = {'B', 'M'};
    Put32(file, static_cast<uint32_t>(offset + stride * image.height));
    Put32(file, 0);
    Put32(file, static_cast<uint32_t>(offset));
    Put32(file, 40);
    Put32(file, image.width);
    Put32(file, image.height);
    Put16(file, 1);
    Put16(file, bits);
    Put32(file, 0);
    Put32(file, static_cast<uint32_t>(stride * image.height));
    Put32(file, 2835);
    Put32(file, 2835);
    Put32(file, static_cast<uint32_t>(palette.size()));
    Put32(file, 0);
    for (const RGBQUAD& q : palette) file.insert(file.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, 0});
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = rows.data() + y * stride;
        for (size_t i = 0; i < stride; ++i) {
            uint8_t v = i < used ? row[i] : 0;
            if (bits == 16 && i % 2 == 1) v &= 0x7F;
            if (bits == 32 && i % 4 == 3) v = 0;
            file.push_back(v);
        }
    }
    return file;
}

// A bitmap of the picture's own depth holds the picture's rows: whatever
// the caller left in the padding, the reserved bytes or the top bits of its
// pixels, the file has them zero, and nothing past the picture is read.
TEST(RasterkitSave, BitmapsAtTheirOwnDepthHoldThePicturesRowsWithTheSpareBitsClear) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-own-depth");
    std::vector<RGBQUAD> palette;
    for (int i = 0; i < 12; ++i) palette.push_back({uint8_t(i * 20), uint8_t(250 - i * 7), uint8_t(i * 13), 0x77});
    uint32_t seed = 7;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    for (int bits : {8, 16, 24, 32}) {
        for (int width : {5, 6, 640}) {
            for (bool stray : {false, true}) {
                for (bool ownPalette : {true, false}) {
                    if (bits != 8 && !ownPalette) continue;
                    const int height = width == 640 ? 480 : 3;
                    const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
                    const size_t used = static_cast<size_t>(width) * bits / 8;
                    std::vector<uint8_t> rows(stride * height);
                    for (size_t i = 0; i < rows.size(); ++i) {
                        const size_t at = i % stride;
                        uint8_t v = next();
                        if (bits == 8 && ownPalette) v %= 12;
                        const bool spare =
                            at >= used || (bits == 16 && at % 2 == 1 && (v & 0x80)) || (bits == 32 && at % 4 == 3);
                        if (spare && !stray) v = bits == 16 && at < used ? v & 0x7F : 0;
                        rows[i] = v;
                    }
                    const EdgeMemory memory(rows);
                    Image image;
                    image.width = width;
                    image.height = height;
                    image.bitsPerPixel = bits;
                    image.bits = memory.Bits();
                    image.length = rows.size();
                    if (bits == 8 && ownPalette) {
                        image.palette = palette.data();
                        image.paletteEntries = static_cast<int>(palette.size());
                    }
                    const std::wstring path = directory + L"\\b" + std::to_wstring(bits) + L"_" +
                                              std::to_wstring(width) + (stray ? L"_stray" : L"_clean") +
                                              (ownPalette ? L"" : L"_grey") + L".bmp";
                    SCOPED_TRACE(std::string(path.begin(), path.end()));
                    ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), 6, bits, 0, image, nullptr));
                    EXPECT_EQ(OwnDepthBitmap(image, rows), ReadFileBytes(path));
                }
            }
        }
    }
}

// Indexes past the end of an 8-bit picture's palette are no colour of it:
// the file shows them black, and every index it holds is within its own
// palette.
TEST(RasterkitSave, EightBitIndexesPastThePaletteAreWrittenBlack) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-past-palette");
    const std::vector<RGBQUAD> palette = {{10, 20, 30, 0}, {200, 100, 50, 0}, {0, 255, 0, 0}, {90, 90, 90, 0}};
    const int width = 9, height = 4;
    const size_t stride = 12;
    std::vector<uint8_t> rows(stride * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) rows[y * stride + x] = static_cast<uint8_t>((x + y) % 7);
    }
    Image image;
    image.width = width;
    image.height = height;
    image.bitsPerPixel = 8;
    image.bits = rows.data();
    image.length = rows.size();
    image.palette = palette.data();
    image.paletteEntries = static_cast<int>(palette.size());
    const std::wstring path = directory + L"\\past.bmp";
    ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), 6, 8, 0, image, nullptr));
    const std::vector<uint8_t> file = ReadFileBytes(path);
    ASSERT_GE(file.size(), 54u);
    uint32_t colours = 0, offset = 0;
    std::memcpy(&colours, file.data() + 46, 4);
    std::memcpy(&offset, file.data() + 10, 4);
    ASSERT_LE(colours, 256u);
    ASSERT_EQ(54 + colours * 4, offset);
    ASSERT_EQ(offset + stride * height, file.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t index = file[offset + y * stride + x];
            ASSERT_LT(index, colours) << x << "," << y;
            const uint8_t* entry = file.data() + 54 + index * 4;
            const uint8_t source = rows[y * stride + x];
            const RGBQUAD expected = source < palette.size() ? palette[source] : RGBQUAD{0, 0, 0, 0};
            EXPECT_EQ(expected.rgbBlue, entry[0]) << x << "," << y;
            EXPECT_EQ(expected.rgbGreen, entry[1]) << x << "," << y;
            EXPECT_EQ(expected.rgbRed, entry[2]) << x << "," << y;
        }
    }
}

// A save whose writing fails leaves nothing it began: no new file under a
// name that was free, the old file under a name that was taken, and no
// temporary file. Rows that cannot be read make the write itself fail: a
// 24-bit picture without padding is handed to the file as it lies.
TEST(RasterkitSave, FailedWriteLeavesNoNewFileAndTheOldOneAsItWas) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-failed-write");
    const int width = 640, height = 480;
    const size_t length = static_cast<size_t>(width) * 3 * height;
    uint8_t* memory = static_cast<uint8_t*>(VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, memory);
    std::memset(memory, 0x3C, length);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(memory + length / 2, length / 2, PAGE_NOACCESS, &old));
    Image image;
    image.width = width;
    image.height = height;
    image.bitsPerPixel = 24;
    image.bits = memory;
    image.length = length;

    const std::wstring fresh = directory + L"\\fresh.bmp";
    EXPECT_EQ(KT_ERROR_FILE_WRITE, SaveImage(fresh.c_str(), 6, 24, 0, image, nullptr));
    EXPECT_FALSE(FileExistsAt(fresh));

    const std::wstring taken = directory + L"\\taken.bmp";
    ASSERT_EQ(KT_SUCCESS, SaveImage(taken.c_str(), 6, 24, 0, Photo(5, 3).View(), nullptr));
    const std::vector<uint8_t> before = ReadFileBytes(taken);
    EXPECT_EQ(KT_ERROR_FILE_WRITE, SaveImage(taken.c_str(), 6, 24, 0, image, nullptr));
    EXPECT_EQ(before, ReadFileBytes(taken));
    EXPECT_EQ(std::vector<std::wstring>{L"taken.bmp"}, FilesIn(directory));
    VirtualFree(memory, 0, MEM_RELEASE);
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

// A grey JPEG is the colour file's luminance scan coded again; a scan that
// ends exactly on its last byte is complete, not cut short.
TEST(RasterkitSave, GreyJpegOfAnySmallNoisyPictureIsWritten) {
    const std::wstring directory = ScratchDirectory(L"rasterkit-grey-jpeg");
    int failures = 0;
    for (int width = 1; width <= 40; width += 3) {
        for (int height = 1; height <= 40; height += 3) {
            for (int quality : {2, 60, 255}) {
                const TestPicture picture = Noise(width, height);
                const std::wstring path = directory + L"\\noise.jpg";
                const int result = rasterkit::SaveImage(path.c_str(), 10, 8, quality, picture.View(), nullptr);
                if (result != KT_SUCCESS) {
                    ++failures;
                    ADD_FAILURE() << width << " x " << height << " at " << quality << ": " << result;
                    continue;
                }
                rasterkit::FileDescription description;
                ASSERT_EQ(rasterkit::DescribeFile(path.c_str(), &description), KT_SUCCESS);
                EXPECT_EQ(description.width, width);
                EXPECT_EQ(description.height, height);
                EXPECT_EQ(description.bitsPerPixel, 8);
            }
        }
    }
    EXPECT_EQ(failures, 0);
}
