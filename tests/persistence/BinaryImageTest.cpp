// The binary settings image byte for byte: the stand-in settings' image in
// both versions at every offset, the two string forms, images one after the
// other in one stream, and the image without versioning.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "ModelSettings.h"
#include "PersistenceTesting.h"
#include "persistence/KVPersistenceImpl.h"
#include "persistence/KVStreamPersistence.h"

using comsupport::ComPtr;

namespace {

// Copies four bytes rather than casting the pointer, because offsets such as 1, 53 and 57 are not
// aligned for a DWORD. Nothing checks the range, so a caller must know that offset + 4 lies within
// the image.
DWORD NumberAt(const std::vector<BYTE>& image, size_t offset) {
    DWORD value = 0;
    std::memcpy(&value, image.data() + offset, sizeof(value));
    return value;
}

std::vector<BYTE> Bytes(std::initializer_list<int> values) {
    std::vector<BYTE> bytes;
    for (int value : values) bytes.push_back(static_cast<BYTE>(value));
    return bytes;
}

class BinaryImageTest : public ::testing::Test {
protected:
    // A load can change the front end's version, so each test starts from 1 and sets another one
    // itself.
    void SetUp() override { frontEnd_.SetVersion(1); }

    // Saves into a fresh, empty stream, so offsets in the result count from the image's first
    // byte. The position check matters to callers that write images one after the other: the
    // stream must stand right behind the last byte. EXPECT is used since ASSERT cannot leave a
    // function that returns a value.
    std::vector<BYTE> Save(ModelSettings* model) {
        ComPtr<IStream> stream = StreamOf({});
        EXPECT_EQ(frontEnd_.SaveToStream(stream.Get(), model), S_OK);
        EXPECT_EQ(PositionOf(stream.Get()), BytesOf(stream.Get()).size()) << "left behind the image";
        return BytesOf(stream.Get());
    }

    // Declared before frontEnd_, so versioning is already on when the front end is constructed and
    // stays on until it is destroyed.
    VersioningScope versioning_{true};
    CKVPersistenceImpl frontEnd_;
};

struct ImageCase {
    const char* label;
    std::wstring name;
    BYTE version;
};

class ImageLayoutTest : public BinaryImageTest, public ::testing::WithParamInterface<ImageCase> {};

// Layout checked here: the version byte at 0, the numbers four bytes apart from 1, the string
// marker at 53, the name's length at 57, its units from 61 and, in version 1 only, the loop number
// behind the name.
TEST_P(ImageLayoutTest, EveryOffset) {
    const ImageCase& c = GetParam();
    ModelSettings model;
    model.values = DistinctModelValues(c.name);
    model.values.numbers[5] = INT_MIN;
    // -1 has the same four bytes as the string marker at offset 53, so this also covers a number
    // that looks like the start of a string.
    model.values.numbers[6] = -1;
    model.values.loop = INT_MAX;
    frontEnd_.SetVersion(c.version);

    const std::vector<BYTE> image = Save(&model);
    const size_t n = c.name.size();
    // Each unit of the name takes two bytes. With the eight units of C:\a.bmp, version 1 gives 65
    // + 16 = 81 bytes and version 0 gives 77, the loop number's four fewer. It is an ASSERT
    // because the reads below index into the image.
    ASSERT_EQ(image.size(), (c.version == 1 ? 65u : 61u) + 2 * n);
    EXPECT_EQ(image[0], c.version);
    for (int i = 0; i < kModelNumbers; ++i) {
        EXPECT_EQ(NumberAt(image, 1 + 4 * i), static_cast<DWORD>(model.values.numbers[i])) << kModelNumberNames[i];
    }
    EXPECT_EQ(NumberAt(image, 53), 0xFFFFFFFFu);
    EXPECT_EQ(NumberAt(image, 57), n);
    EXPECT_EQ(std::memcmp(image.data() + 61, c.name.data(), 2 * n), 0);
    if (c.version == 1) {
        // The loop number has no fixed offset, as it follows the name: for eight units it starts
        // at 61 + 16 = 77.
        EXPECT_EQ(NumberAt(image, 61 + 2 * n), static_cast<DWORD>(INT_MAX));
    }
    EXPECT_EQ(frontEnd_.GetSerializedSize(&model), image.size());

    ModelSettings loaded;
    ASSERT_EQ(frontEnd_.LoadFromStream(StreamOf(image).Get(), &loaded), S_OK);
    ModelValues expected = model.values;
    // A version 0 image carries no loop number, so whatever the load left there is accepted, while
    // the other values must still match.
    if (c.version == 0) expected.loop = loaded.values.loop;
    EXPECT_TRUE(loaded.values == expected);
    EXPECT_EQ(frontEnd_.Version(), c.version);
}

// Lengths are in UTF-16 units, not characters: the camera sign in NonAscii is a surrogate pair, so
// that name has 15 units and its image 65 + 30 = 95 bytes.
const ImageCase kImageCases[] = {
    {"EmptyNameVersion1", L"", 1},
    {"EmptyNameVersion0", L"", 0},
    {"OneUnit", L"x", 1},
    {"EightUnits", L"C:\\a.bmp", 1},
    {"EightUnitsVersion0", L"C:\\a.bmp", 0},
    {"NonAscii", L"C:\\\u00e9t\u00e9\\\u5199\u771f\U0001F4F7.bmp", 1},
    {"LongestName", std::wstring(259, L'n'), 1},
};
// The labels become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Images, ImageLayoutTest, ::testing::ValuesIn(kImageCases),
                         [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.label); });

