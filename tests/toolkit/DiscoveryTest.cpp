// Finding the toolkit: the candidate list from the application directory and
// the machine key, the choice by module count, version and ceiling, the
// retry after a directory whose modules refuse to load, the newest modules
// on PATH, and directories too long to join. Every case builds its own
// candidates and redirects this process's machine key to a private one.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestPaths.h"
#include "TextConversion.h"
#include "ToolkitScenario.h"
#include "toolkit/Loader.h"
#include "toolkit/ToolkitDiscovery.h"

namespace {

// An empty directory for PATH, so that only a case's own pieces are searched.
std::wstring EmptyDirectory(const std::wstring& scratch) {
    const std::wstring directory = scratch + L"\\empty";
    CreateDirectoryW(directory.c_str(), nullptr);
    return directory;
}

void ExpectBound(const CLoader& loader, int version, const std::wstring& directory) {
    EXPECT_EQ(version, loader.GetToolkitVersion());
    EXPECT_TRUE(SameDirectory(directory, ModuleDirectory(loader.GetFileModule())))
        << "bound " << Narrow(ModuleDirectory(loader.GetFileModule())) << ", expected " << Narrow(directory);
}

// The kernels loaded only to read their versions were all unloaded again.
void ExpectOnlyChosenKernelLoaded(const std::vector<std::wstring>& candidates, const std::wstring& chosen) {
    for (const std::wstring& directory : candidates) {
        EXPECT_EQ(SameDirectory(directory, chosen), IsLoaded(directory + L"\\KVKRNU.DLL")) << Narrow(directory);
    }
}

// --- Module count and version -----------------------------------------------

struct Candidate {
    const wchar_t* kit;
    int version;
    int formatFiles;  // empty "KF*.dll" files beside the kernel and file module
};

struct CountCase {
    const char* name;
    std::vector<Candidate> candidates;
    size_t chosen;
};

// The first candidate holds 10 format modules; 12/10 is the tolerance.
const CountCase kCountCases[] = {
    // 12 is not above floor(12.0) and floor(14.4) is not below 10: versions decide.
    {"TwelveAndNewerIsTaken", {{L"v20", 20, 10}, {L"v21", 21, 12}}, 1},
    {"TwelveAndOlderIsNot", {{L"v20", 20, 10}, {L"v19", 19, 12}}, 0},
    {"TwelveAndEqualKeepsTheEarlier", {{L"v20", 20, 10}, {L"v20", 20, 12}}, 0},
    // floor(10.8) is not below 10: still the versions.
    {"NineAndNewerIsTaken", {{L"v20", 20, 10}, {L"v21", 21, 9}}, 1},
    {"ThirteenWinsWhateverItsVersion", {{L"v20", 20, 10}, {L"v19", 19, 13}}, 1},
    // floor(9.6) is below 10.
    {"EightLosesWhateverItsVersion", {{L"v20", 20, 10}, {L"v22", 22, 8}}, 0},
    // The candidate taken sets the count later ones are measured against:
    // floor(12.0) is below 13, so the newer third one is skipped.
    {"TheTakenCountIsTheNewBest", {{L"v20", 20, 10}, {L"v19", 19, 13}, {L"v21", 21, 10}}, 1},
};

class ModuleCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ModuleCount, DecidesBeforeTheVersion) {
    const CountCase& c = GetParam();
    const std::wstring scratch = ScratchDirectoryForTest();
    std::vector<std::wstring> directories;
    for (size_t i = 0; i < c.candidates.size(); ++i) {
        const std::wstring directory = scratch + L"\\candidate" + std::to_wstring(i);
        MakeModulesOnlyKit(directory, c.candidates[i].kit, c.candidates[i].version);
        AddEmptyFormatFiles(directory, c.candidates[i].formatFiles);
        ASSERT_EQ(c.candidates[i].formatFiles, CountFilterModules(directory.c_str()));
        directories.push_back(directory);
    }
    PrivateMachineKey key;
    key.SetToolkitPath(Join(directories));
    ScopedPath path(EmptyDirectory(scratch));

    CLoader loader;
    ExpectBound(loader, c.candidates[c.chosen].version, directories[c.chosen]);
    ExpectOnlyChosenKernelLoaded(directories, directories[c.chosen]);
}

INSTANTIATE_TEST_SUITE_P(Discovery, ModuleCount, ::testing::ValuesIn(kCountCases),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return info.param.name; });

