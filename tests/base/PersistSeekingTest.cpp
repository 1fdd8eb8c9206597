// Stream persistence with its version header, and the position pass-through
// that forwards seeking to the upstream filter.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vfwmsgs.h>

#include <comsupport/ComPtr.h>

#include "ComInit.h"
#include "TestPushSource.h"
#include "TestSink.h"

using comsupport::ComPtr;

namespace {

// {5B7B0C52-2E0B-4F43-9A61-4C4B56A31E04}
const CLSID kPersistedClsid = {0x5b7b0c52, 0x2e0b, 0x4f43, {0x9a, 0x61, 0x4c, 0x4b, 0x56, 0xa3, 0x1e, 0x04}};

// A small persistent object whose version, size, body and write result are set by the test.
// CUnknown carries the identity and the reference count, while CPersistStream does the saving and
// loading and calls back into the overrides below.
class Persisted : public CUnknown, public CPersistStream {
public:
    // Bases are constructed in the order of their declaration, so GetOwner() already works when
    // its result is handed to CPersistStream.
    Persisted() : CUnknown(L"Persisted", nullptr), CPersistStream(GetOwner(), nullptr) {}

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // IPersistStream derives from IPersist, so one pointer serves both identifiers. Anything
        // else, IUnknown included, goes to CUnknown.
        if (IsEqualIID(riid, IID_IPersistStream) || IsEqualIID(riid, IID_IPersist)) {
            return GetInterface(static_cast<IPersistStream*>(this), ppv);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        *clsid = kPersistedClsid;
        return S_OK;
    }

    // The number that Save puts into the header.
    DWORD GetSoftwareVersion() override { return version; }
    // The size of the body alone; GetSizeMax adds the 24 bytes of the header.
    int SizeMax() override { return sizeMax; }
    HRESULT WriteToStream(IStream* stream) override {
        // An injected failure returns before anything of the body is written, and the test expects
        // Save to hand out the same code.
        if (FAILED(writeResult)) return writeResult;
        return stream->Write(body.data(), static_cast<ULONG>(body.size()), nullptr);
    }
    // Offers room for 64 bytes and then cuts the buffer to what arrived: the default body gives
    // got = 5. A longer body would be read in part.
    HRESULT ReadFromStream(IStream* stream) override {
        // Counted before the read, so even a failed attempt shows that the header was accepted.
        ++reads;
        loaded.assign(64, 0);
        ULONG got = 0;
        HRESULT hr = stream->Read(loaded.data(), static_cast<ULONG>(loaded.size()), &got);
        loaded.resize(got);
        // A short read may be reported as S_FALSE; it is turned into S_OK, since reaching the end
        // of the stream is expected here.
        return SUCCEEDED(hr) ? S_OK : hr;
    }
    DWORD FileVersion() const { return m_fileVersion; }

    DWORD version = 0;
    int sizeMax = 0;
    HRESULT writeResult = S_OK;
    std::vector<BYTE> body = {1, 2, 3, 4, 5};
    std::vector<BYTE> loaded;
    int reads = 0;
};

// Hands out the object twice: as a raw pointer for the test's settings and as a counted interface.
// The raw pointer takes no reference and is valid while the returned one lives.
ComPtr<IPersistStream> Create(Persisted** object) {
    *object = new Persisted();
    ComPtr<IPersistStream> persist;
    (*object)->NonDelegatingQueryInterface(IID_IPersistStream, persist.ReleaseAndGetVoidAddress());
    return persist;
}

// Gives a memory stream that holds the bytes, positioned at its start; a length of zero gives an
// empty one. The result is a null pointer when the stream can't be created. TRUE ties the memory
// to the stream, so releasing the stream frees it.
ComPtr<IStream> StreamOf(const void* bytes, size_t length) {
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.ReleaseAndGetAddressOf()))) return stream;
    if (length) stream->Write(bytes, static_cast<ULONG>(length), nullptr);
    LARGE_INTEGER zero = {};
    // Writing leaves the position at the end, where a Load would find nothing to read.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

