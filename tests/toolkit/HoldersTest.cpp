// The structure holders over real kits: the images and their stored sizes,
// the page count and save options read and written at the bound version's
// offsets, the bitmap before and after stamping, the flag getters, and a
// bitmap the toolkit holds freed exactly once.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "TestPaths.h"
#include "ToolkitScenario.h"
#include "VersionCases.h"
#include "toolkit/Loader.h"
#include "toolkit/StructureHolders.h"

namespace {

// The order matters: the seven-entry size arrays in the tests below are read with the same index.
// 17 is absent because the holders have no image for it.
constexpr int kVersions[] = {15, 16, 18, 19, 20, 21, 22};

// Checks the half-open range from..size-1, so an empty range counts as zero. Passing 4 skips a
// size stored in the first four bytes; passing 0 covers the whole image.
bool AllZeroFrom(const BYTE* image, UINT from, UINT size) {
    for (UINT i = from; i < size; ++i) {
        if (image[i] != 0) return false;
    }
    return true;
}

// Returns the loader's code without asserting on it, so the same call serves cases that expect
// success and cases that expect a toolkit error.
int CreateInPlace(CLoader& loader, CBitmapHandle* bitmap, Picture& picture) {
    return loader.CreateBitmap(bitmap, kMemoryCaller, picture.width, picture.height, picture.bits, kRowOrderBottomUp,
                               nullptr, kColorOrderBgr, picture.pixels.data(), picture.Length());
}

// --- Images ---------------------------------------------------------------------

TEST(StructureHolders, EveryImageStartsWithItsSizeAndResetRestoresIt) {
    // Both guards are declared before the loader, so they are in place when it is constructed and,
    // by reverse destruction, until it is gone.
    PrivateMachineKey key;  // nothing to bind
    ScopedPath path(ScratchDirectoryForTest());
    CLoader loader;
    ASSERT_EQ(0, loader.GetToolkitVersion());
    CFILEINFO info(&loader);
    CSAVEFILEOPTION save(&loader);
    CFILEJ2KOPTIONS j2k(&loader);
    CLOADFILEOPTION load(&loader);

    // clang-format off
    struct Row {
        const char* holder;
        // The lambdas capture nothing and so convert to plain function pointers. Each takes all
        // four holders and uses one, which lets a single loop cover unrelated types.
        BYTE* (*image)(CFILEINFO&, CSAVEFILEOPTION&, CFILEJ2KOPTIONS&, CLOADFILEOPTION&, int version);
        UINT sizes[7];  // 15, 16, 18 share one image; then 19, 20, 21, 22
    } rows[] = {
        // The shared FILEINFO holds what the unbound loader's size query says.
        {"CFILEINFO", [](CFILEINFO& i, CSAVEFILEOPTION&, CFILEJ2KOPTIONS&, CLOADFILEOPTION&, int v) { return i.ImageFor(v); },
         {2268, 2268, 2268, 2288, 2308, 2316, 2308}},
        {"CSAVEFILEOPTION", [](CFILEINFO&, CSAVEFILEOPTION& s, CFILEJ2KOPTIONS&, CLOADFILEOPTION&, int v) { return s.ImageFor(v); },
         {1905, 1905, 1905, 1606, 1614, 1610, 1610}},
        {"CFILEJ2KOPTIONS", [](CFILEINFO&, CSAVEFILEOPTION&, CFILEJ2KOPTIONS& j, CLOADFILEOPTION&, int v) { return j.ImageFor(v); },
         {152, 152, 152, 132, 132, 132, 132}},
        {"CLOADFILEOPTION", [](CFILEINFO&, CSAVEFILEOPTION&, CFILEJ2KOPTIONS&, CLOADFILEOPTION& l, int v) { return l.ImageFor(v); },
         {44, 44, 44, 52, 72, 72, 72}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.holder);
        // Compares addresses, not contents: 15 and 18 must yield the very same image.
        EXPECT_EQ(row.image(info, save, j2k, load, 15), row.image(info, save, j2k, load, 18));
        EXPECT_EQ(nullptr, row.image(info, save, j2k, load, 0));
        EXPECT_EQ(nullptr, row.image(info, save, j2k, load, 17));
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(kVersions[i]);
            const BYTE* image = row.image(info, save, j2k, load, kVersions[i]);
            ASSERT_NE(nullptr, image);
            EXPECT_EQ(row.sizes[i], structure_field::Read(image, 0));
            // The size field is a four-byte UINT at offset 0, so the rest starts at 4. For
            // CLOADFILEOPTION at version 15 that means bytes 4 to 43.
            EXPECT_TRUE(AllZeroFrom(image, 4, row.sizes[i]));
        }
    }

