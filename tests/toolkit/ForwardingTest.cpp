// The forwarding operations over real kits: the codes when nothing is bound
// or an entry point is missing, results passed on or replaced, optional
// holders handed over as NULL, and the sizes handed with the images.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "TestPaths.h"
#include "ToolkitScenario.h"
#include "toolkit/Loader.h"
#include "toolkit/StructureHolders.h"

namespace {

// A version no holder has: a stamp or cache still holding it was never
// rewritten.
constexpr int kUntouched = 99;

// One holder of each kind, all built on the same loader, so a table row can pick whichever its
// operation takes. The holders keep to the loader they were given. Each test declares its Holders
// after the loader, so they are destroyed before it.
struct Holders {
    explicit Holders(CLoader* loader) : bitmap(loader), info(loader), save(loader), j2k(loader), load(loader) {}
    CBitmapHandle bitmap;
    CFILEINFO info;
    CSAVEFILEOPTION save;
    CFILEJ2KOPTIONS j2k;
    CLOADFILEOPTION load;
};

// Names the one holder, if there is one, whose cached version the operation rewrites even though
// it fails. The bitmap has no value here because its stamp is expected to stay untouched in each
// row.
enum class Stamps { Nothing, Info, Save, J2k, Load };

// One operation called with no toolkit bound. The calls are lambdas without captures, since only
// those convert to a plain function pointer, so whatever a row needs comes through the two
// parameters or the globals below.
struct UnboundCase {
    const char* operation;
    int expected;
    // Compared for all four cached holders, so a row also fails when an operation rewrites a
    // holder it should have left alone.
    Stamps stamps;  // the holder whose cached version is written anyway
    int (*call)(CLoader& loader, Holders& h);
};

// Serves wherever a call needs a non-null buffer, list or extension pointer. The largest size
// claimed for it is 48 bytes, a 4 x 4 image at 24 bits (4 pixels x 3 bytes = 12 a row, 4 rows),
// which fits in the 64.
BYTE g_row[64];
const RGBQUAD kColor = {1, 2, 3, 0};

// clang-format off
const UnboundCase kUnboundCases[] = {
    {"InitBitmap", kNoKernelEntry, Stamps::Nothing, [](CLoader& l, Holders& h) { return l.InitBitmap(&h.bitmap, 4, 4, 24); }},
    {"AccessBitmap", kNoKernelEntry, Stamps::Nothing, [](CLoader& l, Holders& h) { return l.AccessBitmap(&h.bitmap); }},
    {"FreeBitmap", kNoKernelEntry, Stamps::Nothing, [](CLoader& l, Holders& h) { return l.FreeBitmap(&h.bitmap); }},
    {"ReleaseBitmap", kNoKernelEntry, Stamps::Nothing, [](CLoader& l, Holders& h) { return l.ReleaseBitmap(&h.bitmap); }},
    {"GetBitmapRow", kNoKernelEntry, Stamps::Nothing,
     [](CLoader& l, Holders& h) { return l.GetBitmapRow(&h.bitmap, g_row, 0, 12); }},
    {"DestroyBitmapList", kNoKernelEntry, Stamps::Nothing, [](CLoader& l, Holders&) { return l.DestroyBitmapList(g_row); }},
    {"GetBitmapListCount", kNoKernelEntry, Stamps::Nothing,
     [](CLoader& l, Holders&) {
         // Only the returned code is compared. The out parameter just needs somewhere to point.
         int count = 0;
         return l.GetBitmapListCount(g_row, &count);
     }},
    {"GetBitmapListItem", kNoKernelEntry, Stamps::Nothing,
     [](CLoader& l, Holders& h) { return l.GetBitmapListItem(g_row, 0, &h.bitmap); }},
    {"CreateBitmap", kNoKernelEntry, Stamps::Nothing,
     [](CLoader& l, Holders& h) {
         return l.CreateBitmap(&h.bitmap, kMemoryCaller, 4, 4, 24, kRowOrderBottomUp, nullptr, kColorOrderBgr, g_row,
                               48);
     }},
    {"IsGrayScaleBitmap", kNoKernelEntry, Stamps::Nothing, [](CLoader& l, Holders& h) { return l.IsGrayScaleBitmap(&h.bitmap); }},
    {"PutBitmapColors", kNoKernelEntry, Stamps::Nothing,
     [](CLoader& l, Holders& h) { return l.PutBitmapColors(&h.bitmap, 0, 1, &kColor); }},
    {"PutBitmapRowCol", kNoKernelEntry, Stamps::Nothing,
     [](CLoader& l, Holders& h) { return l.PutBitmapRowCol(&h.bitmap, g_row, 0, 0, 12); }},
    {"GetDefaultLoadFileOption", kNoFileEntry, Stamps::Load,
     [](CLoader& l, Holders& h) { return l.GetDefaultLoadFileOption(&h.load, 44); }},
    {"GetDefaultSaveFileOption", kNoFileEntry, Stamps::Save,
     [](CLoader& l, Holders& h) { return l.GetDefaultSaveFileOption(&h.save, 1905); }},
    {"GetDefaultJ2KOptions", kNoFileEntry, Stamps::J2k,
     [](CLoader& l, Holders& h) { return l.GetDefaultJ2KOptions(&h.j2k, 152); }},
    {"LoadBitmap", kNoFileEntry, Stamps::Nothing,
     [](CLoader& l, Holders& h) { return l.LoadBitmap(L"a.tif", &h.bitmap, 24, 1, &h.load, &h.info); }},
    {"LoadBitmapList", kNoFileEntry, Stamps::Nothing,
     [](CLoader& l, Holders& h) {
         // With no file module bound the call ends in kNoFileEntry, so there is no list to free
         // afterwards.
         void* list = nullptr;
         return l.LoadBitmapList(L"a.tif", &list, 24, 1, &h.load, &h.info);
     }},
    {"FileInfo", kNoFileEntry, Stamps::Info,
     [](CLoader& l, Holders& h) { return l.FileInfo(L"a.tif", &h.info, 2268, kFileInfoPages, nullptr); }},
    {"GetExtensionAudio", kNoFileEntry, Stamps::Nothing,
     [](CLoader& l, Holders&) {
         void* data = nullptr;
         UINT size = 0;
         return l.GetExtensionAudio(g_row, 0, &data, &size);
     }},
    {"ReadFileExtensions", kNoFileEntry, Stamps::Nothing,
     [](CLoader& l, Holders& h) {
         void* extensions = nullptr;
         return l.ReadFileExtensions(L"a.tif", &extensions, &h.load);
     }},
    {"FreeExtensions", kNoFileEntry, Stamps::Nothing, [](CLoader& l, Holders&) { return l.FreeExtensions(g_row); }},
    {"SetJ2KOptions", kNoFileEntry, Stamps::Nothing, [](CLoader& l, Holders& h) { return l.SetJ2KOptions(&h.j2k); }},
    {"SaveBitmap", kNoFileEntry, Stamps::Nothing,
     [](CLoader& l, Holders& h) { return l.SaveBitmap(L"a.tif", &h.bitmap, 3, 24, 0, &h.save); }},
};
// clang-format on

// A loader that found no toolkit: no machine key, nothing on PATH.
class NothingBound : public ::testing::Test {
protected:
    // PATH has to be replaced before the loader is built, because the loader searches for its
    // modules while it is constructed. The machine key is already redirected by then, as key_ is
    // constructed with the fixture. Should a toolkit be found after all, the fatal assertion keeps
    // the test body from running.
    void SetUp() override {
        path_ = std::make_unique<ScopedPath>(ScratchDirectoryForTest());
        loader_ = std::make_unique<CLoader>();
        ASSERT_EQ(0, loader_->GetToolkitVersion());
    }

