// ExportSettings and ImportSettings of the common automation base, over
// Wine's MSXML and profile functions: the filter's exported file, round
// trips, which store an import reads, files of other writers (INI files
// written on the Linux side among them), versions, directories, and
// imports that fail changing nothing. HKEY_CURRENT_USER is redirected to a
// private key of this process.
#include <gtest/gtest.h>

#include <comsupport/ComPtr.h>
#include <comsupport/Handle.h>

#include <cwctype>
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
#include "persistence/PersistenceErrors.h"
#include <comsupport/Variant.h>

using comsupport::ComPtr;
using comsupport::RegKey;

namespace {

// Drives the two commands through the IKMMCommon interface, on the filter object that
// InProcessKeeper supplies and on ModelCommon objects whose values a test sets directly. A round
// trip saves values, puts others in their place, imports and compares the whole set, so an import
// that did nothing would show. Other cases write the file by hand and check both the HRESULT and
// the values left behind. The commit cases go on to the registry, which is why the fixture insists
// on its private key before a test body runs.
HRESULT Export(IKMMCommon* object, const std::wstring& path) {
    comsupport::Bstr file(SysAllocString(path.c_str()));
    return object->ExportSettings(file.Get());
}

// Hands back the HRESULT untouched, because cases tell KVMM_E_INVALID_VERSION from E_FAIL.
HRESULT Import(IKMMCommon* object, const std::wstring& path) {
    comsupport::Bstr file(SysAllocString(path.c_str()));
    return object->ImportSettings(file.Get());
}

class SettingsCommandsTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no case commits settings while the
    // redirection is inactive.
    void SetUp() override {
        ASSERT_TRUE(userKey_.IsActive());
        ASSERT_EQ(com_.Result(), S_OK);
        directory_ = ScratchDirectoryForTest();
    }
    std::wstring Path(const std::wstring& name) const { return directory_ + L"\\" + name; }

    // Members are built in this order and destroyed in reverse: the key comes first so that it is
    // in place before COM starts and is still there when COM ends.
    PrivateRegistryKey userKey_{HKEY_CURRENT_USER};
    ComInit com_;
    VersioningScope versioning_{true};
    std::wstring directory_;
};

// ------------------------------------------------------ the filter object

// A fresh filter object's file: root `doc` titled with the filter's name,
// one PARAMETERS holding the 16 values in order, nothing else.
TEST_F(SettingsCommandsTest, TheFileOfAFreshFilterObject) {
    InProcessKeeper keeper;
    ASSERT_TRUE(keeper.Created());
    // A plain pointer that is not released here; keeper has to outlive it.
    IKMMCommon* const filter = keeper.Common();
    const FilterSettings fresh = ReadFilterSettings(filter);
    ASSERT_TRUE(fresh.read);
    const std::wstring path = Path(L"fresh.xml");
    ASSERT_EQ(Export(filter, path), S_OK);

    // Reads the file with the test parser and not with Import, so element names, their order and
    // the texts count, which a round trip alone would not show.
    const ParsedSettingsFile parsed = ParseSettingsFile(path);
    ASSERT_TRUE(parsed.loaded);
    EXPECT_EQ(parsed.root, L"doc");
    EXPECT_EQ(parsed.attributes, (NamedTexts{{L"title", L"KOVA Framekeep (2)"}}));
    EXPECT_EQ(parsed.rootChildren, 1);
    EXPECT_EQ(parsed.parametersElements, 1);
    EXPECT_EQ(parsed.otherChildren, 0);
    // The type's row is the kit's.
    EXPECT_EQ(parsed.values, FreshFilterTexts(fresh.values.numbers[1]));
}

TEST_F(SettingsCommandsTest, ExportChangeEverySettingImport) {
    InProcessKeeper keeper;
    ASSERT_TRUE(keeper.Created());
    IKMMCommon* const filter = keeper.Common();
    const FilterSettings exported = ReadFilterSettings(filter);
    const std::wstring path = Path(L"settings.xml");
    ASSERT_EQ(Export(filter, path), S_OK);
    ASSERT_EQ(WriteFilterSettings(filter, DistinctModelValues(L"C:\\changed\\name.bmp")), S_OK);
    // Guards the test itself: had the write changed nothing, the comparison after the import would
    // pass without any import.
    ASSERT_FALSE(ReadFilterSettings(filter).values == exported.values);

    ASSERT_EQ(Import(filter, path), S_OK);
    const FilterSettings imported = ReadFilterSettings(filter);
    EXPECT_TRUE(imported.values == exported.values);
    EXPECT_EQ(imported.version, 1);
}