    // Reset zeroes what the toolkit wrote and stores the sizes again; the
    // version learnt stays.
    info.SetCachedVersion(20);
    // The fill also destroys the stored size, so the checks after Reset can't pass on leftovers.
    // The image shared by 15, 16 and 18 is filled three times with the same length, which is
    // harmless.
    for (int i = 0; i < 7; ++i) memset(info.ImageFor(kVersions[i]), 0xAB, rows[0].sizes[i]);
    info.Reset();
    EXPECT_EQ(20, info.CachedVersion());
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(kVersions[i]);
        EXPECT_EQ(rows[0].sizes[i], structure_field::Read(info.ImageFor(kVersions[i]), 0));
        EXPECT_TRUE(AllZeroFrom(info.ImageFor(kVersions[i]), 4, rows[0].sizes[i]));
    }
}

// --- Pages and save options ---------------------------------------------------------

class PerVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(PerVersion, SaveOptionsReachTheToolkitAndPagesAreReadAtTheVersionOffset) {
    const VersionCase& c = GetParam();
    BoundLoader bound(KitDirectory(c.kit));
    ASSERT_EQ(c.version, bound->GetToolkitVersion());
    // The hook is a function pointer looked up in the kit; LastCall below depends on it, so the
    // test stops here if it is null.
    ASSERT_TRUE(bound.file.GetLastCall);
    const std::wstring file = ScratchDirectoryForTest() + L"\\pages.tif";

    // A fresh holder takes the bound version at its first setter.
    CSAVEFILEOPTION save(bound.Get());
    save.SetFlags(kSaveLoop);
    EXPECT_EQ(c.version, save.CachedVersion());
    EXPECT_EQ(kSaveLoop, structure_field::Read(save.ImageFor(c.version), kSaveFlagsOffset));
    for (int other : {15, 19, 22}) {
        // Versions can share an image: with 16 bound, 15 gives the same pointer and must be
        // skipped, while 19 and 22 must still hold zero flags.
        if (save.ImageFor(other) != save.ImageFor(c.version)) {
            EXPECT_EQ(0u, structure_field::Read(save.ImageFor(other), kSaveFlagsOffset)) << other;
        }
    }

    // Three pages appended, then the second written over.
    struct Page {
        DWORD flags;
        LONG number;
    } pages[] = {{kSaveLoop, 1}, {0, 2}, {0, 2}, {kSaveReplacePage | kSaveLoop, 2}};
    Picture picture(8, 6, 24);
    for (const Page& page : pages) {
        SCOPED_TRACE(page.flags);
        CBitmapHandle bitmap(bound.Get());
        ASSERT_EQ(KT_SUCCESS, CreateInPlace(*bound.Get(), &bitmap, picture));
        // The defaults are fetched before the setters on every pass, so the values checked below
        // are the ones set for this page. 1905 is the largest of the option sizes, that of the 15
        // to 18 image, and is passed whatever version is bound.
        ASSERT_EQ(KT_SUCCESS, bound->GetDefaultSaveFileOption(&save, 1905));
        save.SetFlags(page.flags);
        save.SetPageNumber(page.number);
        EXPECT_EQ(page.flags, save.GetFlags());
        EXPECT_EQ(KT_SUCCESS, bound->SaveBitmap(file.c_str(), &bitmap, 3, 24, 0, &save));
        // Compares what the toolkit received with what the holder was given, which shows that the
        // setters wrote at the offsets this version reads.
        const KVKitCall call = bound.file.LastCall("K_SaveBitmap");
        EXPECT_TRUE(call.hasOptions);
        EXPECT_EQ(page.flags, call.saveFlags);
        EXPECT_EQ(page.number, call.pageNumber);
    }

