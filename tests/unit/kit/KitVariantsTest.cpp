// The kits beside the seven versions, made for the binding's discovery:
// kernels reporting other versions, file versions, missing exports and
// resources, modules that refuse to load, and what each kit directory holds.
#include <windows.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "KitModules.h"
#include "TestPaths.h"

namespace {

// Checks kits that depart from the plain versions. Two tests load them through Kit and compare
// reported versions, file versions and exports with a table. Another calls LoadLibraryW on modules
// that refuse to load and reads the log they leave, and the last compares directory contents with
// the expected names. The tests have just this list of base names in common, to which the
// directory test adds the suffix of the kit's version.
const std::vector<std::wstring> kDefaultFormats = {L"KFBMP", L"KFCMP", L"KFFAX", L"KFGIF",
                                                   L"KFPNG", L"KFPNM", L"KFTGA", L"KFTIF"};

TEST(KitVariants, KernelsReportTheirOwnVersionWithTheLayoutTheyBindAs) {
    struct Case {
        const wchar_t* kit;
        // The layout can differ from the reported version: v17 and v23 are both bound with the
        // structures of 16.
        int layout;
        // The size of the version structure goes with the layout, 108 bytes for 16 and 112 for 20
        // and 22.
        UINT versionInfoSize;
        int major, minor;
        // The two modules of a kit may disagree: in v17 the kernel file says 17 and the file
        // module still says 16.
        std::vector<int> kernelVersion, fileVersion;
    } cases[] = {
        {L"v17", 16, 108, 17, 0, {17, 0, 0, 0}, {16, 0, 0, 0}},
        {L"v23", 16, 108, 23, 0, {23, 0, 0, 0}, {16, 0, 0, 0}},
        {L"v22.1", 22, 112, 22, 1, {22, 1, 0, 0}, {22, 0, 0, 0}},
        {L"v20.0.0.1", 20, 112, 20, 0, {20, 0, 0, 1}, {20, 0, 0, 1}},
        {L"v20.0.0.3", 20, 112, 20, 0, {20, 0, 0, 3}, {20, 0, 0, 3}},
    };
    for (const Case& c : cases) {
        const std::string name(c.kit, c.kit + wcslen(c.kit));
        SCOPED_TRACE(name);
        Kit kit(c.kit, c.layout);
        ASSERT_TRUE(kit.Loaded());
        ASSERT_NE(nullptr, kit.VersionInfo);
        // 112 is the larger of the two sizes, so the buffer holds either structure.
        BYTE info[112];
        // A version field that is not written reads as 0xCDCDCDCD, so an expected minor version of
        // 0 cannot match by accident.
        memset(info, 0xCD, sizeof info);
        EXPECT_EQ(KT_SUCCESS, kit.VersionInfo(info, c.versionInfoSize));
        EXPECT_EQ(static_cast<DWORD>(c.major), Word(info, kVersionMajorOffset));
        EXPECT_EQ(static_cast<DWORD>(c.minor), Word(info, kVersionMinorOffset));
        // The size that belongs to the other layout must be refused.
        EXPECT_EQ(KT_ERROR_INVALID_PARAMETER, kit.VersionInfo(info, c.versionInfoSize == 108 ? 112 : 108));
        EXPECT_EQ(c.layout, kit.kernelHooks.GetLayoutVersion());
        EXPECT_EQ(c.layout, kit.fileHooks.GetLayoutVersion());
        EXPECT_EQ(c.kernelVersion, FileVersionOf(kit.KernelPath()));
        EXPECT_EQ(c.fileVersion, FileVersionOf(kit.FilePath()));
        // The structures are those of the layout.
        Picture picture(4, 4, 24);
        Handle handle;
        EXPECT_EQ(KT_SUCCESS, CreateInPlace(kit, handle.get(), picture));
        kit.FreeBitmap(handle.get());
    }
}

TEST(KitVariants, KitsLeaveOutExactlyTheExportOrResourceTheyAreMadeWithout) {
    struct Case {
        const wchar_t* kit;
        const char* missing;  // nullptr: every entry point present
        bool versionResource;
    } cases[] = {
        {L"no-version", "K_VersionInfo", false},
        {L"no-save", "K_SaveBitmap", true},
        {L"no-create", "K_CreateBitmap", true},
    };
    for (const Case& c : cases) {
        const std::string name(c.kit, c.kit + wcslen(c.kit));
        SCOPED_TRACE(name);
        // The kit without a version resource is bound with layout 16, the other two with 22.
        Kit kit(c.kit, c.versionResource ? 22 : 16);
        ASSERT_TRUE(kit.Loaded());
        for (const char* entry : kKernelEntries) {
            // Both sides are false for the export left out and true for the others, so a missing
            // export too many fails as surely as one too few.
            EXPECT_EQ(std::string(entry) != c.missing, GetProcAddress(kit.kernel, entry) != nullptr) << entry;
        }
        for (const char* entry : kFileEntries) {
            EXPECT_EQ(std::string(entry) != c.missing, GetProcAddress(kit.file, entry) != nullptr) << entry;
        }
        for (const std::wstring& path : {kit.KernelPath(), kit.FilePath()}) {
            DWORD error = 0;
            const std::vector<int> version = FileVersionOf(path, &error);
            if (c.versionResource) {
                EXPECT_EQ((std::vector<int>{22, 0, 0, 0}), version);
            } else {
                EXPECT_TRUE(version.empty());
                // The error tells a file without a version resource from a file that could not be
                // found, which would also give an empty version.
                EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND), error);
            }
        }
    }
}

