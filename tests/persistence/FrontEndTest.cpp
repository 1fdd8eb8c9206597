// The front end's targets other than the readable registry values and the
// settings files: memory buffers, files and one binary registry value, and
// the version rule for data from outside.
#include <comsupport/Handle.h>
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "GuardedBuffer.h"
#include "ModelSettings.h"
#include "PersistenceTesting.h"
#include "PrivateRegistryKey.h"
#include "TestPaths.h"
#include "persistence/KVHRFailedException.h"
#include "persistence/KVPersistenceImpl.h"
#include "persistence/PersistenceErrors.h"
#include "persistence/RegistryValues.h"

using comsupport::ComPtr;
using comsupport::RegKey;

namespace {

const wchar_t kSubKey[] = L"Software\\KOVA-Tests\\Image";
const wchar_t kValueName[] = L"Settings";

// An object whose every pass fails.
class FailingSettings : public IKVSerializable {
public:
    // The code is a distinctive one, so a case can tell the object's own failure handed through
    // from a general error of the front end.
    HRESULT Serialize(CKVArchive* /*archive*/) override { return STG_E_ACCESSDENIED; }
};

// An object whose passes throw what it is given.
template <class Thrown>
class ThrowingSettings : public IKVSerializable {
public:
    explicit ThrowingSettings(Thrown thrown) : m_thrown(thrown) {}
    // Throws a copy of the member, so one object can fail several operations in a row.
    HRESULT Serialize(CKVArchive* /*archive*/) override { throw m_thrown; }

private:
    Thrown m_thrown;
};

class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cases rely on this start: a refused load must leave version 1 in place, and a loaded
        // version 0 image must replace it.
        frontEnd_.SetVersion(1);
        model_.values = DistinctModelValues(L"C:\\frames\\a.bmp");
    }

    // Members are built in declaration order, so the scope exists before the front end is
    // constructed and outlives it.
    VersioningScope versioning_{true};
    CKVPersistenceImpl frontEnd_;
    ModelSettings model_;
};

// ------------------------------------------------------------------ memory

TEST_F(FrontEndTest, ABufferOfExactlyTheImageSizeTakesTheImage) {
    const size_t size = static_cast<size_t>(frontEnd_.GetSerializedSize(&model_));
    // A version 1 image takes 65 bytes with an empty name, plus two for each UTF-16 unit. The
    // fixture's name has 15 units, which makes 95 bytes.
    ASSERT_EQ(size, 65u + 2 * 15);
    // The buffer ends where the image must end, so a save that writes one byte too many faults
    // instead of passing unnoticed.
    GuardedBuffer buffer(size);
    ASSERT_EQ(frontEnd_.SaveToBuffer(buffer.Data(), &model_), S_OK);
    EXPECT_EQ(std::vector<BYTE>(buffer.Data(), buffer.Data() + size), ModelImage(model_.values, 1));

    ModelSettings loaded;
    ASSERT_EQ(frontEnd_.LoadFromBuffer(buffer.Data(), &loaded), S_OK);
    EXPECT_TRUE(loaded.values == model_.values);
}

TEST_F(FrontEndTest, NullBuffersAreRefused) {
    EXPECT_EQ(frontEnd_.SaveToBuffer(nullptr, &model_), E_INVALIDARG);
    EXPECT_EQ(frontEnd_.LoadFromBuffer(nullptr, &model_), E_INVALIDARG);
    ULONG size = 99;
    // Room for 100 bytes would hold the 95-byte image, which leaves the null pointer as the only
    // cause of refusal. Null streams answer with E_POINTER instead.
    EXPECT_EQ(frontEnd_.SaveToSizedBuffer(nullptr, 100, &size, &model_), E_INVALIDARG);
    EXPECT_EQ(frontEnd_.SaveToStream(nullptr, &model_), E_POINTER);
    EXPECT_EQ(frontEnd_.LoadFromStream(nullptr, &model_), E_POINTER);
}

