// Settings from outside into the real filter object: every truncation of its
// image through IPersistStream::Load, string counts around and far beyond
// its name buffer, thousands of random images through LoadFromMemory (from
// memory that ends at a page nothing may touch) and through the graph
// stream, and the user's key with each value edited into something else.
// Each load either takes the image's values, as the checks after a load
// leave them, or fails and changes nothing.
#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>

#include "ComInit.h"
#include "HostileImages.h"
#include "InProcessKeeper.h"
#include "ModelSettings.h"
#include "PersistenceTesting.h"
#include "SettingsImages.h"
#include "TextConversion.h"
#include "persistence/PersistenceErrors.h"

using comsupport::RegKey;
using namespace known;

namespace {

const wchar_t kSettingsKey[] = L"SOFTWARE\\KOVA\\DShow\\Filters\\KVFrmKeep2";

class HostileSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
        keeper_ = std::make_unique<InProcessKeeper>();
        ASSERT_TRUE(keeper_->Created() && keeper_->Common());
        FileTypeConstants format = static_cast<FileTypeConstants>(0);
        ASSERT_EQ(Keep()->get_InfoFileTypeFormat(kBmp24, &format), S_OK);
        ModelValues values;
        const LONG numbers[kModelNumbers] = {static_cast<LONG>(format), kBmp24, 0, 24, 1, 90, 3, 2, 0, 0, 0, 0, 0};
        std::copy(numbers, numbers + kModelNumbers, values.numbers);
        values.loop = 0;
        values.SetName(L"C:\\frames\\kept.bmp");
        ASSERT_EQ(LoadImage(Common(), ModelImage(values, 1)), S_OK);
        before_ = ImageOf(Common());
    }

    IKVFrmKeep* Keep() const { return keeper_->Automation(); }
    IKMMCommon* Common() const { return keeper_->Common(); }

    // Back to the values of SetUp, as version 1.
    void Restore() { ASSERT_EQ(LoadImage(Common(), before_), S_OK); }

    // What the object must hold after a load of `image` that answered hr.
    void ExpectOutcome(const std::vector<BYTE>& image, HRESULT hr) {
        const ImageOutcome expected = ExpectedOutcome(image, ValuesOf(before_), 1);
        EXPECT_EQ(hr, expected.hr) << Hex(image);
        const std::vector<BYTE> after = ImageOf(Common());
        if (expected.hr != S_OK) {
            EXPECT_EQ(Hex(after), Hex(before_)) << "a refused load changes nothing: " << Hex(image);
            return;
        }
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after[0], expected.version);
        ExpectLoaded(expected.values, ValuesOf(after), Hex(image));
        // A version-0 image leaves the loop flag, which a version-0 image of
        // the object does not show.
        if (expected.version == 1) {
            EXPECT_EQ(ValuesOf(after).loop, expected.values.loop) << Hex(image);
        }
    }

    // The values as the image gave them, but for what the checks repair: a
    // selection that the catalogue can write, a policy of the enumeration.
    void ExpectLoaded(const ModelValues& given, const ModelValues& held, const std::string& image) {
        using namespace setting;
        const LONG index = held.numbers[kFileTypeIndex];
        ASSERT_TRUE(index >= 0 && index < kRowCount) << image;
        FileTypeConstants format = static_cast<FileTypeConstants>(0);
        long depth = 0;
        long subTypes = 0;
        EXPECT_EQ(Keep()->get_InfoFileTypeFormat(index, &format), S_OK);
        EXPECT_EQ(Keep()->get_InfoFileTypeBpp(index, &depth), S_OK);
        EXPECT_EQ(Keep()->get_InfoFileSubTypesCount(index, &subTypes), S_OK);
        EXPECT_EQ(held.numbers[kFileTypeFormat], static_cast<LONG>(format)) << image;
        EXPECT_EQ(held.numbers[kSavedBpp], depth) << image;
        const LONG subType = held.numbers[kFileSubTypeIndex];
        if (subTypes > 0) {
            EXPECT_TRUE(subType >= 0 && subType < subTypes) << image;
        }
        const LONG policy = given.numbers[kHandleExistingFile];
        EXPECT_EQ(held.numbers[kHandleExistingFile], CKVFrmKeep::IsExistingFilePolicy(policy) ? policy : 4) << image;
        for (int i : {kEnableMultiPageFile, kQFactor, kNumberingDigits, kPromptToOverWrite, kUseTempFileName,
                      kEnableMessageBoxes}) {
            EXPECT_EQ(held.numbers[i], given.numbers[i]) << kModelNumberNames[i] << " " << image;
        }
        EXPECT_EQ(held.Name(), given.Name()) << image;
    }

    HRESULT LoadStream(const std::vector<BYTE>& image) {
        // The base classes' version header, then the settings.
        const wchar_t header[] = L"  0000000000";
        std::vector<BYTE> bytes(24 + image.size());
        std::memcpy(bytes.data(), header, 24);
        if (!image.empty()) std::memcpy(bytes.data() + 24, image.data(), image.size());
        return keeper_->Persist()->Load(StreamOf(bytes).Get());
    }

    ComInit com_;
    std::unique_ptr<InProcessKeeper> keeper_;
    std::vector<BYTE> before_;
};