// ------------------------------------------------------------- the strings

HRESULT WriteString(IStream* stream, const wchar_t* text) {
    ComPtr<IKVPersistence> store(new CKVStreamPersistence(stream));
    // The name L"s" does not appear in the bytes the tests expect, so a reader finds values by
    // their order alone.
    return store->Write(text, 0, L"s", PERSIST_STRING, VT_EMPTY);
}

HRESULT ReadString(IStream* stream, wchar_t* text) {
    ComPtr<IKVPersistence> store(new CKVStreamPersistence(stream));
    // No buffer size is passed along, so callers hand in kPersistStringUnits units.
    return store->Read(text, 0, L"s", PERSIST_STRING, VT_EMPTY);
}

// The written form is 0xFFFFFFFF, the length in units, then the units without a terminator: 4 + 4
// + 6 = 14 bytes for "abc".
TEST_F(BinaryImageTest, StringsInTheWrittenForm) {
    struct Case {
        const wchar_t* text;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {L"", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
        {L"abc", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0x61, 0, 0x62, 0, 0x63, 0})},
    };
    for (const Case& c : cases) {
        ComPtr<IStream> stream = StreamOf({});
        ASSERT_EQ(WriteString(stream.Get(), c.text), S_OK);
        EXPECT_EQ(BytesOf(stream.Get()), c.bytes) << Hex(BytesOf(stream.Get()));
        // Filled beforehand, so the empty string passes only if the read really terminates the
        // buffer.
        wchar_t text[kPersistStringUnits] = L"previous";
        ASSERT_EQ(ReadString(StreamOf(c.bytes).Get(), text), S_OK);
        EXPECT_STREQ(text, c.text);
    }
}