TEST_F(FrontEndTest, TheImageSizeIsZeroWhenNoImageCanBeMade) {
    FailingSettings failing;
    // This call returns a size and no HRESULT, so zero is its only sign of failure.
    EXPECT_EQ(frontEnd_.GetSerializedSize(&failing), 0u);
    BYTE buffer[8] = {};
    EXPECT_EQ(frontEnd_.SaveToBuffer(buffer, &failing), STG_E_ACCESSDENIED);
    ComPtr<IStream> stream;
    EXPECT_EQ(frontEnd_.SerializeToMemoryStream(stream.ReleaseAndGetAddressOf(), &failing), STG_E_ACCESSDENIED);
    EXPECT_FALSE(stream);
}

// What an object throws in a pass comes back as the operation's result.
TEST_F(FrontEndTest, NoExceptionLeavesAnOperation) {
    ThrowingSettings<CKVHRFailedException> failed(CKVHRFailedException(DISP_E_OVERFLOW));
    ThrowingSettings<std::bad_alloc> exhausted{std::bad_alloc()};
    ThrowingSettings<int> odd(42);
    const std::vector<BYTE> image = ModelImage(DistinctModelValues(), 1);
    // The temporary that StreamOf returns lives until the end of the full expression, so the raw
    // pointer stays valid throughout the call.
    EXPECT_EQ(frontEnd_.SaveToStream(StreamOf({}).Get(), &failed), DISP_E_OVERFLOW);
    EXPECT_EQ(frontEnd_.LoadFromStream(StreamOf(image).Get(), &failed), DISP_E_OVERFLOW);
    // The three thrown types map differently: the front end's own exception yields the HRESULT it
    // carries, bad_alloc yields E_OUTOFMEMORY, and a foreign type such as int yields E_UNEXPECTED.
    EXPECT_EQ(frontEnd_.LoadFromBuffer(image.data(), &exhausted), E_OUTOFMEMORY);
    BYTE buffer[128];
    EXPECT_EQ(frontEnd_.SaveToBuffer(buffer, &odd), E_UNEXPECTED);
    EXPECT_EQ(frontEnd_.GetSerializedSize(&failed), 0u);
}

// A sized buffer is written only when the image fits; the need is reported.
TEST_F(FrontEndTest, ASizedBufferTakesOnlyAnImageThatFits) {
    const ULONG need = 65 + 2 * 15;
    // The rooms are none, one byte, one byte short (94), an exact fit (95) and slack (115).
    for (ULONG room : {ULONG(0), ULONG(1), need - 1, need, need + 20}) {
        SCOPED_TRACE(room);
        // The filler reveals a partial write as well as one past the image. With 32 spare bytes
        // the vector holds 127, so even the largest room claimed, 115, lies inside it.
        std::vector<BYTE> buffer(need + 32, 0xCD);
        // The odd start value proves that the size is stored on refusals too, not just on success.
        ULONG size = 12345;
        const HRESULT hr = frontEnd_.SaveToSizedBuffer(buffer.data(), room, &size, &model_);
        EXPECT_EQ(size, need);
        if (room < need) {
            EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
            EXPECT_EQ(buffer, std::vector<BYTE>(need + 32, 0xCD)) << "nothing written";
        } else {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + need), ModelImage(model_.values, 1));
            // With 20 bytes of slack the byte behind the image must still keep its filler.
            EXPECT_EQ(buffer[need], 0xCD);
        }
    }
    FailingSettings failing;
    BYTE buffer[8] = {};
    ULONG size = 5;
    EXPECT_EQ(frontEnd_.SaveToSizedBuffer(buffer, sizeof(buffer), &size, &failing), STG_E_ACCESSDENIED);
    // When the pass itself fails there is no need to report: the size becomes zero and the
    // object's error is returned, not the one for a short buffer.
    EXPECT_EQ(size, 0u);
}

// ------------------------------------------------------------------- files

TEST_F(FrontEndTest, AFileHoldsTheImageAndNothingElse) {
    const std::wstring path = ScratchDirectoryForTest() + L"\\settings.bin";
    model_.values.SetName(L"");
    // The old content is longer than the new image, so a save that did not truncate the file would
    // leave 435 stale bytes behind the 65.
    ASSERT_TRUE(WriteFileBytes(path, std::vector<BYTE>(500, 0x55)));
    ASSERT_EQ(frontEnd_.SaveToFile(path.c_str(), &model_), S_OK);
    EXPECT_EQ(ReadFileBytes(path), ModelImage(model_.values, 1));
    EXPECT_EQ(ReadFileBytes(path).size(), 65u);

    ModelSettings loaded;
    ASSERT_EQ(frontEnd_.LoadFromFile(path.c_str(), &loaded), S_OK);
    EXPECT_TRUE(loaded.values == model_.values);
}