// Copies the whole stream wherever its position was, and leaves it at the start, so that a Load
// can follow directly.
std::vector<BYTE> ContentsOf(IStream* stream) {
    STATSTG stat = {};
    // Without this flag Stat could allocate a name, which the caller would have to free.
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
        // Twelve UTF-16 characters, 24 bytes: a space, ten digits, a space. Ten digits hold the
        // largest DWORD, 4294967295, so the header has the same length for each version.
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
        // With the default body this is 24 + 5 = 29 bytes. It is asserted because the comparisons
        // below read past offset 24.
        ASSERT_EQ(24u + object->body.size(), bytes.size());
        // Compares the twelve characters without the literal's terminating null, which is not part
        // of the header.
        EXPECT_EQ(0, memcmp(bytes.data(), c.header, 24));
        EXPECT_EQ(object->body, std::vector<BYTE>(bytes.begin() + 24, bytes.end()));

        // Read back by another object: the version of the stream is kept.
        Persisted* reader = nullptr;
        ComPtr<IPersistStream> loader = Create(&reader);
        // Load begins at the header because ContentsOf rewound the stream.
        ASSERT_EQ(S_OK, loader->Load(stream.Get()));
        EXPECT_EQ(c.version, reader->FileVersion());
        EXPECT_EQ(1, reader->reads);
        EXPECT_EQ(object->body, reader->loaded);
    }
}

TEST(BasePersistStream, ShortStreamFailsLoadBeforeTheBody) {
    ComInit com;
    const BYTE bytes[24] = {};
    // An empty stream, a header cut in the middle and one that lacks its last byte.
    for (size_t length : {size_t(0), size_t(10), size_t(23)}) {
        SCOPED_TRACE(testing::Message() << length << " bytes");
        Persisted* object = nullptr;
        ComPtr<IPersistStream> persist = Create(&object);
        ComPtr<IStream> stream = StreamOf(bytes, length);
        EXPECT_TRUE(FAILED(persist->Load(stream.Get())));
        // Zero reads show that the failure came from the header and that ReadFromStream was not
        // reached.
        EXPECT_EQ(0, object->reads);
    }
    Persisted* object = nullptr;
    ComPtr<IPersistStream> persist = Create(&object);
    EXPECT_EQ(E_POINTER, persist->Load(nullptr));
    EXPECT_EQ(E_POINTER, persist->Save(nullptr, TRUE));
}

TEST(BasePersistStream, DirtyFlagAndSize) {
    ComInit com;
    Persisted* object = nullptr;
    ComPtr<IPersistStream> persist = Create(&object);
    ComPtr<IStream> stream = StreamOf(nullptr, 0);
    ASSERT_TRUE(stream);
    // The steps share one object and each starts from the flag the step before it left, so their
    // order matters. The failed Save asks for the flag to be cleared and must still leave it set:
    // the data has not been stored.
    struct Step {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
        // S_OK means dirty and S_FALSE means unchanged.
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
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The call has to come before the IsDirty check, which looks at its effect.
        EXPECT_EQ(step.expected, step.call());
        EXPECT_EQ(step.dirty, persist->IsDirty());
    }

    ULARGE_INTEGER size = {};
    ASSERT_EQ(S_OK, persist->GetSizeMax(&size));
    // The object still reports a body of zero bytes, which leaves the header alone. With sizeMax
    // at 100 the sum becomes 124.
    EXPECT_EQ(24u, size.QuadPart);
    object->sizeMax = 100;
    ASSERT_EQ(S_OK, persist->GetSizeMax(&size));
    EXPECT_EQ(124u, size.QuadPart);
    EXPECT_EQ(E_POINTER, persist->GetSizeMax(nullptr));

    // IUnknown is the owner's.
    ComPtr<IPersist> plain;
    // Asked through the stream interface, so the query has to travel through CPersistStream to the
    // owner.
    ASSERT_EQ(S_OK, persist->QueryInterface(IID_IPersist, plain.ReleaseAndGetVoidAddress()));
    EXPECT_TRUE(comsupport::SameObject(plain.Get(), persist.Get()));
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, plain->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(kPersistedClsid, clsid));
}