// ---------------------------------------------------- the stand-in's values

TEST_F(SettingsCommandsTest, RoundTripsOverTheTable) {
    ModelCommon object(kModelSettingsKey, kFilterName);
    int n = 0;
    for (const ModelValueCase& c : ModelValueTable()) {
        SCOPED_TRACE(c.label);
        // The counter gives each row its own file (table0.xml, table1.xml, ...), so an import
        // cannot pick up what an earlier row wrote.
        const std::wstring path = Path(L"table" + std::to_wstring(n++) + L".xml");
        object.settings.values = c.values;
        ASSERT_EQ(Export(&object, path), S_OK);
        // Replaces the row's values before the import, so that the equality below comes from the
        // file and not from values left standing.
        object.settings.values = DistinctModelValues(L"other");
        ASSERT_EQ(Import(&object, path), S_OK);
        EXPECT_TRUE(object.settings.values == c.values);
        EXPECT_EQ(object.Persistence().Version(), 1);
    }
}

// An INI section that the front end wrote, and INI files written on the
// Linux side (plain, and UTF-16 with a name beyond ASCII, keys in another
// order and case), import into the section named after the filter.
TEST_F(SettingsCommandsTest, IniFilesOfEveryWriter) {
    ModelCommon object(kModelSettingsKey, kFilterName);
    const std::wstring written = Path(L"written.ini");
    object.settings.values = DistinctModelValues(L"C:\\written.bmp");
    // Calls the front end directly, since the point is an INI file; the section name passed here
    // is the one the import looks up through the object's own name.
    ASSERT_EQ(object.Persistence().SaveToIniFile(written.c_str(), kFilterName, &object), S_OK);

    const std::wstring linuxSide = WindowsPathOf(PERSISTENCE_INI_UNIX_DIR);
    // The expected values are spelled out by hand, so they must be kept in step with the contents
    // of the two Linux-side files.
    const struct {
        std::wstring path;
        ModelValues values;
    } cases[] = {
        {written, DistinctModelValues(L"C:\\written.bmp")},
        {linuxSide + L"\\linux-ansi.ini", DistinctModelValues(L"C:\\frames\\shot.bmp")},
        {linuxSide + L"\\linux-utf16.ini", DistinctModelValues(L"C:\\Bilder\\\u5199\u771f\U0001F4F7 \u00e9.bmp")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        // Without this reset the first row would pass unread, because the object still holds the
        // very values it saved to written.ini.
        object.settings.values = ModelValues();
        ASSERT_EQ(Import(&object, c.path), S_OK);
        EXPECT_TRUE(object.settings.values == c.values);
    }
}

// Version 0 data hold 14 settings and make every later store version 0; a
// version the object does not know is refused.
TEST_F(SettingsCommandsTest, Versions) {
    ModelCommon object(kModelSettingsKey, kFilterName);
    const ModelValues zero = DistinctModelValues(L"zero");
    const std::wstring v0 = Path(L"v0.xml");
    ASSERT_TRUE(WriteTextFile(v0, SettingsXml(ModelTexts(zero, 0))));
    // A complete version 1 set whose first text, the version, becomes 2: only that number can be
    // the reason for the refusal.
    NamedTexts newerTexts = ModelTexts(DistinctModelValues(L"newer"), 1);
    newerTexts[0].second = L"2";
    const std::wstring v2 = Path(L"v2.ini");
    ASSERT_TRUE(WriteUtf16File(v2, IniSection(kFilterName, newerTexts)));

    // The refused file comes first, while the object is at version 1. A successful import changes
    // the object's version, so after the version 0 file the check for an unchanged 1 would no
    // longer make sense.
    object.settings.values = DistinctModelValues(L"before");
    EXPECT_EQ(Import(&object, v2), KVMM_E_INVALID_VERSION);
    EXPECT_TRUE(object.settings.values == DistinctModelValues(L"before"));
    EXPECT_EQ(object.Persistence().Version(), 1);

    // Marks the setting that version 0 data lack. The import has to take the others from the file
    // and leave this one alone, so the expected set is zero with loop 7.
    object.settings.values.loop = 7;
    ASSERT_EQ(Import(&object, v0), S_OK);
    ModelValues expected = zero;
    expected.loop = 7;
    EXPECT_TRUE(object.settings.values == expected);
    EXPECT_EQ(object.Persistence().Version(), 0);

    ASSERT_EQ(object.CommitSettings(), S_OK);
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kModelSettingsKey, KEY_READ), ERROR_SUCCESS);
    // Zero-filled, so the text ends properly even if the stored data carry no terminator. The size
    // passed along is in bytes, not characters.
    wchar_t text[8] = {};
    DWORD size = sizeof(text);
    ASSERT_EQ(RegQueryValueExW(key.Get(), kVersionValueName, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, L"0");
    // Null data and size pointers ask only whether the value exists; after a version 0 commit the
    // loop value must not.
    EXPECT_NE(RegQueryValueExW(key.Get(), kModelLoopValue, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    const std::wstring again = Path(L"again.xml");
    ASSERT_EQ(Export(&object, again), S_OK);
    // Compared with zero and not with expected: version 0 texts have no loop entry, so the 7 still
    // held by the object does not appear in the file.
    EXPECT_EQ(ParseSettingsFile(again).values, ModelTexts(zero, 0));
}

// ------------------------------------------------------------ what is read

// Files of other writers: where PARAMETERS stands, how the values are
// named, what stands around them.
TEST_F(SettingsCommandsTest, WhatAnImportTolerates) {
    const ModelValues values = DistinctModelValues(L"C:\\tolerated.bmp");
    const NamedTexts texts = ModelTexts(values, 1);
    NamedTexts lower;
    for (const auto& text : texts) {
        std::wstring name = text.first;
        for (wchar_t& c : name) c = static_cast<wchar_t>(towlower(c));
        lower.emplace_back(name, text.second);
    }
    // Position 6 is where QFactor stands, after the version at 0 and five settings. The empty
    // duplicate lands directly before it, and the import must pass over it to the element with
    // text.
    NamedTexts emptyFirst = texts;
    emptyFirst.insert(emptyFirst.begin() + 6, {L"QFactor", L""});  // before the real one
    NamedTexts noName;
    NamedTexts noVersion;
    NamedTexts reversed(texts.rbegin(), texts.rend());
    for (const auto& text : texts) {
        if (text.first != kModelNameValue) noName.push_back(text);
        if (text.first != kVersionValueName) noVersion.push_back(text);
    }
    // An absent FileName and an empty one both have to give the empty name. As the object holds
    // the name "before" at that point, the import must clear it and not merely skip it.
    ModelValues unnamed = values;
    unnamed.SetName(L"");
    std::string emptyElement = SettingsXml(ModelTexts(unnamed, 1));
    // 21 is the length of the start and end tag together. If SettingsXml stopped writing exactly
    // this text, find would return npos and replace would throw.
    emptyElement.replace(emptyElement.find("<FileName></FileName>"), 21, "<FileName/>");
    std::string between = SettingsXml(texts);
    // Replaces the 9 characters of the start tag with a comment, a processing instruction and
    // loose text followed by the same tag.
    between.replace(between.find("<QFactor>"), 9, "<!-- q --><?pi x?>text<QFactor>");
    const std::string parameters = SettingsXml(texts);
    // Runs from the PARAMETERS start tag up to, but not including, the closing doc tag, ready to
    // be set under other parents.
    const std::string inner =
        parameters.substr(parameters.find("<PARAMETERS>"), parameters.find("</doc>") - parameters.find("<PARAMETERS>"));
    // Each row fills either xml or ini; an empty xml selects the INI writer and extension. The
    // stray entries (FileName "no", QFactor 9 in a second PARAMETERS, QFactor 9 and 8 in foreign
    // sections) must not reach the result.
    struct Case {
        const char* label;
        std::string xml;   // or
        std::wstring ini;  // a UTF-16 INI file
        ModelValues expected;
    };
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // clang-format off
    const Case cases[] = {
        {"as exported", parameters, L"", values},
        {"deeper", declaration + "<doc><a><b>" + inner + "</b></a></doc>", L"", values},
        {"under another root", declaration + "<x>" + inner + "</x>", L"", values},
        {"names in lower case", SettingsXml(lower), L"", values},
        {"an empty element before the value", SettingsXml(emptyFirst), L"", values},
        {"FileName without text", emptyElement, L"", unnamed},
        {"no FileName", SettingsXml(noName), L"", unnamed},
        {"no version", SettingsXml(noVersion), L"", values},
        {"comments and text around", SettingsXml(texts, "<!-- c --><?pi x?>text<FileName>no</FileName>",
                                                 "<PARAMETERS><QFactor>9</QFactor></PARAMETERS>"),
         L"", values},
        {"comments and text between", between, L"", values},
        {"ini: keys in another order", "", IniSection(kFilterName, reversed), values},
        {"ini: names in lower case", "", IniSection(L"kova framekeep (2)", lower), values},
        {"ini: other sections and comments", "",
         L"; comment\r\n[Other]\r\nQFactor=9\r\n" + IniSection(kFilterName, texts) + L"[Later]\r\nQFactor=8\r\n",
         values},
        {"ini: no FileName", "", IniSection(kFilterName, noName), unnamed},
        {"ini: FileName without text", "", IniSection(kFilterName, ModelTexts(unnamed, 1)), unnamed},
    };
    // clang-format on
    ModelCommon object(kModelSettingsKey, kFilterName);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::wstring path = Path(L"case" + std::to_wstring(n++) + (c.xml.empty() ? L".ini" : L".xml"));
        ASSERT_TRUE(c.xml.empty() ? WriteUtf16File(path, c.ini) : WriteTextFile(path, c.xml));
        object.settings.values = DistinctModelValues(L"before");
        EXPECT_EQ(Import(&object, path), S_OK);
        EXPECT_TRUE(object.settings.values == c.expected);
    }
}

// An XML file goes to the XML store; every other file (an INI file, a
// missing, empty or malformed one) to the section of an INI file named
// after the filter.
TEST_F(SettingsCommandsTest, WhichStoreAnImportReads) {
    const ModelValues values = DistinctModelValues(L"C:\\routed.bmp");
    const std::wstring section = IniSection(kFilterName, ModelTexts(values, 1));
    // Narrows one wchar_t to one char, which keeps the text only while it is plain ASCII, as the
    // filter name and the path chosen here are.
    const std::string sectionAnsi(section.begin(), section.end());
    struct Case {
        const char* label;
        const wchar_t* name;  // the filter's
        std::string bytes;    // the file, none when empty and not `exists`
        bool exists;
        HRESULT hr;
    };
    // Well-formedness decides the route. The malformed file fails as XML and its section is then
    // found as INI text. The file without PARAMETERS parses, because the section sits inside a
    // comment, so the XML store answers E_FAIL although an INI read could have found the section.
    // The renamed row swaps the header line by keeping everything from the first line break on.
    const Case cases[] = {
        {"an XML file", kFilterName, SettingsXml(ModelTexts(values, 1)), true, S_OK},
        {"an INI file", kFilterName, sectionAnsi, true, S_OK},
        {"malformed XML holding the section", kFilterName, "<doc><PARAMETERS>\r\n" + sectionAnsi, true, S_OK},
        {"XML without PARAMETERS", kFilterName, "<doc><!--\r\n" + sectionAnsi + "--></doc>", true, E_FAIL},
        {"an INI file of another filter", L"Another Filter", sectionAnsi, true, E_FAIL},
        {"the section of this one", L"Another Filter",
         "[Another Filter]" + sectionAnsi.substr(sectionAnsi.find("\r\n")), true, S_OK},
        {"a missing file", kFilterName, "", false, E_FAIL},
        {"an empty file", kFilterName, "", true, E_FAIL},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // No extension (file0, file1, ...), so the choice of store cannot rest on the file's name.
        const std::wstring path = Path(L"file" + std::to_wstring(n++));
        if (c.exists) {
            ASSERT_TRUE(WriteTextFile(path, c.bytes));
        }
        // Built anew for each row, because the filter name that selects the INI section is given
        // at construction.
        ModelCommon object(kModelSettingsKey, c.name);
        const ModelValues before = DistinctModelValues(L"before");
        object.settings.values = before;
        EXPECT_EQ(Import(&object, path), c.hr);
        // A successful row must give the file's values, a failed one exactly those from before the
        // import.
        EXPECT_TRUE(object.settings.values == (c.hr == S_OK ? values : before));
    }
}

// A failed import changes no setting, so that committing afterwards stores
// the settings the user had, never load defaults.
TEST_F(SettingsCommandsTest, AFailedImportChangesNothing) {
    ModelCommon object(kModelSettingsKey, kFilterName);
    NamedTexts texts = ModelTexts(DistinctModelValues(L"C:\\broken.bmp"), 1);
    texts[6].second = L"abc";  // QFactor, after five settings that load
    const std::wstring path = Path(L"broken.xml");
    ASSERT_TRUE(WriteTextFile(path, SettingsXml(texts)));
    const ModelValues mine = DistinctModelValues(L"C:\\mine.bmp");
    object.settings.values = mine;
    EXPECT_EQ(Import(&object, path), E_FAIL);
    EXPECT_TRUE(object.settings.values == mine);
    ASSERT_EQ(object.CommitSettings(), S_OK);
    // A second object on the same key reads back what was really committed, independently of the
    // state held by the first.
    ModelCommon next(kModelSettingsKey, kFilterName);
    ASSERT_EQ(next.LoadSettings(), S_OK);
    EXPECT_TRUE(next.settings.values == mine);
}

// ------------------------------------------------------------ directories

TEST_F(SettingsCommandsTest, AnExportMakesItsDirectories) {
    ModelCommon object(kModelSettingsKey, kFilterName);
    // Mixes both separators over three directory levels. Reading the file back through backslashes
    // alone shows that the slash separated sub from dir.
    const std::wstring path = Path(L"new\\sub/dir\\settings.xml");
    ASSERT_EQ(Export(&object, path), S_OK);
    EXPECT_TRUE(ParseSettingsFile(Path(L"new\\sub\\dir\\settings.xml")).loaded);

    const std::wstring drive = MissingDrive();
    // With an empty drive the path would become \settings\x.xml on the current drive, where the
    // export could succeed.
    ASSERT_FALSE(drive.empty());
    EXPECT_HRESULT_FAILED(Export(&object, drive + L"\\settings\\x.xml"));
    // The failed export must not leave a directory behind either.
    EXPECT_FALSE(FileExistsAt(drive + L"\\settings"));
}

// The commands through IDispatch over the type library.
TEST_F(SettingsCommandsTest, ThroughTheTypeInformation) {
    ModelCommon object(kModelSettingsKey, kFilterName);
    const std::wstring path = Path(L"dispatched.xml");
    // Looks the member up by name and invokes it with the path as its one argument. The checks
    // inside are EXPECT because ASSERT needs a function returning void; a failed lookup leaves
    // DISPID_UNKNOWN for Invoke to refuse.
    auto call = [&](const wchar_t* member) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
        EXPECT_EQ(object.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        comsupport::Variant file;
        EXPECT_EQ(file.SetString(path.c_str()), S_OK);
        // A shallow copy: the string still belongs to file, so argument must not be cleared.
        VARIANT argument = file.Value();  // read only by the call
        // One positional argument and no named ones.
        DISPPARAMS parameters = {&argument, nullptr, 1, 0};
        comsupport::Variant result;
        return object.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters,
                             result.ReleaseAndGetAddressOf(), nullptr, nullptr);
    };
    object.settings.values = DistinctModelValues(L"C:\\dispatched.bmp");
    ASSERT_EQ(call(L"ExportSettings"), S_OK);
    // Clears the values in between, so the second call has to bring them back from the file.
    object.settings.values = ModelValues();
    ASSERT_EQ(call(L"ImportSettings"), S_OK);
    EXPECT_TRUE(object.settings.values == DistinctModelValues(L"C:\\dispatched.bmp"));
}

}  // namespace
