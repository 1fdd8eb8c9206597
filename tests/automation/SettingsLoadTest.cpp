// What a settings load of the filter object does beyond carrying values: the
// defaults of a first creation, the checks that repair a loaded selection and
// policy, the versions of the user's key and of images from outside, loads
// that fail part way or come while a sequence is written (nothing changes),
// the layout of the user's key, the dirty flag and the stream's size.
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <comsupport/ComPtr.h>
#include <comsupport/Handle.h>

#include "ComInit.h"
#include "HostileImages.h"
#include "InProcessKeeper.h"
#include "ModelSettings.h"
#include "PersistenceTesting.h"
#include "SettingsImages.h"
#include "persistence/PersistenceErrors.h"

using comsupport::ComPtr;
using comsupport::RegKey;
using namespace known;

namespace {

const wchar_t kSettingsKey[] = L"SOFTWARE\\KOVA\\DShow\\Filters\\KVFrmKeep2";

LONG RowFormat(IKVFrmKeep* keeper, LONG row) {
    FileTypeConstants format = static_cast<FileTypeConstants>(0);
    EXPECT_EQ(keeper->get_InfoFileTypeFormat(row, &format), S_OK);
    return static_cast<LONG>(format);
}

LONG RowDepth(IKVFrmKeep* keeper, LONG row) {
    long depth = 0;
    EXPECT_EQ(keeper->get_InfoFileTypeBpp(row, &depth), S_OK);
    return depth;
}

LONG SubTypeFlags(IKVFrmKeep* keeper, LONG row, LONG subType) {
    long flags = 0;
    EXPECT_EQ(keeper->get_InfoFileSubTypeFlags(row, subType, &flags), S_OK);
    return flags;
}

// A graph stream's bytes for the filter: the version header (a version of
// 0), then the first `length` bytes of the settings image.
std::vector<BYTE> GraphStream(const std::vector<BYTE>& image, size_t length) {
    const wchar_t header[] = L"  0000000000";
    std::vector<BYTE> bytes(24 + length);
    std::memcpy(bytes.data(), header, 24);
    if (length) std::memcpy(bytes.data() + 24, image.data(), length);
    return bytes;
}

// The value of the user's key, as text, and its type.
struct Stored {
    DWORD type = REG_NONE;
    std::wstring text;
};

Stored StoredValue(const wchar_t* name) {
    Stored stored;
    RegKey key;
    if (key.Open(HKEY_CURRENT_USER, kSettingsKey, KEY_READ) != ERROR_SUCCESS) return stored;
    wchar_t text[300] = {};
    DWORD bytes = sizeof(text) - sizeof(wchar_t);
    if (RegQueryValueExW(key.Get(), name, nullptr, &stored.type, reinterpret_cast<BYTE*>(text), &bytes) ==
        ERROR_SUCCESS) {
        stored.text.assign(text, bytes / sizeof(wchar_t));
        if (!stored.text.empty() && stored.text.back() == L'\0') stored.text.pop_back();
    }
    return stored;
}

void SetStoredText(const wchar_t* name, const std::wstring& text) {
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kSettingsKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

class SettingsLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each case starts as a user who never had the filter.
        RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
        RegDeleteKeyW(HKEY_CURRENT_USER, kSettingsKey);
        MakeObject();
    }

    void MakeObject() {
        keeper_ = std::make_unique<InProcessKeeper>();
        ASSERT_TRUE(keeper_->Created() && keeper_->Common());
    }
    IKVFrmKeep* Keep() const { return keeper_->Automation(); }
    IKMMCommon* Common() const { return keeper_->Common(); }
    ModelValues Held() const { return ValuesOf(ImageOf(Common())); }

    // Values other than the defaults with a selection the known catalogue
    // has: "Win BMP 24-bit", which has no sub-types.
    ModelValues Distinct(const wchar_t* name = L"C:\\frames\\kept.bmp") const {
        ModelValues values;
        const LONG numbers[kModelNumbers] = {
            RowFormat(Keep(), kBmp24), kBmp24, 0, RowDepth(Keep(), kBmp24), 1, 90, 3, 2, 0, 0, 0, 0, 0};
        std::copy(numbers, numbers + kModelNumbers, values.numbers);
        values.loop = 0;
        values.SetName(name);
        return values;
    }

