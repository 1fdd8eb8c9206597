// Saving through the file module of each toolkit version: real files of the
// writers, single and multi-page, and the file information read back at the
// version's offsets. The files are checked here by their own bytes.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "KitModules.h"
#include "TestPaths.h"

namespace {

// Saves frames through a toolkit's file module and checks the files, running the whole suite once
// for each version in kKitVersions. The fixture builds a Kit for the version under test, and its
// layout gives the sizes and offsets of the structures the helpers fill and read. SavePage writes
// a page of a multi-page file and Pages asks the toolkit how many it finds. TiffPageWidths and
// ReadGif parse the same bytes on their own, so the writer is not judged by its own reader alone.
class KitSaving : public ::testing::TestWithParam<int> {
protected:
    // A fatal failure in SetUp keeps googletest from running the test body, so no test calls into
    // a kit that did not load.
    void SetUp() override { ASSERT_TRUE(kit.Loaded()) << "kit v" << GetParam(); }

    // The version becomes part of the directory name, as in kit-bmp-v16, so that runs of different
    // versions do not find each other's files.
    std::wstring Scratch(const wchar_t* name) const {
        return ScratchDirectory((std::wstring(name) + L"-v" + std::to_wstring(kit.version)).c_str());
    }

    // The version's FILEINFO of `path`, with the answer of K_FileInfo.
    std::vector<uint8_t> Describe(const std::wstring& path, int* result) const {
        // Zero filling makes a field that the toolkit leaves alone read as 0. The check of the
        // unused page offset in the BMP test depends on this.
        std::vector<uint8_t> info(kit.layout.fileInfoSize, 0);
        // The structure states its own size in its first word, besides the size passed as an
        // argument.
        SetWord(info.data(), 0, kit.layout.fileInfoSize);
        *result = kit.FileInfo(path.c_str(), info.data(), kit.layout.fileInfoSize, kFileInfoPages, nullptr);
        return info;
    }
    // A failed description gives -1, which cannot be mistaken for a page count, so comparisons
    // with an expected count fail as they should.
    int Pages(const std::wstring& path) const {
        int result = 0;
        const std::vector<uint8_t> info = Describe(path, &result);
        return result == KT_SUCCESS ? static_cast<int>(Word(info.data(), kit.layout.totalPagesOffset)) : -1;
    }
    // The save options as the filter fills them for a multi-page frame.
    std::vector<uint8_t> Options(DWORD flags, int page) const {
        std::vector<uint8_t> options(kit.layout.saveFileOptionSize, 0);
        // The defaults come first and the two fields after them, so that filling in the defaults
        // cannot undo the caller's flags and page number. EXPECT is used because the fatal ASSERT
        // macros need a function returning void.
        EXPECT_EQ(KT_SUCCESS, kit.GetDefaultSaveFileOption(options.data(), kit.layout.saveFileOptionSize));
        SetWord(options.data(), kSaveFlagsOffset, flags);
        SetWord(options.data(), kSavePageNumberOffset, static_cast<DWORD>(page));
        return options;
    }
    // Creates, sets the delay, saves, frees: one frame of multi-page output.
    int SavePage(const std::wstring& path, Picture& picture, int format, int bits, DWORD flags, int page,
                 int delay = 0) const {
        // A fresh handle serves each page. The result is the creation's code if that fails,
        // otherwise the save's, and the bitmap is freed whether or not the save succeeded.
        Handle handle;
        const int created = CreateInPlace(kit, handle.get(), picture);
        if (created != KT_SUCCESS) return created;
        // The delay travels in the bitmap handle, not in the save options, and is written after
        // creation so that creation cannot overwrite it.
        SetWord(handle.bytes, kBitmapDelayOffset, static_cast<DWORD>(delay));
        std::vector<uint8_t> options = Options(flags, page);
        const int saved = kit.SaveBitmap(path.c_str(), handle.get(), format, bits, 0, options.data());
        kit.FreeBitmap(handle.get());
        return saved;
    }

