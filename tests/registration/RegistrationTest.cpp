// Self-registration: regsvr32 and the exports register the classes and the
// filter with the filter mapper, from any kind of calling thread, and
// unregistration removes them again.
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <dshow.h>

#include <comsupport/ComPtr.h>
#include <comsupport/Handle.h>

#include "ComInit.h"
#include "ModuleLoader.h"
#include "TestPaths.h"

using comsupport::ComPtr;
using comsupport::RegKey;
using comsupport::UniqueHandle;

namespace {

// Returns the exit code of regsvr32, or -1 as a DWORD if it does not start and -2 if it has not
// ended after 30 seconds. None of the callers can take these for the 0 of success. The /s switch
// suppresses message boxes, which would hold up the wait.
DWORD RunRegsvr32(const std::wstring& arguments) {
    std::wstring command = L"C:\\windows\\system32\\regsvr32.exe /s " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write to the command line, so it gets the string's own buffer and not a
    // constant.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, L"C:\\", &startup, &process)) {
        return static_cast<DWORD>(-1);
    }
    // From here the wrappers close both handles on each way out, the timeout included.
    UniqueHandle processHandle(process.hProcess);
    UniqueHandle threadHandle(process.hThread);
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) return static_cast<DWORD>(-2);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return code;
}

std::wstring ClassKey(REFCLSID clsid) {
    // A GUID in braces takes 38 characters and a terminator, so 40 units are enough.
    wchar_t text[40];
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

// A failure comes back as a text in angle brackets, so that a failed comparison names its reason.
// A null value name reads the default value of the key.
std::wstring ReadString(HKEY root, const std::wstring& key, const wchar_t* value) {
    RegKey opened;
    if (opened.Open(root, key.c_str(), KEY_READ) != ERROR_SUCCESS) return L"<no key>";
    wchar_t data[MAX_PATH] = {};
    // The last unit is held back and stays zero, because a registry string may be stored without
    // its terminator. That leaves 259 units; a longer value makes the query fail and reads as no
    // value.
    DWORD bytes = sizeof(data) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(opened.Get(), value, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes) != ERROR_SUCCESS) {
        return L"<no value>";
    }
    return type == REG_SZ ? data : L"<not a string>";
}

bool KeyExists(HKEY root, const std::wstring& key) {
    RegKey opened;
    return opened.Open(root, key.c_str(), KEY_READ) == ERROR_SUCCESS;
}

// Whether the mapper offers our filter for the search described.
bool MapperLists(DWORD merit, BOOL inputNeeded, const GUID* inputMajor, const GUID* inputSub, BOOL render,
                 BOOL outputNeeded) {
    ComPtr<IFilterMapper2> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                mapper.ReleaseAndGetVoidAddress()))) {
        ADD_FAILURE() << "no filter mapper";
        return false;
    }
    // The mapper takes types as pairs of major type and subtype, so these two GUIDs count as one
    // type below. GUID_NULL as the subtype matches any.
    GUID inputTypes[2] = {inputMajor ? *inputMajor : GUID_NULL, inputSub ? *inputSub : GUID_NULL};
    ComPtr<IEnumMoniker> found;
    // The merit is a lower limit: filters below it are not listed.
    HRESULT hr = mapper->EnumMatchingFilters(found.ReleaseAndGetAddressOf(), 0, FALSE, merit, inputNeeded,
                                             inputMajor ? 1 : 0, inputMajor ? inputTypes : nullptr, nullptr, nullptr,
                                             render, outputNeeded, 0, nullptr, nullptr, nullptr);
    // A search without matches can succeed and still give no enumerator.
    if (FAILED(hr) || !found) return false;
    for (;;) {
        ComPtr<IMoniker> moniker;
        if (found->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) != S_OK) return false;
        ComPtr<IPropertyBag> bag;
        // An entry that cannot be read is passed over, since ours may still follow.
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReleaseAndGetVoidAddress()))) {
            continue;
        }
        VARIANT value;
        VariantInit(&value);
        if (FAILED(bag->Read(L"CLSID", &value, nullptr))) continue;
        CLSID clsid = {};
        // Compared before VariantClear, which frees the string that holds the CLSID.
        const bool ours = value.vt == VT_BSTR && SUCCEEDED(CLSIDFromString(value.bstrVal, &clsid)) &&
                          IsEqualCLSID(clsid, kClsidFilter);
        VariantClear(&value);
        if (ours) return true;
    }
}

class RegistrationTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so that no test leaves its registration to the next. Tests
    // that have already unregistered lose nothing, since doing it twice succeeds.
    void TearDown() override {
        FilterModule module;
        module.Unregister();
    }
    ComInit com_;
};

TEST_F(RegistrationTest, Regsvr32RegistersAndUnregisters) {
    // The quotes keep a path with spaces together as one argument.
    const std::wstring module = L"\"" + ModulePath() + L"\"";
    ASSERT_EQ(RunRegsvr32(module), 0u);

    const struct {
        const CLSID* clsid;
        const wchar_t* name;
    } classes[] = {
        {&kClsidFilter, L"KOVA Framekeep (2)"},
        {&kClsidPropertyPage, L"KOVA Framekeep (2) Property Page"},
        {&kClsidAboutPage, L"KOVA Framekeep (2) About Property Page"},
    };
    for (const auto& c : classes) {
        const std::wstring key = ClassKey(*c.clsid);
        EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key, nullptr), c.name);
        EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"ThreadingModel"), L"Both");
        const std::wstring server = ReadString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", nullptr);
        // Windows paths do not differ by case, so the two spellings may.
        EXPECT_EQ(_wcsicmp(server.c_str(), ModulePath().c_str()), 0);
    }
    // The class keys alone do not make the filter findable; its entry with the mapper is checked
    // separately, here and after the removal.
    EXPECT_TRUE(MapperLists(MERIT_DO_NOT_USE, FALSE, nullptr, nullptr, FALSE, FALSE));

    ASSERT_EQ(RunRegsvr32(L"/u " + module), 0u);
    for (const auto& c : classes) EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(*c.clsid)));
    EXPECT_FALSE(MapperLists(MERIT_DO_NOT_USE, FALSE, nullptr, nullptr, FALSE, FALSE));
}