    ComInit com_;
    std::unique_ptr<InProcessKeeper> keeper_;
};

// ------------------------------------------------------------- defaults

TEST_F(SettingsLoadTest, AFirstCreationHoldsTheDefaults) {
    const ModelValues held = Held();
    const LONG flags = SubTypeFlags(Keep(), kBmp8, 0);
    const LONG multiPage = (flags & 4) ? 1 : 0;
    const LONG quality = (flags & 2) ? 1 : 0;
    const LONG defaults[kModelNumbers] = {
        RowFormat(Keep(), kBmp8), kBmp8, 0, 8, 0, 2, 5, 4, 1, 1, multiPage, quality, 1};
    for (int i = 0; i < kModelNumbers; ++i) EXPECT_EQ(held.numbers[i], defaults[i]) << kModelNumberNames[i];
    EXPECT_EQ(held.Name(), L"");
    EXPECT_EQ(held.loop, 1);
    // The load made the key, though it found nothing in it, and left the
    // object clean.
    RegKey key;
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, kSettingsKey, KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(keeper_->Persist()->IsDirty(), S_FALSE);
}

TEST_F(SettingsLoadTest, TheUserKeyAfterTheObjectsEnd) {
    const LONG format = Distinct().numbers[setting::kFileTypeFormat];
    ASSERT_EQ(LoadImage(Common(), ModelImage(Distinct(), 1)), S_OK);
    keeper_->Release();
    const struct {
        const wchar_t* name;
        std::wstring text;
    } expected[] = {
        {L"_kv_ser_ver_", L"1"},
        {L"FileTypeFormat", std::to_wstring(format)},
        {L"FileTypeIndex", std::to_wstring(kBmp24)},
        {L"FileSubTypeIndex", L"0"},
        {L"SavedBPP", L"24"},
        {L"EnableMultiPageFile", L"1"},
        {L"QFactor", L"90"},
        {L"NumberingDigits", L"3"},
        {L"HandleExistingFile", L"2"},
        {L"PromptToOverWrite", L"0"},
        {L"UseTempFileName", L"0"},
        {L"IsMultipageSupported", L"0"},
        {L"IsQFactorSupported", L"0"},
        {L"EnableMessageBoxes", L"0"},
        {L"FileName", L"C:\\frames\\kept.bmp"},
        {L"EnableLoopMultiPageFile", L"0"},
    };
    for (const auto& value : expected) {
        const Stored stored = StoredValue(value.name);
        EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ)) << value.name;
        EXPECT_EQ(stored.text, value.text) << value.name;
    }
}

// --------------------------------------------------- the checks after a load

struct SelectionCase {
    const char* label;
    LONG format;  // < 0: the format of that catalogue row
    LONG index;
    LONG subType;
    LONG depth;
    // What the object holds then, and whether the support flags were
    // recomputed from the catalogue instead of taken as loaded.
    LONG heldIndex;
    LONG heldSubType;
    bool flagsRecomputed;
};

const SelectionCase kSelectionCases[] = {
    // An index outside the catalogue takes the default row's pair.
    {"IndexPastTheCatalogue", -kBmp24, 999, 0, 24, kBmp8, 0, true},
    {"NegativeIndex", -kBmp24, -1, 0, 24, kBmp8, 0, true},
    // The first row with the pair, whatever the index said.
    {"PairDecidesOverIndex", -kJpeg24, kBmp1, 0, 24, kJpeg24, 0, false},
    // The index's own row when it carries the pair.
    {"IndexOfThePairStands", -kJpeg24, kJpeg24, 2, 24, kJpeg24, 2, false},
    // A sub-type outside the row's: the first one.
    {"SubTypePastTheRow", -kBmp8, kBmp8, 7, 8, kBmp8, 0, true},
    {"NegativeSubType", -kBmp8, kBmp8, -1, 8, kBmp8, 0, true},
    // No row carries the pair: row 0 whole.
    {"PairOfNoRow", -kJpeg24, kJpeg24, 1, 32, 0, 0, true},
    {"FormatOfNoRow", 123456, kBmp24, 0, 24, 0, 0, true},
    // A row without sub-types keeps the index it was given.
    {"RowWithoutSubTypesKeepsTheSubType", -kBmp24, kBmp24, 5, 24, kBmp24, 5, false},
};