TEST_F(HostileSettingsTest, EveryTruncationOfAnImageThroughTheGraphStream) {
    ModelValues other = ValuesOf(before_);
    other.numbers[setting::kQFactor] = 44;
    other.SetName(L"C:\\other\\frames.bmp");
    for (BYTE version : {BYTE(1), BYTE(0)}) {
        const std::vector<BYTE> image = ModelImage(other, version);
        for (size_t length = 0; length <= image.size(); ++length) {
            SCOPED_TRACE(length);
            Restore();
            const std::vector<BYTE> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
            ExpectOutcome(cut, LoadStream(cut));
            if (HasFatalFailure()) return;
        }
    }
}

class NameCountTest : public HostileSettingsTest, public ::testing::WithParamInterface<CountCase> {};

// A count that the name buffer cannot take is refused before a unit is
// read: the memory image ends at the count.
TEST_P(NameCountTest, FitsOrIsRefused) {
    ModelValues other = ValuesOf(before_);
    other.numbers[setting::kQFactor] = 44;
    const std::vector<BYTE> image = ImageWithCount(other, GetParam());
    ExpectOutcome(image, LoadImage(Common(), image));
    Restore();
    ExpectOutcome(image, LoadStream(image));
}

INSTANTIATE_TEST_SUITE_P(Counts, NameCountTest, ::testing::ValuesIn(kCountCases),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.label); });

TEST_F(HostileSettingsTest, RandomImagesFromMemory) {
    std::mt19937 random(20270104);
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        Restore();
        const std::vector<BYTE> image = RandomImage(&random);
        ExpectOutcome(image, LoadImage(Common(), image));
        if (HasFailure()) return;
    }
}

TEST_F(HostileSettingsTest, RandomBytesThroughTheGraphStream) {
    std::mt19937 random(19991231);
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        Restore();
        const std::vector<BYTE> image = RandomBytes(&random);
        ExpectOutcome(image, LoadStream(image));
        if (HasFailure()) return;
    }
}

// ------------------------------------------------------------ the user's key

// One value of the user's key as something else: its type and bytes, and
// whether a number and "FileName" still load from it.
struct EditedValue {
    const char* label;
    DWORD type;
    std::vector<BYTE> bytes;
    bool numberLoads;
    bool nameLoads;
};

std::vector<BYTE> Units(const std::wstring& text, bool terminator = true) {
    std::vector<BYTE> bytes((text.size() + (terminator ? 1 : 0)) * sizeof(wchar_t));
    std::memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
}

