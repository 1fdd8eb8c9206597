// The common automation base under a stand-in filter object: the memory
// commands, the registry commands under HKEY_CURRENT_USER (redirected to a
// private key of this process), the questions it leaves to the derived
// object, and the same members through IDispatch over the type library.
#include <comsupport/Bstr.h>
#include <comsupport/ComPtr.h>
#include <comsupport/Handle.h>
#include <comsupport/Variant.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ComInit.h"
#include "ModelCommon.h"
#include "ModelSettings.h"
#include "PersistenceTesting.h"
#include "PrivateRegistryKey.h"
#include "TestPaths.h"
#include "persistence/KDAVCmnImp.h"

using comsupport::ComPtr;
using comsupport::RegKey;

namespace {

// Put into output variables before a call, so that a later comparison shows whether the call wrote
// to them.
constexpr LONG kUntouched = static_cast<LONG>(0xDEADBEEF);

// An image size for a name of n units in version 1.
LONG ImageSize(size_t n) { return static_cast<LONG>(65 + 2 * n); }

class CommonAutomationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The redirection must be in place before any registry command runs, or the tests would
        // write to the user's real key. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(userKey_.IsActive());
        object_.settings.values = DistinctModelValues(L"C:\\f\\a.bmp");
    }

    bool SettingsKeyExists() {
        RegKey key;
        // Opens under the redirected HKEY_CURRENT_USER. Any failure to open counts as a missing
        // key.
        return key.Open(HKEY_CURRENT_USER, kModelSettingsKey, KEY_READ) == ERROR_SUCCESS;
    }

    // The first member, so the redirection is set up before object_ is constructed and ends after
    // it is destroyed.
    PrivateRegistryKey userKey_{HKEY_CURRENT_USER};
    VersioningScope versioning_{true};
    ModelCommon object_;
};

// ---------------------------------------------------------------- memory

struct MemoryCase {
    const char* label;
    bool buffer;
    bool size;
    LONG room;  // *size on entry
    HRESULT hr;
    bool written;
};

class WriteToMemoryTest : public CommonAutomationTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(WriteToMemoryTest, SizeOnEntryIsTheRoom) {
    const MemoryCase& c = GetParam();
    // The fixture's name, C:\f\a.bmp, has ten units, so the image takes 65 + 20 = 85 bytes. kNeed
    // repeats this sum for the table.
    const LONG need = ImageSize(10);
    // The 16 spare bytes carry a pattern that exposes a write behind the image. They also make the
    // MoreRoom case true to the buffer's real size.
    std::vector<char> buffer(need + 16, '\x5A');
    LONG size = c.room;
    const HRESULT hr = object_.WriteToMemory(c.buffer ? buffer.data() : nullptr, c.size ? &size : nullptr);
    EXPECT_EQ(hr, c.hr);
    // A size given reports the image's: what was written, or what is needed.
    if (c.size && c.hr != E_INVALIDARG) {
        EXPECT_EQ(size, need);
    }
    if (c.written) {
        const std::vector<BYTE> image = ModelImage(object_.settings.values, 1);
        EXPECT_EQ(std::memcmp(buffer.data(), image.data(), image.size()), 0);
        // The first byte behind the image keeps the pattern even when the caller has offered more
        // room.
        EXPECT_EQ(buffer[need], '\x5A');
    } else {
        // When the room is too small, no part of the image may be copied, not even the bytes that
        // would fit.
        EXPECT_EQ(buffer, std::vector<char>(need + 16, '\x5A')) << "nothing written";
    }
}