namespace {

// An upstream output pin that answers seeking with values of its own and
// records what it was asked.
class SeekingUpstream : public IPin, public IMediaSeeking {
public:
    // With false the pin hides IMediaSeeking from QueryInterface, although the class implements
    // it. That is how a test gets an upstream filter that can't seek.
    explicit SeekingUpstream(bool seeking) : m_seeking(seeking) {}
    virtual ~SeekingUpstream() = default;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // Both bases bring their own IUnknown, so the cast must name one. Answering through IPin
        // each time gives the object a single identity, as COM requires.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPin)) {
            *ppv = static_cast<IPin*>(this);
        } else if (m_seeking && IsEqualIID(riid, IID_IMediaSeeking)) {
            *ppv = static_cast<IMediaSeeking*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override {
        // Kept in a local variable, because the member is gone once the object has deleted itself.
        const LONG refs = InterlockedDecrement(&m_refs);
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }

    // IPin: only what a receiving pin asks while connecting.
    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    STDMETHODIMP Disconnect() override { return S_OK; }
    // Stays unconnected even while the sink is connected to this pin: the fixture calls the sink's
    // ReceiveConnection directly and nothing is stored here.
    STDMETHODIMP ConnectedTo(IPin** pin) override {
        *pin = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return VFW_E_NOT_CONNECTED; }
    STDMETHODIMP QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override {
        *direction = PINDIR_OUTPUT;
        return S_OK;
    }
    STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_FALSE; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // IMediaSeeking: distinct values and answers, so forwarding shows.
    STDMETHODIMP GetCapabilities(DWORD* caps) override { return Called("GetCapabilities", caps, DWORD(0x7), S_OK); }
    // Clears bits and answers S_FALSE, so a forwarder must pass on both the changed mask and a
    // success code other than S_OK: 0xF becomes 3.
    STDMETHODIMP CheckCapabilities(DWORD* caps) override {
        Called("CheckCapabilities");
        *caps &= 0x3u;
        return S_FALSE;
    }
    STDMETHODIMP IsFormatSupported(const GUID* format) override {
        Called("IsFormatSupported");
        return IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
    }
    STDMETHODIMP QueryPreferredFormat(GUID* format) override {
        Called("QueryPreferredFormat");
        *format = TIME_FORMAT_FRAME;
        return S_OK;
    }
    STDMETHODIMP GetTimeFormat(GUID* format) override {
        Called("GetTimeFormat");
        *format = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override {
        Called("IsUsingTimeFormat");
        return IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
    }
    STDMETHODIMP SetTimeFormat(const GUID*) override {
        Called("SetTimeFormat");
        // A failure code, to show that the upstream's errors come back unchanged.
        return VFW_E_WRONG_STATE;
    }
    STDMETHODIMP GetDuration(LONGLONG* value) override { return Called("GetDuration", value, 1000LL, S_OK); }
    STDMETHODIMP GetStopPosition(LONGLONG* value) override { return Called("GetStopPosition", value, 2000LL, S_OK); }
    STDMETHODIMP GetCurrentPosition(LONGLONG* value) override {
        return Called("GetCurrentPosition", value, 3000LL, S_OK);
    }
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID*, LONGLONG source, const GUID*) override {
        // Doubles the source value whatever the formats are, so 21 gives 42.
        return Called("ConvertTimeFormat", target, source * 2, S_OK);
    }
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD, LONGLONG* stop, DWORD) override {
        Called("SetPositions");
        // A null pointer is recorded as -1, which can be told from a position of zero.
        setCurrent = current ? *current : -1;
        setStop = stop ? *stop : -1;
        return S_OK;
    }
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override {
        Called("GetPositions");
        *current = 3000;
        *stop = 2000;
        return S_OK;
    }
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
        Called("GetAvailable");
        *earliest = 10;
        *latest = 20;
        return S_OK;
    }
    STDMETHODIMP SetRate(double rate) override {
        Called("SetRate");
        // The parameter hides the member of the same name, so this-> is needed. GetRate later
        // returns the stored value.
        this->rate = rate;
        return S_OK;
    }
    STDMETHODIMP GetRate(double* rate) override {
        Called("GetRate");
        *rate = this->rate;
        return S_OK;
    }
    STDMETHODIMP GetPreroll(LONGLONG* value) override { return Called("GetPreroll", value, 4000LL, S_FALSE); }

    // Method names in the order of the calls. Tests clear the list before the call they look at.
    std::vector<std::string> calls;
    double rate = 1.0;
    LONGLONG setCurrent = 0;
    LONGLONG setStop = 0;