    // googletest sets the parameter before it constructs the fixture, so GetParam can already be
    // used in this initializer.
    Kit kit{GetParam()};
};

// Names the runs by version, so 16 shows as v16 instead of a bare index. googletest requires these
// names to be unique and free of punctuation such as dots.
std::string VersionName(const ::testing::TestParamInfo<int>& info) { return "v" + std::to_string(info.param); }

// The widths of a little-endian TIFF's pages, in chain order.
std::vector<int> TiffPageWidths(const std::vector<uint8_t>& file) {
    std::vector<int> widths;
    // The header takes eight bytes, with the first directory's offset at byte 4. Big-endian files,
    // which start with MM, give an empty list.
    if (file.size() < 8 || file[0] != 'I' || file[1] != 'I') return widths;
    DWORD ifd = Word(file.data(), 4);
    // An offset of 0 ends the chain, and one past the end of the file stops the walk. The limit of
    // 100 pages ends a chain that points back into itself.
    while (ifd && ifd + 2 <= file.size() && widths.size() < 100) {
        const unsigned count = file[ifd] | file[ifd + 1] << 8;
        // A page without a width tag is listed as -1, which keeps the list's positions equal to
        // the page numbers less one.
        int width = -1;
        // Entries are 12 bytes long and follow the two-byte count. An entry is read when its last
        // byte still lies in the file.
        for (unsigned i = 0; i < count && ifd + 2 + 12 * (i + 1) <= file.size(); ++i) {
            const uint8_t* entry = file.data() + ifd + 2 + 12 * i;
            const unsigned tag = entry[0] | entry[1] << 8, type = entry[2] | entry[3] << 8;
            // Tag 256 is the image width. Type 3 is a 16-bit value held in the first two bytes of
            // the value field, and other types are read as 32 bits.
            if (tag == 256) width = type == 3 ? (entry[8] | entry[9] << 8) : static_cast<int>(Word(entry, 8));
        }
        widths.push_back(width);
        // The next directory's offset follows the last entry: a directory at 8 with 15 entries has
        // it at 8 + 2 + 180 = 190.
        const size_t next = ifd + 2 + 12 * count;
        if (next + 4 > file.size()) break;
        ifd = Word(file.data(), next);
    }
    return widths;
}

// The delays come from the graphic control extensions in file order, not from the image
// descriptors, so a page without such an extension adds no entry.
struct GifLayout {
    bool loops = false;
    std::vector<int> delays;  // hundredths of a second, per page
};

// Walks a GIF's blocks: the looping mark and each page's delay.
GifLayout ReadGif(const std::vector<uint8_t>& file) {
    GifLayout layout;
    // Six bytes of signature and seven of screen descriptor make 13. A GIF87a file gives the empty
    // layout.
    if (file.size() < 13 || memcmp(file.data(), "GIF89a", 6) != 0) return layout;
    size_t at = 13;
    // The top bit announces a global colour table, and the low three bits give its size: 7 means
    // 256 entries, and 3 << 8 is 768 bytes.
    if (file[10] & 0x80) at += 3u << ((file[10] & 7) + 1);
    // Expects `at` on a length byte. A block of 4 bytes moves it on by 5, and the final step
    // passes the zero that ends the chain. Data that breaks off leaves `at` beyond the end, which
    // also ends the outer loop.
    auto skipSubBlocks = [&]() {
        while (at < file.size() && file[at]) at += file[at] + 1;
        ++at;
    };
    while (at < file.size()) {
        const uint8_t kind = file[at++];
        if (kind == 0x3B) break;
        if (kind == 0x21 && at < file.size()) {
            const uint8_t label = file[at++];
            // `at` stands on the length byte, so the flags are at +1 and the little-endian delay
            // at +2 and +3. It is not moved here, because skipSubBlocks has to start from that
            // length byte.
            if (label == 0xF9 && at + 5 <= file.size()) layout.delays.push_back(file[at + 2] | file[at + 3] << 8);
            // The 11 characters follow their length byte, hence the 12 bytes required. The repeat
            // count behind them is not examined.
            if (label == 0xFF && at + 12 <= file.size() && memcmp(file.data() + at + 1, "NETSCAPE2.0", 11) == 0) {
                layout.loops = true;
            }
            skipSubBlocks();
        } else if (kind == 0x2C && at + 9 <= file.size()) {
            // The last of the descriptor's nine bytes tells whether a local colour table follows,
            // coded like the global one.
            const uint8_t packed = file[at + 8];
            at += 9;
            if (packed & 0x80) at += 3u << ((packed & 7) + 1);
            ++at;  // LZW minimum code size
            skipSubBlocks();
        } else {
            // An unknown or cut-off block ends the walk, and what was gathered so far is returned.
            break;
        }
    }
    return layout;
}

TEST_P(KitSaving, SingleBmpHoldsTheFramesPixelsAndDescribesItself) {
    const std::wstring path = Scratch(L"kit-bmp") + L"\\frame.bmp";
    Picture picture(61, 9, 24);
    Handle handle;
    ASSERT_EQ(KT_SUCCESS, CreateInPlace(kit, handle.get(), picture));
    ASSERT_EQ(KT_SUCCESS, kit.SaveBitmap(path.c_str(), handle.get(), 6, 24, 0, nullptr));
    const std::vector<uint8_t> bmp = ReadFileBytes(path);
    // The file header has 14 bytes and the info header 40. Stopping here on a shorter file keeps
    // the reads below within the buffer.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ('B', bmp[0]);
    EXPECT_EQ('M', bmp[1]);
    EXPECT_EQ(61u, Word(bmp.data(), 18));
    EXPECT_EQ(9u, Word(bmp.data(), 22));
    EXPECT_EQ(24, bmp[28]);
    const DWORD offset = Word(bmp.data(), 10);
    // A row of 61 pixels takes 183 bytes, padded to 184, so nine rows take 1656. The equal sizes
    // also keep the comparison below from running past the file's end.
    ASSERT_EQ(offset + picture.pixels.size(), bmp.size());
    EXPECT_TRUE(std::equal(picture.pixels.begin(), picture.pixels.end(), bmp.begin() + offset));

    int result = 0;
    const std::vector<uint8_t> info = Describe(path, &result);
    ASSERT_EQ(KT_SUCCESS, result);
    EXPECT_EQ(kit.layout.fileInfoSize, Word(info.data(), 0));
    EXPECT_EQ(6u, Word(info.data(), 4));
    EXPECT_EQ(61u, Word(info.data(), 1032));
    EXPECT_EQ(9u, Word(info.data(), 1036));
    EXPECT_EQ(24u, Word(info.data(), 1040));
    EXPECT_EQ(1u, Word(info.data(), kit.layout.totalPagesOffset));
    // The other layout's page offset stays clear.
    EXPECT_EQ(0u, Word(info.data(), kit.layout.totalPagesOffset == 1104 ? 1112 : 1104));

    // The catalogue's default saves 24-bit frames at 8 bits.
    ASSERT_EQ(KT_SUCCESS, kit.SaveBitmap(path.c_str(), handle.get(), 6, 8, 0, nullptr));
    // The bits argument decides the file's depth, not the frame's own 24 bits. The same path now
    // holds the new file, so a single-page save replaces what was there.
    EXPECT_EQ(8, ReadFileBytes(path)[28]);
    EXPECT_EQ(KT_SUCCESS, kit.FreeBitmap(handle.get()));
}

TEST_P(KitSaving, MultiPageTiffAppendsAndReplacesThePageNumbered) {
    const std::wstring path = Scratch(L"kit-tiff") + L"\\pages.tif";
    // The widths differ so that TiffPageWidths can tell which picture stands at which page.
    Picture wide(40, 6, 24, 1), narrow(24, 6, 24, 2);
    // The filter appends with flags 0 and page number 2; the first page
    // makes the file.
    for (int page = 1; page <= 3; ++page) {
        ASSERT_EQ(KT_SUCCESS, SavePage(path, wide, 3, 24, 0, 2)) << page;
        // Page number 2 is passed each time, yet the count goes 1, 2, 3: without the replace flag
        // the number does not select a page.
        EXPECT_EQ(page, Pages(path));
    }
    ASSERT_EQ(KT_SUCCESS, SavePage(path, narrow, 3, 24, kSaveReplacePage, 2));
    EXPECT_EQ(3, Pages(path));
    EXPECT_EQ((std::vector<int>{40, 24, 40}), TiffPageWidths(ReadFileBytes(path)));
    // The hook's record shows that the flags and page number were read from the options at this
    // version's offsets.
    const KVKitCall save = kit.fileHooks.LastCall("K_SaveBitmap");
    EXPECT_EQ(kSaveReplacePage, save.saveFlags);
    EXPECT_EQ(2, save.pageNumber);

    // A page the file does not have is not written.
    const std::vector<uint8_t> before = ReadFileBytes(path);
    // The file has three pages, so page 4 is refused, and the comparison of all bytes shows that
    // it was not touched.
    EXPECT_EQ(KT_ERROR_INVALID_PARAMETER, SavePage(path, narrow, 3, 24, kSaveReplacePage, 4));
    EXPECT_EQ(before, ReadFileBytes(path));
    // LZW pages join the same file.
    ASSERT_EQ(KT_SUCCESS, SavePage(path, narrow, 17, 8, 0, 2));
    // The count rises from 3 to 4, so a page of another format number and depth is appended to the
    // 24-bit pages.
    EXPECT_EQ(4, Pages(path));
}

TEST_P(KitSaving, GifPagesCarryTheirDelaysAndTheLastSaveSetsTheLoopMark) {
    const std::wstring path = Scratch(L"kit-gif") + L"\\loop.gif";
    Picture picture(20, 10, 24);
    ASSERT_EQ(KT_SUCCESS, SavePage(path, picture, 2, 8, kSaveLoop, 2, 100));
    ASSERT_EQ(KT_SUCCESS, SavePage(path, picture, 2, 8, kSaveLoop, 2, 250));
    GifLayout gif = ReadGif(ReadFileBytes(path));
    EXPECT_TRUE(gif.loops);
    // The file holds a tenth of the numbers passed in: 100 becomes 10 and 250 becomes 25.
    EXPECT_EQ((std::vector<int>{10, 25}), gif.delays);

    ASSERT_EQ(KT_SUCCESS, SavePage(path, picture, 2, 8, 0, 2, 40));
    gif = ReadGif(ReadFileBytes(path));
    // The third save came without kSaveLoop, and that removes the mark set by the first two while
    // their delays stay.
    EXPECT_FALSE(gif.loops);
    EXPECT_EQ((std::vector<int>{10, 25, 4}), gif.delays);
    EXPECT_EQ(3, Pages(path));
    // The hook reports the delay as passed, 40, before it becomes the 4 in the file.
    EXPECT_EQ(40, kit.fileHooks.LastCall("K_SaveBitmap").delay);
}

TEST_P(KitSaving, QualityFactorsOfTheWholeRangeReachTheWriter) {
    const std::wstring directory = Scratch(L"kit-quality");
    Picture picture(16, 16, 24);
    Handle handle;
    ASSERT_EQ(KT_SUCCESS, CreateInPlace(kit, handle.get(), picture));
    // Both ends of the accepted range are here, -9 and 255. The refused -10 and 256 in the next
    // test mark the other side of each limit.
    for (int quality : {0, -9, 2, 255}) {
        const std::wstring path = directory + L"\\q" + std::to_wstring(quality) + L".jpg";
        EXPECT_EQ(KT_SUCCESS, kit.SaveBitmap(path.c_str(), handle.get(), 10, 24, quality, nullptr)) << quality;
        const std::vector<uint8_t> jpeg = ReadFileBytes(path);
        ASSERT_GE(jpeg.size(), 3u);
        // FF D8 is the marker that starts a JPEG stream. How the quality changes the picture is
        // not checked.
        EXPECT_EQ(0xFF, jpeg[0]);
        EXPECT_EQ(0xD8, jpeg[1]);
    }
    kit.FreeBitmap(handle.get());
}

TEST_P(KitSaving, RefusedSavesAnswerTheirCodeAndWriteNoFile) {
    const std::wstring directory = Scratch(L"kit-refused");
    const std::wstring path = directory + L"\\refused.bmp";
    Picture picture(8, 8, 24);
    Handle held, freed, empty;
    ASSERT_EQ(KT_SUCCESS, CreateInPlace(kit, held.get(), picture));
    ASSERT_EQ(KT_SUCCESS, CreateInPlace(kit, freed.get(), picture));
    // A handle that was valid once must be refused like one that was never created, so both kinds
    // are among the cases.
    ASSERT_EQ(KT_SUCCESS, kit.FreeBitmap(freed.get()));
    std::vector<uint8_t> foreignOptions = Options(0, 2);
    // The buffer keeps this version's size and contents. The size in its first word alone is
    // changed to the other layout's, 1905 or 1610.
    SetWord(foreignOptions.data(), 0, kit.layout.saveFileOptionSize == 1905 ? 1610 : 1905);
    const std::wstring missingDirectory = directory + L"\\absent\\frame.bmp";

    // A row spoils a single argument and leaves the others usable, so the expected code has one
    // cause. The pointers refer to strings and buffers declared above, which must outlive the
    // loop.
    struct Case {
        const char* name;
        const wchar_t* file;
        void* bitmap;
        int format, bits, quality;
        void* options;
        int expected;
    } cases[] = {
        {"no name", nullptr, held.get(), 6, 24, 0, nullptr, KT_ERROR_INVALID_FILENAME},
        {"empty name", L"", held.get(), 6, 24, 0, nullptr, KT_ERROR_INVALID_FILENAME},
        {"never created", path.c_str(), empty.get(), 6, 24, 0, nullptr, KT_ERROR_INVALID_BITMAP},
        {"freed", path.c_str(), freed.get(), 6, 24, 0, nullptr, KT_ERROR_INVALID_BITMAP},
        {"no bitmap", path.c_str(), nullptr, 6, 24, 0, nullptr, KT_ERROR_INVALID_BITMAP},
        {"unknown format 7", path.c_str(), held.get(), 7, 24, 0, nullptr, KT_ERROR_FILE_FORMAT},
        {"format 0", path.c_str(), held.get(), 0, 24, 0, nullptr, KT_ERROR_FILE_FORMAT},
        {"9 bits", path.c_str(), held.get(), 6, 9, 0, nullptr, KT_ERROR_INVALID_BITS_PER_PIXEL},
        {"-1 bits", path.c_str(), held.get(), 6, -1, 0, nullptr, KT_ERROR_INVALID_BITS_PER_PIXEL},
        {"quality 256", path.c_str(), held.get(), 6, 24, 256, nullptr, KT_ERROR_INVALID_QFACTOR},
        {"quality -10", path.c_str(), held.get(), 6, 24, -10, nullptr, KT_ERROR_INVALID_QFACTOR},
        {"another version's options", path.c_str(), held.get(), 3, 24, 0, foreignOptions.data(),
         KT_ERROR_INVALID_PARAMETER},
        // Known to the toolkit, but not written by it.
        {"metafile", path.c_str(), held.get(), 116, 24, 0, nullptr, KT_ERROR_FEATURE_NOT_AVAILABLE},
        {"16-bit PNG", path.c_str(), held.get(), 75, 16, 0, nullptr, KT_ERROR_FEATURE_NOT_AVAILABLE},
        {"missing directory", missingDirectory.c_str(), held.get(), 6, 24, 0, nullptr, KT_ERROR_FILE_OPEN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, kit.SaveBitmap(c.file, c.bitmap, c.format, c.bits, c.quality, c.options)) << c.name;
        // The whole directory is examined after each case, so a leftover under another name would
        // be noticed too.
        EXPECT_TRUE(FilesIn(directory).empty()) << c.name;
    }
    // The free succeeds after all the refusals, so none of them released or spoiled the caller's
    // bitmap.
    EXPECT_EQ(KT_SUCCESS, kit.FreeBitmap(held.get()));
}

TEST_P(KitSaving, FileInfoLeavesTheStructureAsItWasForFilesItCannotDescribe) {
    const std::wstring directory = Scratch(L"kit-fileinfo");
    WriteFileBytes(directory + L"\\empty.tif", {});
    // The name ends in .tif but the content is text, so the extension alone must not be enough for
    // success.
    WriteFileBytes(directory + L"\\text.tif", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    const UINT size = kit.layout.fileInfoSize;
    struct Case {
        const char* name;
        std::wstring file;
        int expected;
    } cases[] = {
        {"missing", directory + L"\\absent.tif", KT_ERROR_FILE_NOT_FOUND},
        {"missing directory", directory + L"\\absent\\x.tif", KT_ERROR_FILE_NOT_FOUND},
        {"empty", directory + L"\\empty.tif", KT_ERROR_FILE_FORMAT},
        {"not an image", directory + L"\\text.tif", KT_ERROR_FILE_FORMAT},
        {"empty name", L"", KT_ERROR_INVALID_FILENAME},
    };
    for (const Case& c : cases) {
        // A new block for each case keeps anything written in one from hiding in the next one's
        // comparison.
        GuardedBlock info(size);
        SetWord(info.Data(), 0, size);
        const std::vector<uint8_t> before = info.Bytes();
        EXPECT_EQ(c.expected, kit.FileInfo(c.file.c_str(), info.Data(), size, kFileInfoPages, nullptr)) << c.name;
        EXPECT_EQ(before, info.Bytes()) << c.name;
    }

    // Load options, when given, are of the version too.
    Picture picture(8, 8, 24);
    const std::wstring tiff = directory + L"\\one.tif";
    ASSERT_EQ(KT_SUCCESS, SavePage(tiff, picture, 3, 24, 0, 2));
    std::vector<uint8_t> load(kit.layout.loadFileOptionSize);
    ASSERT_EQ(KT_SUCCESS, kit.GetDefaultLoadFileOption(load.data(), kit.layout.loadFileOptionSize));
    // No size is written into this structure's first word. The call has to succeed with the size
    // passed as an argument.
    GuardedBlock info(size);
    EXPECT_EQ(KT_SUCCESS, kit.FileInfo(tiff.c_str(), info.Data(), size, kFileInfoPages, load.data()));
    EXPECT_EQ(1u, Word(info.Data(), kit.layout.totalPagesOffset));
    // The call that has just succeeded is repeated with one change, the size stated in the load
    // options, so that word must be the cause of the refusal.
    SetWord(load.data(), 0, kit.layout.loadFileOptionSize == 44 ? 72 : 44);
    EXPECT_EQ(KT_ERROR_INVALID_PARAMETER, kit.FileInfo(tiff.c_str(), info.Data(), size, kFileInfoPages, load.data()));
}

TEST_P(KitSaving, NoMoreIsReadThanTheLengthGivenWithTheFrame) {
    const std::wstring path = Scratch(L"kit-short") + L"\\short.bmp";
    // Half a frame, ending where reading faults.
    Picture picture(32, 8, 24);
    // A row takes 32 x 3 = 96 bytes and the frame 768, so half is 384 bytes, exactly four rows.
    const int half = picture.Length() / 2;
    GuardedBlock frame(half);
    memcpy(frame.Data(), picture.pixels.data(), half);
    Handle handle;
    // The handle is told the full height of 8 but the length of half the frame. The memory stays
    // the caller's, so the block must live until the handle is freed.
    ASSERT_EQ(KT_SUCCESS, kit.CreateBitmap(handle.get(), kit.layout.bitmapHandleSize, kMemoryCaller, 32, 8, 24,
                                           kRowOrderBottomUp, nullptr, kColorOrderBgr, frame.Data(), half));
    ASSERT_EQ(KT_SUCCESS, kit.SaveBitmap(path.c_str(), handle.get(), 6, 24, 0, nullptr));
    std::vector<uint8_t> row(96);
    // Row 7 is the last of the eight. Success is all that is asked of it, not its contents.
    EXPECT_EQ(KT_SUCCESS, kit.GetBitmapRow(handle.get(), row.data(), 7, 96));
    kit.FreeBitmap(handle.get());

    const std::vector<uint8_t> bmp = ReadFileBytes(path);
    // The file is full size, 54 + 768 = 822 bytes, although half the pixels were supplied.
    ASSERT_EQ(54u + picture.pixels.size(), bmp.size());
    // The bottom rows as given, the missing top rows black.
    EXPECT_TRUE(std::equal(picture.pixels.begin(), picture.pixels.begin() + half, bmp.begin() + 54));
    EXPECT_TRUE(std::all_of(bmp.begin() + 54 + half, bmp.end(), [](uint8_t b) { return b == 0; }));
}

// TEST_P defines the tests but does not run them. This line does, for the versions listed in
// kKitVersions, so a version added there gets the whole suite.
INSTANTIATE_TEST_SUITE_P(Toolkit, KitSaving, ::testing::ValuesIn(kKitVersions), VersionName);

}  // namespace
