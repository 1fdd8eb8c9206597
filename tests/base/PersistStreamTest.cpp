// The base classes' stream persistence: its version header before the
// object's own bytes, loading, the dirty flag and the size.
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <dshowbase/BaseClasses.h>

#include <comsupport/ComPtr.h>

#include "ComInit.h"

using comsupport::ComPtr;

namespace {

// {5B7B0C52-2E0B-4F43-9A61-4C4B56A31E04}
const CLSID kPersistedClsid = {0x5b7b0c52, 0x2e0b, 0x4f43, {0x9a, 0x61, 0x4c, 0x4b, 0x56, 0xa3, 0x1e, 0x04}};

// Test double that lets CPersistStream's header logic run over a body the test controls. CUnknown
// is listed first because its GetOwner() result is what the CPersistStream base receives as its
// owner. The public fields are the test's knobs and records: it sets them on the raw pointer and
// drives the object through IPersistStream.
class Persisted : public CUnknown, public CPersistStream {
public:
    Persisted() : CUnknown(L"Persisted", nullptr), CPersistStream(GetOwner(), nullptr) {}

    // One pointer serves both IIDs because IPersistStream derives from IPersist. Other requests
    // fall through to CUnknown.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IPersistStream) || IsEqualIID(riid, IID_IPersist)) {
            return GetInterface(static_cast<IPersistStream*>(this), ppv);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        *clsid = kPersistedClsid;
        return S_OK;
    }

    DWORD GetSoftwareVersion() override { return version; }
    int SizeMax() override { return sizeMax; }
    // The injected failure returns before a body byte goes out, which is how the dirty flag test
    // gets a Save that fails.
    HRESULT WriteToStream(IStream* stream) override {
        if (FAILED(writeResult)) return writeResult;
        return stream->Write(body.data(), static_cast<ULONG>(body.size()), nullptr);
    }
    // The attempt is counted before anything can fail, so reads == 0 proves that Load gave up
    // ahead of the body. It asks for 64 bytes and trims to what came: with the default body, got
    // is 5 and loaded shrinks to 5. A body over 64 bytes would come back cut.
    HRESULT ReadFromStream(IStream* stream) override {
        ++reads;
        loaded.assign(64, 0);
        ULONG got = 0;
        HRESULT hr = stream->Read(loaded.data(), static_cast<ULONG>(loaded.size()), &got);
        loaded.resize(got);
        // A short read may answer S_FALSE, which still counts as success here, so it is folded
        // into S_OK.
        return SUCCEEDED(hr) ? S_OK : hr;
    }
    DWORD FileVersion() const { return m_fileVersion; }

    DWORD version = 0;
    // Size of the body alone; the 24 header bytes are added by GetSizeMax.
    int sizeMax = 0;
    HRESULT writeResult = S_OK;
    std::vector<BYTE> body = {1, 2, 3, 4, 5};
    std::vector<BYTE> loaded;
    int reads = 0;
};

// The query takes the one reference that keeps the object alive. *object is a borrowed pointer,
// valid while the returned ComPtr or another reference lives.
ComPtr<IPersistStream> Create(Persisted** object) {
    *object = new Persisted();
    ComPtr<IPersistStream> persist;
    (*object)->NonDelegatingQueryInterface(IID_IPersistStream, persist.ReleaseAndGetVoidAddress());
    return persist;
}

// Builds a memory stream that frees its own HGLOBAL and stands at offset 0, so that Load starts
// with the first byte. With length 0, bytes may be null. A failed creation gives an empty pointer.
ComPtr<IStream> StreamOf(const void* bytes, size_t length) {
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()))) return stream;
    if (length) stream->Write(bytes, static_cast<ULONG>(length), nullptr);
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

// Takes the size from Stat, so the result does not depend on where Save left the position. The
// last Seek matters to callers: the save test loads from the same stream right afterwards.
std::vector<BYTE> ContentsOf(IStream* stream) {
    STATSTG stat = {};
    stream->Stat(&stat, STATFLAG_NONAME);
    std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    if (!bytes.empty()) stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return bytes;
}

}  // namespace

