// Images from outside: every truncation of a valid image, string counts
// around and far beyond the name buffer, and thousands of random images,
// through streams and through memory that ends at a page nothing may touch.
// Each load either succeeds with the image's values or fails and changes
// nothing; none reads past the image or writes past the 260-unit name.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "GuardedBuffer.h"
#include "ModelSettings.h"
#include "PersistenceTesting.h"
#include "persistence/KVPersistenceImpl.h"
#include "persistence/PersistenceErrors.h"

using comsupport::ComPtr;

namespace {

// What a load of an image must give, worked out from the image's layout:
// the result, the values after it and the version byte after it.
struct Outcome {
    HRESULT hr;
    ModelValues values;
    BYTE version;
};

class ImageReader {
public:
    explicit ImageReader(const std::vector<BYTE>& image) : m_image(image) {}
    // 0 when the image ended before the field, -1 inside it, else 1.
    int Take(void* field, size_t size) {
        if (m_position == m_image.size()) return 0;
        if (m_image.size() - m_position < size) return -1;
        std::memcpy(field, m_image.data() + m_position, size);
        m_position += size;
        return 1;
    }

private:
    const std::vector<BYTE>& m_image;
    size_t m_position = 0;
};

Outcome Expected(const std::vector<BYTE>& image, const ModelValues& before, BYTE versionBefore) {
    Outcome unchanged{E_FAIL, before, versionBefore};
    ImageReader reader(image);
    BYTE version = versionBefore;
    if (reader.Take(&version, 1) < 0) return unchanged;
    if (version > 1) return {KVMM_E_INVALID_VERSION, before, versionBefore};
    ModelValues values = before;
    values.ApplyLoadDefaults();
    for (LONG& number : values.numbers) {
        LONG read = 0;
        const int taken = reader.Take(&read, sizeof(read));
        if (taken < 0) return unchanged;
        if (taken > 0) number = read;
    }
    DWORD count = 0;
    const int marker = reader.Take(&count, sizeof(count));
    if (marker < 0) return unchanged;
    if (marker > 0) {
        if (count == 0xFFFFFFFF && reader.Take(&count, sizeof(count)) != 1) return unchanged;
        if (count >= kPersistStringUnits) return unchanged;
        std::wstring name(count, L'\0');
        if (count && reader.Take(&name[0], count * sizeof(wchar_t)) != 1) return unchanged;
        values.SetName(name.c_str());
    }
    if (version == 1) {
        values.loop = 1;
        LONG read = 0;
        const int taken = reader.Take(&read, sizeof(read));
        if (taken < 0) return unchanged;
        if (taken > 0) values.loop = read;
    }
    return {S_OK, values, version};
}

class HostileImageTest : public ::testing::Test {
protected:
    void SetUp() override { frontEnd_.SetVersion(1); }

    void ExpectLoadFromStream(const std::vector<BYTE>& image) {
        model_.values = DistinctModelValues();
        frontEnd_.SetVersion(1);
        const Outcome expected = Expected(image, model_.values, 1);
        EXPECT_EQ(frontEnd_.LoadFromStream(StreamOf(image).Get(), &model_), expected.hr) << Hex(image);
        EXPECT_TRUE(model_.values == expected.values) << Hex(image);
        EXPECT_EQ(frontEnd_.Version(), expected.version);
    }

    // The image lies at the very end of its memory: a read past it faults.
    void ExpectLoadFromMemory(const std::vector<BYTE>& image) {
        model_.values = DistinctModelValues();
        frontEnd_.SetVersion(1);
        const Outcome expected = Expected(image, model_.values, 1);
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
            if (Expected(cut, model_.values, 1).hr == S_OK) ++completed;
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

struct CountCase {
    const char* label;
    DWORD count;
    bool marker;
};

class StringCountTest : public HostileImageTest, public ::testing::WithParamInterface<CountCase> {};

// The image carries units only for a count that fits; any larger count must
// be refused before a unit is read, so the memory image ends at the count.
TEST_P(StringCountTest, FitsOrIsRefusedBeforeItsUnits) {
    const CountCase& c = GetParam();
    std::vector<BYTE> image = ModelImage(DistinctModelValues(), 1);
    image.resize(53);
    if (c.marker) AppendNumber(&image, 0xFFFFFFFF);
    AppendNumber(&image, c.count);
    if (c.count < kPersistStringUnits) {
        AppendUnits(&image, std::wstring(c.count, L'u'));
        AppendNumber(&image, 5);
    }
    const bool fits = c.count < kPersistStringUnits;
    ASSERT_EQ(Expected(image, DistinctModelValues(), 1).hr, fits ? S_OK : E_FAIL);
    ExpectLoadFromMemory(image);
    EXPECT_EQ(model_.values.Name(), fits ? std::wstring(c.count, L'u') : DistinctModelValues().Name());
    ExpectLoadFromStream(image);
}

const CountCase kCountCases[] = {
    {"Units259", 259, true},
    {"Units259Older", 259, false},
    {"Units260", 260, true},
    {"Units260Older", 260, false},
    {"Units3FFFFFFF", 0x3FFFFFFF, true},
    {"Units3FFFFFFFOlder", 0x3FFFFFFF, false},
    {"Units40000000", 0x40000000, true},
    {"Units40000000Older", 0x40000000, false},
    {"UnitsFFFFFFFE", 0xFFFFFFFE, true},
    {"UnitsFFFFFFFEOlder", 0xFFFFFFFE, false},
};
INSTANTIATE_TEST_SUITE_P(Counts, StringCountTest, ::testing::ValuesIn(kCountCases),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.label); });

// ------------------------------------------------------------ random images

// An image built by its layout with random contents: any version byte (most
// of them 0 or 1), random numbers, either string form with a count that
// mostly fits and sometimes is huge, random units (NULs among them), and
// nothing after what a load of it reads.
std::vector<BYTE> RandomImage(std::mt19937* random) {
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<DWORD> any;
    std::vector<BYTE> image;
    const int pick = percent(*random);
    const BYTE version = pick < 45 ? 1 : pick < 90 ? 0 : static_cast<BYTE>(any(*random));
    image.push_back(version);
    if (version > 1) return image;
    for (int i = 0; i < kModelNumbers; ++i) AppendNumber(&image, any(*random));
    const bool marker = percent(*random) < 70;
    DWORD count = percent(*random) < 80 ? std::uniform_int_distribution<DWORD>(0, 259)(*random) : any(*random);
    if (!marker && count == 0xFFFFFFFF) count = 0;
    if (marker) AppendNumber(&image, 0xFFFFFFFF);
    AppendNumber(&image, count);
    if (count >= kPersistStringUnits) return image;
    std::wstring units(count, L'\0');
    for (wchar_t& unit : units) unit = percent(*random) < 3 ? L'\0' : static_cast<wchar_t>(any(*random) & 0xFFFF);
    AppendUnits(&image, units);
    if (version == 1) AppendNumber(&image, any(*random));
    return image;
}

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
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        std::vector<BYTE> image = RandomImage(&random);
        const int how = percent(random);
        if (how < 30) {
            image.resize(std::uniform_int_distribution<size_t>(0, image.size())(random));
        } else if (how < 60) {
            image[std::uniform_int_distribution<size_t>(0, image.size() - 1)(random)] ^=
                static_cast<BYTE>(byte(random));
        } else if (how < 80) {
            image.resize(std::uniform_int_distribution<size_t>(0, 700)(random));
            for (BYTE& b : image) b = static_cast<BYTE>(byte(random));
        }
        ExpectLoadFromStream(image);
        if (HasFailure()) return;
    }
}

}  // namespace
