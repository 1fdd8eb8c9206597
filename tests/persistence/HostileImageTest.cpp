// Images from outside: every truncation of a valid image, string counts
// around and far beyond the name buffer, and thousands of random images,
// through streams and through memory that ends at a page nothing may touch.
// Each load either succeeds with the image's values or fails and changes
// nothing; none reads past the image or writes past the 260-unit name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GuardedBuffer.h"
#include "HostileImages.h"
#include "ModelSettings.h"
#include "PersistenceTesting.h"
#include "persistence/KVPersistenceImpl.h"
#include "persistence/PersistenceErrors.h"

using comsupport::ComPtr;

namespace {

class HostileImageTest : public ::testing::Test {
protected:
    void SetUp() override { frontEnd_.SetVersion(1); }

    void ExpectLoadFromStream(const std::vector<BYTE>& image) {
        model_.values = DistinctModelValues();
        frontEnd_.SetVersion(1);
        const ImageOutcome expected = ExpectedOutcome(image, model_.values, 1);
        EXPECT_EQ(frontEnd_.LoadFromStream(StreamOf(image).Get(), &model_), expected.hr) << Hex(image);
        EXPECT_TRUE(model_.values == expected.values) << Hex(image);
        EXPECT_EQ(frontEnd_.Version(), expected.version);
    }

    // The image lies at the very end of its memory: a read past it faults.
    void ExpectLoadFromMemory(const std::vector<BYTE>& image) {
        model_.values = DistinctModelValues();
        frontEnd_.SetVersion(1);
        const ImageOutcome expected = ExpectedOutcome(image, model_.values, 1);
        GuardedBuffer memory(image.size());
        std::memcpy(memory.Data(), image.data(), image.size());
        EXPECT_EQ(frontEnd_.LoadFromBuffer(memory.Data(), &model_), expected.hr) << Hex(image);
        EXPECT_TRUE(model_.values == expected.values) << Hex(image);
        EXPECT_EQ(frontEnd_.Version(), expected.version);
    }

    VersioningScope versioning_{true};
    CKVPersistenceImpl frontEnd_;
    ModelSettings model_;
};

TEST_F(HostileImageTest, EveryTruncationOfAValidImage) {
    for (BYTE version : {BYTE(1), BYTE(0)}) {
        const std::vector<BYTE> image = ModelImage(DistinctModelValues(L"C:\\a.bmp"), version);
        int completed = 0;
        for (size_t length = 0; length <= image.size(); ++length) {
            SCOPED_TRACE(length);
            const std::vector<BYTE> cut(image.begin(), image.begin() + length);
            ExpectLoadFromStream(cut);
            if (ExpectedOutcome(cut, model_.values, 1).hr == S_OK) ++completed;
        }
        // Cuts between values load: before the version, after it, after each
        // number, after the name and after the loop flag.
        EXPECT_EQ(completed, 1 + 1 + kModelNumbers + 1 + (version == 1 ? 1 : 0));
    }
}

// An image that ends exactly where its own layout says loads from memory,
// whatever the size of the object's own image: a shorter name, version 0.
TEST_F(HostileImageTest, MemoryImagesAreReadExactlyAsFarAsTheyGo) {
    for (BYTE version : {BYTE(1), BYTE(0)}) {
        const ModelValues shorter = DistinctModelValues(L"s");
        ExpectLoadFromMemory(ModelImage(shorter, version));
    }
    ExpectLoadFromMemory({2});
    ExpectLoadFromMemory({200});
}

class StringCountTest : public HostileImageTest, public ::testing::WithParamInterface<CountCase> {};

// The image carries units only for a count that fits; any larger count must
// be refused before a unit is read, so the memory image ends at the count.
TEST_P(StringCountTest, FitsOrIsRefusedBeforeItsUnits) {
    const CountCase& c = GetParam();
    const std::vector<BYTE> image = ImageWithCount(DistinctModelValues(), c);
    const bool fits = c.count < kPersistStringUnits;
    ASSERT_EQ(ExpectedOutcome(image, DistinctModelValues(), 1).hr, fits ? S_OK : E_FAIL);
    ExpectLoadFromMemory(image);
    EXPECT_EQ(model_.values.Name(), fits ? std::wstring(c.count, L'u') : DistinctModelValues().Name());
    ExpectLoadFromStream(image);
}

INSTANTIATE_TEST_SUITE_P(Counts, StringCountTest, ::testing::ValuesIn(kCountCases),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.label); });

// ------------------------------------------------------------ random images

TEST_F(HostileImageTest, RandomImagesFromMemory) {
    std::mt19937 random(20261227);
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        ExpectLoadFromMemory(RandomImage(&random));
        if (HasFailure()) return;
    }
}

// Random bytes of random length through a stream: a valid layout is rare,
// so most of them start like an image and are then cut or overwritten.
TEST_F(HostileImageTest, RandomBytesFromStreams) {
    std::mt19937 random(1121);
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        ExpectLoadFromStream(RandomBytes(&random));
        if (HasFailure()) return;
    }
}

}  // namespace