class SelectionCheckTest : public SettingsLoadTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionCheckTest, RepairsWhatTheCatalogueCannotWrite) {
    const SelectionCase& c = GetParam();
    ModelValues values = Distinct();
    values.numbers[setting::kFileTypeFormat] = c.format < 0 ? RowFormat(Keep(), -c.format) : c.format;
    values.numbers[setting::kFileTypeIndex] = c.index;
    values.numbers[setting::kFileSubTypeIndex] = c.subType;
    values.numbers[setting::kSavedBpp] = c.depth;
    // Flags no row has, so that a recomputation shows.
    values.numbers[setting::kIsMultipageSupported] = 7;
    values.numbers[setting::kIsQFactorSupported] = 7;
    ASSERT_EQ(LoadImage(Common(), ModelImage(values, 1)), S_OK);

    const ModelValues held = Held();
    EXPECT_EQ(held.numbers[setting::kFileTypeIndex], c.heldIndex);
    EXPECT_EQ(held.numbers[setting::kFileSubTypeIndex], c.heldSubType);
    EXPECT_EQ(held.numbers[setting::kFileTypeFormat], RowFormat(Keep(), c.heldIndex));
    EXPECT_EQ(held.numbers[setting::kSavedBpp], RowDepth(Keep(), c.heldIndex));
    long subTypes = 0;
    ASSERT_EQ(Keep()->get_InfoFileSubTypesCount(c.heldIndex, &subTypes), S_OK);
    if (c.flagsRecomputed) {
        long flags = 0;
        if (subTypes > 0) {
            flags = SubTypeFlags(Keep(), c.heldIndex, c.heldSubType);
        } else {
            ASSERT_EQ(Keep()->get_InfoFileTypeFlags(c.heldIndex, &flags), S_OK);
        }
        EXPECT_EQ(held.numbers[setting::kIsMultipageSupported], (flags & 4) ? 1 : 0);
        EXPECT_EQ(held.numbers[setting::kIsQFactorSupported], (flags & 2) ? 1 : 0);
    } else {
        EXPECT_EQ(held.numbers[setting::kIsMultipageSupported], 7);
        EXPECT_EQ(held.numbers[setting::kIsQFactorSupported], 7);
    }
    // The rest is as loaded.
    EXPECT_EQ(held.numbers[setting::kQFactor], 90);
    EXPECT_EQ(held.Name(), L"C:\\frames\\kept.bmp");
}

INSTANTIATE_TEST_SUITE_P(Selections, SelectionCheckTest, ::testing::ValuesIn(kSelectionCases),
                         [](const ::testing::TestParamInfo<SelectionCase>& info) { return info.param.label; });

// Rows that share a (format, depth) pair keep the loaded one of them.
TEST(SharedPairTest, TheLoadedRowOfAPairThatRowsShareStands) {
    ComInit com;
    InProcessKeeper keeper({L"KFICA", L"KFFAX", L"KFBMP"});
    ASSERT_TRUE(keeper.Created());
    std::vector<LONG> ioca;
    long count = 0;
    ASSERT_EQ(keeper.Automation()->get_SupportedFileTypesCount(&count), S_OK);
    for (LONG i = 0; i < count; ++i) {
        BSTR name = nullptr;
        ASSERT_EQ(keeper.Automation()->get_InfoFileTypeString(i, &name), S_OK);
        if (std::wstring(name).rfind(L"IOCA", 0) == 0) ioca.push_back(i);
        SysFreeString(name);
    }
    ASSERT_EQ(ioca.size(), 3u);
    for (LONG row : ioca) {
        SCOPED_TRACE(row);
        ModelValues values;
        values.numbers[setting::kFileTypeFormat] = RowFormat(keeper.Automation(), row);
        values.numbers[setting::kFileTypeIndex] = row;
        values.numbers[setting::kFileSubTypeIndex] = 0;
        values.numbers[setting::kSavedBpp] = RowDepth(keeper.Automation(), row);
        values.numbers[setting::kHandleExistingFile] = 4;
        ASSERT_EQ(LoadImage(keeper.Common(), ModelImage(values, 1)), S_OK);
        EXPECT_EQ(ValuesOf(ImageOf(keeper.Common())).numbers[setting::kFileTypeIndex], row);
    }
}

