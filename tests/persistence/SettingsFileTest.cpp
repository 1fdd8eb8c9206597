// The front end's settings files with the stand-in settings: round trips
// through XML files and INI sections over the table of values, the version
// of the data, and loads that fail changing nothing.
#include <gtest/gtest.h>

#include <string>

#include "ComInit.h"
#include "FileBytes.h"
#include "ModelSettings.h"
#include "PersistenceTesting.h"
#include "SettingsFileTesting.h"
#include "TestPaths.h"
#include "persistence/KVPersistenceImpl.h"
#include "persistence/PersistenceErrors.h"

namespace {

const wchar_t kTitle[] = L"KOVA Framekeep (2)";

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(com_.Result(), S_OK);
        directory_ = ScratchDirectoryForTest();
        frontEnd_.SetVersion(1);
    }
    std::wstring Path(const std::wstring& name) const { return directory_ + L"\\" + name; }

    // Loads the file into a model holding `before`: the answer, and the
    // values and version afterwards.
    HRESULT Load(const std::wstring& path, bool xml, const ModelValues& before, ModelSettings* model) {
        model->values = before;
        return xml ? frontEnd_.LoadFromXmlFile(path.c_str(), kTitle, model)
                   : frontEnd_.LoadFromIniFile(path.c_str(), kTitle, model);
    }

    ComInit com_;
    VersioningScope versioning_{true};
    std::wstring directory_;
    CKVPersistenceImpl frontEnd_;
};

TEST_F(SettingsFileTest, XmlRoundTripsOverTheTable) {
    int n = 0;
    for (const ModelValueCase& c : ModelValueTable()) {
        SCOPED_TRACE(c.label);
        const std::wstring path = Path(L"table" + std::to_wstring(n++) + L".xml");
        ModelSettings model;
        model.values = c.values;
        ASSERT_EQ(frontEnd_.SaveToXmlFile(path.c_str(), kTitle, &model), S_OK);
        EXPECT_EQ(ParseSettingsFile(path).values, ModelTexts(c.values, 1));
        ModelSettings loaded;
        ASSERT_EQ(Load(path, true, ModelValues(), &loaded), S_OK);
        EXPECT_TRUE(loaded.values == c.values);
        EXPECT_EQ(frontEnd_.Version(), 1);
    }
}

// A section written into a file that starts as UTF-16 keeps every character.
TEST_F(SettingsFileTest, IniRoundTripsOverTheTable) {
    int n = 0;
    for (const ModelValueCase& c : ModelValueTable()) {
        SCOPED_TRACE(c.label);
        const std::wstring path = Path(L"table" + std::to_wstring(n++) + L".ini");
        ASSERT_TRUE(WriteUtf16File(path, L"; settings\r\n"));
        ModelSettings model;
        model.values = c.values;
        ASSERT_EQ(frontEnd_.SaveToIniFile(path.c_str(), kTitle, &model), S_OK);
        ModelSettings loaded;
        ASSERT_EQ(Load(path, false, ModelValues(), &loaded), S_OK);
        EXPECT_TRUE(loaded.values == c.values);
    }
}

// A name that a new (ANSI) file cannot hold fails the pass instead of
// being written with other characters.
TEST_F(SettingsFileTest, IniNamesBeyondTheCodePageOfANewFile) {
    const std::wstring path = Path(L"new.ini");
    ModelSettings model;
    model.values = DistinctModelValues(L"C:\\\u5199\u771f.bmp");
    EXPECT_EQ(frontEnd_.SaveToIniFile(path.c_str(), kTitle, &model), E_FAIL);
    model.values = DistinctModelValues(L"C:\\plain.bmp");
    ASSERT_EQ(frontEnd_.SaveToIniFile(path.c_str(), kTitle, &model), S_OK);
    ModelSettings loaded;
    ASSERT_EQ(Load(path, false, ModelValues(), &loaded), S_OK);
    EXPECT_TRUE(loaded.values == model.values);
}

// Version 0 data hold 14 values; loading them makes the front end store
// version 0 from then on.
TEST_F(SettingsFileTest, VersionZeroData) {
    for (bool xml : {true, false}) {
        SCOPED_TRACE(xml ? "xml" : "ini");
        const std::wstring path = Path(xml ? L"v0.xml" : L"v0.ini");
        CKVPersistenceImpl older;
        older.SetVersion(0);
        ModelSettings model;
        model.values = DistinctModelValues(L"zero");
        ASSERT_EQ(
            xml ? older.SaveToXmlFile(path.c_str(), kTitle, &model) : older.SaveToIniFile(path.c_str(), kTitle, &model),
            S_OK);
        if (xml) {
            EXPECT_EQ(ParseSettingsFile(path).values, ModelTexts(model.values, 0));
        }

        frontEnd_.SetVersion(1);
        ModelValues before = DistinctModelValues(L"before");
        before.loop = 7;
        ModelSettings loaded;
        ASSERT_EQ(Load(path, xml, before, &loaded), S_OK);
        ModelValues expected = model.values;
        expected.loop = 7;
        EXPECT_TRUE(loaded.values == expected);
        EXPECT_EQ(frontEnd_.Version(), 0);
    }
}

// Data of a version the object does not know are refused, as are data that
// fail part way: nothing changes, the version neither.
TEST_F(SettingsFileTest, LoadsThatFailChangeNothing) {
    NamedTexts newer = ModelTexts(DistinctModelValues(L"newer"), 1);
    newer[0].second = L"2";
    NamedTexts broken = ModelTexts(DistinctModelValues(L"broken"), 1);
    broken[6].second = L"abc";  // QFactor
    struct Case {
        const char* label;
        NamedTexts texts;
        HRESULT hr;
    };
    const Case cases[] = {
        {"version 2", newer, KVMM_E_INVALID_VERSION},
        {"letters in a number", broken, E_FAIL},
    };
    const ModelValues before = DistinctModelValues(L"before");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::wstring xml = Path(L"case" + std::to_wstring(n) + L".xml");
        const std::wstring ini = Path(L"case" + std::to_wstring(n++) + L".ini");
        ASSERT_TRUE(WriteTextFile(xml, SettingsXml(c.texts)));
        ASSERT_TRUE(WriteUtf16File(ini, IniSection(kTitle, c.texts)));
        for (const std::wstring& path : {xml, ini}) {
            ModelSettings model;
            EXPECT_EQ(Load(path, path == xml, before, &model), c.hr);
            EXPECT_TRUE(model.values == before);
            EXPECT_EQ(frontEnd_.Version(), 1);
        }
    }
    ModelSettings model;
    EXPECT_EQ(Load(Path(L"missing.xml"), true, before, &model), E_FAIL);
    EXPECT_EQ(Load(Path(L"missing.ini"), false, before, &model), E_FAIL);
    EXPECT_TRUE(model.values == before);
}

}  // namespace
