// Registration of the module's type library: by the module's own exports,
// and by K_RegisterTypeLibrary with the error boxes it shows (or not) for a
// file that holds no type library.
#include <string>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>

#include <KVFrmKeep_h.h>

#include "ComInit.h"
#include "DialogAnswerer.h"
#include "ModuleLoader.h"
#include "TestPaths.h"
#include "common/TypeLibraryRegistration.h"

using comsupport::RegKey;
using comsupport::UniqueHandle;

namespace {

// The braced text of a GUID has 38 characters and a terminator, 39 in all, so 40 leaves room for
// it.
std::wstring GuidText(REFGUID guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

const std::wstring kLibraryKey = L"TypeLib\\" + GuidText(LIBID_KVFrmKeepLib);
// Built from kLibraryKey, so it has to stay below it: the constants of one file are initialised in
// the order they are written.
const std::wstring kVersionKey = kLibraryKey + L"\\1.0";

// Reads the unnamed value of a key under HKEY_CLASSES_ROOT. A failure comes back as a text in
// angle brackets, so an EXPECT_EQ on the result prints which step went wrong.
std::wstring ReadDefault(const std::wstring& key) {
    RegKey opened;
    if (opened.Open(HKEY_CLASSES_ROOT, key.c_str(), KEY_READ) != ERROR_SUCCESS) return L"<no key>";
    wchar_t data[MAX_PATH + 8] = {};
    // One character is kept back from the size, so the zero-filled buffer still ends in a
    // terminator if the stored string has none. A value too long for it makes the query fail and
    // reads as "<no value>".
    DWORD bytes = sizeof(data) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(opened.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes) !=
        ERROR_SUCCESS) {
        return L"<no value>";
    }
    return type == REG_SZ ? data : L"<not a string>";
}

bool KeyExists(const std::wstring& key) {
    RegKey opened;
    return opened.Open(HKEY_CLASSES_ROOT, key.c_str(), KEY_READ) == ERROR_SUCCESS;
}

std::wstring InterfaceKey(REFIID iid) { return L"Interface\\" + GuidText(iid); }

class TypeLibraryRegistrationTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT as well, so that no registration is carried into the next test.
    // The result is ignored, as the test may have unregistered already.
    void TearDown() override { module_.Unregister(); }

    void ExpectRegistered() {
        EXPECT_EQ(ReadDefault(kVersionKey), L"KOVA Framekeep (2) Library");
        const std::wstring file = ReadDefault(kVersionKey + L"\\0\\win32");
        // Compared without regard to case, as Windows paths are.
        EXPECT_EQ(_wcsicmp(file.c_str(), ModulePath().c_str()), 0) << std::string(file.begin(), file.end());
        // The dual interfaces are marshalled through the library.
        EXPECT_EQ(ReadDefault(InterfaceKey(IID_IKVFrmKeep) + L"\\TypeLib"), GuidText(LIBID_KVFrmKeepLib));
        EXPECT_EQ(ReadDefault(InterfaceKey(IID_IKVFrmKeep1) + L"\\TypeLib"), GuidText(LIBID_KVFrmKeepLib));
    }

    void ExpectUnregistered() {
        EXPECT_FALSE(KeyExists(kVersionKey));
        EXPECT_FALSE(KeyExists(InterfaceKey(IID_IKVFrmKeep)));
        EXPECT_FALSE(KeyExists(InterfaceKey(IID_IKVFrmKeep1)));
    }

    // Declared first, so that it is destroyed last, after module_.
    ComInit com_;
    FilterModule module_;
};

TEST_F(TypeLibraryRegistrationTest, ModuleRegistersAndUnregistersItsLibrary) {
    ASSERT_TRUE(module_.Loaded());
    // Set up before the call: a message box holds up the calling thread until it is answered, so
    // an unexpected one would hang the test instead of being counted.
    DialogAnswerer answerer({}, Press(IDOK), DialogThreads::Calling);
    ASSERT_EQ(module_.Register(), S_OK);
    EXPECT_EQ(answerer.SeenCount(), 0u) << "no error to show";
    ExpectRegistered();
    ASSERT_EQ(module_.Unregister(), S_OK);
    ExpectUnregistered();
}