    CFILEINFO info(bound.Get());
    info.Reset();
    EXPECT_EQ(0, info.GetTotalPages());
    ASSERT_EQ(KT_SUCCESS, bound->FileInfo(file.c_str(), &info, bound->GetFileInfoSize(), kFileInfoPages, nullptr));
    // Four saves leave three pages, because the last one replaces page 2 instead of adding to the
    // file.
    EXPECT_EQ(3, info.GetTotalPages());
    const BYTE* image = info.ImageFor(c.version);
    EXPECT_EQ(3u, structure_field::Read(image, c.totalPagesOffset));
    // The count must sit at one offset only. If this version keeps it at 1104, the value at 1112
    // must be 0, and the other way round, so a getter using the wrong offset would return 0
    // instead of 3.
    EXPECT_EQ(0u, structure_field::Read(image, c.totalPagesOffset == 1104 ? 1112 : 1104));
    EXPECT_EQ(8, info.GetField1032());
    EXPECT_EQ(6, info.GetField1036());

    // Reset, and a failed examination, both read as no pages.
    info.Reset();
    EXPECT_EQ(0, info.GetTotalPages());
    const std::wstring absent = file + L".absent";
    EXPECT_EQ(KT_ERROR_FILE_NOT_FOUND,
              bound->FileInfo(absent.c_str(), &info, bound->GetFileInfoSize(), kFileInfoPages, nullptr));
    // The holder was already reset, so this shows that the failed call left no page count behind.
    EXPECT_EQ(0, info.GetTotalPages());
}

// --- The bitmap ----------------------------------------------------------------------

TEST_P(PerVersion, BitmapIsLeftAloneUntilStampedThenUsesItsVersionsImage) {
    const VersionCase& c = GetParam();
    BoundLoader bound(KitDirectory(c.kit));
    ASSERT_EQ(c.version, bound->GetToolkitVersion());
    ASSERT_TRUE(bound.file.GetLastCall);

    CBitmapHandle bitmap(bound.Get());
    // Before stamping there is no version to pick an image by, so getters return fixed values: -1
    // here, 0 for the others checked.
    EXPECT_EQ(-1, bitmap.GetField108());
    EXPECT_EQ(0, bitmap.GetField12());
    EXPECT_FALSE(bitmap.IsAllocated());
    bitmap.SetDelay(250);
    bitmap.SetField80(7);
    // Setters called before stamping are dropped, not kept for later.
    EXPECT_EQ(0, bitmap.GetDelay());
    const UINT sizes[] = {168, 176, 216, 216, 216, 216, 216};
    // Starts at 0, unlike the other holders' check: a bitmap image doesn't even carry its size
    // until it is stamped.
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(AllZeroFrom(bitmap.ImageFor(kVersions[i]), 0, sizes[i])) << kVersions[i];

    Picture picture(8, 6, 24);
    ASSERT_EQ(KT_SUCCESS, CreateInPlace(*bound.Get(), &bitmap, picture));
    EXPECT_EQ(c.version, bitmap.StampedVersion());
    EXPECT_TRUE(bitmap.IsAllocated());
    // The toolkit's fields show through the getters of the bound image.
    EXPECT_EQ(8, bitmap.GetField12());
    EXPECT_EQ(6, bitmap.GetField16());
    EXPECT_EQ(24, bitmap.GetField20());
    EXPECT_EQ(24, bitmap.GetField24());
    EXPECT_EQ(0, bitmap.GetField108());
    // The same call that was ignored above takes effect now that the bitmap has a version.
    bitmap.SetDelay(250);
    EXPECT_EQ(250, bitmap.GetDelay());
    EXPECT_EQ(250u, structure_field::Read(bitmap.ImageFor(c.version), kBitmapDelayOffset));

    const std::wstring file = ScratchDirectoryForTest() + L"\\frame.bmp";
    EXPECT_EQ(KT_SUCCESS, bound->SaveBitmap(file.c_str(), &bitmap, 6, 24, 0, nullptr));
    // Reads the delay as the toolkit saw it, so the offset is confirmed from both sides.
    EXPECT_EQ(250, bound.file.LastCall("K_SaveBitmap").delay);
}