private:
    void Called(const char* name) { calls.emplace_back(name); }
    // Records the call, fills the output and returns the given code. T is deduced from both the
    // pointer and the value, so the two types must match exactly; hence the LL suffixes and the
    // DWORD conversion at the callers.
    template <class T>
    HRESULT Called(const char* name, T* out, T value, HRESULT hr) {
        Called(name);
        *out = value;
        return hr;
    }

    // Starts with the creator's reference, which the fixture gives up in its destructor.
    volatile LONG m_refs = 1;
    bool m_seeking;
};

// A pass-through whose own position is known once set.
class PassThru : public CPosPassThru {
public:
    PassThru(IPin* pin, HRESULT* result) : CPosPassThru(L"PassThru", nullptr, result, pin) {}
    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) override {
        // Until the test sets a position the base class answers, and GetCurrentPosition then goes
        // upstream.
        if (!known) return CPosPassThru::GetMediaTime(start, stop);
        *start = mediaTime;
        // The stop time is optional, so a caller may pass null for it.
        if (stop) *stop = mediaTime + 1;
        return S_OK;
    }
    bool known = false;
    LONGLONG mediaTime = 0;
};

// Puts the pass-through on the sink's input pin, with the recording pin as that pin's peer.
// seeking holds the pass-through's reference, so the raw passThru pointer is valid until seeking
// is reset. The COM guard comes first in order to be destroyed last.
struct SeekingFixture {
    ComInit com;
    ComPtr<IBaseFilter> sinkFilter;
    TestSink* sink = nullptr;
    SeekingUpstream* upstream = nullptr;
    PassThru* passThru = nullptr;
    ComPtr<IMediaSeeking> seeking;

    explicit SeekingFixture(bool upstreamSeeks, bool connect = true) {
        TestSink::Create(sinkFilter.ReleaseAndGetAddressOf(), &sink);
        upstream = new SeekingUpstream(upstreamSeeks);
        HRESULT hr = S_OK;
        // The pass-through is created before the connection exists, so it has to find the upstream
        // pin when it is called and not when it is built.
        passThru = new PassThru(sink->InputPin(), &hr);
        passThru->NonDelegatingQueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress());
        if (connect) {
            CMediaType type;
            BuildPushSourceType(PushSourceFormat(), &type);
            // Plays the part of the connecting output pin: no graph and no real source are
            // involved. The result is kept for the test to assert, as a constructor can't.
            connected = sink->InputPin()->ReceiveConnection(upstream, &type);
        }
    }
    ~SeekingFixture() {
        // The pass-through goes first, as it works on the sink's pin. Disconnecting then makes the
        // sink let go of the upstream pin before the fixture drops its own reference.
        seeking.Reset();
        sink->InputPin()->Disconnect();
        upstream->Release();
    }
    // Keeps S_FALSE when no connection was asked for, so it can't be taken for a successful one.
    HRESULT connected = S_FALSE;
};

}  // namespace