TEST(KitVariants, RefusingKitFailsEveryLoadAndLogsEachAttempt) {
    const std::wstring directory = KitDirectory(L"refuse-load");
    const std::wstring log = ScratchDirectory(L"kit-refuse") + L"\\attempts.log";
    // The modules write their log while they are being loaded, so the variable must be set before
    // the first attempt.
    SetEnvironmentVariableW(L"KV_KIT_LOG", log.c_str());
    const std::wstring kernel = directory + L"\\KVKRNU.DLL", file = directory + L"\\KVFILU.DLL";
    // The kernel comes twice because a refused module is unloaded again. The second attempt runs
    // its DllMain anew and must add a third line.
    for (const std::wstring& path : {kernel, file, kernel}) {
        // Clearing the error first keeps a value left by the previous round from passing for this
        // one's.
        SetLastError(0);
        EXPECT_EQ(nullptr, LoadLibraryW(path.c_str()));
        // This is the error Windows sets when a module's DllMain returns FALSE on being attached.
        EXPECT_EQ(static_cast<DWORD>(ERROR_DLL_INIT_FAILED), GetLastError());
    }
    // Passing nullptr removes the variable, so that kits loaded by later tests in this process do
    // not log.
    SetEnvironmentVariableW(L"KV_KIT_LOG", nullptr);
    const std::vector<uint8_t> bytes = ReadFileBytes(log);
    const std::string text(bytes.begin(), bytes.end());
    // DllMain runs inside the process that loads the module, so the lines carry the test's own
    // process id.
    const std::string pid = "pid=" + std::to_string(GetCurrentProcessId());
    EXPECT_EQ(pid + " module=kernel version=22 entry=DllMain result=0\n" + pid +
                  " module=file version=22 entry=DllMain result=0\n" + pid +
                  " module=kernel version=22 entry=DllMain result=0\n",
              text);
    // Discovery reads the version of a kernel it cannot load from its file.
    EXPECT_EQ((std::vector<int>{22, 0, 0, 0}), FileVersionOf(kernel));
}