// --- The version ceiling ------------------------------------------------------

struct CeilingCase {
    const char* name;
    std::vector<const wchar_t*> kits;
    size_t chosen;
    int version;
};

const CeilingCase kCeilingCases[] = {
    // Same module count: without the ceiling the newer 22.1 would win.
    {"AboveTheCeilingIsPassedOver", {L"v20", L"v22.1"}, 0, 20},
    // Alone it is chosen by the search without the ceiling, and binds by
    // its major.
    {"AboveTheCeilingAloneIsStillChosen", {L"v22.1"}, 0, 22},
    // A kernel whose version cannot be read at all passes the ceiling.
    {"UnreadableVersionPassesTheCeiling", {L"v22.1", L"no-version"}, 1, 16},
};

class VersionCeiling : public ::testing::TestWithParam<CeilingCase> {};

TEST_P(VersionCeiling, KeepsNewerToolkitsForLast) {
    const CeilingCase& c = GetParam();
    std::vector<std::wstring> directories;
    for (const wchar_t* kit : c.kits) directories.push_back(KitDirectory(kit));
    PrivateMachineKey key;
    key.SetToolkitPath(Join(directories));
    ScopedPath path(EmptyDirectory(ScratchDirectoryForTest()));

    CLoader loader;
    ExpectBound(loader, c.version, directories[c.chosen]);
    ExpectOnlyChosenKernelLoaded(directories, directories[c.chosen]);
}

INSTANTIATE_TEST_SUITE_P(Discovery, VersionCeiling, ::testing::ValuesIn(kCeilingCases),
                         [](const ::testing::TestParamInfo<CeilingCase>& info) { return info.param.name; });

// --- A directory whose modules do not load ------------------------------------

struct RefusalCase {
    const char* name;
    bool caseVariant;  // the refusing directory named a second time in upper case
};

class RefusedDirectory : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedDirectory, IsTriedOnceAndTheNextBestIsBound) {
    const std::wstring scratch = ScratchDirectoryForTest();
    const std::wstring log = scratch + L"\\kit.log";
    ScopedVariable logVariable(L"KV_KIT_LOG", log);
    // The refusing kit is the newer one, so it is tried first.
    std::vector<std::wstring> directories = {KitDirectory(L"refuse-load")};
    if (GetParam().caseVariant) directories.push_back(Upper(KitDirectory(L"refuse-load")));
    directories.push_back(KitDirectory(L"v21"));
    PrivateMachineKey key;
    key.SetToolkitPath(Join(directories));
    ScopedPath path(EmptyDirectory(scratch));

    CLoader loader;
    ExpectBound(loader, 21, KitDirectory(L"v21"));
    // The file module is loaded only to bind: one attempt, whatever the
    // spelling of the directory.
    EXPECT_EQ(1u, LogLines(log, {"module=file", "entry=DllMain"}).size());
    EXPECT_FALSE(LogLines(log, {"module=kernel", "entry=DllMain"}).empty());
}