// Here the length comes first, with no marker, so "abc" takes 10 bytes. The first number tells the
// forms apart: 0xFFFFFFFF announces a length, another value is the length.
TEST_F(BinaryImageTest, StringsInTheOlderForm) {
    struct Case {
        std::vector<BYTE> bytes;
        const wchar_t* text;
    };
    const Case cases[] = {
        {Bytes({0, 0, 0, 0}), L""},
        {Bytes({3, 0, 0, 0, 0x61, 0, 0x62, 0, 0x63, 0}), L"abc"},
    };
    for (const Case& c : cases) {
        wchar_t text[kPersistStringUnits] = L"previous";
        ASSERT_EQ(ReadString(StreamOf(c.bytes).Get(), text), S_OK);
        EXPECT_STREQ(text, c.text);
    }
    // A null string is written as the empty one.
    ComPtr<IStream> stream = StreamOf({});
    ASSERT_EQ(WriteString(stream.Get(), nullptr), S_OK);
    EXPECT_EQ(BytesOf(stream.Get()), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
}

// ------------------------------------------------------ images in a stream

TEST_F(BinaryImageTest, TwoImagesInARowAfterOtherData) {
    ModelSettings first;
    first.values = DistinctModelValues(L"first");
    ModelSettings second;
    second.values = DistinctModelValues(L"second one");
    second.values.numbers[0] = 77;

    const std::vector<BYTE> before(10, 0xEE);
    ComPtr<IStream> stream = StreamOf(before);
    LARGE_INTEGER end = {};
    // Saving starts at the current position, and StreamOf leaves the stream at its start. Without
    // this seek the first image would overwrite the 0xEE bytes.
    ASSERT_EQ(stream->Seek(end, STREAM_SEEK_END, nullptr), S_OK);
    ASSERT_EQ(frontEnd_.SaveToStream(stream.Get(), &first), S_OK);
    ASSERT_EQ(PositionOf(stream.Get()), 10u + 65 + 10);
    ASSERT_EQ(frontEnd_.SaveToStream(stream.Get(), &second), S_OK);

    std::vector<BYTE> expected = before;
    for (const ModelSettings* model : {&first, &second}) {
        const std::vector<BYTE> image = ModelImage(model->values, 1);
        expected.insert(expected.end(), image.begin(), image.end());
    }
    EXPECT_EQ(BytesOf(stream.Get()), expected);

    LARGE_INTEGER offset = {};
    offset.QuadPart = 10;
    ASSERT_EQ(stream->Seek(offset, STREAM_SEEK_SET, nullptr), S_OK);
    ModelSettings loaded;
    ASSERT_EQ(frontEnd_.LoadFromStream(stream.Get(), &loaded), S_OK);
    EXPECT_TRUE(loaded.values == first.values);
    // No seek in between: the first load must stop exactly at offset 85, where the second image
    // begins. Reusing the object also shows that the second load replaces the first one's values.
    ASSERT_EQ(frontEnd_.LoadFromStream(stream.Get(), &loaded), S_OK);
    EXPECT_TRUE(loaded.values == second.values);
    EXPECT_EQ(PositionOf(stream.Get()), expected.size());
}

TEST_F(BinaryImageTest, NoVersionByteWithVersioningOff) {
    // Overrides the fixture's scope until the end of this test, so the save below has to happen
    // while it lives.
    VersioningScope off(false);
    ModelSettings model;
    model.values = DistinctModelValues(L"C:\\a.bmp");
    const std::vector<BYTE> image = Save(&model);
    EXPECT_EQ(image, ModelImage(model.values, 1, false));
    // 65 less the version byte, plus 16 for eight units. The loop number is still there, as the
    // layout stays that of version 1.
    EXPECT_EQ(image.size(), 64u + 16);
}

// The image ends between values: the values behind the end keep what they
// hold at that point of the pass, the load defaults.
TEST_F(BinaryImageTest, AnImageEndingBetweenValuesKeepsTheRest) {
    ModelSettings model;
    model.values = DistinctModelValues();
    std::vector<BYTE> image = ModelImage(DistinctModelValues(L"new"), 1);
    // Leaves 13 bytes: the version byte and numbers 0 to 2. The cut falls on a value's boundary,
    // and the load still reports success.
    image.resize(1 + 4 * 3);
    ASSERT_EQ(frontEnd_.LoadFromStream(StreamOf(image).Get(), &model), S_OK);
    EXPECT_EQ(model.values.numbers[2], 1002);
    EXPECT_EQ(model.values.numbers[3], kModelDefaults[3]);
    EXPECT_EQ(model.values.Name(), L"");
    EXPECT_EQ(model.values.loop, 1);
}

// The version belongs to the front end, not to the model: loading a version 0 image switches it
// from 1 to 0, and the save that follows uses it. Four units then give 61 + 8 = 69 bytes.
TEST_F(BinaryImageTest, AVersionZeroImageMakesLaterImagesVersionZero) {
    ModelSettings model;
    ASSERT_EQ(frontEnd_.LoadFromStream(StreamOf(ModelImage(DistinctModelValues(L"abcd"), 0)).Get(), &model), S_OK);
    EXPECT_EQ(frontEnd_.Version(), 0);
    const std::vector<BYTE> image = Save(&model);
    EXPECT_EQ(image.size(), 61u + 8);
    EXPECT_EQ(image[0], 0);
}

}  // namespace