std::vector<EditedValue> EditedValues(const std::wstring& stored) {
    std::vector<BYTE> odd = Units(stored);
    odd.push_back('x');
    return {
        {"Dword", REG_DWORD, {5, 0, 0, 0}, false, false},
        {"ExpandString", REG_EXPAND_SZ, Units(stored), false, false},
        {"Empty", REG_SZ, Units(L""), false, true},
        {"Letters", REG_SZ, Units(L"abc"), false, true},
        {"TooLargeANumber", REG_SZ, Units(L"99999999999"), false, true},
        {"OddSize", REG_SZ, odd, true, true},
        {"NoTerminator", REG_SZ, Units(stored, false), true, true},
        {"NoBytes", REG_SZ, {}, false, true},
        {"ThreeHundredCharacters", REG_SZ, Units(std::wstring(300, L'9')), false, false},
        {"OneMegabyte", REG_SZ, Units(std::wstring(512 * 1024 - 1, L'7')), false, false},
    };
}

class EditedUserKeyTest : public HostileSettingsTest, public ::testing::WithParamInterface<int> {};

// Each value edited by hand: a new object either loads the key, that value
// included, or keeps its defaults; it never holds part of the key.
TEST_P(EditedUserKeyTest, LoadsTheKeyWholeOrNotAtAll) {
    const int setting = GetParam();
    const bool version = setting < 0;
    const bool name = setting == kModelNumbers;
    const wchar_t* value = version                        ? L"_kv_ser_ver_"
                           : name                         ? kModelNameValue
                           : setting == kModelNumbers + 1 ? kModelLoopValue
                                                          : kModelNumberNames[setting];
    // The defaults, from an object of a key that is not there.
    keeper_->Release();
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    keeper_ = std::make_unique<InProcessKeeper>();
    const std::vector<BYTE> defaults = ImageOf(Common());
    ASSERT_EQ(LoadImage(Common(), before_), S_OK);
    keeper_->Release();

    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
    wchar_t text[300] = {};
    DWORD size = sizeof(text) - sizeof(wchar_t);
    ASSERT_EQ(RegQueryValueExW(key.Get(), value, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    for (const EditedValue& edit : EditedValues(text)) {
        SCOPED_TRACE(edit.label);
        ASSERT_EQ(
            RegSetValueExW(key.Get(), value, 0, edit.type, edit.bytes.data(), static_cast<DWORD>(edit.bytes.size())),
            ERROR_SUCCESS);
        keeper_ = std::make_unique<InProcessKeeper>();
        const std::vector<BYTE> held = ImageOf(Common());
        // The version value is read for what it says, and its failure passes.
        const bool loads = version || (name ? edit.nameLoads : edit.numberLoads);
        if (!loads) {
            EXPECT_EQ(Hex(held), Hex(defaults));
        } else if (name && edit.type == REG_SZ && edit.label != std::string("OddSize") &&
                   edit.label != std::string("NoTerminator")) {
            ModelValues expected = ValuesOf(before_);
            expected.SetName(std::wstring(reinterpret_cast<const wchar_t*>(edit.bytes.data()),
                                          edit.bytes.empty() ? 0 : edit.bytes.size() / 2 - 1));
            EXPECT_EQ(Hex(held), Hex(ModelImage(expected, 1)));
        } else {
            EXPECT_EQ(Hex(held), Hex(before_));
        }
        // The key as it was for the next edit: this object commits it.
        ASSERT_EQ(LoadImage(Common(), before_), S_OK);
        keeper_->Release();
    }
}

// -1: the version value; 0 to 12 the numbers; then "FileName" and the loop flag.
INSTANTIATE_TEST_SUITE_P(Values, EditedUserKeyTest, ::testing::Range(-1, kModelNumbers + 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param < 0                    ? std::string("Version")
                                    : info.param == kModelNumbers     ? std::string("FileName")
                                    : info.param == kModelNumbers + 1 ? std::string("EnableLoopMultiPageFile")
                                                                      : Narrow(kModelNumberNames[info.param]);
                         });

}  // namespace