INSTANTIATE_TEST_SUITE_P(Discovery, RefusedDirectory,
                         ::testing::Values(RefusalCase{"Alone", false}, RefusalCase{"AlsoInOtherLetterCase", true}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(Discovery, AKernelLoadedForAFileModuleThatRefusesIsUnloadedAgain) {
    const std::wstring scratch = ScratchDirectoryForTest();
    // A version-22 kernel beside a file module that refuses, with as many
    // format modules as the version-19 kit: newer, so tried first.
    const std::wstring mixed = scratch + L"\\mixed";
    CopyFiles(KitDirectory(L"v22"), mixed, {L"KVKRNU.DLL"});
    CopyFiles(KitDirectory(L"refuse-load"), mixed, {L"KVFILU.DLL"});
    AddEmptyFormatFiles(mixed, CountFilterModules(KitDirectory(L"v19").c_str()));
    PrivateMachineKey key;
    key.SetToolkitPath(Join({mixed, KitDirectory(L"v19")}));
    ScopedPath path(EmptyDirectory(scratch));

    CLoader loader;
    ExpectBound(loader, 19, KitDirectory(L"v19"));
    EXPECT_FALSE(IsLoaded(mixed + L"\\KVKRNU.DLL"));
}

TEST(Discovery, ACandidateWithoutBothModulesIsNeverLoaded) {
    const std::wstring scratch = ScratchDirectoryForTest();
    const std::wstring log = scratch + L"\\kit.log";
    ScopedVariable logVariable(L"KV_KIT_LOG", log);
    // Modules that log every load attempt, each without its partner.
    const std::wstring kernelOnly = scratch + L"\\kernel-only";
    const std::wstring fileOnly = scratch + L"\\file-only";
    CopyFiles(KitDirectory(L"refuse-load"), kernelOnly, {L"KVKRNU.DLL"});
    CopyFiles(KitDirectory(L"refuse-load"), fileOnly, {L"KVFILU.DLL"});
    PrivateMachineKey key;
    key.SetToolkitPath(Join({kernelOnly, fileOnly, KitDirectory(L"v19")}));
    ScopedPath path(EmptyDirectory(scratch));

    CLoader loader;
    ExpectBound(loader, 19, KitDirectory(L"v19"));
    EXPECT_TRUE(LogLines(log, {"entry=DllMain"}).empty());
}

TEST(Discovery, WhenEveryDirectoryRefusesPathIsSearched) {
    const std::wstring log = ScratchDirectoryForTest() + L"\\kit.log";
    ScopedVariable logVariable(L"KV_KIT_LOG", log);
    PrivateMachineKey key;
    key.SetToolkitPath(KitDirectory(L"refuse-load"));
    ScopedPath path(KitDirectory(L"v18"));

    CLoader loader;
    ExpectBound(loader, 18, KitDirectory(L"v18"));
    EXPECT_EQ(1u, LogLines(log, {"module=file", "entry=DllMain"}).size());
}

// --- The machine key's value ----------------------------------------------------

// The value as the key stores it; `roomUnits` is what the candidate list has
// left for it after the application directory.
struct ValueCase {
    const char* name;
    DWORD type;
    bool bound;
    std::vector<BYTE> (*bytes)(const std::wstring& directory, size_t roomUnits);
};

std::vector<BYTE> Bytes(const std::wstring& text, bool terminator) {
    const BYTE* first = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(first, first + (text.size() + (terminator ? 1 : 0)) * sizeof(wchar_t));
}

// The directory, then empty pieces up to `units` characters, no terminator.
std::vector<BYTE> Padded(const std::wstring& directory, size_t units) {
    std::wstring text = directory;
    text.resize(units, L';');
    return Bytes(text, false);
}

const ValueCase kValueCases[] = {
    {"Terminated", REG_SZ, true, [](const std::wstring& d, size_t) { return Bytes(d, true); }},
    {"StringWithoutTerminator", REG_SZ, true, [](const std::wstring& d, size_t) { return Bytes(d, false); }},
    {"BinaryWithoutTerminator", REG_BINARY, true, [](const std::wstring& d, size_t) { return Bytes(d, false); }},
    // A stray last byte is half a character: it is dropped.
    {"BinaryWithAnOddByte", REG_BINARY, true,
     [](const std::wstring& d, size_t) {
         std::vector<BYTE> bytes = Bytes(d, false);
         bytes.push_back('K');
         return bytes;
     }},
    // The type is not examined.
    {"ExpandableString", REG_EXPAND_SZ, true, [](const std::wstring& d, size_t) { return Bytes(d, true); }},
    {"FillsTheRoomExactly", REG_BINARY, true, [](const std::wstring& d, size_t room) { return Padded(d, room); }},
    {"OneCharacterOverTheRoom", REG_BINARY, false,
     [](const std::wstring& d, size_t room) { return Padded(d, room + 1); }},
};

// Leaves a freed block of the candidate list's size full of non-terminators,
// so that a read past the value would find them rather than zeros.
void LitterTheHeap() {
    for (int i = 0; i < 4; ++i) {
        volatile wchar_t* block = new wchar_t[kCandidateListUnits];
        for (size_t u = 0; u < kCandidateListUnits; ++u) block[u] = L'K';
        delete[] block;
    }
}

class MachineKeyValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(MachineKeyValue, IsReadUpToItsOwnLengthOnly) {
    const ValueCase& c = GetParam();
    wchar_t application[kCandidateListUnits];
    DWORD roomBytes = sizeof(application);
    DWORD applicationLength = 0;
    GetApplicationDirectory(application, &roomBytes, &applicationLength);
    ASSERT_GT(applicationLength, 0u);
    // The application directory, its ";", and the terminator's own place.
    const size_t room = kCandidateListUnits - (applicationLength + 1) - 1;

    const std::wstring directory = KitDirectory(L"v20");
    const std::vector<BYTE> bytes = c.bytes(directory, room);
    PrivateMachineKey key;
    key.SetToolkitPathRaw(c.type, bytes.data(), static_cast<DWORD>(bytes.size()));
    ScopedPath path(EmptyDirectory(ScratchDirectoryForTest()));

    LitterTheHeap();
    CLoader loader;
    if (c.bound) {
        ExpectBound(loader, 20, directory);
    } else {
        EXPECT_EQ(0, loader.GetToolkitVersion());
    }
}

INSTANTIATE_TEST_SUITE_P(Discovery, MachineKeyValue, ::testing::ValuesIn(kValueCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

// --- Directories too long to join -----------------------------------------------

struct LengthCase {
    const char* name;
    bool onPath;          // else in the machine key
    size_t joinedLength;  // directory, "\" and "KVKRNU.DLL", without the terminator
    int version;
};

// The long candidate is a version-19 kit spelled with extra separators,
// which the file system ignores; the version-18 kit follows it.
const LengthCase kLengthCases[] = {
    {"KeyDirectoryThatJustFits", false, 259, 19},
    {"KeyDirectoryOneTooLong", false, 260, 18},
    {"PathDirectoryThatJustFits", true, 259, 19},
    {"PathDirectoryOneTooLong", true, 260, 18},
};

class LongDirectory : public ::testing::TestWithParam<LengthCase> {};

TEST_P(LongDirectory, IsSkippedNeverCut) {
    const LengthCase& c = GetParam();
    const std::wstring scratch = ScratchDirectoryForTest();
    const std::wstring kit19 = scratch + L"\\v19";
    CopyDirectory(KitDirectory(L"v19"), kit19);
    // The modules under the names a join cut one character short would
    // give, so that a cut path would find them.
    ASSERT_TRUE(CopyFileW((kit19 + L"\\KVKRNU.DLL").c_str(), (kit19 + L"\\KVKRNU.DL").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((kit19 + L"\\KVFILU.DLL").c_str(), (kit19 + L"\\KVFILU.DL").c_str(), FALSE));
    const size_t nameLength = wcslen(L"\\KVKRNU.DLL");
    ASSERT_LT(kit19.size() + nameLength, c.joinedLength);
    const std::wstring padded = kit19 + std::wstring(c.joinedLength - nameLength - kit19.size(), L'\\');
    const std::vector<std::wstring> pieces = {padded, KitDirectory(L"v18")};

    PrivateMachineKey key;
    std::unique_ptr<ScopedPath> path;
    if (c.onPath) {
        path = std::make_unique<ScopedPath>(Join(pieces));
    } else {
        key.SetToolkitPath(Join(pieces));
        path = std::make_unique<ScopedPath>(EmptyDirectory(scratch));
    }

    CLoader loader;
    ExpectBound(loader, c.version, c.version == 19 ? kit19 : KitDirectory(L"v18"));
}

INSTANTIATE_TEST_SUITE_P(Discovery, LongDirectory, ::testing::ValuesIn(kLengthCases),
                         [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

// --- The newest modules on PATH ----------------------------------------------------

struct PathPiece {
    const wchar_t* kit;
    bool copy;  // a copy of the kit in a directory of its own
};

struct PathCase {
    const char* name;
    std::vector<PathPiece> pieces;
    size_t chosen;
    int version;
};

const PathCase kPathCases[] = {
    {"NewerLastPartWins", {{L"v20.0.0.1", false}, {L"v20.0.0.3", false}}, 1, 20},
    {"NewerFirstStays", {{L"v20.0.0.3", false}, {L"v20.0.0.1", false}}, 0, 20},
    {"EqualVersionsKeepTheFirst", {{L"v20.0.0.1", true}, {L"v20.0.0.1", false}}, 0, 20},
    {"UnreadableNeverReplacesTheKeptOne", {{L"v16", false}, {L"no-version", false}}, 0, 16},
    {"ReadableReplacesAnUnreadableOne", {{L"no-version", false}, {L"v16", false}}, 1, 16},
    {"OneDirectoryNamedTwice", {{L"v20.0.0.3", false}, {L"v20.0.0.3", false}}, 0, 20},
    // The version-15 names are looked for only when the others are nowhere.
    {"Version15NamesAlone", {{L"v15", false}}, 0, 15},
    {"Version15NamesComeLast", {{L"v15", false}, {L"v16", false}}, 1, 16},
};

// Every name the modules of a kit can have.
const wchar_t* const kModuleNames[] = {L"KVKRNU.DLL", L"KVFILU.DLL", L"KVKRN15U.DLL", L"KVFIL15U.DLL"};

class NewestOnPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(NewestOnPath, BindsWithoutTheKeyAndKeepsOneReference) {
    const PathCase& c = GetParam();
    const std::wstring scratch = ScratchDirectoryForTest();
    std::vector<std::wstring> directories;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
        std::wstring directory = KitDirectory(c.pieces[i].kit);
        if (c.pieces[i].copy) {
            const std::wstring copy = scratch + L"\\copy" + std::to_wstring(i);
            CopyDirectory(directory, copy);
            directory = copy;
        }
        directories.push_back(directory);
    }
    PrivateMachineKey key;  // no toolkit path key
    ScopedPath path(Join(directories));

    {
        CLoader loader;
        ExpectBound(loader, c.version, directories[c.chosen]);
        EXPECT_TRUE(IsLoaded(directories[c.chosen] + L"\\" + KernelName(c.version)));
        for (size_t i = 0; i < directories.size(); ++i) {
            if (SameDirectory(directories[i], directories[c.chosen])) continue;
            for (const wchar_t* name : kModuleNames) {
                EXPECT_FALSE(IsLoaded(directories[i] + L"\\" + name)) << i << " " << Narrow(name);
            }
        }
    }
    // Every extra reference was given back: the loader's end unloads all.
    for (const std::wstring& directory : directories) {
        for (const wchar_t* name : kModuleNames) {
            EXPECT_FALSE(IsLoaded(directory + L"\\" + name)) << Narrow(directory) << " " << Narrow(name);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Discovery, NewestOnPath, ::testing::ValuesIn(kPathCases),
                         [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; });

// --- The application directory -------------------------------------------------------

// The key as a case leaves it.
enum class KeyState { Absent, WithoutValue, EmptyValue, NamesTheSameVersion };

struct ApplicationCase {
    const char* name;
    KeyState key;
    bool emptyPath;          // else PATH names the version-18 kit
    bool applicationChosen;  // else the version-18 kit
};

const ApplicationCase kApplicationCases[] = {
    // Without the key not even the application directory is a candidate.
    {"NoKeyNotEvenTheApplicationDirectory", KeyState::Absent, false, false},
    {"KeyWithoutValueNoDirectoryAtAll", KeyState::WithoutValue, false, false},
    // An empty PATH leaves the bare names to the system's search, which
    // looks in the application directory first.
    {"NoKeyAndEmptyPathTheSystemSearchDecides", KeyState::Absent, true, true},
    {"EmptyValueLeavesOnlyTheApplicationDirectory", KeyState::EmptyValue, false, true},
    // Equal counts and versions: the earlier candidate, which it is, stays.
    {"TiesKeepTheApplicationDirectory", KeyState::NamesTheSameVersion, false, true},
};

class ApplicationDirectory : public ::testing::TestWithParam<ApplicationCase> {};

// The binding runs in a copy of a small host program placed beside a
// version-20 kit; PATH offers the version-18 kit.
TEST_P(ApplicationDirectory, IsTheFirstCandidateOnlyWithTheKey) {
    const ApplicationCase& c = GetParam();
    const std::wstring scratch = ScratchDirectoryForTest();
    const std::wstring application = scratch + L"\\application";
    CopyDirectory(KitDirectory(L"v20"), application);
    const std::wstring probe = application + L"\\toolkit_probe.exe";
    ASSERT_TRUE(CopyFileW(WindowsPathOf(KV_TOOLKIT_PROBE_UNIX_PATH).c_str(), probe.c_str(), FALSE));
    const std::wstring working = scratch + L"\\working";
    CreateDirectoryW(working.c_str(), nullptr);
    const std::wstring result = scratch + L"\\result.txt";

    PrivateMachineKey key;
    switch (c.key) {
    case KeyState::Absent:
        break;
    case KeyState::WithoutValue:
        key.CreateToolkitPathKey();
        break;
    case KeyState::EmptyValue:
        key.SetToolkitPath(L"");
        break;
    case KeyState::NamesTheSameVersion:
        key.SetToolkitPath(KitDirectory(L"v20"));
        break;
    }
    ScopedPath path(c.emptyPath ? L"" : KitDirectory(L"v18"));

    std::wstring command = L"\"" + probe + L"\" \"" + key.RealSubKey() + L"\" \"" + result + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(probe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, working.c_str(),
                               &startup, &process));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 30000));
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(0u, exitCode);

    const std::vector<uint8_t> bytes = ReadFileBytes(result);
    const std::string line(bytes.begin(), bytes.end());
    const size_t tab = line.find('\t');
    ASSERT_NE(std::string::npos, tab) << line;
    const std::wstring bound(line.begin() + static_cast<std::ptrdiff_t>(tab) + 1, line.end());
    EXPECT_EQ(c.applicationChosen ? "20" : "18", line.substr(0, tab));
    EXPECT_TRUE(SameDirectory(c.applicationChosen ? application : KitDirectory(L"v18"), bound)) << line;
}

INSTANTIATE_TEST_SUITE_P(Discovery, ApplicationDirectory, ::testing::ValuesIn(kApplicationCases),
                         [](const ::testing::TestParamInfo<ApplicationCase>& info) { return info.param.name; });

// --- The helpers with their parameters ------------------------------------------------

TEST(Discovery, ApplicationDirectoryFitsTheRoomOrIsNotWrittenAtAll) {
    wchar_t path[MAX_PATH];
    const std::wstring program(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
    const std::wstring expected = program.substr(0, program.find_last_of(L'\\') + 1);
    const DWORD fits = static_cast<DWORD>((expected.size() + 1) * sizeof(wchar_t));

    for (DWORD room : {fits + 100, fits, fits - 1}) {
        SCOPED_TRACE(room);
        wchar_t text[MAX_PATH + 1];
        wmemset(text, L'#', MAX_PATH + 1);
        DWORD left = room;
        DWORD length = 99;
        GetApplicationDirectory(text, &left, &length);
        if (room >= fits) {
            EXPECT_EQ(expected, std::wstring(text));
            EXPECT_EQ(expected.size(), length);
            EXPECT_EQ(room - expected.size() * sizeof(wchar_t), left);
        } else {
            EXPECT_EQ(0u, length);
            EXPECT_EQ(room, left);
            EXPECT_EQ(L'#', text[0]);
        }
    }
}

TEST(Discovery, FileVersionsAreReadFromTheResourceOrLeftAlone) {
    // clang-format off
    struct Case {
        const wchar_t* kit;
        const wchar_t* module;
        int major, minor;  // -7: left alone
    } cases[] = {
        {L"v22.1", L"KVKRNU.DLL", 22, 1},
        {L"v20.0.0.3", L"KVFILU.DLL", 20, 0},
        {L"v15", L"KVKRN15U.DLL", 15, 0},
        {L"no-version", L"KVKRNU.DLL", -7, -7},
        {L"v22", L"NOSUCHU.DLL", -7, -7},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(std::wstring(c.kit) + L"\\" + c.module));
        int major = -7, minor = -7;
        GetModuleFileVersion((KitDirectory(c.kit) + L"\\" + c.module).c_str(), &major, &minor);
        EXPECT_EQ(c.major, major);
        EXPECT_EQ(c.minor, minor);
    }
}

TEST(Discovery, ToolkitVersionsCompareByMajorThenMinor) {
    struct Case {
        const wchar_t* first;
        const wchar_t* second;
        int expected;
    } cases[] = {
        {L"v22.1", L"v22", 1},
        {L"v22", L"v22.1", -1},
        {L"v21", L"v19", 1},
        // The parts after the minor are not compared.
        {L"v20.0.0.1", L"v20.0.0.3", 0},
        // No K_VersionInfo and no resource: 0.0, older than any.
        {L"no-version", L"v16", -1},
        // Version 17's kernel reports 17.
        {L"v17", L"v18", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(std::wstring(c.first) + L" vs " + c.second));
        EXPECT_EQ(c.expected,
                  CompareToolkitVersions(KitDirectory(c.first).c_str(), KitDirectory(c.second).c_str(), L"KVKRNU.DLL"));
    }
}

}  // namespace