const LONG kNeed = 65 + 20;
// A null size with a buffer means that no room is checked, so the caller answers for it. A
// negative room counts as too small rather than turning into a huge unsigned number.
const MemoryCase kMemoryCases[] = {
    {"NoBufferNoSize", false, false, 0, E_INVALIDARG, false},
    {"Measure", false, true, 0, S_OK, false},
    {"BufferWithoutSize", true, false, 0, S_OK, true},
    {"ExactRoom", true, true, kNeed, S_OK, true},
    {"MoreRoom", true, true, kNeed + 16, S_OK, true},
    {"OneByteShort", true, true, kNeed - 1, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), false},
    {"NoRoom", true, true, 0, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), false},
    {"NegativeRoom", true, true, -1, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), false},
};
INSTANTIATE_TEST_SUITE_P(Memory, WriteToMemoryTest, ::testing::ValuesIn(kMemoryCases),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(CommonAutomationTest, AMemoryImageMovesTheSettingsToAnotherObject) {
    LONG size = 0;
    // Measure, allocate, write: this call puts 85 into size, which then serves as the room for the
    // second call.
    ASSERT_EQ(object_.WriteToMemory(nullptr, &size), S_OK);
    std::vector<char> buffer(size);
    ASSERT_EQ(object_.WriteToMemory(buffer.data(), &size), S_OK);

    ModelCommon other;
    // Only a pointer is passed, so the buffer must hold a complete image.
    ASSERT_EQ(other.LoadFromMemory(buffer.data()), S_OK);
    EXPECT_TRUE(other.settings.values == object_.settings.values);
    // A null image is refused before the settings are touched, which the comparison after it
    // confirms.
    EXPECT_EQ(other.LoadFromMemory(nullptr), E_INVALIDARG);
    EXPECT_TRUE(other.settings.values == object_.settings.values);
    EXPECT_FALSE(SettingsKeyExists()) << "memory commands touch no registry";
}

TEST_F(CommonAutomationTest, AfterAVersionZeroImageTheImageIsShorter) {
    const std::vector<BYTE> image = ModelImage(DistinctModelValues(L"abc"), 0);
    // The image is const while LoadFromMemory takes a plain char*, hence the two casts. Besides
    // the settings, the load leaves the object at version 0.
    ASSERT_EQ(object_.LoadFromMemory(reinterpret_cast<char*>(const_cast<BYTE*>(image.data()))), S_OK);
    LONG size = 0;
    ASSERT_EQ(object_.WriteToMemory(nullptr, &size), S_OK);
    // No loop number, and three units of two bytes: 61 + 6 = 67.
    EXPECT_EQ(size, 61 + 6);
}

TEST_F(CommonAutomationTest, AnImageThatCannotBeMadeMeasuresZero) {
    object_.failPasses = true;
    LONG size = 99;
    // Measuring succeeds even though no image can be made, so a size of zero is the caller's only
    // sign of the failure.
    EXPECT_EQ(object_.WriteToMemory(nullptr, &size), S_OK);
    EXPECT_EQ(size, 0);
    char buffer[8];
    size = sizeof(buffer);
    // With a buffer the pass's own error comes back. Eight bytes are far too few for the 85
    // needed, yet the result is not the insufficient buffer error, so the failed pass takes
    // precedence over the room.
    EXPECT_EQ(object_.WriteToMemory(buffer, &size), STG_E_ACCESSDENIED);
    EXPECT_EQ(size, 0);
}

// -------------------------------------------------------------- registry

TEST_F(CommonAutomationTest, CommittedSettingsLoadIntoANewObject) {
    ASSERT_EQ(object_.CommitSettings(), S_OK);
    EXPECT_TRUE(SettingsKeyExists());
    ModelCommon other;
    // Shows that a new object does not hold these values from the start, so the match after
    // LoadSettings must come from the registry.
    EXPECT_FALSE(other.settings.values == object_.settings.values);
    ASSERT_EQ(other.LoadSettings(), S_OK);
    EXPECT_TRUE(other.settings.values == object_.settings.values);
}

TEST_F(CommonAutomationTest, AnObjectWithoutAKeyTouchesNoRegistry) {
    // A null key name is no construction error: the object is usable, and only the commands that
    // need the key answer E_NOTIMPL.
    ModelCommon keyless(nullptr);
    EXPECT_EQ(keyless.constructed, S_OK);
    EXPECT_EQ(keyless.LoadSettings(), E_NOTIMPL);
    EXPECT_EQ(keyless.CommitSettings(), E_NOTIMPL);
    comsupport::Bstr key;
    EXPECT_EQ(keyless.GetSettingsKey(key.ReleaseAndGetAddressOf()), E_NOTIMPL);
    EXPECT_FALSE(key);

    RegKey root;
    // With a null subkey this opens the redirected HKEY_CURRENT_USER itself. Counting its subkeys
    // and values catches a write under any name, not just under the usual settings key.
    ASSERT_EQ(root.Open(HKEY_CURRENT_USER, nullptr, KEY_READ), ERROR_SUCCESS);
    // Starts at 99 so that the zeros below must come from the query.
    DWORD subkeys = 99;
    DWORD values = 99;
    ASSERT_EQ(RegQueryInfoKeyW(root.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 0u);
    EXPECT_EQ(values, 0u);
}

TEST_F(CommonAutomationTest, TheSettingsKeyIsACopy) {
    comsupport::Bstr key;
    // The caller owns the returned string, and the Bstr wrapper frees it.
    ASSERT_EQ(object_.GetSettingsKey(key.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_STREQ(key.Get(), kModelSettingsKey);
    EXPECT_EQ(object_.GetSettingsKey(nullptr), E_POINTER);
}

// --------------------------------------------- what the derived object says

TEST_F(CommonAutomationTest, QuestionsLeftToTheFilterAnswerNotImplementedAndWriteNothing) {
    LONG value = kUntouched;
    using Question = HRESULT (STDMETHODCALLTYPE IKMMCommon::*)(LONG, LONG*);
    const Question questions[] = {
        &IKMMCommon::get_InWidth,
        &IKMMCommon::get_InHeight,
        &IKMMCommon::get_OutWidth,
        &IKMMCommon::get_OutHeight,
        &IKMMCommon::get_InBits,
        &IKMMCommon::get_OutBits,
        &IKMMCommon::get_InChannels,
        &IKMMCommon::get_OutChannels,
        &IKMMCommon::get_InBitsPerSample,
        &IKMMCommon::get_OutBitsPerSample,
        &IKMMCommon::get_InSamplesPerSec,
        &IKMMCommon::get_OutSamplesPerSec,
        &IKMMCommon::get_InputAspectRatioX,
        &IKMMCommon::get_InputAspectRatioY,
    };
    // Calls go through the interface pointer, since the table holds pointers to members of
    // IKMMCommon. The members below with other signatures do not fit the table and are called one
    // by one.
    IKMMCommon* common = &object_;
    for (Question question : questions) {
        EXPECT_EQ((common->*question)(0, &value), E_NOTIMPL);
        EXPECT_EQ(value, kUntouched);
    }
    EXPECT_EQ(common->get_FilterState(&value), E_NOTIMPL);
    EXPECT_EQ(value, kUntouched);
    // An address that only serves as a mark: it is compared, never read as a string, and must not
    // be freed.
    BSTR text = reinterpret_cast<BSTR>(&value);
    EXPECT_EQ(common->get_FilterName(&text), E_NOTIMPL);
    EXPECT_EQ(common->get_InputPinStreamSubType(0, &text), E_NOTIMPL);
    EXPECT_EQ(text, reinterpret_cast<BSTR>(&value));
}

// The base knows no name to title a settings file with: it touches no file.
TEST_F(CommonAutomationTest, WithoutANameThereAreNoSettingsFiles) {
    const std::wstring path = ScratchDirectoryForTest() + L"\\settings.xml";
    comsupport::Bstr file(SysAllocString(path.c_str()));
    EXPECT_EQ(object_.ExportSettings(file.Get()), E_NOTIMPL);
    EXPECT_EQ(object_.ImportSettings(file.Get()), E_NOTIMPL);
    // The path lies in the test's scratch directory, so a file there could only come from the
    // export.
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(object_.settings.values == DistinctModelValues(L"C:\\f\\a.bmp"));
}

// ------------------------------------------------------------- IDispatch

class CommonDispatchTest : public CommonAutomationTest {
protected:
    DISPID IdOf(const wchar_t* name) {
        DISPID id = DISPID_UNKNOWN;
        // GetIDsOfNames takes an array of non-const strings, so the name is cast to fit.
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        EXPECT_EQ(object_.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << name;
        return id;
    }

    // The member's result: S_OK, or the failure that came back in the
    // exception information.
    HRESULT Call(const wchar_t* name, WORD flags, VARIANT* arguments, UINT count, VARIANT* result) {
        // No named arguments. DISPPARAMS holds arguments in reverse order, which does not show
        // here, as the tests pass one at most.
        DISPPARAMS parameters = {arguments, nullptr, count, 0};
        EXCEPINFO exception = {};
        UINT argumentError = 0;
        const HRESULT hr = object_.Invoke(IdOf(name), IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result,
                                          &exception, &argumentError);
        // Strings in the exception information belong to the caller. The structure starts zeroed
        // and SysFreeString accepts null, so these calls hold whether or not the member failed.
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        // Invoke over type information reports a member's failure as DISP_E_EXCEPTION and puts the
        // member's own code into scode. Unwrapping it lets tests compare with E_NOTIMPL directly,
        // while errors of Invoke itself pass through.
        return hr == DISP_E_EXCEPTION ? exception.scode : hr;
    }

    ComInit com_;
};

TEST_F(CommonDispatchTest, NamesHaveTheirDispids) {
    struct Case {
        const wchar_t* name;
        DISPID id;
    };
    const Case cases[] = {{L"FilterName", 1},    {L"ExportSettings", 2},    {L"ImportSettings", 3},
                          {L"LoadSettings", 4},  {L"CommitSettings", 5},    {L"LoadFromMemory", 6},
                          {L"WriteToMemory", 7}, {L"FilterState", 8},       {L"InputPinsCount", 9},
                          {L"InWidth", 17},      {L"OutSamplesPerSec", 28}, {L"InputPinStreamSubType", 31}};
    // Late-bound clients may keep these numbers, so a changed number would break them even if the
    // name still resolves.
    for (const Case& c : cases) EXPECT_EQ(IdOf(c.name), c.id) << c.name;
}

// Invoke reaches each member through its vtable slot.
TEST_F(CommonDispatchTest, MembersThroughTheTypeInformation) {
    comsupport::Variant result;
    EXPECT_EQ(Call(L"CommitSettings", DISPATCH_METHOD, nullptr, 0, result.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_TRUE(SettingsKeyExists());

    // Changed in memory only, after the commit. LoadSettings has to bring back the committed name,
    // which proves that both calls reached the object.
    object_.settings.values = DistinctModelValues(L"changed");
    EXPECT_EQ(Call(L"LoadSettings", DISPATCH_METHOD, nullptr, 0, result.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(object_.settings.values.Name(), L"C:\\f\\a.bmp");

    EXPECT_EQ(Call(L"InputPinsCount", DISPATCH_PROPERTYGET, nullptr, 0, result.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(result.Type(), VT_I4);
    EXPECT_EQ(result.Value().lVal, 1);

    EXPECT_EQ(Call(L"FilterName", DISPATCH_PROPERTYGET, nullptr, 0, result.ReleaseAndGetAddressOf()), E_NOTIMPL);
    EXPECT_EQ(Call(L"OutputPinsCount", DISPATCH_PROPERTYGET, nullptr, 0, result.ReleaseAndGetAddressOf()),
              E_UNEXPECTED);

    VARIANT pin;
    pin.vt = VT_I4;
    pin.lVal = 0;
    // The pin number travels as the property's argument. The same pin succeeds for
    // InputPinStreamType next, so E_NOTIMPL here is the member's answer and not a rejected
    // argument.
    EXPECT_EQ(Call(L"InWidth", DISPATCH_PROPERTYGET, &pin, 1, result.ReleaseAndGetAddressOf()), E_NOTIMPL);
    EXPECT_EQ(Call(L"InputPinStreamType", DISPATCH_PROPERTYGET, &pin, 1, result.ReleaseAndGetAddressOf()), S_OK);

    comsupport::Variant file;
    ASSERT_EQ(file.SetString(L"C:\\settings.xml"), S_OK);
    // A shallow copy: the string still belongs to file, so argument must not be cleared.
    VARIANT argument = file.Value();  // Invoke only reads its arguments
    EXPECT_EQ(Call(L"ExportSettings", DISPATCH_METHOD, &argument, 1, result.ReleaseAndGetAddressOf()), E_NOTIMPL);
}

TEST_F(CommonDispatchTest, OnlyTheNullInterfaceIsDispatched) {
    DISPPARAMS none = {};
    // 5 is the DISPID of CommitSettings. Had the call been dispatched despite the wrong interface
    // identifier, the settings key would exist, which the next check rules out.
    EXPECT_EQ(object_.Invoke(5, IID_IKMMCommon, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    EXPECT_FALSE(SettingsKeyExists());
}

}  // namespace