TEST_F(SettingsLoadTest, APolicyOutsideTheEnumerationIsLoadedAsTheNextName) {
    const struct {
        LONG stored;
        LONG held;
    } cases[] = {{1, 1}, {2, 2}, {4, 4}, {0, 4}, {3, 4}, {8, 4}, {12, 4}, {-1, 4}, {INT_MIN, 4}, {INT_MAX, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ModelValues values = Distinct();
        values.numbers[setting::kHandleExistingFile] = c.stored;
        ASSERT_EQ(LoadImage(Common(), ModelImage(values, 1)), S_OK);
        EXPECT_EQ(Held().numbers[setting::kHandleExistingFile], c.held);
        // The user's key is repaired the same way.
        keeper_->Release();
        SetStoredText(L"HandleExistingFile", std::to_wstring(c.stored));
        MakeObject();
        FileSaveOptions policy = SAVE_OPTION_OVERWRITE;
        ASSERT_EQ(Keep()->get_HandleExistingFile(&policy), S_OK);
        EXPECT_EQ(policy, c.held);
    }
}

// ------------------------------------------------------------- versions

TEST_F(SettingsLoadTest, AVersionZeroImageLeavesTheLoopFlagAndStaysVersionZero) {
    ASSERT_EQ(Keep()->put_LoopOnMultipage(VARIANT_FALSE), S_OK);
    ASSERT_EQ(LoadImage(Common(), ModelImage(Distinct(), 0)), S_OK);
    VARIANT_BOOL loop = VARIANT_TRUE;
    ASSERT_EQ(Keep()->get_LoopOnMultipage(&loop), S_OK);
    EXPECT_EQ(loop, VARIANT_FALSE);
    // Later stores are version 0: 61 + 2n bytes, no loop flag.
    const std::vector<BYTE> image = ImageOf(Common());
    EXPECT_EQ(Hex(image), Hex(ModelImage(Distinct(), 0)));
    keeper_->Release();
    EXPECT_EQ(StoredValue(L"_kv_ser_ver_").text, L"0");
}

TEST_F(SettingsLoadTest, AnImageOfAnotherVersionIsRefusedAndChangesNothing) {
    ASSERT_EQ(LoadImage(Common(), ModelImage(Distinct(), 1)), S_OK);
    const std::vector<BYTE> before = ImageOf(Common());
    for (BYTE version : {BYTE(2), BYTE(0x80), BYTE(0xFF)}) {
        SCOPED_TRACE(static_cast<int>(version));
        std::vector<BYTE> image = ModelImage(Distinct(L"C:\\other.bmp"), 1);
        image[0] = version;
        EXPECT_EQ(LoadImage(Common(), image), KVMM_E_INVALID_VERSION);
        EXPECT_EQ(keeper_->Persist()->Load(StreamOf(GraphStream(image, image.size())).Get()), KVMM_E_INVALID_VERSION);
        EXPECT_EQ(Hex(ImageOf(Common())), Hex(before));
    }
}

// A newer build's key: loaded as nothing, and never written over but for
// the version value.
TEST_F(SettingsLoadTest, AUserKeyOfANewerVersionIsKeptAsItIs) {
    ASSERT_EQ(LoadImage(Common(), ModelImage(Distinct(), 1)), S_OK);
    keeper_->Release();
    SetStoredText(L"_kv_ser_ver_", L"2");
    MakeObject();
    long quality = 0;
    ASSERT_EQ(Keep()->get_QFactor(&quality), S_OK);
    EXPECT_EQ(quality, 2) << "nothing loaded";
    EXPECT_EQ(ImageOf(Common()), std::vector<BYTE>{2});
    ASSERT_EQ(Keep()->put_QFactor(200), S_OK);
    EXPECT_EQ(Common()->CommitSettings(), S_OK);
    keeper_->Release();
    EXPECT_EQ(StoredValue(L"_kv_ser_ver_").text, L"2");
    EXPECT_EQ(StoredValue(L"QFactor").text, L"90");
    EXPECT_EQ(StoredValue(L"FileName").text, L"C:\\frames\\kept.bmp");
}

// ------------------------------------------------- all or nothing, and when

TEST_F(SettingsLoadTest, ALoadThatFailsPartWayChangesNothing) {
    ASSERT_EQ(LoadImage(Common(), ModelImage(Distinct(), 1)), S_OK);
    const std::vector<BYTE> before = ImageOf(Common());
    // A graph stream that ends inside the fourth number, and inside the
    // name's units.
    ModelValues other = Distinct(L"C:\\other\\name.bmp");
    other.numbers[setting::kQFactor] = 11;
    const std::vector<BYTE> image = ModelImage(other, 1);
    for (size_t length : {size_t(1 + 3 * 4 + 2), image.size() - 7}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(keeper_->Persist()->Load(StreamOf(GraphStream(image, length)).Get()), E_FAIL);
        EXPECT_EQ(Hex(ImageOf(Common())), Hex(before));
    }
    // A memory image whose name does not fit (its units are never read).
    EXPECT_EQ(LoadImage(Common(), ImageWithCount(other, kCountCases[2])), E_FAIL);
    EXPECT_EQ(Hex(ImageOf(Common())), Hex(before));
    // A value of the user's key that cannot be read: the object keeps what
    // it had, and its end commits that, not the defaults.
    ASSERT_EQ(Common()->CommitSettings(), S_OK);
    SetStoredText(L"NumberingDigits", L"abc");
    EXPECT_EQ(Common()->LoadSettings(), E_FAIL);
    EXPECT_EQ(Hex(ImageOf(Common())), Hex(before));
    keeper_->Release();
    EXPECT_EQ(StoredValue(L"QFactor").text, L"90");
    EXPECT_EQ(StoredValue(L"NumberingDigits").text, L"3");
}

TEST_F(SettingsLoadTest, ALoadWhileASequenceIsWrittenAnswersFalseAndChangesNothing) {
    ASSERT_EQ(LoadImage(Common(), ModelImage(Distinct(), 1)), S_OK);
    ASSERT_EQ(Common()->CommitSettings(), S_OK);
    const std::vector<BYTE> before = ImageOf(Common());
    ASSERT_EQ(keeper_->Filter()->Run(0), S_OK);
    ASSERT_TRUE(keeper_->Object()->IsWritingActive());

    const std::vector<BYTE> image = ModelImage(Distinct(L"C:\\other.bmp"), 1);
    EXPECT_EQ(LoadImage(Common(), image), S_FALSE);
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(keeper_->Persist()->Save(stream.Get(), FALSE), S_OK);
    LARGE_INTEGER start = {};
    ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(keeper_->Persist()->Load(stream.Get()), S_FALSE);
    EXPECT_EQ(Common()->LoadSettings(), S_FALSE);
    EXPECT_EQ(Hex(ImageOf(Common())), Hex(before));

    ASSERT_EQ(keeper_->Filter()->Stop(), S_OK);
    EXPECT_EQ(LoadImage(Common(), image), S_OK);
    EXPECT_EQ(Held().Name(), L"C:\\other.bmp");
}

// ----------------------------------------------- IPersistStream's own parts

TEST_F(SettingsLoadTest, TheSizeMaxCoversEverySaveAndSaveClearsTheDirtyFlag) {
    ULARGE_INTEGER most = {};
    ASSERT_EQ(keeper_->Persist()->GetSizeMax(&most), S_OK);
    EXPECT_EQ(most.QuadPart, 24u + 583u);
    for (size_t units : {size_t(0), size_t(8), size_t(kPersistStringUnits - 1)}) {
        SCOPED_TRACE(units);
        ModelValues values = Distinct();
        values.SetName(std::wstring(units, L'n'));
        ASSERT_EQ(LoadImage(Common(), ModelImage(values, 1)), S_OK);
        ASSERT_EQ(Keep()->put_QFactor(3), S_OK);
        EXPECT_EQ(keeper_->Persist()->IsDirty(), S_OK);
        ComPtr<IStream> stream;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()), S_OK);
        ASSERT_EQ(keeper_->Persist()->Save(stream.Get(), TRUE), S_OK);
        const size_t saved = BytesOf(stream.Get()).size();
        EXPECT_EQ(saved, 24 + 65 + 2 * units);
        EXPECT_LE(saved, most.QuadPart);
        EXPECT_EQ(keeper_->Persist()->IsDirty(), S_FALSE);
    }
}

}  // namespace