// A file load reads only what the pass takes: data behind the image stay
// unread and harmless.
TEST_F(FrontEndTest, AFileLoadStopsAtTheEndOfTheImage) {
    const std::wstring path = ScratchDirectoryForTest() + L"\\long.bin";
    std::vector<BYTE> bytes = ModelImage(DistinctModelValues(L"x"), 0);
    bytes.resize(bytes.size() + 3 * 1024 * 1024, 0xFF);
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    ASSERT_EQ(frontEnd_.LoadFromFile(path.c_str(), &model_), S_OK);
    EXPECT_EQ(model_.values.Name(), L"x");
    // The version now comes from the image and replaces the 1 set by the fixture.
    EXPECT_EQ(frontEnd_.Version(), 0);
}

TEST_F(FrontEndTest, FilesThatCannotBeOpened) {
    const std::wstring directory = ScratchDirectoryForTest();
    // A missing file and a missing parent directory keep their separate Win32 codes.
    EXPECT_EQ(frontEnd_.LoadFromFile((directory + L"\\missing.bin").c_str(), &model_), HRESULT_FROM_WIN32(2));
    EXPECT_EQ(frontEnd_.SaveToFile((directory + L"\\no\\such\\dir.bin").c_str(), &model_), HRESULT_FROM_WIN32(3));
    EXPECT_TRUE(model_.values == DistinctModelValues(L"C:\\frames\\a.bmp"));
    // A failure that left no error code is still a failure.
    EXPECT_EQ(FailureFromWin32(0), E_FAIL);
    // HRESULT_FROM_WIN32 keeps only the low 16 bits, which are zero here, so the plain macro would
    // give a failure naming no error. For 0 it would even give S_OK.
    EXPECT_EQ(FailureFromWin32(0x10000), E_FAIL);
    EXPECT_EQ(FailureFromWin32(ERROR_SHARING_VIOLATION), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
}

// --------------------------------------------------- one binary registry value

class RegistryBinaryTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no case writes to the
        // registry unless this key is active.
        ASSERT_TRUE(userKey_.IsActive());
    }

    // Asks for the type alone, passing null for data and size. A missing key or value gives
    // REG_NONE, which cannot be mistaken for REG_BINARY.
    DWORD StoredType() {
        RegKey key;
        DWORD type = 0;
        if (key.Open(HKEY_CURRENT_USER, kSubKey, KEY_READ) != ERROR_SUCCESS) return REG_NONE;
        if (RegQueryValueExW(key.Get(), kValueName, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) return REG_NONE;
        return type;
    }

    PrivateRegistryKey userKey_{HKEY_CURRENT_USER};
};

TEST_F(RegistryBinaryTest, TheImageAsOneValue) {
    ASSERT_EQ(frontEnd_.SaveToRegistryBinary(HKEY_CURRENT_USER, kSubKey, kValueName, &model_), S_OK);
    EXPECT_EQ(StoredType(), static_cast<DWORD>(REG_BINARY));
    std::unique_ptr<BYTE[]> stored;
    DWORD size = 0;
    // Reading the bytes without the front end checks the save on its own, before a load could hide
    // a matching mistake.
    ASSERT_EQ(ReadRegistryBinary(HKEY_CURRENT_USER, kSubKey, kValueName, &stored, &size), S_OK);
    EXPECT_EQ(std::vector<BYTE>(stored.get(), stored.get() + size), ModelImage(model_.values, 1));

    ModelSettings loaded;
    loaded.values.SetName(std::wstring(15, L'-'));  // an image of the same size
    ASSERT_EQ(frontEnd_.LoadFromRegistryBinary(HKEY_CURRENT_USER, kSubKey, kValueName, &loaded), S_OK);
    EXPECT_TRUE(loaded.values == model_.values);
}