TEST(BasePosPassThru, ForwardsSeekingUpstream) {
    SeekingFixture f(true);
    ASSERT_EQ(S_OK, f.connected);
    IMediaSeeking* s = f.seeking.Get();
    ASSERT_NE(nullptr, s);

    struct Case {
        // Serves as the trace label and also as the expected record, so it must be spelled exactly
        // like the name the upstream method records.
        const char* name;
        std::function<HRESULT(LONGLONG*)> call;
        HRESULT expected;
        // Calls with nothing to hand back set this to 0, and calls with several results fold them
        // into one number.
        LONGLONG value;  // what the call hands back
    } cases[] = {
        {"GetDuration", [&](LONGLONG* v) { return s->GetDuration(v); }, S_OK, 1000},
        {"GetStopPosition", [&](LONGLONG* v) { return s->GetStopPosition(v); }, S_OK, 2000},
        {"GetCurrentPosition", [&](LONGLONG* v) { return s->GetCurrentPosition(v); }, S_OK, 3000},
        {"GetPreroll", [&](LONGLONG* v) { return s->GetPreroll(v); }, S_FALSE, 4000},
        {"ConvertTimeFormat",
         [&](LONGLONG* v) { return s->ConvertTimeFormat(v, &TIME_FORMAT_FRAME, 21, &TIME_FORMAT_MEDIA_TIME); }, S_OK,
         42},
        {"GetCapabilities",
         [&](LONGLONG* v) {
             DWORD caps = 0;
             HRESULT hr = s->GetCapabilities(&caps);
             *v = caps;
             return hr;
         },
         S_OK, 7},
        {"CheckCapabilities",
         [&](LONGLONG* v) {
             // Goes in as well as out: 0xF is masked upstream with 0x3, which leaves 3.
             DWORD caps = 0xF;
             HRESULT hr = s->CheckCapabilities(&caps);
             *v = caps;
             return hr;
         },
         S_FALSE, 3},
        {"IsFormatSupported", [&](LONGLONG* v) { *v = 0; return s->IsFormatSupported(&TIME_FORMAT_FRAME); }, S_FALSE,
         0},
        {"IsUsingTimeFormat", [&](LONGLONG* v) { *v = 0; return s->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME); }, S_OK,
         0},
        {"SetTimeFormat", [&](LONGLONG* v) { *v = 0; return s->SetTimeFormat(&TIME_FORMAT_FRAME); },
         VFW_E_WRONG_STATE, 0},
        {"QueryPreferredFormat",
         [&](LONGLONG* v) {
             // The identifier is reduced to 1 for the expected format and 0 for another one, to
             // fit the numeric column.
             GUID format = GUID_NULL;
             HRESULT hr = s->QueryPreferredFormat(&format);
             *v = IsEqualGUID(format, TIME_FORMAT_FRAME);
             return hr;
         },
         S_OK, 1},
        {"GetTimeFormat",
         [&](LONGLONG* v) {
             GUID format = GUID_NULL;
             HRESULT hr = s->GetTimeFormat(&format);
             *v = IsEqualGUID(format, TIME_FORMAT_MEDIA_TIME);
             return hr;
         },
         S_OK, 1},
        {"GetPositions",
         [&](LONGLONG* v) {
             // The sum checks both outputs at once: 3000 + 2000 = 5000.
             LONGLONG current = 0;
             LONGLONG stop = 0;
             HRESULT hr = s->GetPositions(&current, &stop);
             *v = current + stop;
             return hr;
         },
         S_OK, 5000},
        {"GetAvailable",
         [&](LONGLONG* v) {
             LONGLONG earliest = 0;
             LONGLONG latest = 0;
             HRESULT hr = s->GetAvailable(&earliest, &latest);
             *v = earliest + latest;
             return hr;
         },
         S_OK, 30},
        {"SetPositions",
         [&](LONGLONG* v) {
             // The values are read back from the upstream pin and not from these variables: 111 +
             // 222 = 333 shows that both positions arrived.
             LONGLONG current = 111;
             LONGLONG stop = 222;
             HRESULT hr = s->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                          AM_SEEKING_AbsolutePositioning);
             *v = f.upstream->setCurrent + f.upstream->setStop;
             return hr;
         },
         S_OK, 333},
        {"SetRate",
         [&](LONGLONG* v) {
             // Ten times the rate is exact as an integer here: 2.5 becomes 25. The value stays in
             // the upstream pin for the GetRate case, which must therefore come later in the
             // table.
             HRESULT hr = s->SetRate(2.5);
             *v = static_cast<LONGLONG>(f.upstream->rate * 10);
             return hr;
         },
         S_OK, 25},
        {"GetRate",
         [&](LONGLONG* v) {
             double rate = 0;
             HRESULT hr = s->GetRate(&rate);
             *v = static_cast<LONGLONG>(rate * 10);
             return hr;
         },
         S_OK, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.upstream->calls.clear();
        // None of the expected values is -1, so a call that leaves the output alone fails the
        // comparison.
        LONGLONG value = -1;
        EXPECT_EQ(c.expected, c.call(&value));
        EXPECT_EQ(c.value, value);
        // Exact equality demands one upstream call to the method of the same name, with no further
        // seeking calls around it.
        EXPECT_EQ(std::vector<std::string>{c.name}, f.upstream->calls);
    }
}