TEST(BasePersistStream, SaveWritesTheVersionHeaderThenTheBody) {
    ComInit com;
    struct Case {
        DWORD version;
        // A space, ten digits and a space are 12 wide characters, or 24 bytes. The row for
        // 0xFFFFFFFF fills all ten digits and shows that the number is written unsigned.
        const wchar_t* header;
    } cases[] = {
        {0, L" 0000000000 "},
        {7, L" 0000000007 "},
        {0xFFFFFFFF, L" 4294967295 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version);
        Persisted* object = nullptr;
        ComPtr<IPersistStream> persist = Create(&object);
        object->version = c.version;
        ComPtr<IStream> stream = StreamOf(nullptr, 0);
        ASSERT_TRUE(stream);
        ASSERT_EQ(S_OK, persist->Save(stream.Get(), TRUE));

        const std::vector<BYTE> bytes = ContentsOf(stream.Get());
        // Must stop the test on a mismatch, because the next two checks read 24 bytes and step 24
        // past the start. With the default body the total is 29.
        ASSERT_EQ(24u + object->body.size(), bytes.size());
        EXPECT_EQ(0, memcmp(bytes.data(), c.header, 24));
        EXPECT_EQ(object->body, std::vector<BYTE>(bytes.begin() + 24, bytes.end()));

        // Read back by another object: the version of the stream is kept.
        Persisted* reader = nullptr;
        ComPtr<IPersistStream> loader = Create(&reader);
        ASSERT_EQ(S_OK, loader->Load(stream.Get()));
        EXPECT_EQ(c.version, reader->FileVersion());
        EXPECT_EQ(1, reader->reads);
        EXPECT_EQ(object->body, reader->loaded);
    }
}

TEST(BasePersistStream, ShortStreamFailsLoadBeforeTheBody) {
    ComInit com;
    const BYTE bytes[24] = {};
    // 23 is the boundary: one byte less than a whole header.
    for (size_t length : {size_t(0), size_t(10), size_t(23)}) {
        SCOPED_TRACE(testing::Message() << length << " bytes");
        Persisted* object = nullptr;
        ComPtr<IPersistStream> persist = Create(&object);
        ComPtr<IStream> stream = StreamOf(bytes, length);
        EXPECT_TRUE(FAILED(persist->Load(stream.Get())));
        EXPECT_EQ(0, object->reads);
    }
    Persisted* object = nullptr;
    ComPtr<IPersistStream> persist = Create(&object);
    EXPECT_EQ(E_POINTER, persist->Load(nullptr));
    EXPECT_EQ(E_POINTER, persist->Save(nullptr, TRUE));
}

// The steps share one object and one stream, and each begins with the flag its predecessor left,
// so their order is part of the test.
TEST(BasePersistStream, DirtyFlagAndSize) {
    ComInit com;
    Persisted* object = nullptr;
    ComPtr<IPersistStream> persist = Create(&object);
    ComPtr<IStream> stream = StreamOf(nullptr, 0);
    ASSERT_TRUE(stream);
    // clang-format off
    struct Step {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
        // S_OK means dirty and S_FALSE means unchanged. The failed Save asks for clearing, yet the
        // flag has to stay set because nothing complete was stored.
        HRESULT dirty;  // IsDirty afterwards
    } steps[] = {
        {"fresh", [] { return S_OK; }, S_OK, S_FALSE},
        {"SetDirty", [&] { return object->SetDirty(TRUE); }, S_OK, S_OK},
        {"Save keeping the flag", [&] { return persist->Save(stream.Get(), FALSE); }, S_OK, S_OK},
        {"failed Save", [&] { object->writeResult = STG_E_MEDIUMFULL; return persist->Save(stream.Get(), TRUE); },
         STG_E_MEDIUMFULL, S_OK},
        {"Save clearing the flag", [&] { object->writeResult = S_OK; return persist->Save(stream.Get(), TRUE); },
         S_OK, S_FALSE},
        {"SetDirty(FALSE)", [&] { object->SetDirty(TRUE); return object->SetDirty(FALSE); }, S_OK, S_FALSE},
    };
    // clang-format on
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.expected, step.call());
        EXPECT_EQ(step.dirty, persist->IsDirty());
    }

    ULARGE_INTEGER size = {};
    ASSERT_EQ(S_OK, persist->GetSizeMax(&size));
    EXPECT_EQ(24u, size.QuadPart);
    object->sizeMax = 100;
    ASSERT_EQ(S_OK, persist->GetSizeMax(&size));
    EXPECT_EQ(124u, size.QuadPart);
    EXPECT_EQ(E_POINTER, persist->GetSizeMax(nullptr));

    // IUnknown is the owner's.
    ComPtr<IPersist> plain;
    ASSERT_EQ(S_OK, persist->QueryInterface(IID_IPersist, plain.ReleaseAndGetVoidAddress()));
    EXPECT_TRUE(comsupport::SameObject(plain.Get(), persist.Get()));
    // Starts as GUID_NULL so that an output left unwritten fails the comparison.
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, plain->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(kPersistedClsid, clsid));
}
