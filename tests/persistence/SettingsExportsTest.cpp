// Settings files for the readers of the build machine: each case exports
// one file into a directory that check_exports.py then parses with xmllint
// and Python's XML parser, and writes beside it what the file must hold
// (NAME.json): the title, the values in order, and the bytes of blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ComInit.h"
#include "FileBytes.h"
#include "FilterUnderTest.h"
#include "InProcessKeeper.h"
#include "ModelCommon.h"
#include "ModelSettings.h"
#include "PersistenceTesting.h"
#include "PrivateRegistryKey.h"
#include "SettingsFileTesting.h"
#include "TestPaths.h"
#include <comsupport/Bstr.h>
#include "persistence/KVArchive.h"
#include "persistence/KVPersistenceImpl.h"

namespace {

// Produces pairs of files, a settings file and a JSON manifest of its expected content, for
// comparison outside this process. SetUp derives both paths from the running test's name and
// deletes what an earlier run left there. A case then saves to file_, fills an Expected and passes
// it to WriteManifest, so the manifest appears only after the save has succeeded. The JSON is put
// together by hand, with Json quoting each string and leaving UTF-8 bytes beyond ASCII as they
// are.
std::string Json(const std::wstring& text) {
    std::string json = "\"";
    for (char c : Utf8(text)) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned char>(c));
            json += escape;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

// The order of values counts. A block appears in both lists: in values with an empty text, in
// blocks with its bytes.
struct Expected {
    std::wstring title = kFilterName;
    NamedTexts values;
    // Blocks by name: their bytes, as hexadecimal digits.
    NamedTexts blocks;
};

class SettingsExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(userKey_.IsActive());
        ASSERT_EQ(com_.Result(), S_OK);
        directory_ = WindowsPathOf(PERSISTENCE_EXPORTS_UNIX_DIR);
        // The result is ignored because the directory may already exist; only the last level is
        // created.
        CreateDirectoryW(directory_.c_str(), nullptr);
        // The test's name becomes the file name, so renaming a test renames its pair of files.
        name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        file_ = directory_ + L"\\" + std::wstring(name_.begin(), name_.end()) + L".xml";
        DeleteFileW(file_.c_str());
        DeleteFileW(Manifest().c_str());
    }

    std::wstring Manifest() const { return directory_ + L"\\" + std::wstring(name_.begin(), name_.end()) + L".json"; }

    // Values become an array of pairs, such as [["Block", ""], ["After", "5"]], which keeps their
    // order; blocks become an object keyed by name.
    void WriteManifest(const Expected& expected) {
        std::string json = "{\"file\": " + Json(std::wstring(name_.begin(), name_.end()) + L".xml") +
                           ", \"title\": " + Json(expected.title) + ", \"values\": [";
        for (size_t i = 0; i < expected.values.size(); ++i) {
            json += (i ? ", [" : "[") + Json(expected.values[i].first) + ", " + Json(expected.values[i].second) + "]";
        }
        json += "], \"blocks\": {";
        for (size_t i = 0; i < expected.blocks.size(); ++i) {
            json += (i ? ", " : "") + Json(expected.blocks[i].first) + ": " + Json(expected.blocks[i].second);
        }
        ASSERT_TRUE(WriteTextFile(Manifest(), json + "}}\n"));
    }

    HRESULT Export(IKMMCommon* object) {
        comsupport::Bstr file(SysAllocString(file_.c_str()));
        return object->ExportSettings(file.Get());
    }

    PrivateRegistryKey userKey_{HKEY_CURRENT_USER};
    ComInit com_;
    VersioningScope versioning_{true};
    std::wstring directory_;
    std::string name_;
    std::wstring file_;
};

// A values object with one block among them.
class BlockSettings : public IKVSerializable {
public:
    explicit BlockSettings(const std::vector<BYTE>& block) : m_block(block) {}
    // Calls only Store->Write, so this object serves for saving and not for loading. A failed
    // block ends the pass before the second value.
    HRESULT Serialize(CKVArchive* archive) override {
        HRESULT hr = archive->Store->Write(m_block.data(), static_cast<ULONG>(m_block.size()), L"Block", PERSIST_BINARY,
                                           VT_EMPTY);
        if (FAILED(hr)) return hr;
        // A plain value behind the block shows that what follows a block is still stored under its
        // own name.
        const LONG after = 5;
        return archive->Store->Write(&after, sizeof(after), L"After", PERSIST_VALUE, VT_I4);
    }

private:
    std::vector<BYTE> m_block;
};

// The filter object's file.
TEST_F(SettingsExportsTest, FreshFilterObject) {
    InProcessKeeper keeper;
    ASSERT_TRUE(keeper.Created());
    IKMMCommon* const filter = keeper.Common();
    const FilterSettings fresh = ReadFilterSettings(filter);
    ASSERT_TRUE(fresh.read);
    ASSERT_EQ(Export(filter), S_OK);
    Expected expected;
    expected.values = FreshFilterTexts(fresh.values.numbers[1]);
    WriteManifest(expected);
}

// Every number changed, and a name with characters that XML escapes and
// characters beyond the basic plane.
TEST_F(SettingsExportsTest, ChangedValues) {
    ModelCommon object(kModelSettingsKey, kFilterName);
    object.settings.values = DistinctModelValues(L"C:\\\u00e9t\u00e9 & <\u5199\u771f> \"\U0001F4F7\".bmp");
    // Puts a minus sign among the texts to be read back.
    object.settings.values.numbers[3] = -24;
    ASSERT_EQ(Export(&object), S_OK);
    Expected expected;
    expected.values = ModelTexts(object.settings.values, 1);
    WriteManifest(expected);
}

TEST_F(SettingsExportsTest, VersionZero) {
    ModelCommon object(kModelSettingsKey, kFilterName);
    // Has to precede the export, as the version decides which values are stored; the manifest is
    // built with the same 0. The empty name adds a FileName without text.
    object.Persistence().SetVersion(0);
    object.settings.values = DistinctModelValues(L"");
    ASSERT_EQ(Export(&object), S_OK);
    Expected expected;
    expected.values = ModelTexts(object.settings.values, 0);
    WriteManifest(expected);
}

TEST_F(SettingsExportsTest, Block) {
    std::vector<BYTE> block(55);
    std::string hex;
    for (size_t i = 0; i < block.size(); ++i) {
        // Runs from 255 (ff) down in steps of 3 to 93 (5d) at index 54, so the bytes are all
        // different and the cast never wraps.
        block[i] = static_cast<BYTE>(255 - 3 * i);
        char digits[3];
        std::snprintf(digits, sizeof(digits), "%02x", block[i]);
        hex += digits;
    }
    BlockSettings settings(block);
    // Goes to the front end directly, because BlockSettings is no IKMMCommon and the fixture's
    // Export cannot take it.
    CKVPersistenceImpl frontEnd;
    frontEnd.SetVersion(1);
    ASSERT_EQ(frontEnd.SaveToXmlFile(file_.c_str(), L"Blocks", &settings), S_OK);
    Expected expected;
    expected.title = L"Blocks";
    // The version leads, as set by SetVersion(1) above, then the two values in the order Serialize
    // writes them.
    expected.values = {{L"_kv_ser_ver_", L"1"}, {L"Block", L""}, {L"After", L"5"}};
    expected.blocks = {{L"Block", std::wstring(hex.begin(), hex.end())}};
    WriteManifest(expected);
}

}  // namespace