TEST(BasePosPassThru, CurrentPositionIsTheFiltersOwnWhenKnown) {
    SeekingFixture f(true);
    ASSERT_EQ(S_OK, f.connected);
    LONGLONG current = 0;
    EXPECT_EQ(S_OK, f.seeking->GetCurrentPosition(&current));
    // The pass-through has no position of its own yet, so this is the upstream's 3000.
    EXPECT_EQ(3000, current);
    f.passThru->known = true;
    f.passThru->mediaTime = 1234567;
    f.upstream->calls.clear();
    EXPECT_EQ(S_OK, f.seeking->GetCurrentPosition(&current));
    EXPECT_EQ(1234567, current);
    // A known position answers the call at once, and the upstream is not asked even though it
    // could seek.
    EXPECT_TRUE(f.upstream->calls.empty());
    EXPECT_EQ(E_POINTER, f.seeking->GetCurrentPosition(nullptr));

    // In seconds through IMediaPosition, with no need of an upstream one.
    ComPtr<IMediaPosition> position;
    ASSERT_EQ(S_OK, f.seeking->QueryInterface(IID_IMediaPosition, position.ReleaseAndGetVoidAddress()));
    REFTIME seconds = 0;
    EXPECT_EQ(S_OK, position->get_CurrentPosition(&seconds));
    // Media time counts units of 100 ns, so 1234567 divided by 10,000,000 gives 0.1234567 seconds.
    EXPECT_DOUBLE_EQ(0.1234567, seconds);
    f.passThru->known = false;
    // Without its own position the call needs an upstream IMediaPosition. The pin here offers
    // IMediaSeeking alone, and the one is not translated into the other.
    EXPECT_EQ(E_NOTIMPL, position->get_CurrentPosition(&seconds));
    EXPECT_EQ(E_NOTIMPL, position->get_Duration(&seconds));
}

TEST(BasePosPassThru, WithoutAnUpstreamSeekingPeerNothingIsImplemented) {
    // Two ways to lack a peer: the pin could seek but was not connected, or it is connected and
    // refuses IMediaSeeking.
    struct Case {
        const char* name;
        bool upstreamSeeks;
        bool connect;
    } cases[] = {
        {"unconnected", true, false},
        {"upstream without IMediaSeeking", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeekingFixture f(c.upstreamSeeks, c.connect);
        // The unconnected case has no connection result to check.
        if (c.connect) {
            ASSERT_EQ(S_OK, f.connected);
        }
        LONGLONG value = 0;
        DWORD caps = 0;
        EXPECT_EQ(E_NOTIMPL, f.seeking->GetDuration(&value));
        EXPECT_EQ(E_NOTIMPL, f.seeking->GetCurrentPosition(&value));
        EXPECT_EQ(E_NOTIMPL, f.seeking->GetCapabilities(&caps));
        // A null stop with zero flags asks for the current position alone to be set.
        EXPECT_EQ(E_NOTIMPL, f.seeking->SetPositions(&value, AM_SEEKING_AbsolutePositioning, nullptr, 0));
        // The filter's own position needs no peer.
        f.passThru->known = true;
        f.passThru->mediaTime = 99;
        EXPECT_EQ(S_OK, f.seeking->GetCurrentPosition(&value));
        EXPECT_EQ(99, value);
        // In the unconnected case the upstream pin would have recorded a call, so an empty list
        // shows that it was not reached.
        EXPECT_TRUE(f.upstream->calls.empty());
    }

    ComInit com;
    HRESULT hr = S_OK;
    // A null pin is reported through the result pointer, since a constructor returns nothing; the
    // object itself still exists and has to be freed.
    PassThru* orphan = new PassThru(nullptr, &hr);
    EXPECT_EQ(E_POINTER, hr);
    // Deleted directly, because no interface was requested and so there is no reference to
    // release.
    delete orphan;
}
