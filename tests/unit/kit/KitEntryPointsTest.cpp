// The kernel and file module of each toolkit version, loaded from their kit:
// exports, version answers, the strict size checks of every structure, the
// bitmaps and the default options.
#include <windows.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "KitModules.h"
#include "TestPaths.h"
#include "TextConversion.h"

namespace {

// Each test runs once for each toolkit version, with the kit loaded anew as a member of the
// fixture. The tests take their sizes from kit.layout, so one body serves all versions.
class KitEntryPoints : public ::testing::TestWithParam<int> {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test calls through entry
    // points that were not loaded.
    void SetUp() override { ASSERT_TRUE(kit.Loaded()) << "kit v" << GetParam(); }
    Kit kit{GetParam()};
};

std::string VersionName(const ::testing::TestParamInfo<int>& info) { return "v" + std::to_string(info.param); }

// Reads the import table of a loaded module. A module handle is the address at which the image is
// mapped, so the relative addresses in its headers need only that base added. The headers are read
// in their 32-bit form, so this suits 32-bit modules only.
std::vector<std::string> ImportedModules(HMODULE module) {
    std::vector<std::string> names;
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A module without an import directory gives an empty list; reading on would take the DOS
    // header for a descriptor.
    if (!imports.VirtualAddress) return names;
    // The table carries no count. It ends at a descriptor whose Name is zero.
    for (const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name;
         ++d) {
        names.push_back(reinterpret_cast<const char*>(base + d->Name));
    }
    return names;
}

// A 24-bit BMP written by hand, for the file information of a file that the
// toolkit did not write.
std::vector<uint8_t> HandmadeBmp(int width, int height) {
    // BMP rows are padded to a multiple of 4 bytes. For a width of 3, 9 bytes become 12, so the 3
    // by 2 picture used below takes 54 + 24 = 78 bytes.
    const int stride = (width * 3 + 3) & ~3;
    // 54 bytes are the 14 of the file header and the 40 of the info header. The pixels all keep
    // the fill value, as no test looks at them.
    std::vector<uint8_t> file(54 + stride * height, 0x40);
    auto put32 = [&](size_t at, DWORD v) { SetWord(file.data(), at, v); };
    // Copied bytewise, which works at any offset whatever its alignment.
    auto put16 = [&](size_t at, WORD v) { memcpy(file.data() + at, &v, 2); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<DWORD>(file.size()));
    put32(6, 0);
    // The pixels start right behind the two headers, as a 24-bit picture has no palette between
    // them.
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    put16(26, 1);
    put16(28, 24);
    put32(30, 0);
    put32(34, static_cast<DWORD>(stride * height));
    put32(38, 2835);
    put32(42, 2835);
    put32(46, 0);
    put32(50, 0);
    return file;
}

// Looks up each entry in both modules, so one that has moved to the wrong module fails just as a
// missing one does.
TEST_P(KitEntryPoints, ExportsTheTableUndecoratedAndImportsOnlySystemModules) {
    for (const char* entry : kKernelEntries) {
        // K_VersionInfo must be absent from version 15, so its presence there is an error as well.
        const bool expected = !(kit.version == 15 && std::string(entry) == "K_VersionInfo");
        EXPECT_EQ(expected, GetProcAddress(kit.kernel, entry) != nullptr) << entry;
        EXPECT_EQ(nullptr, GetProcAddress(kit.file, entry)) << entry;
    }
    for (const char* entry : kFileEntries) {
        EXPECT_NE(nullptr, GetProcAddress(kit.file, entry)) << entry;
        EXPECT_EQ(nullptr, GetProcAddress(kit.kernel, entry)) << entry;
    }
    // Only the plain names: a decorated export would mean a missing .def.
    EXPECT_EQ(nullptr, GetProcAddress(kit.kernel, "K_CreateBitmap@44"));
    // The number after the @ is what stdcall decoration would add, the bytes of the arguments: 11
    // arguments of 4 bytes for K_CreateBitmap, 6 for K_SaveBitmap.
    EXPECT_EQ(nullptr, GetProcAddress(kit.file, "K_SaveBitmap@24"));
    // Both modules carry the hooks, and each answers for itself. The layout versions are compared
    // separately to catch a kernel and a file module taken from different kits.
    for (const char* hook : kHookNames) {
        EXPECT_NE(nullptr, GetProcAddress(kit.kernel, hook)) << hook;
        EXPECT_NE(nullptr, GetProcAddress(kit.file, hook)) << hook;
    }
    EXPECT_EQ(kit.version, kit.kernelHooks.GetLayoutVersion());
    EXPECT_EQ(kit.version, kit.fileHooks.GetLayoutVersion());

    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    for (HMODULE module : {kit.kernel, kit.file}) {
        for (const std::string& name : ImportedModules(module)) {
            EXPECT_TRUE(FileExistsAt(std::wstring(system) + L"\\" + Wide(name))) << name << " is not a system module";
            // Refused in either letter case even if a file of that name should lie in the system
            // directory, which the check above would accept.
            EXPECT_NE(0, _strnicmp(name.c_str(), "KV", 2)) << name;
        }
    }
    const std::vector<int> version = {kit.version, 0, 0, 0};
    EXPECT_EQ(version, FileVersionOf(kit.KernelPath()));
    EXPECT_EQ(version, FileVersionOf(kit.FilePath()));
}

// The structure has one accepted size in each version. Any other size must be refused before a
// byte is written, since the caller's memory may be shorter than what the toolkit would fill.
TEST_P(KitEntryPoints, VersionInfoAnswersOnlyItsOwnSize) {
    if (kit.version == 15) GTEST_SKIP() << "version 15 has no version query";
    const UINT own = kit.layout.versionInfoSize;
    // The block is exactly as large as the structure, so a write beyond its end faults at once.
    GuardedBlock exact(own);
    ASSERT_EQ(KT_SUCCESS, kit.VersionInfo(exact.Data(), own));
    EXPECT_EQ(static_cast<DWORD>(kit.version), Word(exact.Data(), kVersionMajorOffset));
    EXPECT_EQ(0u, Word(exact.Data(), kVersionMinorOffset));

    for (UINT size : {108u, 112u, 0u, own - 1, own + 1, 216u}) {
        // The list holds sizes that are right in some version, so the one that belongs to this
        // version is passed over.
        if (size == own) continue;
        // Larger than all the sizes tried, so a wrong write would land inside the block and show
        // as a changed 0xCD byte.
        GuardedBlock block(256);
        EXPECT_EQ(KT_ERROR_INVALID_PARAMETER, kit.VersionInfo(block.Data(), size)) << size;
        EXPECT_EQ(std::vector<uint8_t>(256, 0xCD), block.Bytes()) << "written with size " << size;
    }
    EXPECT_EQ(KT_ERROR_INVALID_PARAMETER, kit.VersionInfo(nullptr, own));
}

// Runs one table of calls twice: with the version's own size, where the call must get past the
// size check, and with a set of wrong sizes, where it must be refused and leave the memory alone.
TEST_P(KitEntryPoints, EveryStructureSizeIsCheckedAgainstTheVersion) {
    const std::wstring directory = ScratchDirectory((L"kit-sizes-v" + std::to_wstring(kit.version)).c_str());
    const std::wstring bmp = directory + L"\\handmade.bmp";
    WriteFileBytes(bmp, HandmadeBmp(3, 2));
    Picture picture(4, 4, 24);
    int list = 0;

    struct Structure {
        const char* name;
        // A pointer to the layout's member, not a number. The same row gives this version's size
        // through kit.layout and the other versions' sizes through kToolkitLayouts.
        UINT ToolkitLayout::*size;
        // Some entries answer that the feature is not available even when the size is right. That
        // still differs from the invalid parameter of a wrong size, so it proves that the size was
        // accepted.
        int success;  // the answer with the right size
        std::function<int(uint8_t*, UINT)> call;
    };
    const Structure structures[] = {
        {"K_CreateBitmap", &ToolkitLayout::bitmapHandleSize, KT_SUCCESS,
         [&](uint8_t* s, UINT size) {
             const int r = kit.CreateBitmap(s, size, kMemoryCaller, 4, 4, 24, kRowOrderBottomUp, nullptr,
                                            kColorOrderBgr, picture.pixels.data(), picture.Length());
             // A successful create leaves the bitmap held by the toolkit. It is freed here because
             // the block that holds the handle goes away after the call.
             if (r == KT_SUCCESS) kit.FreeBitmap(s);
             return r;
         }},
        {"K_InitBitmap", &ToolkitLayout::bitmapHandleSize, KT_SUCCESS,
         [&](uint8_t* s, UINT size) { return kit.InitBitmap(s, size, 4, 4, 24); }},
        {"K_GetBitmapListItem", &ToolkitLayout::bitmapHandleSize, KT_ERROR_FEATURE_NOT_AVAILABLE,
         [&](uint8_t* s, UINT size) { return kit.GetBitmapListItem(&list, 0, s, size); }},
        {"K_LoadBitmap", &ToolkitLayout::bitmapHandleSize, KT_ERROR_FEATURE_NOT_AVAILABLE,
         [&](uint8_t* s, UINT size) { return kit.LoadBitmap(bmp.c_str(), s, size, 24, 1, nullptr, nullptr); }},
        {"K_GetDefaultLoadFileOption", &ToolkitLayout::loadFileOptionSize, KT_SUCCESS,
         [&](uint8_t* s, UINT size) { return kit.GetDefaultLoadFileOption(s, size); }},
        {"K_GetDefaultSaveFileOption", &ToolkitLayout::saveFileOptionSize, KT_SUCCESS,
         [&](uint8_t* s, UINT size) { return kit.GetDefaultSaveFileOption(s, size); }},
        {"K_GetDefaultJ2KOptions", &ToolkitLayout::j2kOptionsSize, KT_SUCCESS,
         [&](uint8_t* s, UINT size) { return kit.GetDefaultJ2KOptions(s, size); }},
        {"K_FileInfo", &ToolkitLayout::fileInfoSize, KT_SUCCESS,
         [&](uint8_t* s, UINT size) { return kit.FileInfo(bmp.c_str(), s, size, kFileInfoPages, nullptr); }},
    };
    for (const Structure& structure : structures) {
        SCOPED_TRACE(structure.name);
        const UINT own = kit.layout.*structure.size;
        // The right size: nothing past it is touched (the next page faults).
        GuardedBlock exact(own);
        EXPECT_EQ(structure.success, structure.call(exact.Data(), own));

        // A set, because versions may share a size and each needs trying just once.
        std::set<UINT> wrong = {0, own - 1, own + 1, own + 4};
        for (const ToolkitLayout& other : kToolkitLayouts) wrong.insert(other.*structure.size);
        // The size of the binding's shared FILEINFO image on 19 to 22.
        if (structure.size == &ToolkitLayout::fileInfoSize) wrong.insert(2268);
        // Version 15 takes any shorter J2K structure; longer ones are wrong.
        if (kit.version == 15 && structure.size == &ToolkitLayout::j2kOptionsSize) wrong = {own + 1, 152, 200};
        // Another version, or one of the sizes added by hand, may equal this version's own size,
        // which is no wrong one. The removal has to come after all the additions.
        wrong.erase(own);
        for (UINT size : wrong) {
            // Large enough that a structure written in spite of a wrong size stays inside the
            // block and is found by the comparison.
            GuardedBlock block(4096);
            EXPECT_EQ(KT_ERROR_INVALID_PARAMETER, structure.call(block.Data(), size)) << "size " << size;
            EXPECT_EQ(std::vector<uint8_t>(4096, 0xCD), block.Bytes()) << "touched with size " << size;
        }
    }
}

// Follows a bitmap through its life, first over the caller's pixels and then over the toolkit's
// own. The toolkit may write only to the latter, and after the free both kinds of handle are
// refused.
TEST_P(KitEntryPoints, BitmapsAreHeldFromCreateUntilFree) {
    const UINT size = kit.layout.bitmapHandleSize;
    // 61 pixels of 3 bytes are 183, padded to 184. A width that needs padding shows up code that
    // takes the row's bytes for its stride. The 7 rows make 1288 bytes.
    Picture picture(61, 7, 24);  // stride 184: padded rows

    // In place: the caller's pixels, the geometry where the holders read it,
    // everything else of the handle cleared.
    GuardedBlock handle(size, 0xCD);
    ASSERT_EQ(KT_SUCCESS, CreateInPlace(kit, handle.Data(), picture));
    EXPECT_EQ(kBitmapAllocated, Word(handle.Data(), kBitmapFlagsOffset));
    EXPECT_EQ(61u, Word(handle.Data(), 12));
    EXPECT_EQ(7u, Word(handle.Data(), 16));
    EXPECT_EQ(24u, Word(handle.Data(), 20));
    EXPECT_EQ(184u, Word(handle.Data(), 24));
    EXPECT_EQ(static_cast<DWORD>(picture.Length()), Word(handle.Data(), 44));
    EXPECT_EQ(0u, Word(handle.Data(), kBitmapDelayOffset));
    // The last word of the handle was 0xCD bytes before the call, so a zero here shows that the
    // clearing reached the end of this version's structure.
    EXPECT_EQ(0u, Word(handle.Data(), size - 4));
    // Rows come back from the caller's own buffer.
    std::vector<uint8_t> row(184);
    EXPECT_EQ(KT_SUCCESS, kit.GetBitmapRow(handle.Data(), row.data(), 3, 184));
    // Row 3 lies at bytes 552 to 735 of the caller's buffer, padding included.
    EXPECT_EQ(std::vector<uint8_t>(picture.pixels.begin() + 3 * 184, picture.pixels.begin() + 4 * 184), row);
    // Pixels the toolkit does not own are never written to.
    EXPECT_EQ(KT_ERROR_INVALID_BITMAP, kit.PutBitmapRowCol(handle.Data(), row.data(), 0, 0, 184));
    EXPECT_EQ(KT_SUCCESS, kit.AccessBitmap(handle.Data()));
    EXPECT_EQ(KT_SUCCESS, kit.ReleaseBitmap(handle.Data()));
    // A held bitmap is not made again over itself.
    EXPECT_EQ(KT_ERROR_INVALID_PARAMETER, CreateInPlace(kit, handle.Data(), picture));
    EXPECT_EQ(KT_SUCCESS, kit.FreeBitmap(handle.Data()));
    // The flag has to be cleared by the free, as it tells a reader of the handle whether there are
    // pixels. The calls that follow must be refused, including a second free.
    EXPECT_EQ(0u, Word(handle.Data(), kBitmapFlagsOffset) & kBitmapAllocated);
    EXPECT_EQ(KT_ERROR_INVALID_BITMAP, kit.FreeBitmap(handle.Data()));
    EXPECT_EQ(KT_ERROR_INVALID_BITMAP, kit.AccessBitmap(handle.Data()));

    // The toolkit's own pixels: stride x height, filled by row and column
    // from a source read no further than the count given.
    Handle owned;
    // For memory of its own the toolkit wants null data and a length of 0; anything else is
    // refused, as the table of bad arguments shows.
    ASSERT_EQ(KT_SUCCESS, kit.CreateBitmap(owned.get(), size, kMemoryToolkit, 61, 7, 24, kRowOrderBottomUp, nullptr,
                                           kColorOrderBgr, nullptr, 0));
    EXPECT_EQ(kBitmapAllocated, owned.Flags());
    EXPECT_EQ(static_cast<DWORD>(184 * 7), Word(owned.bytes, 44));
    // Exactly the 1288 bytes that will be copied, so reading one byte more from the source would
    // fault.
    GuardedBlock source(184 * 7);
    memcpy(source.Data(), picture.pixels.data(), 184 * 7);
    // On success the answer is the number of bytes copied, not KT_SUCCESS.
    EXPECT_EQ(184 * 7, kit.PutBitmapRowCol(owned.get(), source.Data(), 0, 0, 184 * 7));
    EXPECT_EQ(KT_SUCCESS, kit.GetBitmapRow(owned.get(), row.data(), 6, 184));
    EXPECT_EQ(std::vector<uint8_t>(picture.pixels.end() - 184, picture.pixels.end()), row);
    // More than the room from row 2, column 5 on: the room is copied.
    const int room = 184 * 7 - (2 * 184 + 5 * 3);
    // Row 2, column 5 starts at byte 2 * 184 + 5 * 3 = 383, which leaves 1288 - 383 = 905. The
    // longer request is cut to that and answered with 905, so a caller must compare the answer
    // with what it asked for.
    EXPECT_EQ(room, kit.PutBitmapRowCol(owned.get(), source.Data(), 2, 5, 184 * 7));
    // Row 7 and column 61 are the first ones outside the picture. A bad start is refused outright,
    // unlike a count that is too large.
    EXPECT_EQ(KT_ERROR_INVALID_PARAMETER, kit.PutBitmapRowCol(owned.get(), source.Data(), 7, 0, 10));
    EXPECT_EQ(KT_ERROR_INVALID_PARAMETER, kit.PutBitmapRowCol(owned.get(), source.Data(), 0, 61, 10));
    EXPECT_EQ(KT_ERROR_INVALID_PARAMETER, kit.PutBitmapRowCol(owned.get(), nullptr, 0, 0, 10));
    EXPECT_EQ(KT_SUCCESS, kit.FreeBitmap(owned.get()));
    EXPECT_EQ(KT_ERROR_INVALID_BITMAP, kit.PutBitmapRowCol(owned.get(), source.Data(), 0, 0, 10));
}

TEST_P(KitEntryPoints, CreateBitmapRefusesBadArgumentsAndLeavesTheHandle) {
    Picture picture(8, 8, 24);
    uint8_t* pixels = picture.pixels.data();
    const int length = picture.Length();
    // Each row spoils one thing in a call that would otherwise pass, so the expected error can be
    // traced to that argument. With data false the call gets a null pointer. The 65536 by 65536
    // row at 32 bits would need 2^34 bytes, more than a 32-bit size can express.
    struct Case {
        const char* name;
        int memory, width, height, bits, rowOrder, colorOrder;
        bool data;
        int length;
        int expected;
    } cases[] = {
        {"zero width", kMemoryCaller, 0, 8, 24, 1, 4, true, length, KT_ERROR_INVALID_SIZE},
        {"negative height", kMemoryCaller, 8, -8, 24, 1, 4, true, length, KT_ERROR_INVALID_SIZE},
        {"beyond any memory", kMemoryToolkit, 65536, 65536, 32, 1, 4, false, 0, KT_ERROR_INVALID_SIZE},
        {"3 bits", kMemoryCaller, 8, 8, 3, 1, 4, true, length, KT_ERROR_INVALID_BITS_PER_PIXEL},
        {"0 bits", kMemoryCaller, 8, 8, 0, 1, 4, true, length, KT_ERROR_INVALID_BITS_PER_PIXEL},
        {"caller memory without data", kMemoryCaller, 8, 8, 24, 1, 4, false, length, KT_ERROR_INVALID_PARAMETER},
        {"negative length", kMemoryCaller, 8, 8, 24, 1, 4, true, -1, KT_ERROR_INVALID_PARAMETER},
        {"toolkit memory with data", kMemoryToolkit, 8, 8, 24, 1, 4, true, 0, KT_ERROR_INVALID_PARAMETER},
        {"toolkit memory with a length", kMemoryToolkit, 8, 8, 24, 1, 4, false, length, KT_ERROR_INVALID_PARAMETER},
        {"memory kind 3", 3, 8, 8, 24, 1, 4, true, length, KT_ERROR_INVALID_PARAMETER},
        {"memory kind 0", 0, 8, 8, 24, 1, 4, true, length, KT_ERROR_INVALID_PARAMETER},
        {"top-down rows", kMemoryCaller, 8, 8, 24, 0, 4, true, length, KT_ERROR_INVALID_PARAMETER},
        {"another colour order", kMemoryCaller, 8, 8, 24, 1, 1, true, length, KT_ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new handle for each row, zero to begin with, so that any byte written by a refused
        // call is seen.
        Handle handle;
        EXPECT_EQ(c.expected,
                  kit.CreateBitmap(handle.get(), kit.layout.bitmapHandleSize, c.memory, c.width, c.height, c.bits,
                                   c.rowOrder, nullptr, c.colorOrder, c.data ? pixels : nullptr, c.length));
        EXPECT_EQ(std::vector<uint8_t>(256, 0), std::vector<uint8_t>(handle.bytes, handle.bytes + 256));
        // A refused create must not leave the handle registered either, or this free would
        // succeed.
        EXPECT_EQ(KT_ERROR_INVALID_BITMAP, kit.FreeBitmap(handle.get()));
    }
    // Bit 0 set by someone else does not make a bitmap the toolkit holds.
    Handle forged;
    SetWord(forged.bytes, kBitmapFlagsOffset, kBitmapAllocated);
    SetWord(forged.bytes, 4, 0x1000);
    // The flag lies in memory that any caller can write, so the toolkit has to go by more than
    // that bit. Freeing on the flag alone would release something it never made.
    EXPECT_EQ(KT_ERROR_INVALID_BITMAP, kit.FreeBitmap(forged.get()));
}

TEST_P(KitEntryPoints, PaletteIsCopiedAtCreateAndChangedOnlyThroughTheToolkit) {
    Picture picture(16, 4, 8);
    // A grey ramp: entry i has the value i in all three colours, so the saved file can be checked
    // entry by entry.
    for (int i = 0; i < 256; ++i) picture.palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    Handle handle;
    ASSERT_EQ(KT_SUCCESS, CreateInPlace(kit, handle.get(), picture));
    EXPECT_EQ(256u, Word(handle.bytes, 48));
    // The caller's palette changes afterwards: the bitmap keeps its copy.
    for (RGBQUAD& c : picture.palette) c = RGBQUAD{0, 0, 255, 0};
    // Still grey although each colour in the caller's palette is now red, so the answer comes from
    // the copy taken at create.
    EXPECT_EQ(1, kit.IsGrayScaleBitmap(handle.get()));
    const RGBQUAD red = {0, 0, 255, 0};
    // RGBQUAD holds blue, green and red in that order, so this is pure red. One coloured entry
    // among 256 is enough to end the grey.
    EXPECT_EQ(KT_SUCCESS, kit.PutBitmapColors(handle.get(), 5, 1, &red));
    EXPECT_EQ(0, kit.IsGrayScaleBitmap(handle.get()));
    // Entries 250 to 256 would run one past the last, which is 255. The whole call is refused, not
    // cut short.
    EXPECT_EQ(KT_ERROR_INVALID_PARAMETER, kit.PutBitmapColors(handle.get(), 250, 7, picture.palette.data()));

    const std::wstring directory = ScratchDirectory((L"kit-palette-v" + std::to_wstring(kit.version)).c_str());
    const std::wstring path = directory + L"\\grey.bmp";
    ASSERT_EQ(KT_SUCCESS, kit.SaveBitmap(path.c_str(), handle.get(), 6, 8, 0, nullptr));
    const std::vector<uint8_t> bmp = ReadFileBytes(path);
    // Headers and 256 palette entries of 4 bytes. Has to be an ASSERT, since the loop below reads
    // that far.
    ASSERT_GE(bmp.size(), 54u + 1024u);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* entry = bmp.data() + 54 + 4 * i;
        // Blue is byte 0 and red is byte 2 of an entry. Entry 5 was made red, so it has 0 and 255
        // there; the others keep their grey.
        const int expected = i == 5 ? 0 : i;
        EXPECT_EQ(expected, entry[0]) << "entry " << i;
        EXPECT_EQ(i == 5 ? 255 : i, entry[2]) << "entry " << i;
    }
    EXPECT_EQ(KT_SUCCESS, kit.FreeBitmap(handle.get()));
}

TEST_P(KitEntryPoints, OptionDefaultsKeepTheSizeWordAndTheJ2kStateIsProcessWide) {
    const UINT saveSize = kit.layout.saveFileOptionSize;
    // Filled with a value that is not a default, so a byte that the call fails to set stands out.
    GuardedBlock save(saveSize, 0xAB);
    ASSERT_EQ(KT_SUCCESS, kit.GetDefaultSaveFileOption(save.Data(), saveSize));
    std::vector<uint8_t> expected(saveSize, 0);
    SetWord(expected.data(), 0, saveSize);
    // Apart from the size word, the page number is the one save default that is not zero. The load
    // options below have no such exception.
    SetWord(expected.data(), kSavePageNumberOffset, 1);
    EXPECT_EQ(expected, save.Bytes());

    const UINT loadSize = kit.layout.loadFileOptionSize;
    GuardedBlock load(loadSize, 0xAB);
    ASSERT_EQ(KT_SUCCESS, kit.GetDefaultLoadFileOption(load.Data(), loadSize));
    expected.assign(loadSize, 0);
    SetWord(expected.data(), 0, loadSize);
    EXPECT_EQ(expected, load.Bytes());

    // The holder's J2K image: 152 bytes on 15 to 18, 132 from 19 on, its
    // size in word 0. Version 15 is handed 148 of them and keeps word 0.
    const UINT holderSize = kit.version <= 18 ? 152 : 132;
    GuardedBlock j2k(holderSize, 0xAB);
    SetWord(j2k.Data(), 0, holderSize);
    const UINT handed = kit.layout.j2kOptionsSize;
    ASSERT_EQ(KT_SUCCESS, kit.GetDefaultJ2KOptions(j2k.Data(), handed));
    expected.assign(holderSize, 0);
    SetWord(expected.data(), 0, holderSize);
    // Bytes beyond the size handed over must keep their fill. On version 15 these are bytes 148 to
    // 151 of the holder's 152.
    for (UINT i = handed; i < holderSize; ++i) expected[i] = 0xAB;
    EXPECT_EQ(expected, j2k.Bytes());

    SetWord(j2k.Data(), kJ2kField12Offset, 3);
    EXPECT_EQ(KT_SUCCESS, kit.SetJ2KOptions(j2k.Data()));
    EXPECT_EQ(3, kit.fileHooks.LastCall("K_SetJ2KOptions").j2kField12);
    // Another version's image is refused; version 15 takes the holder's.
    if (kit.version != 15) {
        // The size word alone marks the image as another version's. The 7 put in with it must not
        // come into force, which the save below confirms by still finding the 3.
        SetWord(j2k.Data(), 0, holderSize == 152 ? 132 : 152);
        SetWord(j2k.Data(), kJ2kField12Offset, 7);
        EXPECT_EQ(KT_ERROR_INVALID_PARAMETER, kit.SetJ2KOptions(j2k.Data()));
    }
    EXPECT_EQ(KT_ERROR_INVALID_PARAMETER, kit.SetJ2KOptions(nullptr));

    // The options in force reach later saves, whatever thread sets them.
    Picture picture(4, 4, 24);
    Handle handle;
    ASSERT_EQ(KT_SUCCESS, CreateInPlace(kit, handle.get(), picture));
    const std::wstring path = ScratchDirectory((L"kit-j2k-v" + std::to_wstring(kit.version)).c_str()) + L"\\frame.bmp";
    EXPECT_EQ(KT_SUCCESS, kit.SaveBitmap(path.c_str(), handle.get(), 6, 24, 0, nullptr));
    // The save is given no options of its own, so the 3 can only come from the earlier
    // K_SetJ2KOptions call.
    EXPECT_EQ(3, kit.fileHooks.LastCall("K_SaveBitmap").j2kField12);
    kit.FreeBitmap(handle.get());
}

TEST_P(KitEntryPoints, UnusedEntriesAnswerWithinTheirRules) {
    int list = 0;
    // An odd start value, to show that an unavailable entry leaves its output alone.
    int count = -7;
    EXPECT_EQ(KT_SUCCESS, kit.DestroyBitmapList(&list));
    EXPECT_EQ(KT_ERROR_FEATURE_NOT_AVAILABLE, kit.GetBitmapListCount(&list, &count));
    EXPECT_EQ(-7, count);
    EXPECT_EQ(KT_ERROR_INVALID_PARAMETER, kit.GetBitmapListCount(nullptr, &count));
    void* result = nullptr;
    EXPECT_EQ(KT_ERROR_FEATURE_NOT_AVAILABLE, kit.LoadBitmapList(L"C:\\x.tif", &result, 24, 1, nullptr, nullptr));
    EXPECT_EQ(KT_ERROR_FEATURE_NOT_AVAILABLE, kit.ReadFileExtensions(L"C:\\x.tif", &result, nullptr));
    UINT size = 0;
    EXPECT_EQ(KT_ERROR_FEATURE_NOT_AVAILABLE, kit.GetExtensionAudio(&list, 0, &result, &size));
    // Stays null through all three refused calls, so a caller is not left with a pointer it might
    // try to free.
    EXPECT_EQ(nullptr, result);
    EXPECT_EQ(KT_SUCCESS, kit.FreeExtensions(nullptr));
    Handle handle;
    // The empty name is noticed before the missing feature: with a proper name this entry answers
    // that loading is not available.
    EXPECT_EQ(KT_ERROR_INVALID_FILENAME,
              kit.LoadBitmap(L"", handle.get(), kit.layout.bitmapHandleSize, 24, 1, nullptr, nullptr));
    EXPECT_EQ(KT_ERROR_INVALID_BITMAP, kit.IsGrayScaleBitmap(handle.get()));
    // An empty handle: the geometry without pixels, not held.
    EXPECT_EQ(KT_SUCCESS, kit.InitBitmap(handle.get(), kit.layout.bitmapHandleSize, 10, 5, 8));
    EXPECT_EQ(10u, Word(handle.bytes, 12));
    // 10 pixels of 8 bits are 10 bytes, padded to a stride of 12.
    EXPECT_EQ(12u, Word(handle.bytes, 24));
    EXPECT_EQ(0u, handle.Flags());
    EXPECT_EQ(KT_ERROR_INVALID_BITMAP, kit.FreeBitmap(handle.get()));
    // 7 is not a supported depth, and K_InitBitmap checks this just as K_CreateBitmap does.
    EXPECT_EQ(KT_ERROR_INVALID_BITS_PER_PIXEL, kit.InitBitmap(handle.get(), kit.layout.bitmapHandleSize, 10, 5, 7));
}

// Runs the whole set once for each version in kKitVersions, with names that end in v15 and the
// like.
INSTANTIATE_TEST_SUITE_P(Toolkit, KitEntryPoints, ::testing::ValuesIn(kKitVersions), VersionName);

}  // namespace
