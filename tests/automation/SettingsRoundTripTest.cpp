// Every stored setting of the filter object through every store it has, over
// a table of values: the user's key from one object to the next, the graph
// stream (IPersistStream over memory), the memory image of IKMMCommon, a
// buffer, a file and one binary registry value. The object that loads holds
// exactly what the object that stored held, and each value given stands
// unless the checks after a load repair it.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <comsupport/ComPtr.h>

#include "ComInit.h"
#include "GuardedBuffer.h"
#include "InProcessKeeper.h"
#include "ModelSettings.h"
#include "PersistenceTesting.h"
#include "SettingsImages.h"
#include "TestPaths.h"

using comsupport::ComPtr;
using namespace known;

namespace {

const wchar_t kBinarySubKey[] = L"Software\\KOVA-Tests\\Image";
const wchar_t kBinaryValue[] = L"Settings";

enum class Store { UserKey, GraphStream, MemoryImage, Buffer, File, BinaryValue };

class SettingsRoundTripTest : public ::testing::TestWithParam<Store> {
protected:
    void SetUp() override {
        stored_ = std::make_unique<InProcessKeeper>();
        ASSERT_TRUE(stored_->Created() && stored_->Common());
        // A selection of a row without sub-types, and values other than the
        // defaults in everything else.
        long format = 0;
        long depth = 0;
        ASSERT_EQ(stored_->Automation()->get_InfoFileTypeFormat(kBmp24, reinterpret_cast<FileTypeConstants*>(&format)),
                  S_OK);
        ASSERT_EQ(stored_->Automation()->get_InfoFileTypeBpp(kBmp24, &depth), S_OK);
        const LONG numbers[kModelNumbers] = {format, kBmp24, 3, depth, 1, 77, 7, 2, 0, 0, 1, 1, 0};
        std::memcpy(base_.numbers, numbers, sizeof(numbers));
        base_.loop = 0;
        base_.SetName(L"C:\\frames\\shot.bmp");
    }

    // What the storing object holds of the value given: the value itself,
    // unless the checks after a load repair it.
    void ExpectHeld(const SettingValueCase& c, const ModelValues& held) {
        switch (c.setting) {
        case kNameSetting:
            EXPECT_EQ(held.Name(), c.name);
            return;
        case kLoopSetting:
            EXPECT_EQ(held.loop, c.version == 1 ? c.number : 1);
            return;
        case setting::kFileTypeFormat:
        case setting::kFileTypeIndex:
        case setting::kSavedBpp:
            ExpectValidSelection(held);
            return;
        case setting::kHandleExistingFile:
            EXPECT_EQ(held.numbers[c.setting], CKVFrmKeep::IsExistingFilePolicy(c.number) ? c.number : 4);
            return;
        default:
            EXPECT_EQ(held.numbers[c.setting], c.number);
        }
    }

    void ExpectValidSelection(const ModelValues& held) {
        const LONG index = held.numbers[setting::kFileTypeIndex];
        ASSERT_TRUE(index >= 0 && index < kRowCount) << index;
        long format = 0;
        long depth = 0;
        EXPECT_EQ(stored_->Automation()->get_InfoFileTypeFormat(index, reinterpret_cast<FileTypeConstants*>(&format)),
                  S_OK);
        EXPECT_EQ(stored_->Automation()->get_InfoFileTypeBpp(index, &depth), S_OK);
        EXPECT_EQ(held.numbers[setting::kFileTypeFormat], format);
        EXPECT_EQ(held.numbers[setting::kSavedBpp], depth);
    }