TEST_F(TypeLibraryRegistrationTest, RegistersTheModuleFile) {
    DialogAnswerer answerer({}, Press(IDOK), DialogThreads::Calling);
    EXPECT_EQ(K_RegisterTypeLibrary(ModulePath().c_str(), TRUE), S_OK);
    EXPECT_EQ(answerer.SeenCount(), 0u);
    ExpectRegistered();
    EXPECT_EQ(UnregisterTypeLibrary(LIBID_KVFrmKeepLib), S_OK);
    ExpectUnregistered();
    EXPECT_TRUE(FAILED(UnregisterTypeLibrary(LIBID_KVFrmKeepLib))) << "nothing left to unregister";
    // Unregistration of the module goes on without its library.
    ASSERT_TRUE(module_.Loaded());
    EXPECT_EQ(module_.Unregister(), S_OK);
}

enum class BadFile { Text, Missing, LongMissing };

struct BadFileCase {
    const char* name;
    BadFile file;
    BOOL showErrors;
};

const BadFileCase kBadFileCases[] = {
    {"TextFileShown", BadFile::Text, TRUE},
    {"TextFileSilent", BadFile::Text, FALSE},
    {"MissingFileShown", BadFile::Missing, TRUE},
    {"MissingFileSilent", BadFile::Missing, FALSE},
    // 250 characters: the text of the box is cut at 259.
    {"LongPathShownCut", BadFile::LongMissing, TRUE},
};

class BadFileTest : public TypeLibraryRegistrationTest, public ::testing::WithParamInterface<BadFileCase> {};

// The expected result is taken from LoadTypeLib on the same path, so no error code is fixed here
// and each kind of bad file may fail in its own way.
TEST_P(BadFileTest, AnswersWhatLoadTypeLibAnswered) {
    const BadFileCase& c = GetParam();
    const std::wstring directory = ScratchDirectory(L"typelib-registration");
    std::wstring path;
    // clang-format off
    switch (c.file) {
    case BadFile::Text: {
        path = directory + L"\\not-a-library.tlb";
        // The handle lives to the end of this block. It shares the file with nobody, so it has to
        // be closed before LoadTypeLib opens the path below.
        UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_NE(file.Get(), INVALID_HANDLE_VALUE);
        const char text[] = "not a type library\r\n";
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file.Get(), text, sizeof(text) - 1, &written, nullptr));
        break;
    }
    case BadFile::Missing: path = directory + L"\\missing.tlb"; break;
    case BadFile::LongMissing:
        path = directory + L"\\";
        ASSERT_LT(path.size(), 240u);
        // Fills the path up to 250: a directory of 60 characters with its backslash gets 186 x's
        // and the 4 characters of ".tlb". The check above keeps this unsigned subtraction from
        // wrapping.
        path += std::wstring(250 - 4 - path.size(), L'x') + L".tlb";
        ASSERT_EQ(path.size(), 250u);
        break;
    }
    // clang-format on
    ITypeLib* loaded = nullptr;
    const HRESULT loadResult = LoadTypeLib(path.c_str(), &loaded);
    ASSERT_TRUE(FAILED(loadResult));

    DialogAnswerer answerer({}, Press(IDOK), DialogThreads::Calling);
    EXPECT_EQ(K_RegisterTypeLibrary(path.c_str(), c.showErrors), loadResult);
    if (!c.showErrors) {
        EXPECT_EQ(answerer.SeenCount(), 0u);
        return;
    }
    ASSERT_EQ(answerer.SeenCount(), 1u);
    const SeenDialog box = answerer.Seen()[0];
    EXPECT_EQ(box.caption, L"Error");
    const std::wstring& text = box.text;
    const std::wstring marker = L"to register type library: ";
    EXPECT_EQ(text.compare(0, 7, L"Failed "), 0) << std::string(text.begin(), text.end());
    const size_t at = text.find(marker);
    ASSERT_NE(at, std::wstring::npos) << std::string(text.begin(), text.end());
    const std::wstring shownPath = text.substr(at + marker.size());
    if (c.file == BadFile::LongMissing) {
        // At least 33 characters, "Failed " and the marker, stand before the path, so 33 + 250 =
        // 283 exceeds 259 and the end of the path is lost. What is shown must still be its
        // beginning.
        EXPECT_EQ(text.size(), 259u) << "cut to the message buffer";
        EXPECT_EQ(path.compare(0, shownPath.size(), shownPath), 0);
    } else {
        EXPECT_EQ(shownPath, path);
    }
}

INSTANTIATE_TEST_SUITE_P(TypeLibraryRegistration, BadFileTest, ::testing::ValuesIn(kBadFileCases),
                         [](const ::testing::TestParamInfo<BadFileCase>& info) { return info.param.name; });

}  // namespace