TEST_F(RegistryBinaryTest, AValueOfAnotherSizeOrTypeIsRefused) {
    const std::vector<BYTE> image = ModelImage(DistinctModelValues(L"C:\\frames\\b.bmp"), 1);
    struct Case {
        const char* label;
        DWORD type;
        std::vector<BYTE> bytes;
    };
    std::vector<BYTE> longer = image;
    longer.push_back(0);
    // This is a valid image of 14 units and 93 bytes, so its length alone, against the object's
    // 95, makes the load fail. The text case is the reverse: right bytes, wrong type.
    std::vector<BYTE> shorter = ModelImage(DistinctModelValues(L"C:\\frames\\b.bm"), 1);
    const Case cases[] = {
        {"one byte longer", REG_BINARY, longer},
        {"one unit shorter", REG_BINARY, shorter},
        {"text", REG_SZ, image},
        {"empty", REG_BINARY, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kSubKey, KEY_ALL_ACCESS), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key.Get(), kValueName, 0, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size())),
                  ERROR_SUCCESS);
        EXPECT_EQ(frontEnd_.LoadFromRegistryBinary(HKEY_CURRENT_USER, kSubKey, kValueName, &model_), E_FAIL);
        // The stored names differ from the model's in one letter, so a load that slipped through
        // would show here.
        EXPECT_TRUE(model_.values == DistinctModelValues(L"C:\\frames\\a.bmp"));
    }
    EXPECT_EQ(frontEnd_.LoadFromRegistryBinary(HKEY_CURRENT_USER, kSubKey, L"missing", &model_), E_FAIL);
}

// ------------------------------------------------ versions from outside data

// An image of a version the object does not know is refused by every target
// that carries images, and changes neither the values nor the version.
TEST_F(RegistryBinaryTest, UnknownVersionsAreRefusedByEveryImageTarget) {
    const ModelValues before = model_.values;
    const std::wstring path = ScratchDirectoryForTest() + L"\\v2.bin";
    // Version 2 is the first above the known 1; the other two have the top bit set and would pass
    // as negative if the byte were compared as signed.
    for (BYTE version : {BYTE(2), BYTE(0x80), BYTE(0xFF)}) {
        SCOPED_TRACE(static_cast<int>(version));
        // An image of the object's present size, so that the binary value's
        // length check passes.
        std::vector<BYTE> image = ModelImage(before, 1);
        // The version is the first byte of the image. The rest stays valid, so nothing else can
        // cause the refusal.
        image[0] = version;
        EXPECT_EQ(frontEnd_.LoadFromStream(StreamOf(image).Get(), &model_), KVMM_E_INVALID_VERSION);
        // Memory of a single byte proves that the version is judged before anything behind it is
        // read, since the next byte would fault.
        GuardedBuffer memory(1);
        memory.Data()[0] = version;
        EXPECT_EQ(frontEnd_.LoadFromBuffer(memory.Data(), &model_), KVMM_E_INVALID_VERSION);
        ASSERT_TRUE(WriteFileBytes(path, image));
        EXPECT_EQ(frontEnd_.LoadFromFile(path.c_str(), &model_), KVMM_E_INVALID_VERSION);
        ASSERT_EQ(
            WriteRegistryBinary(HKEY_CURRENT_USER, kSubKey, kValueName, image.data(), static_cast<DWORD>(image.size())),
            S_OK);
        EXPECT_EQ(frontEnd_.LoadFromRegistryBinary(HKEY_CURRENT_USER, kSubKey, kValueName, &model_),
                  KVMM_E_INVALID_VERSION);
        EXPECT_TRUE(model_.values == before);
        EXPECT_EQ(frontEnd_.Version(), 1);
    }
}

TEST_F(FrontEndTest, ALoadTheObjectRefusesAnswersFalseAndChangesNothing) {
    model_.refuseLoads = true;
    // S_FALSE is a success code, so SUCCEEDED alone does not tell this refusal from a completed
    // load. The image carries version 0, yet the front end must still report 1 afterwards.
    EXPECT_EQ(frontEnd_.LoadFromStream(StreamOf(ModelImage(DistinctModelValues(L"x"), 0)).Get(), &model_), S_FALSE);
    EXPECT_TRUE(model_.values == DistinctModelValues(L"C:\\frames\\a.bmp"));
    EXPECT_EQ(frontEnd_.Version(), 1);
}

}  // namespace