// One search and its expected outcome. Apart from name and listed, the fields are the arguments of
// MapperLists in their order.
struct SearchCase {
    const char* name;
    DWORD merit;
    BOOL inputNeeded;
    const GUID* inputMajor;
    const GUID* inputSub;
    BOOL render;
    BOOL outputNeeded;
    bool listed;
};

// The filter is registered at "do not use": intelligent connection never
// picks it, but a search down to that merit finds its one video input.
const SearchCase kSearchCases[] = {
    {"AtItsMerit", MERIT_DO_NOT_USE, FALSE, nullptr, nullptr, FALSE, FALSE, true},
    {"AboveItsMerit", MERIT_DO_NOT_USE + 1, FALSE, nullptr, nullptr, FALSE, FALSE, false},
    {"AnyVideoInput", MERIT_DO_NOT_USE, TRUE, &MEDIATYPE_Video, &GUID_NULL, FALSE, FALSE, true},
    {"Rgb24Input", MERIT_DO_NOT_USE, TRUE, &MEDIATYPE_Video, &MEDIASUBTYPE_RGB24, FALSE, FALSE, true},
    {"Yuy2Input", MERIT_DO_NOT_USE, TRUE, &MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, FALSE, FALSE, true},
    {"AudioInput", MERIT_DO_NOT_USE, TRUE, &MEDIATYPE_Audio, &GUID_NULL, FALSE, FALSE, false},
    {"RenderedInput", MERIT_DO_NOT_USE, TRUE, &MEDIATYPE_Video, &GUID_NULL, TRUE, FALSE, false},
    {"WithOutput", MERIT_DO_NOT_USE, FALSE, nullptr, nullptr, FALSE, TRUE, false},
};

class MapperSearchTest : public RegistrationTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(MapperSearchTest, ListsTheFilterOnlyWhereItFits) {
    const SearchCase& c = GetParam();
    FilterModule module;
    // A failed registration has to stop the test here, or the cases that expect no listing would
    // pass for the wrong reason.
    ASSERT_EQ(module.Register(), S_OK);
    EXPECT_EQ(MapperLists(c.merit, c.inputNeeded, c.inputMajor, c.inputSub, c.render, c.outputNeeded), c.listed);
}

// The names become part of the test names, where GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Registration, MapperSearchTest, ::testing::ValuesIn(kSearchCases),
                         [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

enum class ThreadCom { None, Multithreaded, SingleThreaded };

class ApartmentTest : public RegistrationTest, public ::testing::WithParamInterface<ThreadCom> {};

TEST_P(ApartmentTest, RegistersFromAnyCallingThread) {
    // Both results start as failures, so a thread that does not get as far as a call cannot pass.
    HRESULT registered = E_FAIL;
    HRESULT unregistered = E_FAIL;
    bool listedAfterRegister = false;
    std::thread caller([&] {
        // Stands for a thread that starts no COM. S_FALSE counts as success, so the CoUninitialize
        // below has to ask for the case as well.
        HRESULT init = S_FALSE;
        if (GetParam() == ThreadCom::Multithreaded) init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (GetParam() == ThreadCom::SingleThreaded) init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        FilterModule module;
        // Runs before the lookup starts COM, so in the case None the thread has not initialized
        // COM itself.
        registered = module.Register();
        {
            // Looking the filter up needs COM on this thread in any case.
            ComInit com(COINIT_MULTITHREADED);
            // In the single-threaded case the request above for the other model is refused with
            // RPC_E_CHANGED_MODE, and the lookup runs in the apartment the thread already has.
            listedAfterRegister = MapperLists(MERIT_DO_NOT_USE, FALSE, nullptr, nullptr, FALSE, FALSE);
        }
        // The scope of the lookup has ended, so unregistering does not rely on the COM that was
        // started for it.
        unregistered = module.Unregister();
        if (GetParam() != ThreadCom::None && SUCCEEDED(init)) CoUninitialize();
    });
    // The thread writes to these locals by reference, so they may be read only after the join.
    caller.join();
    EXPECT_EQ(registered, S_OK);
    EXPECT_TRUE(listedAfterRegister);
    EXPECT_EQ(unregistered, S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey(kClsidFilter)));
}

INSTANTIATE_TEST_SUITE_P(Registration, ApartmentTest,
                         ::testing::Values(ThreadCom::None, ThreadCom::Multithreaded, ThreadCom::SingleThreaded),
                         [](const ::testing::TestParamInfo<ThreadCom>& info) {
                             // clang-format off
                             switch (info.param) {
                             case ThreadCom::None: return "NoCom";
                             case ThreadCom::Multithreaded: return "Multithreaded";
                             default: return "SingleThreaded";
                             }
                             // clang-format on
                         });

TEST_F(RegistrationTest, UnregisteringWhatIsNotRegisteredSucceeds) {
    FilterModule module;
    EXPECT_EQ(module.Unregister(), S_OK);
    // After the first call nothing can be registered any more, whatever the state was before, so
    // this one surely meets the case in the test's name.
    EXPECT_EQ(module.Unregister(), S_OK);
}

}  // namespace
