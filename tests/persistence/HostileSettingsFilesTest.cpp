// Settings files made to hurt, imported through the common automation
// base: each gives a clear answer in bounded time (a watchdog ends the
// process otherwise) and changes no setting unless it holds good values.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ComInit.h"
#include "FileBytes.h"
#include "ModelCommon.h"
#include "ModelSettings.h"
#include "PersistenceTesting.h"
#include "SettingsFileTesting.h"
#include "TestPaths.h"
#include "Watchdog.h"
#include <comsupport/Bstr.h>

namespace {

// Builds the bytes of each settings file with a generator function, lists the generators in a
// table beside the expected answer, and runs one parameterized test for each row. Many generators
// start from the same good texts and swap a single one, so that text is what decides the answer.
// The table holds functions and not bytes, so a large file is built only when its own test runs.
// The test writes the file to a scratch directory, gives a ModelCommon other values than the good
// ones, imports, and compares the result, the values and the version.
const ModelValues kGood = DistinctModelValues(L"C:\\good.bmp");

NamedTexts GoodTexts() { return ModelTexts(kGood, 1); }

// A name that matches no entry leaves the good texts as they are, so a misspelt name would turn a
// row's file into one that imports.
NamedTexts WithText(const wchar_t* name, const std::wstring& text) {
    NamedTexts texts = GoodTexts();
    for (auto& entry : texts) {
        if (entry.first == name) entry.second = text;
    }
    return texts;
}

std::string Xml(const NamedTexts& texts) { return SettingsXml(texts); }

// The section title is kFilterName, the same name the test gives its ModelCommon.
std::string Ini(const NamedTexts& texts) {
    const std::wstring section = IniSection(kFilterName, texts);
    return Utf8(section);
}

// Each entity from e1 to e9 refers ten times to the one before it, so e9 stands for 10^9 copies of
// e0 while the file itself stays small.
std::string EntityBomb() {
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE doc [\n<!ENTITY e0 \"lollollollollollollollollollol\">\n";
    for (int i = 1; i <= 9; ++i) {
        std::string expansion;
        for (int j = 0; j < 10; ++j) expansion += "&e" + std::to_string(i - 1) + ";";
        xml += "<!ENTITY e" + std::to_string(i) + " \"" + expansion + "\">\n";
    }
    xml += "]>\n";
    const std::string body = Xml(WithText(L"QFactor", L"&e9;"));
    // A DOCTYPE has to stand before the root element, so the text before "<doc" is dropped and the
    // prolog built above takes its place.
    std::string escapedBomb = body.substr(body.find("<doc"));
    // Xml escapes the ampersand, which would make the reference plain text; the 8 characters of
    // "&amp;e9;" are turned back into a reference. Should the escaped form not be found, replace
    // throws and the test cannot pass without its bomb.
    escapedBomb.replace(escapedBomb.find("&amp;e9;"), 8, "&e9;");
    return xml + escapedBomb;
}

// An entity that names a file holding a good value for the setting: if it
// were fetched, the import would take it.
std::string ExternalEntity() {
    std::string body = Xml(WithText(L"QFactor", L"&outside;"));
    body = body.substr(body.find("<doc"));
    body.replace(body.find("&amp;outside;"), 13, "&outside;");
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE doc [<!ENTITY outside SYSTEM \"outside.txt\">]>\n" + body;
}

// The tags are balanced, so the file is well formed and only its depth is unusual. It has no
// PARAMETERS element either, so a parser that got through all levels would still find no values.
std::string DeepNesting() {
    const int depth = 100000;
    std::string xml = "<doc>";
    for (int i = 0; i < depth; ++i) xml += "<a>";
    for (int i = 0; i < depth; ++i) xml += "</a>";
    return xml + "</doc>";
}

// 400,000 elements before the values: empty ones of a setting's name,
// which are passed over, and others of names nobody asks for.
std::string ManySiblings() {
    std::string xml = "<?xml version=\"1.0\"?>\n<doc><PARAMETERS>";
    // 200,000 times 10 characters and 200,000 times at most 20 make about 6 million, so the string
    // does not grow while it is built.
    xml.reserve(12 * 1024 * 1024);
    for (int i = 0; i < 200000; ++i) xml += "<QFactor/>";
    for (int i = 0; i < 200000; ++i) {
        const std::string name = "x" + std::to_string(i);
        xml += "<" + name + ">1</" + name + ">";
    }
    const std::string good = Xml(GoodTexts());
    // The opening tags are written already, so the good file is joined on just after its own
    // "<PARAMETERS>", which is 12 characters long.
    const size_t start = good.find("<PARAMETERS>") + 12;
    return xml + good.substr(start);
}

std::string Garbage() {
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(1227);
    std::string bytes(64 * 1024, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// Ten megabytes of other sections, then the filter's.
std::string LargeIni() {
    std::string ini;
    ini.reserve(11 * 1024 * 1024);
    for (int i = 0; ini.size() < 10 * 1024 * 1024; ++i) {
        // These sections use the filter's own key names with other values, so a reader that took a
        // key from the wrong section would not end with kGood.
        ini += "[Other " + std::to_string(i) + "]\r\nQFactor=" + std::to_string(i) + "\r\nFileName=C:\\other.bmp\r\n";
    }
    return ini + Ini(GoodTexts());
}

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters and digits. An hr of S_OK also means that the object must end with kGood, any other
// that it keeps its values.
struct HostileFile {
    std::string name;
    std::function<std::string()> bytes;
    const wchar_t* extension;
    HRESULT hr;
    DWORD seconds;  // the watchdog's limit
};

std::vector<HostileFile> HostileFiles() {
    // The lambdas capture this by value, because the local is gone before the tests run.
    const std::wstring megabyte(1024 * 1024, L'7');
    std::vector<HostileFile> files = {
        {"MalformedXml", [] { return std::string("<doc><PARAMETERS><QFactor>5</QFactor>"); }, L".xml", E_FAIL, 30},
        {"EntityBomb", EntityBomb, L".xml", E_FAIL, 30},
        {"ExternalEntity", ExternalEntity, L".xml", E_FAIL, 30},
        {"Nesting100000Deep", DeepNesting, L".xml", E_FAIL, 30},
        {"Siblings400000", ManySiblings, L".xml", S_OK, 240},
        {"OneMegabyteName", [megabyte] { return Xml(WithText(L"FileName", megabyte)); }, L".xml", E_FAIL, 30},
        {"OneMegabyteNumber", [megabyte] { return Xml(WithText(L"QFactor", megabyte)); }, L".xml", E_FAIL, 30},
        {"Name300", [] { return Xml(WithText(L"FileName", std::wstring(300, L'n'))); }, L".xml", E_FAIL, 30},
        {"IniName300", [] { return Ini(WithText(L"FileName", std::wstring(300, L'n'))); }, L".ini", E_FAIL, 30},
        {"BinaryGarbage", Garbage, L".bin", E_FAIL, 30},
        {"TenMegabyteIni", LargeIni, L".ini", S_OK, 120},
        {"IniOneMegabyteName", [megabyte] { return Ini(WithText(L"FileName", megabyte)); }, L".ini", E_FAIL, 30},
    };
    // clang-format off
    const struct {
        const char* name;
        // 4294967296 is 2^32, one more than 32 bits hold, and -2147483649 is one below the
        // smallest LONG. "12abc", "1e10" and "0x10" begin with digits that a lenient conversion
        // would take as 12, 1 and 0; E_FAIL shows that the whole text has to be a number.
        const wchar_t* text;
    } numbers[] = {{"Above32Bits", L"4294967296"}, {"Below32Bits", L"-2147483649"}, {"Exponent", L"1e10"},
                   {"Minus", L"-"},             {"Trailing", L"12abc"},          {"Letters", L"abc"},
                   {"HexPrefix", L"0x10"}};
    // clang-format on
    for (const auto& number : numbers) {
        const NamedTexts texts = WithText(L"QFactor", number.text);
        files.push_back({std::string("Number") + number.name, [texts] { return Xml(texts); }, L".xml", E_FAIL, 30});
        files.push_back({std::string("IniNumber") + number.name, [texts] { return Ini(texts); }, L".ini", E_FAIL, 30});
    }
    return files;
}

class HostileSettingsFilesTest : public ::testing::TestWithParam<HostileFile> {
protected:
    void SetUp() override {
        ASSERT_EQ(com_.Result(), S_OK);
        directory_ = ScratchDirectoryForTest();
        // Lies beside the settings file, where the relative name in ExternalEntity points.
        ASSERT_TRUE(WriteTextFile(directory_ + L"\\outside.txt", std::string("7")));
    }

    ComInit com_;
    VersioningScope versioning_{true};
    std::wstring directory_;
};

TEST_P(HostileSettingsFilesTest, AClearAnswerInBoundedTime) {
    const HostileFile& file = GetParam();
    const std::wstring path = directory_ + L"\\settings" + file.extension;
    ASSERT_TRUE(WriteTextFile(path, file.bytes()));
    // Lives on the stack with a reference count that starts at one, so balanced AddRef and Release
    // calls do not bring it to zero and delete it.
    ModelCommon object(kModelSettingsKey, kFilterName);
    const ModelValues before = DistinctModelValues(L"C:\\before.bmp");
    object.settings.values = before;
    comsupport::Bstr name(SysAllocString(path.c_str()));
    HRESULT hr;
    {
        // The inner scope limits the watchdog to the import; building and writing the file above
        // do not use up its time. Seconds become milliseconds here.
        Watchdog watchdog("the import of " + file.name, file.seconds * 1000);
        hr = object.ImportSettings(name.Get());
    }
    EXPECT_EQ(hr, file.hr);
    EXPECT_TRUE(object.settings.values == (file.hr == S_OK ? kGood : before));
    EXPECT_EQ(object.Persistence().Version(), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileSettingsFilesTest, ::testing::ValuesIn(HostileFiles()),
                         [](const ::testing::TestParamInfo<HostileFile>& info) { return info.param.name; });

}  // namespace