    // Members are destroyed in reverse order, so the loader goes first, and PATH and the machine
    // key are given back only once nothing uses them.
    PrivateMachineKey key_;
    std::unique_ptr<ScopedPath> path_;
    std::unique_ptr<CLoader> loader_;
};

// Runs each operation of the table against the unbound loader. Every holder is first marked with
// version 99, so that a rewritten version (0, the unbound one) can be told from one that was never
// touched. A holder that started at 0 could not show the difference.
TEST_F(NothingBound, EveryOperationAnswersItsModulesCodeAndStampsOnlyWhatItMust) {
    for (const UnboundCase& c : kUnboundCases) {
        SCOPED_TRACE(c.operation);
        // New holders for each row, so a version rewritten by one operation cannot be mistaken for
        // the work of the next.
        Holders h(loader_.get());
        h.bitmap.Stamp(kUntouched);
        h.info.SetCachedVersion(kUntouched);
        h.save.SetCachedVersion(kUntouched);
        h.j2k.SetCachedVersion(kUntouched);
        h.load.SetCachedVersion(kUntouched);

        EXPECT_EQ(c.expected, c.call(*loader_, h));
        // The bitmap is stamped only when its entry point is called; the
        // other holders learn the bound version, 0, whatever the outcome.
        EXPECT_EQ(kUntouched, h.bitmap.StampedVersion());
        // For the FileInfo row this expects 0 here and 99 in the three lines below. For a row with
        // Stamps::Nothing all four stay at 99.
        EXPECT_EQ(c.stamps == Stamps::Info ? 0 : kUntouched, h.info.CachedVersion());
        EXPECT_EQ(c.stamps == Stamps::Save ? 0 : kUntouched, h.save.CachedVersion());
        EXPECT_EQ(c.stamps == Stamps::J2k ? 0 : kUntouched, h.j2k.CachedVersion());
        EXPECT_EQ(c.stamps == Stamps::Load ? 0 : kUntouched, h.load.CachedVersion());
    }
}

// Covers what callers see when they carry on without a toolkit: the queries give fixed defaults,
// failed calls leave the holders reading as empty, and setters have no effect.
TEST_F(NothingBound, QueriesAnswerTheUnboundValuesAndHoldersStayEmpty) {
    EXPECT_STREQ(L"U.DLL", loader_->GetModuleSuffix());
    EXPECT_EQ(2268u, loader_->GetFileInfoSize());
    EXPECT_EQ(nullptr, loader_->GetFileModule());
    EXPECT_EQ(0, loader_->GetToolkitMajorVersion());
    EXPECT_EQ(0, loader_->GetToolkitMinorVersion());

    Holders h(loader_.get());
    // The first word of the version-15 image is its own size, and it matches the size the unbound
    // loader reports.
    EXPECT_EQ(2268u, structure_field::Read(h.info.ImageFor(15), 0));
    h.info.Reset();
    // The size is taken from the loader, as a caller would do it. The call fails before any
    // toolkit code runs, so the page count read next is still 0.
    EXPECT_EQ(kNoFileEntry, loader_->FileInfo(L"a.tif", &h.info, loader_->GetFileInfoSize(), kFileInfoPages, nullptr));
    EXPECT_EQ(0, h.info.GetTotalPages());
    EXPECT_EQ(kNoKernelEntry, loader_->CreateBitmap(&h.bitmap, kMemoryCaller, 4, 4, 24, kRowOrderBottomUp, nullptr,
                                                    kColorOrderBgr, g_row, 48));
    // A new holder starts at stamp 0, and the failed call has not changed it. With that stamp no
    // bitmap layout is selected, so the getters below give their fallback values and SetDelay(40)
    // is not stored.
    EXPECT_EQ(0, h.bitmap.StampedVersion());
    EXPECT_EQ(-1, h.bitmap.GetField108());
    h.bitmap.SetDelay(40);
    EXPECT_EQ(0, h.bitmap.GetDelay());
    // A setter on an option holder with no version to select does nothing.
    h.save.SetFlags(kSaveReplacePage);
    // The getter alone would prove little, since it could answer 0 merely because no version is
    // selected. Reading the version-15 image directly shows that the flag was not written there
    // either.
    EXPECT_EQ(0u, h.save.GetFlags());
    EXPECT_EQ(0u, structure_field::Read(h.save.ImageFor(15), kSaveFlagsOffset));
}

// --- A bound kit without one entry point ------------------------------------------

struct MissingCase {
    // Used only as the name of the test instance. The operation that is really called is chosen by
    // kernelEntry.
    const char* name;
    const wchar_t* kit;
    // True when the missing entry point belongs to the kernel, false when it belongs to the file
    // module. It selects both the hooks whose calls are counted and the branch of the test.
    bool kernelEntry;
    int expected;
};

const MissingCase kMissingCases[] = {
    {"SaveBitmap", L"no-save", false, kNoFileEntry},
    {"CreateBitmap", L"no-create", true, kNoKernelEntry},
};

// Adds up the calls to all listed entry points of one module. Watching the missing one alone would
// not show a loader that called some other entry point in its place.
LONG CallsOf(const KitHooks& hooks, bool kernel) {
    LONG calls = 0;
    if (kernel) {
        for (const char* entry : kKernelEntries) calls += hooks.GetCallCount(entry);
    } else {
        for (const char* entry : kFileEntries) calls += hooks.GetCallCount(entry);
    }
    return calls;
}

class MissingEntry : public ::testing::TestWithParam<MissingCase> {};

// An operation whose entry point is missing must fail with its module's code without reaching the
// toolkit, while the other entry points of the same module keep working. Each branch checks both
// halves.
TEST_P(MissingEntry, AnswersItsModulesCodeAndCallsNothing) {
    const MissingCase& c = GetParam();
    BoundLoader bound(KitDirectory(c.kit));
    // A missing entry point does not keep a kit from being bound: both kits still answer version
    // 22.
    ASSERT_EQ(22, bound->GetToolkitVersion());
    const KitHooks& hooks = c.kernelEntry ? bound.kernel : bound.file;
    // CallsOf goes through this hook, so the test stops here if the kit does not offer it.
    ASSERT_TRUE(hooks.GetCallCount);
    const std::wstring output = ScratchDirectoryForTest() + L"\\frame.bmp";
    // Declared before the bitmap, so the pixels handed over as the caller's memory outlive the
    // holder that refers to them.
    Picture picture(4, 4, 24);
    CBitmapHandle bitmap(bound.Get());
    // Shared by both branches: for the kernel kit it is the call under test, for the file kit it
    // is the preparation that has to succeed.
    auto create = [&] {
        return bound->CreateBitmap(&bitmap, kMemoryCaller, picture.width, picture.height, picture.bits,
                                   kRowOrderBottomUp, nullptr, kColorOrderBgr, picture.pixels.data(), picture.Length());
    };

    if (c.kernelEntry) {
        // Taken after binding, so calls the loader may have made while binding are already in the
        // count and only the difference matters.
        const LONG before = CallsOf(hooks, true);
        EXPECT_EQ(c.expected, create());
        EXPECT_EQ(before, CallsOf(hooks, true));
        EXPECT_EQ(0, bitmap.StampedVersion());
        // The kernel's other entry points are bound.
        EXPECT_EQ(KT_SUCCESS, bound->InitBitmap(&bitmap, 4, 4, 24));
        // The same holder that kept 0 after the failed CreateBitmap now gets 22, because this time
        // an entry point was really called.
        EXPECT_EQ(22, bitmap.StampedVersion());
    } else {
        // The save needs a real bitmap, so that the missing entry point is the only reason left
        // for it to fail.
        ASSERT_EQ(KT_SUCCESS, create());
        const LONG before = CallsOf(hooks, false);
        EXPECT_EQ(c.expected, bound->SaveBitmap(output.c_str(), &bitmap, 6, 24, 0, nullptr));
        EXPECT_EQ(before, CallsOf(hooks, false));
        // The count shows that no entry point was called, and this shows that nothing was written
        // by another route either.
        EXPECT_FALSE(FileExistsAt(output));
        CSAVEFILEOPTION save(bound.Get());
        EXPECT_EQ(KT_SUCCESS, bound->GetDefaultSaveFileOption(&save, 1905));
    }
}

INSTANTIATE_TEST_SUITE_P(Forwarding, MissingEntry, ::testing::ValuesIn(kMissingCases),
                         [](const ::testing::TestParamInfo<MissingCase>& info) { return info.param.name; });

// --- Results ------------------------------------------------------------------------

struct ResultCase {
    // The entry point's exported name, which is also the key by which the hooks arm a failure and
    // look up the recorded call.
    const char* entry;
    bool kernelEntry;
    // What the toolkit is made to return. Where expected differs from it, as in the first four
    // rows, the loader replaces the result.
    int injected;
    int expected;
    // Each row is handed the output path, but only the K_FileInfo and K_SaveBitmap rows use it.
    int (*call)(CLoader& loader, Holders& h, const wchar_t* name);
};

// A failure the toolkit reports comes back unchanged, except from the four
// operations whose answer is always success.
const ResultCase kResultCases[] = {
    {"K_FreeBitmap", true, KT_ERROR_INVALID_BITMAP, KT_SUCCESS,
     [](CLoader& l, Holders& h, const wchar_t*) { return l.FreeBitmap(&h.bitmap); }},
    {"K_AccessBitmap", true, KT_ERROR_INVALID_BITMAP, KT_SUCCESS,
     [](CLoader& l, Holders& h, const wchar_t*) { return l.AccessBitmap(&h.bitmap); }},
    {"K_ReleaseBitmap", true, KT_ERROR_INVALID_BITMAP, KT_SUCCESS,
     [](CLoader& l, Holders& h, const wchar_t*) { return l.ReleaseBitmap(&h.bitmap); }},
    {"K_GetBitmapRow", true, KT_ERROR_INVALID_PARAMETER, KT_SUCCESS,
     [](CLoader& l, Holders& h, const wchar_t*) { return l.GetBitmapRow(&h.bitmap, g_row, 0, 12); }},
    {"K_IsGrayScaleBitmap", true, KT_ERROR_INVALID_BITMAP, KT_ERROR_INVALID_BITMAP,
     [](CLoader& l, Holders& h, const wchar_t*) { return l.IsGrayScaleBitmap(&h.bitmap); }},
    {"K_PutBitmapColors", true, KT_ERROR_INVALID_PARAMETER, KT_ERROR_INVALID_PARAMETER,
     [](CLoader& l, Holders& h, const wchar_t*) { return l.PutBitmapColors(&h.bitmap, 0, 1, &kColor); }},
    {"K_GetDefaultSaveFileOption", false, KT_ERROR_INVALID_PARAMETER, KT_ERROR_INVALID_PARAMETER,
     [](CLoader& l, Holders& h, const wchar_t*) { return l.GetDefaultSaveFileOption(&h.save, 1905); }},
    {"K_FileInfo", false, KT_ERROR_FILE_NOT_FOUND, KT_ERROR_FILE_NOT_FOUND,
     [](CLoader& l, Holders& h, const wchar_t* name) {
         return l.FileInfo(name, &h.info, l.GetFileInfoSize(), kFileInfoPages, nullptr);
     }},
    {"K_SetJ2KOptions", false, KT_ERROR_INVALID_PARAMETER, KT_ERROR_INVALID_PARAMETER,
     [](CLoader& l, Holders& h, const wchar_t*) { return l.SetJ2KOptions(&h.j2k); }},
    {"K_SaveBitmap", false, KT_ERROR_FILE_WRITE, KT_ERROR_FILE_WRITE,
     [](CLoader& l, Holders& h, const wchar_t* name) { return l.SaveBitmap(name, &h.bitmap, 6, 24, 0, nullptr); }},
};

// Arms one failure per row in the toolkit itself and compares what the loader answers. For
// K_FreeBitmap the toolkit returns KT_ERROR_INVALID_BITMAP and the loader must answer KT_SUCCESS;
// for K_SaveBitmap KT_ERROR_FILE_WRITE must come through as it is.
TEST(Forwarding, ResultsArePassedOnExceptWhereSuccessIsTheAnswer) {
    BoundLoader bound(KitDirectory(L"v22"));
    ASSERT_EQ(22, bound->GetToolkitVersion());
    ASSERT_TRUE(bound.kernel.FailNext && bound.file.FailNext);
    const std::wstring output = ScratchDirectoryForTest() + L"\\frame.bmp";
    Picture picture(4, 4, 24);
    for (const ResultCase& c : kResultCases) {
        SCOPED_TRACE(c.entry);
        Holders h(bound.Get());
        // Made before the failure is armed, so that the injected code meets the operation under
        // test and not this preparation.
        ASSERT_EQ(KT_SUCCESS, bound->CreateBitmap(&h.bitmap, kMemoryCaller, picture.width, picture.height, picture.bits,
                                                  kRowOrderBottomUp, nullptr, kColorOrderBgr, picture.pixels.data(),
                                                  picture.Length()));
        const KitHooks& hooks = c.kernelEntry ? bound.kernel : bound.file;
        // One bound kit serves all rows and its counters keep running, so the later check compares
        // with this value instead of with 1.
        const LONG before = hooks.GetCallCount(c.entry);
        // Without an armed failure the four operations that answer success would pass and prove
        // nothing, so a refusal ends the test.
        ASSERT_TRUE(hooks.FailNext(c.entry, c.injected, 1));
        EXPECT_EQ(c.expected, c.call(*bound.Get(), h, output.c_str()));
        // The toolkit's own record: called exactly once more, and returning the injected code.
        // Only with this does a KT_SUCCESS above show that the loader replaced a failure, rather
        // than that the call never arrived.
        const KVKitCall call = hooks.LastCall(c.entry);
        EXPECT_EQ(before + 1, call.calls);
        EXPECT_EQ(c.injected, call.result);
    }
}

// This operation answers a byte count instead of a result code. At 24 bits a row of 8 pixels takes
// 24 bytes, already a multiple of four, so 6 rows make 144 without padding, and one call starting
// at row 0 covers them all.
TEST(Forwarding, PutBitmapRowColAnswersTheBytesTheToolkitCopied) {
    BoundLoader bound(KitDirectory(L"v22"));
    ASSERT_TRUE(bound.kernel.SetShortCopy);
    CBitmapHandle bitmap(bound.Get());
    // The toolkit's own pixels: 8 x 6 at 24 bits is 144 bytes.
    ASSERT_EQ(KT_SUCCESS, bound->CreateBitmap(&bitmap, kMemoryToolkit, 8, 6, 24, kRowOrderBottomUp, nullptr,
                                              kColorOrderBgr, nullptr, 0));
    Picture picture(8, 6, 24);
    EXPECT_EQ(144, bound->PutBitmapRowCol(&bitmap, picture.pixels.data(), 0, 0, picture.Length()));
    // From here on the toolkit reports 100 bytes for the same request. An answer of 100 shows that
    // the loader passes on the toolkit's count and not the length it was asked to copy.
    bound.kernel.SetShortCopy(100);
    EXPECT_EQ(100, bound->PutBitmapRowCol(&bitmap, picture.pixels.data(), 0, 0, picture.Length()));
}

// --- Optional holders ------------------------------------------------------------------

struct NullCase {
    // The entry point as the file module records it. Rows run in table order on one bound kit, and
    // K_SaveBitmap comes first because it writes the file that the later rows name.
    const char* entry;
    bool named;           // takes the file name first
    // Positions are those of the toolkit's entry point, which may differ from the loader's own
    // parameters: LoadBitmap is given its NULLs as parameters 4 and 5, counted from 0, but they
    // arrive as arguments 5 and 6, a mask of 32 + 64 = 96.
    DWORD nullArguments;  // bit i: argument i arrived as NULL
    int (*call)(CLoader& loader, Holders& h, const wchar_t* name);
};

// clang-format off
const NullCase kNullCases[] = {
    {"K_SaveBitmap", true, 1u << 5,
     [](CLoader& l, Holders& h, const wchar_t* name) { return l.SaveBitmap(name, &h.bitmap, 6, 24, 0, nullptr); }},
    {"K_LoadBitmap", true, 1u << 5 | 1u << 6,
     [](CLoader& l, Holders& h, const wchar_t* name) { return l.LoadBitmap(name, &h.bitmap, 24, 1, nullptr, nullptr); }},
    {"K_LoadBitmapList", true, 1u << 4 | 1u << 5,
     [](CLoader& l, Holders&, const wchar_t* name) {
         void* list = nullptr;
         return l.LoadBitmapList(name, &list, 24, 1, nullptr, nullptr);
     }},
    {"K_FileInfo", true, 1u << 4,
     [](CLoader& l, Holders& h, const wchar_t* name) {
         return l.FileInfo(name, &h.info, l.GetFileInfoSize(), kFileInfoPages, nullptr);
     }},
    {"K_ReadFileExtensions", true, 1u << 2,
     [](CLoader& l, Holders&, const wchar_t* name) {
         void* extensions = nullptr;
         return l.ReadFileExtensions(name, &extensions, nullptr);
     }},
    {"K_SetJ2KOptions", false, 1u << 0, [](CLoader& l, Holders&, const wchar_t*) { return l.SetJ2KOptions(nullptr); }},
};
// clang-format on

TEST(Forwarding, OptionalHoldersReachTheToolkitAsNullAndNamesUnchanged) {
    // The kit is a whole one, so the calls really reach the toolkit and its record of the last
    // call can be examined.
    BoundLoader bound(KitDirectory(L"v20"));
    ASSERT_TRUE(bound.file.GetLastCall);
    // Not ASCII, so that any narrowing or re-encoding would show.
    const std::wstring output = ScratchDirectoryForTest() + L"\\\u00e9t\u00e9-\u65e5\u672c.bmp";
    Picture picture(4, 4, 24);
    for (const NullCase& c : kNullCases) {
        SCOPED_TRACE(c.entry);
        Holders h(bound.Get());
        ASSERT_EQ(KT_SUCCESS, bound->CreateBitmap(&h.bitmap, kMemoryCaller, picture.width, picture.height, picture.bits,
                                                  kRowOrderBottomUp, nullptr, kColorOrderBgr, picture.pixels.data(),
                                                  picture.Length()));
        // The result is ignored on purpose: the row is about what arrived at the toolkit, not
        // about whether the operation succeeded.
        c.call(*bound.Get(), h, output.c_str());
        const KVKitCall call = bound.file.LastCall(c.entry);
        // A record of an entry point that was never called says nothing about its arguments, so
        // the count is checked first.
        ASSERT_GT(call.calls, 0);
        // Compared as a whole mask, so an argument that is NULL without being expected fails the
        // row just like one that should be NULL and is not.
        EXPECT_EQ(c.nullArguments, call.nullArguments);
        // K_SetJ2KOptions takes no file name, so its record has none to compare.
        if (c.named) {
            EXPECT_EQ(output, std::wstring(call.fileName));
        }
    }
    // The file written by the first row exists under the wide name, so the name also reached the
    // file system unchanged.
    EXPECT_TRUE(FileExistsAt(output));
}

// --- Sizes handed with the images ---------------------------------------------------------

enum class Structure { FileInfo, SaveOption, LoadOption, J2k };

// The size a caller passes in and the size the toolkit's entry point must then receive. For
// version 15's J2K options 5000 is cut to 148 while 100 stays 100; for version 19's save options
// the caller's 100 is ignored and 1606 is handed over.
struct RoomCase {
    const char* name;
    const wchar_t* kit;
    Structure structure;
    UINT callerSize;
    UINT handed;
};

// Toolkits 15, 16 and 18 get the caller's size, but never more than the
// shared image holds (2268, 1905, 44, 152; 148 for 15's J2K options); the
// others get the size stored in their own image.
const RoomCase kRoomCases[] = {
    {"V15FileInfoOverTheRoom", L"v15", Structure::FileInfo, 5000, 2268},
    {"V18FileInfoWithinTheRoom", L"v18", Structure::FileInfo, 2000, 2000},
    {"V16SaveOptionOverTheRoom", L"v16", Structure::SaveOption, 5000, 1905},
    {"V18LoadOptionOverTheRoom", L"v18", Structure::LoadOption, 5000, 44},
    {"V16J2kOverTheRoom", L"v16", Structure::J2k, 5000, 152},
    {"V15J2kOverTheRoom", L"v15", Structure::J2k, 5000, 148},
    {"V15J2kBelowItsLimit", L"v15", Structure::J2k, 100, 100},
    {"V20FileInfoTakesTheStoredSize", L"v20", Structure::FileInfo, 5000, 2308},
    {"V19SaveOptionTakesTheStoredSize", L"v19", Structure::SaveOption, 100, 1606},
    {"V21LoadOptionTakesTheStoredSize", L"v21", Structure::LoadOption, 5000, 72},
    {"V22J2kTakesTheStoredSize", L"v22", Structure::J2k, 152, 132},
};

class HandedSize : public ::testing::TestWithParam<RoomCase> {};

// Calls the one operation that belongs to the row's structure and reads the size out of the
// toolkit's record of that call. The results of the operations are not examined.
TEST_P(HandedSize, NeverExceedsTheImage) {
    const RoomCase& c = GetParam();
    BoundLoader bound(KitDirectory(c.kit));
    ASSERT_NE(0, bound->GetToolkitVersion());
    ASSERT_TRUE(bound.file.GetLastCall);
    Holders h(bound.Get());
    const char* entry = nullptr;
    // The three default-option calls take the holder first and the size second, which makes it
    // argument 1. FileInfo has the file name in front, which moves the size to argument 2.
    int sizeArgument = 1;
    switch (c.structure) {
    case Structure::FileInfo:
        // The file need not exist: the arguments are recorded when the entry point is called,
        // whatever it then answers.
        bound->FileInfo(L"absent.tif", &h.info, c.callerSize, kFileInfoPages, nullptr);
        entry = "K_FileInfo";
        sizeArgument = 2;
        break;
    case Structure::SaveOption:
        bound->GetDefaultSaveFileOption(&h.save, c.callerSize);
        entry = "K_GetDefaultSaveFileOption";
        break;
    case Structure::LoadOption:
        bound->GetDefaultLoadFileOption(&h.load, c.callerSize);
        entry = "K_GetDefaultLoadFileOption";
        break;
    case Structure::J2k:
        bound->GetDefaultJ2KOptions(&h.j2k, c.callerSize);
        entry = "K_GetDefaultJ2KOptions";
        break;
    }
    const KVKitCall call = bound.file.LastCall(entry);
    // Exactly one call, so the record read below is the one made by the switch above and not one
    // the loader made on its own account.
    ASSERT_EQ(1, call.calls);
    EXPECT_EQ(c.handed, call.arguments[sizeArgument]);
}

INSTANTIATE_TEST_SUITE_P(Forwarding, HandedSize, ::testing::ValuesIn(kRoomCases),
                         [](const ::testing::TestParamInfo<RoomCase>& info) { return info.param.name; });

// The first word of a kept image is the toolkit's to write: a larger size
// left there is never handed back as room the image does not have.
TEST(HandedSizeOfAKeptImage, NeverExceedsTheImageWhateverTheToolkitWrote) {
    BoundLoader bound(KitDirectory(L"v22"));
    ASSERT_EQ(22, bound->GetToolkitVersion());
    Holders h(bound.Get());
    // The first call fills the version-22 image, so the size read next is the one the loader keeps
    // for it.
    ASSERT_EQ(1, bound->GetDefaultSaveFileOption(&h.save, 1905));
    const DWORD stored = structure_field::Read(h.save.ImageFor(22), 0);
    // Plays the part of a toolkit that leaves a wrong size behind. The next call must hand over
    // the earlier value again, not 4000 and not the caller's 1905.
    structure_field::Write(h.save.ImageFor(22), 0, 4000);
    bound->GetDefaultSaveFileOption(&h.save, 1905);
    EXPECT_EQ(stored, bound.file.LastCall("K_GetDefaultSaveFileOption").arguments[1]);
}

}  // namespace