TEST(KitVariants, EachKitHoldsExactlyItsModules) {
    // The result is a set, so the order in which names are listed or found does not matter.
    auto withSuffix = [](const std::vector<std::wstring>& bases, const wchar_t* suffix) {
        std::set<std::wstring> names;
        for (const std::wstring& base : bases) names.insert(base + suffix);
        return names;
    };
    // Of these 44 names, 42 begin with KF. KVCLR and KVDIC do not, which is why the full kit
    // expects 42 matches of the mask.
    const std::vector<std::wstring> allFormats = {
        L"KFABI", L"KFBMP", L"KFCAL", L"KFCLP", L"KFCMP", L"KFCMW", L"KFCUT", L"KFEPS", L"KFFAX", L"KFFLC", L"KFFPX",
        L"KFGIF", L"KFICA", L"KFIFF", L"KFIMG", L"KFITG", L"KFJ2K", L"KFJB2", L"KFJBG", L"KFKMA", L"KFKMB", L"KFMAC",
        L"KFMSP", L"KFPCT", L"KFPCX", L"KFPNG", L"KFPNM", L"KFPSD", L"KFRAS", L"KFRAW", L"KFSCT", L"KFSGI", L"KFSMP",
        L"KFTGA", L"KFTIF", L"KFWFX", L"KFWMF", L"KFWMP", L"KFWPG", L"KFXBM", L"KFXPM", L"KFXWD", L"KVCLR", L"KVDIC"};
    struct Case {
        std::wstring kit;
        std::set<std::wstring> formats;
        int filterModules;  // KF*.dll matches
    };
    std::vector<Case> cases = {
        {L"v15", withSuffix(kDefaultFormats, L"15U.DLL"), 8},
        {L"bmp-only", {L"KFBMPU.DLL"}, 1},
        {L"tif-fax", {L"KFFAXU.DLL", L"KFTIFU.DLL"}, 2},
        {L"full", withSuffix(allFormats, L"U.DLL"), 42},
    };
    for (const wchar_t* kit : {L"v16", L"v18", L"v19", L"v20", L"v21", L"v22", L"v17", L"v23", L"v22.1", L"v20.0.0.1",
                               L"v20.0.0.3", L"no-version", L"no-save", L"no-create", L"refuse-load"}) {
        cases.push_back({kit, withSuffix(kDefaultFormats, L"U.DLL"), 8});
    }
    for (const Case& c : cases) {
        const std::string name(c.kit.begin(), c.kit.end());
        SCOPED_TRACE(name);
        const std::wstring directory = KitDirectory(c.kit);
        std::set<std::wstring> expected = c.formats;
        // The v15 modules carry the version number before the final U, and those of the other kits
        // have none.
        expected.insert(c.kit == L"v15" ? L"KVKRN15U.DLL" : L"KVKRNU.DLL");
        expected.insert(c.kit == L"v15" ? L"KVFIL15U.DLL" : L"KVFILU.DLL");
        const std::vector<std::wstring> files = FilesIn(directory);
        // Comparing whole sets fails on a file too many as well as on a missing one.
        EXPECT_EQ(expected, std::set<std::wstring>(files.begin(), files.end()));

        int matches = 0;
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((directory + L"\\KF*.dll").c_str(), &found);
        // With no match there is no handle to close, and the count stays 0.
        if (find != INVALID_HANDLE_VALUE) {
            // FindFirstFileW has already delivered the first match, so it is counted before the
            // next is asked for.
            do ++matches;
            while (FindNextFileW(find, &found));
            FindClose(find);
        }
        EXPECT_EQ(c.filterModules, matches);
        // The catalogue's probe: mapped without running any code.
        for (const std::wstring& format : c.formats) {
            // The flag also leaves imports unresolved, so a module can be mapped here without the
            // modules it depends on.
            HMODULE module = LoadLibraryExW((directory + L"\\" + format).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
            EXPECT_NE(nullptr, module) << std::string(format.begin(), format.end());
            if (module) FreeLibrary(module);
        }
    }
}

}  // namespace
