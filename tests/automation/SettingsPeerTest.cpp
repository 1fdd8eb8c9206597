// Graph streams as hosts store filters: OleSaveToStream into the streams of
// a compound file, then OleLoadFromStream in another process, which creates
// the filter by its class identifier from the registered module. Every
// setting over the table of values arrives as it was stored.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ole2.h>

#include <comsupport/ComPtr.h>
#include <comsupport/Handle.h>

#include "ComInit.h"
#include "FileBytes.h"
#include "ModelSettings.h"
#include "ModuleLoader.h"
#include "PersistenceTesting.h"
#include "SettingsImages.h"
#include "TestPaths.h"

using comsupport::ComPtr;

namespace {

// Keeps the module registered for the whole test, because the peer finds the filter through that
// registration and not through anything this process holds in memory.
class SettingsPeerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(module_.Register(), S_OK); }
    void TearDown() override { module_.Unregister(); }

    // Runs the peer; its exit code.
    DWORD RunPeer(const std::wstring& file, size_t streams, const std::wstring& result) {
        const std::wstring peer = WindowsPathOf(KV_SETTINGS_PEER_UNIX_PATH);
        // Both paths are quoted so that spaces in them do not split the peer's arguments; it
        // insists on exactly three.
        std::wstring command =
            L"\"" + peer + L"\" \"" + file + L"\" " + std::to_wstring(streams) + L" \"" + result + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        // CreateProcessW may write into its command line, hence the mutable string instead of
        // c_str().
        if (!CreateProcessW(peer.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process)) {
            ADD_FAILURE() << "no peer process (" << GetLastError() << ")";
            return 1;
        }
        // After a timeout the exit code reads STILL_ACTIVE (259), so the caller's comparison with
        // 0 fails as well.
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return code;
    }

    ComInit com_;
    FilterModule module_;
};

TEST_F(SettingsPeerTest, EverySettingThroughACompoundFileIntoAnotherProcess) {
    ComPtr<IKMMCommon> common;
    ASSERT_EQ(module_.Create(kClsidFilter, IID_IKMMCommon, &common), S_OK);
    ComPtr<IKVFrmKeep> keeper;
    ASSERT_EQ(common.As(IID_IKVFrmKeep, &keeper), S_OK);
    // The base values select "Win BMP 24-bit" of the toolkit's catalogue.
    ModelValues base = ValuesOf(ImageOf(common.Get()));
    long count = 0;
    ASSERT_EQ(keeper->get_SupportedFileTypesCount(&count), S_OK);
    for (long i = 0; i < count; ++i) {
        BSTR name = nullptr;
        ASSERT_EQ(keeper->get_InfoFileTypeString(i, &name), S_OK);
        const bool found = std::wstring(name) == L"Win BMP 24-bit";
        // Freed ahead of the continue, so rows that do not match release their string too.
        SysFreeString(name);
        if (!found) continue;
        FileTypeConstants format = static_cast<FileTypeConstants>(0);
        ASSERT_EQ(keeper->get_InfoFileTypeFormat(i, &format), S_OK);
        base.numbers[setting::kFileTypeFormat] = static_cast<LONG>(format);
        base.numbers[setting::kFileTypeIndex] = i;
        base.numbers[setting::kSavedBpp] = 24;
    }
    // These differ from the values of a first creation (2, 1 and an empty name), so a setting lost
    // on the way shows up in the comparison.
    base.numbers[setting::kQFactor] = 77;
    base.loop = 0;
    base.SetName(L"C:\\frames\\shot.bmp");

    const std::wstring directory = ScratchDirectoryForTest();
    const std::wstring file = directory + L"\\graph.stg";
    std::vector<std::string> stored;
    {
        // The storage is opened for exclusive use, and so is the peer's. This scope releases it,
        // and the persist pointer, before the peer starts; otherwise the peer could not open the
        // file.
        ComPtr<IStorage> storage;
        ASSERT_EQ(StgCreateDocfile(file.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                   storage.ReleaseAndGetAddressOf()),
                  S_OK);
        ComPtr<IPersistStream> persist;
        ASSERT_EQ(common.As(IID_IPersistStream, &persist), S_OK);
        for (const SettingValueCase& c : SettingValueCases()) {
            SCOPED_TRACE(Describe(c));
            ASSERT_EQ(LoadImage(common.Get(), ModelImage(WithValue(base, c), c.version)), S_OK);
            // The expected text is what the object holds after the load, not the case's raw value,
            // since a load can repair a selection or policy. A file type index of -1, for example,
            // is stored as the row that replaced it.
            stored.push_back(Hex(ImageOf(common.Get())));
            ComPtr<IStream> stream;
            // The push has already happened, so the first case gets Filter0, the name at which the
            // peer starts counting.
            const std::wstring name = L"Filter" + std::to_wstring(stored.size() - 1);
            ASSERT_EQ(storage->CreateStream(name.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                            stream.ReleaseAndGetAddressOf()),
                      S_OK);
            // OleSaveToStream puts the class identifier ahead of the settings; OleLoadFromStream
            // reads it to know which object to create.
            ASSERT_EQ(OleSaveToStream(persist.Get(), stream.Get()), S_OK);
        }
        ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    }

    const std::wstring result = directory + L"\\loaded.txt";
    // Any other code tells which step failed in the peer, such as 7 for a load, and the result
    // file is then not worth reading.
    ASSERT_EQ(RunPeer(file, stored.size(), result), 0u);
    const std::vector<BYTE> bytes = ReadFileBytes(result);
    std::vector<std::string> loaded;
    std::string line;
    for (BYTE b : bytes) {
        // Each newline closes one stream's image. The text before it keeps the space the peer
        // writes after every byte, so Hex has to format bytes the same way for the lines to match.
        if (b != '\n') {
            line += static_cast<char>(b);
            continue;
        }
        loaded.push_back(line);
        line.clear();
    }
    // Stops here on a mismatch, as the loop below indexes both lists with the same i.
    ASSERT_EQ(loaded.size(), stored.size());
    // The table is built in the same order each time, so case i describes stream i.
    const std::vector<SettingValueCase> cases = SettingValueCases();
    for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(loaded[i], stored[i]) << Describe(cases[i]);
}

}  // namespace