TEST_P(PerVersion, FlagGettersReadTheirBitOn21And22AndBitZeroElsewhere) {
    const VersionCase& c = GetParam();
    BoundLoader bound(KitDirectory(c.kit));
    ASSERT_EQ(c.version, bound->GetToolkitVersion());
    ASSERT_TRUE(bound.kernel.SetCreateFlags);

    struct Getter {
        int bit;
        bool (CBitmapHandle::*get)();
    } getters[] = {
        {1, &CBitmapHandle::GetFlagBit1},   {3, &CBitmapHandle::GetFlagBit3},   {4, &CBitmapHandle::GetFlagBit4},
        {5, &CBitmapHandle::GetFlagBit5},   {6, &CBitmapHandle::GetFlagBit6},   {7, &CBitmapHandle::GetFlagBit7},
        {8, &CBitmapHandle::GetFlagBit8},   {9, &CBitmapHandle::GetFlagBit9},   {10, &CBitmapHandle::GetFlagBit10},
        {11, &CBitmapHandle::GetFlagBit11}, {12, &CBitmapHandle::GetFlagBit12}, {13, &CBitmapHandle::GetFlagBit13},
        {14, &CBitmapHandle::GetFlagBit14}, {15, &CBitmapHandle::GetFlagBit15}, {16, &CBitmapHandle::GetFlagBit16},
    };
    // Every other named bit, bit 16 among them.
    const DWORD mask = 1u << 1 | 1u << 4 | 1u << 6 | 1u << 8 | 1u << 10 | 1u << 12 | 1u << 14 | 1u << 16;
    // Set before the bitmap is created, since the kit puts these bits into the flags at creation.
    // The mask is 0x15552 and leaves bit 0 out, so that bit can come only from the allocation.
    bound.kernel.SetCreateFlags(mask);
    const bool ownBits = c.version == 21 || c.version == 22;

    CBitmapHandle bitmap(bound.Get());
    Picture picture(4, 4, 24);
    ASSERT_EQ(KT_SUCCESS, CreateInPlace(*bound.Get(), &bitmap, picture));
    ASSERT_EQ(mask | kBitmapAllocated, structure_field::Read(bitmap.ImageFor(c.version), kBitmapFlagsOffset));
    for (const Getter& g : getters) {
        // Bit 3 is not in the mask, so its getter is false on 21 but true on 18, where it reports
        // bit 0 and the bitmap is allocated. Bit 4 is in the mask and reads true on both.
        EXPECT_EQ(ownBits ? ((mask >> g.bit) & 1) != 0 : true, (bitmap.*g.get)()) << "bit " << g.bit;
    }
    // Freed: bit 0 clears, the toolkit's other bits stay.
    EXPECT_EQ(KT_SUCCESS, bound->FreeBitmap(&bitmap));
    for (const Getter& g : getters) {
        // After the free, bit 4 still reads true on 21, while on 18 every getter turns false with
        // bit 0.
        EXPECT_EQ(ownBits ? ((mask >> g.bit) & 1) != 0 : false, (bitmap.*g.get)()) << "bit " << g.bit;
    }
}