    // Stores the storing object's settings and loads them into a new one.
    void Carry(Store store, const std::vector<BYTE>& held) {
        CKVFrmKeep* from = stored_->Object();
        const std::wstring file = ScratchDirectoryForTest() + L"\\settings.bin";
        ComPtr<IStream> stream;
        std::unique_ptr<GuardedBuffer> buffer;
        switch (store) {
        case Store::UserKey:
            stored_->Release();  // commits
            break;
        case Store::GraphStream:
            ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
            ASSERT_EQ(stored_->Persist()->Save(stream.Get(), TRUE), S_OK);
            break;
        case Store::MemoryImage:
            break;
        case Store::Buffer:
            buffer = std::make_unique<GuardedBuffer>(held.size());
            ASSERT_EQ(from->Persistence().SaveToBuffer(buffer->Data(), from), S_OK);
            break;
        case Store::File:
            ASSERT_EQ(from->Persistence().SaveToFile(file.c_str(), from), S_OK);
            break;
        case Store::BinaryValue:
            ASSERT_EQ(from->Persistence().SaveToRegistryBinary(HKEY_CURRENT_USER, kBinarySubKey, kBinaryValue, from),
                      S_OK);
            break;
        }

        loaded_ = std::make_unique<InProcessKeeper>();
        ASSERT_TRUE(loaded_->Created());
        CKVFrmKeep* to = loaded_->Object();
        switch (store) {
        case Store::UserKey:
            break;  // loaded when it was made
        case Store::GraphStream: {
            LARGE_INTEGER start = {};
            ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
            EXPECT_EQ(loaded_->Persist()->Load(stream.Get()), S_OK);
            break;
        }
        case Store::MemoryImage:
            EXPECT_EQ(LoadImage(loaded_->Common(), held), S_OK);
            break;
        case Store::Buffer:
            EXPECT_EQ(to->Persistence().LoadFromBuffer(buffer->Data(), to), S_OK);
            break;
        case Store::File:
            EXPECT_EQ(to->Persistence().LoadFromFile(file.c_str(), to), S_OK);
            break;
        case Store::BinaryValue:
            // The value must have the size of the loading object's own image.
            to->SetBaseName(std::wstring(ValuesOf(held).Name().size(), L'-').c_str());
            to->Persistence().SetVersion(held[0]);
            EXPECT_EQ(to->Persistence().LoadFromRegistryBinary(HKEY_CURRENT_USER, kBinarySubKey, kBinaryValue, to),
                      S_OK);
            break;
        }
    }

    ComInit com_;
    ModelValues base_;
    std::unique_ptr<InProcessKeeper> stored_;
    std::unique_ptr<InProcessKeeper> loaded_;
};

TEST_P(SettingsRoundTripTest, EverySettingOverTheTableOfValues) {
    for (const SettingValueCase& c : SettingValueCases()) {
        SCOPED_TRACE(Describe(c));
        if (!stored_) stored_ = std::make_unique<InProcessKeeper>();
        ASSERT_EQ(LoadImage(stored_->Common(), ModelImage(WithValue(base_, c), c.version)), S_OK);
        const std::vector<BYTE> held = ImageOf(stored_->Common());
        ASSERT_FALSE(held.empty());
        EXPECT_EQ(held[0], c.version);
        ExpectHeld(c, ValuesOf(held));

        ASSERT_NO_FATAL_FAILURE(Carry(GetParam(), held));
        EXPECT_EQ(Hex(ImageOf(loaded_->Common())), Hex(held));
        stored_ = std::move(loaded_);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsRoundTripTest,
                         ::testing::Values(Store::UserKey, Store::GraphStream, Store::MemoryImage, Store::Buffer,
                                           Store::File, Store::BinaryValue),
                         [](const ::testing::TestParamInfo<Store>& info) {
                             // clang-format off
                             switch (info.param) {
                             case Store::UserKey: return "UserKey";
                             case Store::GraphStream: return "GraphStream";
                             case Store::MemoryImage: return "MemoryImage";
                             case Store::Buffer: return "Buffer";
                             case Store::File: return "File";
                             case Store::BinaryValue: return "BinaryValue";
                             }
                             // clang-format on
                             return "";
                         });

}  // namespace
