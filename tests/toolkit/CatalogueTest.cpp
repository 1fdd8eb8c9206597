// The file-format catalogue of filter objects bound to real kits: the rows
// each kit's format modules give, probes that run no module code, the
// catalogue's life from the first object to the last (also with objects
// made and ended on many threads at once), bounded readers of the selected
// indexes, and the toolkit directory made current from Run to Stop.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <comsupport/ComPtr.h>

#include "ComInit.h"
#include "TestPaths.h"
#include "TextConversion.h"
#include "ToolkitScenario.h"
#include "filter/FormatCatalogue.h"
#include "filter/KVFrmKeep.h"

using comsupport::ComPtr;

namespace {

// Makes filter objects against kit directories and checks the file-format catalogue they share
// through the static FormatCatalogue calls. A test names the kit in its private machine key or
// narrows the search path first, then creates the object, since that is when the catalogue is
// built. Results are read both from the catalogue and back through the object and its settings.
// The user count is process-wide, so tests that expect an exact count rely on no filter object
// being left alive by an earlier one.
std::vector<std::wstring> RowNames() {
    std::vector<std::wstring> names;
    for (LONG i = 0; i < FormatCatalogue::RowCount(); ++i) names.push_back(FormatCatalogue::Row(i)->name);
    return names;
}

// Takes the first row whose name matches exactly, case included, or null when there is none. The
// pointer leads into the catalogue itself, so use it while a filter object is still alive.
const FileTypeRecord* RowNamed(const wchar_t* name) {
    for (LONG i = 0; i < FormatCatalogue::RowCount(); ++i) {
        if (std::wstring(FormatCatalogue::Row(i)->name) == name) return FormatCatalogue::Row(i);
    }
    return nullptr;
}

// On success the returned length leaves out the terminator, so it is the string's length as it
// stands; a failed call returns 0 and gives an empty string.
std::wstring CurrentDirectory() {
    wchar_t directory[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, directory);
    return std::wstring(directory, length);
}

// --- Rows per kit ----------------------------------------------------------------

struct KitRowsCase {
    const char* name;
    const wchar_t* kit;
    // Spelled exactly as FilesIn lists them, case included; a name that is not found fails the
    // case.
    std::vector<std::wstring> removed;  // files left out of a copy of the kit
    int version;
    LONG rows;
    // Zero-based: in BmpOnly the 2 is the third row, "Win BMP 8-bit". A 0 may mean the first row
    // or an empty catalogue; the row count tells the two apart.
    LONG defaultIndex;
    ULONG defaultFormat;
    // A count of 0 still demands that the row exists: "XWD (10) 8-bit" must be listed while
    // offering no sub-types.
    std::vector<std::pair<const wchar_t*, LONG>> subTypes;  // rows by name and the sub-types they offer
    std::vector<std::wstring> names;                        // every row in order, when given
};

// clang-format off
const KitRowsCase kKitRowsCases[] = {
    {"BmpOnly", L"bmp-only", {}, 22, 18, 2, 6, {{L"Win BMP 8-bit", 2}},
     {L"Win BMP 1-bit", L"Win BMP 4-bit", L"Win BMP 8-bit", L"Win BMP 16-bit", L"Win BMP 24-bit", L"Win BMP 32-bit",
      L"OS/2 BMP 1-bit", L"OS/2 BMP 4-bit", L"OS/2 BMP 8-bit", L"OS/2 BMP 24-bit", L"Win Cur 1-bit", L"Win Cur 4-bit",
      L"Win Cur 8-bit", L"Win Cur 24-bit", L"Win Ico 1-bit", L"Win Ico 4-bit", L"Win Ico 8-bit", L"Win Ico 24-bit"}},
    // No "Win BMP 8-bit": the first row is the default.
    {"TifAndFax", L"tif-fax", {}, 22, 16, 0, 3, {{L"TIF 1-bit", 7}, {L"TIF 8-bit", 3}}, {}},
    // TIF needs both modules: nothing at all is offered, and the default is
    // row 0 of an empty catalogue.
    {"TifWithoutFax", L"tif-fax", {L"KFFAXU.DLL"}, 22, 0, 0, 0, {}, {}},
    // Everything but the three XWD (11) rows, which no module table row names.
    {"Full", L"full", {}, 22, 148, 39, 6, {{L"TIF 1-bit", 10}, {L"JPEG 24-bit", 10}, {L"XWD (10) 8-bit", 0}}, {}},
    // The colour module only adds sub-types: LAB JPEG and CMYK TIF.
    {"FullWithoutColour", L"full", {L"KVCLRU.DLL"}, 22, 148, 39, 6,
     {{L"JPEG 24-bit", 7}, {L"TIF 24-bit", 14}, {L"TIF 32-bit", 3}}, {}},
    // The default kits: version 15 probes its modules with its own suffix.
    {"DefaultKitOf22", L"v22", {}, 22, 60, 30, 6, {{L"JPEG 24-bit", 7}, {L"TIF 8-bit", 6}}, {}},
    {"DefaultKitOf15", L"v15", {}, 15, 60, 30, 6, {{L"JPEG 24-bit", 7}, {L"TIF 8-bit", 6}}, {}},
};
// clang-format on

class KitRows : public ::testing::TestWithParam<KitRowsCase> {};

// Compares the catalogue with the case by row count, default row, names and sub-type counts. Where
// files are to be missing, the object is pointed at a reduced copy, so the shared kit stays intact
// for other tests.
TEST_P(KitRows, AreThoseTheKitsFormatModulesAllow) {
    const KitRowsCase& c = GetParam();
    ComInit com;
    std::wstring kit = KitDirectory(c.kit);
    if (!c.removed.empty()) {
        const std::wstring copy = ScratchDirectoryForTest() + L"\\kit";
        std::vector<std::wstring> kept = FilesIn(kit);
        for (const std::wstring& name : c.removed) {
            const auto found = std::find(kept.begin(), kept.end(), name);
            // Erasing the end iterator is undefined, so a name that is not in the kit has to stop
            // the test here.
            ASSERT_NE(kept.end(), found);
            kept.erase(found);
        }
        CopyFiles(kit, copy, kept);
        kit = copy;
    }
    PrivateMachineKey key;
    // Must come before the object is made, because creating it binds the toolkit and probes the
    // format modules.
    key.SetToolkitPath(kit);
    FilterObject object;
    ASSERT_TRUE(object.Get());
    ASSERT_EQ(c.version, object->GetToolkitVersion());

    EXPECT_EQ(c.rows, FormatCatalogue::RowCount());
    // Starts at a value no catalogue can have, so a call that leaves it untouched is not taken for
    // the 0 rows of TifWithoutFax.
    long count = -1;
    EXPECT_EQ(S_OK, object->get_SupportedFileTypesCount(&count));
    EXPECT_EQ(c.rows, count);
    EXPECT_EQ(c.defaultIndex, object->DefaultFileTypeIndex());
    EXPECT_EQ(c.defaultFormat, object->DefaultFileTypeFormat());
    // A new object's settings already select the default row, by index and by format, without a
    // call to put_FileTypeIndex.
    EXPECT_EQ(c.defaultIndex, object->Settings().fileTypeIndex);
    EXPECT_EQ(c.defaultFormat, object->Settings().fileTypeFormat);
    if (!c.names.empty()) {
        EXPECT_EQ(c.names, RowNames());
    }
    for (const auto& expected : c.subTypes) {
        SCOPED_TRACE(Narrow(expected.first));
        const FileTypeRecord* row = RowNamed(expected.first);
        // Ends the test rather than just recording a failure, as the next line reads through the
        // pointer.
        ASSERT_TRUE(row);
        EXPECT_EQ(expected.second, row->subTypeCount);
    }
    // The search text includes the number, so "XWD (10) 8-bit" in the full kit does not trip it.
    for (const std::wstring& name : RowNames()) EXPECT_EQ(std::wstring::npos, name.find(L"XWD (11)"));
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(FilterCatalogue, KitRows, ::testing::ValuesIn(kKitRowsCases),
                         [](const ::testing::TestParamInfo<KitRowsCase>& info) { return info.param.name; });

TEST(FilterCatalogue, AFormatModuleThatWouldRefuseToLoadIsPresentAndRunsNoCode) {
    ComInit com;
    const std::wstring scratch = ScratchDirectoryForTest();
    const std::wstring kit = scratch + L"\\kit";
    MakeModulesOnlyKit(kit, L"v22", 22);
    // A module whose entry point refuses to attach, and logs each attempt,
    // as the only format module.
    const std::wstring module = kit + L"\\KFBMPU.DLL";
    // A kernel module copied under a format module's name: the probe goes by the file name, not by
    // what the module contains.
    ASSERT_TRUE(CopyFileW((KitDirectory(L"refuse-load") + L"\\KVKRNU.DLL").c_str(), module.c_str(), FALSE));
    const std::wstring log = scratch + L"\\kit.log";
    // Set before the object exists, so that an attach during its creation would be logged too.
    ScopedVariable logVariable(L"KV_KIT_LOG", log);
    PrivateMachineKey key;
    key.SetToolkitPath(kit);
    {
        // The inner scope ends the object before the log is read, so the check also covers its
        // teardown.
        FilterObject object;
        ASSERT_TRUE(object.Get());
        ASSERT_EQ(22, object->GetToolkitVersion());
        EXPECT_EQ(18, FormatCatalogue::RowCount());
        EXPECT_EQ(2, object->DefaultFileTypeIndex());
    }
    EXPECT_TRUE(LogLines(log, {"entry=DllMain"}).empty());

    // Loaded for real it refuses, and says so in the log.
    EXPECT_EQ(nullptr, LoadLibraryW(module.c_str()));
    // The error LoadLibraryW reports when a module's entry point returns FALSE on attach.
    EXPECT_EQ(static_cast<DWORD>(ERROR_DLL_INIT_FAILED), GetLastError());
    // The control for the empty log above: an attach does get logged, so no entry earlier means no
    // attach, not a log that failed to work.
    EXPECT_EQ(1u, LogLines(log, {"entry=DllMain"}).size());
}

TEST(FilterCatalogue, ProbesTakeBaseNamesOrWholeModuleNames) {
    ComInit com;
    const std::wstring kit = KitDirectory(L"bmp-only");
    PrivateMachineKey key;
    key.SetToolkitPath(kit);
    FilterObject object;
    ASSERT_TRUE(object.Get());
    const std::wstring whole = kit + L"\\KFBMPU.DLL";
    // ".DLL" marks a whole name, and only in capitals.
    const std::wstring lowerCase = kit + L"\\KFBMPU.dll";
    // "KFBMP" is completed with the kit's directory, the suffix U and ".DLL", and so finds
    // KFBMPU.DLL. The lower-case path names the same file to Windows, but is taken as a base name
    // and completed once more, giving a file that does not exist.
    const struct {
        const wchar_t* name;
        BOOL present;
        // clang-format off
    } cases[] = {
        {L"KFBMP", TRUE}, {L"KFPNG", FALSE}, {whole.c_str(), TRUE}, {lowerCase.c_str(), FALSE},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(c.present, object->IsFormatModulePresent(c.name)) << Narrow(c.name);
    }
}

TEST(FilterCatalogue, WithNothingBoundBareNamesAreProbedThroughTheSearchPath) {
    ComInit com;
    const std::wstring formats = ScratchDirectoryForTest() + L"\\formats";
    // The format module goes in alone: with a kernel and a file module beside it, the loader could
    // bind through the search path and the test would lose its premise.
    CopyFiles(KitDirectory(L"bmp-only"), formats, {L"KFBMPU.DLL"});
    PrivateMachineKey key;  // no toolkit path key
    ScopedPath path(formats);
    FilterObject object;
    ASSERT_TRUE(object.Get());
    // Checked before the rows, because a bound kit would be probed in its own directory and the 18
    // rows would prove nothing about the search path.
    ASSERT_EQ(0, object->GetToolkitVersion());
    EXPECT_EQ(18, FormatCatalogue::RowCount());
    EXPECT_EQ(2, object->DefaultFileTypeIndex());
}

// --- Life of the catalogue -------------------------------------------------------------

TEST(FilterCatalogue, LivesFromTheFirstObjectToTheLastAndIsBuiltAgainAfter) {
    ComInit com;
    // A copy, because the test adds a module to the kit while it runs.
    const std::wstring kit = ScratchDirectoryForTest() + L"\\kit";
    CopyDirectory(KitDirectory(L"bmp-only"), kit);
    PrivateMachineKey key;
    key.SetToolkitPath(kit);

    // Held by pointer so that the test decides when each object ends, in an order that scopes
    // would not allow.
    auto first = std::make_unique<FilterObject>();
    ASSERT_TRUE(first->Get());
    EXPECT_EQ(18, FormatCatalogue::RowCount());
    // Exactly 1 also shows that no object from an earlier test is still counted.
    EXPECT_EQ(1, FormatCatalogue::Users());

    // A module installed while objects live changes nothing for them, nor
    // for the objects that join them.
    ASSERT_TRUE(CopyFileW((kit + L"\\KFBMPU.DLL").c_str(), (kit + L"\\KFPNGU.DLL").c_str(), FALSE));
    auto second = std::make_unique<FilterObject>();
    ASSERT_TRUE(second->Get());
    EXPECT_EQ(18, FormatCatalogue::RowCount());
    EXPECT_EQ(2, FormatCatalogue::Users());
    EXPECT_EQ(2, (*second)->DefaultFileTypeIndex());

    // The object that built the catalogue goes first, so the rows must belong to the users
    // together and not to their builder.
    first.reset();
    EXPECT_EQ(1, FormatCatalogue::Users());
    EXPECT_EQ(18, FormatCatalogue::RowCount());
    ASSERT_TRUE(FormatCatalogue::Row(2));
    EXPECT_STREQ(L"Win BMP 8-bit", FormatCatalogue::Row(2)->name);

    second.reset();
    EXPECT_EQ(0, FormatCatalogue::Users());
    EXPECT_EQ(0, FormatCatalogue::RowCount());
    EXPECT_EQ(nullptr, FormatCatalogue::Row(0));

    // The next first object builds it again and sees the new module.
    FilterObject third;
    ASSERT_TRUE(third.Get());
    // The 18 BMP rows plus 5 that the added module brings. That file is a copy of the BMP module,
    // so its name alone decided which rows it allows.
    EXPECT_EQ(23, FormatCatalogue::RowCount());
    EXPECT_TRUE(RowNamed(L"PNG 24-bit"));
    EXPECT_EQ(2, third->DefaultFileTypeIndex());
}

// Eight threads make and end 25 objects each, 200 in all, so the user count can keep falling to 0
// and rising again while other threads are creating theirs. Threads count failures in atomics,
// which are checked once all have joined.
TEST(FilterCatalogue, ObjectsMadeAndEndedOnManyThreadsNeverSeeItHalfBuiltOrFreed) {
    ComInit com;
    PrivateMachineKey key;
    key.SetToolkitPath(KitDirectory(L"bmp-only"));
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    std::atomic<int> waiting{kThreads};
    std::atomic<int> notCreated{0};
    std::atomic<int> wrongCatalogue{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            ComInit threadCom;
            // A start gate: each thread counts itself in, then spins until the count reaches 0, so
            // that the first objects are created at nearly the same moment.
            --waiting;
            while (waiting > 0) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                FilterObject object;
                if (!object.Get()) {
                    ++notCreated;
                    // Without an object this thread holds no use of the catalogue, so the checks
                    // below would not be valid.
                    continue;
                }
                // While any object lives the catalogue is whole.
                const FileTypeRecord* row = FormatCatalogue::Row(2);
                if (FormatCatalogue::RowCount() != 18 || object->DefaultFileTypeIndex() != 2 || !row ||
                    wcscmp(row->name, L"Win BMP 8-bit") != 0 || row->subTypeCount != 2) {
                    ++wrongCatalogue;
                }
                // Yields while the object is still alive, and in different rounds per thread:
                // thread 0 in rounds 0, 3, 6 and thread 1 in rounds 2, 5, 8. This varies how the
                // lifetimes overlap.
                if ((round + t) % 3 == 0) std::this_thread::yield();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(0, notCreated.load());
    EXPECT_EQ(0, wrongCatalogue.load());
    EXPECT_EQ(0, FormatCatalogue::Users());
    EXPECT_EQ(0, FormatCatalogue::RowCount());
}

// --- Bounded readers of the selection -----------------------------------------------------

class SelectionReaders : public ::testing::Test {
protected:
    void SetUp() override {
        key_.SetToolkitPath(KitDirectory(L"full"));
        object_ = std::make_unique<FilterObject>();
        ASSERT_TRUE(object_->Get());
        ASSERT_EQ(148, FormatCatalogue::RowCount());
        ASSERT_EQ(S_OK, object_->Query(IID_IKVFrmKeep, automation_.ReleaseAndGetVoidAddress()));
    }

    CKVFrmKeep* Keeper() const { return object_->Get(); }

    // Order matters: members are destroyed from last to first, so the interface is released before
    // its object ends, and COM is closed after both.
    ComInit com_;
    PrivateMachineKey key_;
    std::unique_ptr<FilterObject> object_;
    ComPtr<IKVFrmKeep> automation_;
};

// Valid rows are 0 to 147, so 148 is the first one past the end. 151 is that count plus the three
// XWD (11) rows left out of the catalogue. The extremes would expose arithmetic on the index that
// overflows.
const LONG kOutsideRows[] = {-1, 148, 151, 1000, LONG_MAX, LONG_MIN};

// Tries each index by two routes: through the automation interface, which must refuse it and keep
// the selection, and written straight into the settings, where the readers must cope with it.
TEST_F(SelectionReaders, TypeIndexesOutsideTheCatalogueAreRefusedOrReadAsNoRow) {
    for (LONG index : kOutsideRows) {
        SCOPED_TRACE(index);
        BSTR text = nullptr;
        long value = 0;
        FileTypeConstants format = FileTypeConstants();
        EXPECT_EQ(E_INVALIDARG, automation_->get_InfoFileTypeString(index, &text));
        EXPECT_EQ(E_INVALIDARG, automation_->get_InfoFileTypeExt(index, &text));
        EXPECT_EQ(nullptr, text);
        EXPECT_EQ(E_INVALIDARG, automation_->get_InfoFileTypeFormat(index, &format));
        EXPECT_EQ(E_INVALIDARG, automation_->get_InfoFileTypeBpp(index, &value));
        EXPECT_EQ(E_INVALIDARG, automation_->get_InfoFileTypeFlags(index, &value));
        EXPECT_EQ(E_INVALIDARG, automation_->get_InfoFileSubTypesCount(index, &value));
        EXPECT_EQ(E_INVALIDARG, automation_->get_InfoFileSubTypeString(index, 0, &text));
        EXPECT_EQ(E_INVALIDARG, automation_->put_FileTypeIndex(index));
        // The full kit's default row, still selected after the refused put.
        EXPECT_EQ(39, Keeper()->Settings().fileTypeIndex);

        // The same index arriving with loaded settings selects no row.
        WriterSettings& settings = Keeper()->Settings();
        // Put back at the end of the round, so that each index starts from the default selection.
        const WriterSettings saved = settings;
        settings.fileTypeIndex = index;
        Keeper()->SelectFormatByIndex();
        EXPECT_EQ(saved.fileTypeFormat, settings.fileTypeFormat);
        EXPECT_EQ(saved.savedBpp, settings.savedBpp);
        EXPECT_STREQ(L"", Keeper()->SelectedExtension());
        // With no row to ask, the save format falls back to the format already in the settings.
        EXPECT_EQ(saved.fileTypeFormat, Keeper()->SelectedSaveFormat());
        EXPECT_EQ(E_INVALIDARG, automation_->get_FileSubTypeIndex(&value));
        EXPECT_EQ(S_OK, Keeper()->StoreFileName(L"C:\\out\\frame"));
        // The name comes back unchanged: with no row selected there is no extension to add or
        // strip.
        EXPECT_STREQ(L"C:\\out\\frame", Keeper()->GetBaseName());
        EXPECT_EQ(0, settings.isMultipageSupported);
        settings = saved;
    }
}

TEST_F(SelectionReaders, SubTypeIndexesOutsideTheRowCountAsItsFirst) {
    // "JPEG 24-bit": ten sub-types, the first of format 10 with flags 10.
    ASSERT_EQ(S_OK, automation_->put_FileTypeIndex(6));
    const FileTypeRecord* row = FormatCatalogue::Row(6);
    ASSERT_EQ(10, row->subTypeCount);
    // Sub-types run from 0 to 9, so 10 is the first past the end. The L suffixes give the list a
    // single element type, without which it would not compile.
    for (LONG index : {-1L, 10L, 99L, LONG_MAX, LONG_MIN}) {
        SCOPED_TRACE(index);
        BSTR text = nullptr;
        long value = 0;
        EXPECT_EQ(E_INVALIDARG, automation_->get_InfoFileSubTypeString(6, index, &text));
        EXPECT_EQ(nullptr, text);
        EXPECT_EQ(E_INVALIDARG, automation_->get_InfoFileSubTypeFormat(6, index, &value));
        EXPECT_EQ(E_INVALIDARG, automation_->get_InfoFileSubTypeFlags(6, index, &value));
        EXPECT_EQ(E_INVALIDARG, automation_->put_FileSubTypeIndex(index));

        WriterSettings& settings = Keeper()->Settings();
        settings.fileSubTypeIndex = index;
        EXPECT_EQ(row->subTypes[0].formatId, Keeper()->SelectedSaveFormat());
        // Neither 0 nor 1, so the checks below can tell that the update calls really wrote a
        // result.
        settings.isMultipageSupported = 7;
        settings.isQFactorSupported = 7;
        Keeper()->UpdateMultipageSupport();
        Keeper()->UpdateQFactorSupport();
        // With flags 10, which is 8 + 2, the test for 4 gives 0 and the one for 2 gives 1: no
        // multipage support, but a Q factor.
        EXPECT_EQ((row->subTypes[0].flags & 4) ? 1 : 0, settings.isMultipageSupported);
        EXPECT_EQ((row->subTypes[0].flags & 2) ? 1 : 0, settings.isQFactorSupported);
    }
}

// --- The current directory from Run to Stop --------------------------------------------------

struct DirectoryCase {
    const char* name;
    const wchar_t* kit;  // nullptr: nothing bound
};

class RunDirectory : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(RunDirectory, IsTheToolkitsFromRunToStop) {
    const DirectoryCase& c = GetParam();
    ComInit com;
    const std::wstring scratch = ScratchDirectoryForTest();
    PrivateMachineKey key;
    if (c.kit) key.SetToolkitPath(KitDirectory(c.kit));
    // Keeps the loader from finding a toolkit through the search path in the case that wants
    // nothing bound.
    ScopedPath path(scratch);
    FilterObject object;
    ASSERT_TRUE(object.Get());
    ASSERT_EQ(c.kit ? 22 : 0, object->GetToolkitVersion());
    ASSERT_EQ(S_OK, object->StoreFileName((scratch + L"\\frame.bmp").c_str()));
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, object.Query(IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()));

    // The current directory belongs to the whole process, so it is kept here and restored at the
    // end. It moves to the scratch directory only after the object is made, so Stop has to return
    // to the directory current at Run, not at creation.
    const std::wstring before = CurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectoryW(scratch.c_str()));
    // With nothing bound there is no toolkit directory to switch to, so Run must leave the current
    // one alone.
    const std::wstring during = c.kit ? KitDirectory(c.kit) : scratch;
    struct Step {
        const char* name;
        HRESULT (*act)(IBaseFilter*);
        bool running;
    } steps[] = {
        {"Run", [](IBaseFilter* f) { return f->Run(0); }, true},
        {"Pause", [](IBaseFilter* f) { return f->Pause(); }, true},
        {"RunAgain", [](IBaseFilter* f) { return f->Run(0); }, true},
        {"Stop", [](IBaseFilter* f) { return f->Stop(); }, false},
        {"RunAfterStop", [](IBaseFilter* f) { return f->Run(0); }, true},
        {"StopAgain", [](IBaseFilter* f) { return f->Stop(); }, false},
    };
    // The second Run comes without a Stop between. If it recorded the current directory afresh, it
    // would record the toolkit's, and Stop would return there instead of to the scratch directory.
    // The last two steps repeat the cycle on the same object.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Accepts S_FALSE as well as S_OK, since a state change may succeed without being
        // complete. The checks in this loop do not end the test, so the restore below is reached.
        EXPECT_TRUE(SUCCEEDED(step.act(filter.Get())));
        const std::wstring current = CurrentDirectory();
        EXPECT_TRUE(SameDirectory(step.running ? during : scratch, current)) << Narrow(current);
    }
    SetCurrentDirectoryW(before.c_str());
}

INSTANTIATE_TEST_SUITE_P(FilterCatalogue, RunDirectory,
                         ::testing::Values(DirectoryCase{"Bound", L"v22"}, DirectoryCase{"NothingBound", nullptr}),
                         [](const ::testing::TestParamInfo<DirectoryCase>& info) { return info.param.name; });

}  // namespace