INSTANTIATE_TEST_SUITE_P(Holders, PerVersion, ::testing::ValuesIn(kVersionCases), VersionCaseName);

// --- A bitmap freed exactly once ---------------------------------------------------------

struct FreeCase {
    const char* name;
    LONG frees;  // K_FreeBitmap calls over the holder's whole life
    // Runs while the bitmap is alive; the holder's destructor runs only after it returns.
    void (*use)(CLoader& loader, CBitmapHandle* bitmap, const KitHooks& kernel);
};

// At namespace scope because the captureless lambdas below can't reach a local, and because the
// pixels must still exist when the holder is destroyed after the lambda has returned.
Picture g_picture(4, 4, 24);

const FreeCase kFreeCases[] = {
    {"FreedExplicitly", 1,
     [](CLoader& l, CBitmapHandle* b, const KitHooks&) {
         // A failed ASSERT leaves only this lambda; the test goes on to count the frees.
         ASSERT_EQ(KT_SUCCESS, CreateInPlace(l, b, g_picture));
         EXPECT_EQ(KT_SUCCESS, l.FreeBitmap(b));
         EXPECT_FALSE(b->IsAllocated());
     }},
    {"HeldAtTheEnd", 1,
     [](CLoader& l, CBitmapHandle* b, const KitHooks&) {
         ASSERT_EQ(KT_SUCCESS, CreateInPlace(l, b, g_picture));
         EXPECT_TRUE(b->IsAllocated());
     }},
    {"CreateFailedInTheToolkit", 0,
     [](CLoader& l, CBitmapHandle* b, const KitHooks& kernel) {
         kernel.FailNext("K_CreateBitmap", KT_ERROR_NO_MEMORY, 1);
         EXPECT_EQ(KT_ERROR_NO_MEMORY, CreateInPlace(l, b, g_picture));
         // The holder is stamped although creation failed, so a stamp alone must not lead to a
         // free: this case expects none.
         EXPECT_EQ(l.GetToolkitVersion(), b->StampedVersion());
     }},
    {"CreateRefused", 0,
     [](CLoader& l, CBitmapHandle* b, const KitHooks&) {
         // A width of 0 is rejected with an error code, and nothing is left for the destructor to
         // free.
         EXPECT_EQ(KT_ERROR_INVALID_SIZE, l.CreateBitmap(b, kMemoryCaller, 0, 4, 24, kRowOrderBottomUp, nullptr,
                                                         kColorOrderBgr, g_picture.pixels.data(), g_picture.Length()));
     }},
    {"NeverStamped", 0, [](CLoader&, CBitmapHandle*, const KitHooks&) {}},
};

class BitmapRelease : public ::testing::TestWithParam<FreeCase> {};

TEST_P(BitmapRelease, FreesWhatTheToolkitHoldsExactlyOnce) {
    BoundLoader bound(KitDirectory(L"v22"));
    ASSERT_TRUE(bound.kernel.GetCallCount);
    {
        // The inner scope destroys the holder while the loader is still bound, so a free made by
        // the destructor is in the count read below.
        CBitmapHandle bitmap(bound.Get());
        GetParam().use(*bound.Get(), &bitmap, bound.kernel);
    }
    const KVKitCall call = bound.kernel.LastCall("K_FreeBitmap");
    EXPECT_EQ(GetParam().frees, call.calls);
    // With no calls there is no result to judge, so it is checked only when a free took place.
    if (call.calls > 0) {
        EXPECT_EQ(KT_SUCCESS, call.result);
    }
}

INSTANTIATE_TEST_SUITE_P(Holders, BitmapRelease, ::testing::ValuesIn(kFreeCases),
                         [](const ::testing::TestParamInfo<FreeCase>& info) { return info.param.name; });

}  // namespace
