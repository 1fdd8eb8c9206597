// The base classes' position pass-through: seeking forwarded to the
// upstream pin, the filter's own current position, and nothing without a
// seeking peer.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vfwmsgs.h>

#include <comsupport/ComPtr.h>

#include "ComInit.h"
#include "TestComObject.h"
#include "TestPushSource.h"
#include "TestSink.h"

using comsupport::ComPtr;

namespace {

// An upstream output pin that answers seeking with values of its own and
// records what it was asked.
class SeekingUpstream : public TestComObject<IPin, IMediaSeeking> {
public:
    // With seeking false the object still has the IMediaSeeking methods but denies the interface
    // when queried, which makes it a peer that cannot seek.
    explicit SeekingUpstream(bool seeking) : TestComObject(ComLifetime::References), m_seeking(seeking) {}

    // IPin: only what a receiving pin asks while connecting.
    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    STDMETHODIMP Disconnect() override { return S_OK; }
    STDMETHODIMP ConnectedTo(IPin** pin) override {
        *pin = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return VFW_E_NOT_CONNECTED; }
    STDMETHODIMP QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
    // The sink's input pin needs a peer of the opposite direction, so this one reports itself as
    // an output.
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override {
        *direction = PINDIR_OUTPUT;
        return S_OK;
    }
    STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_FALSE; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    // Stream calls travel downstream into input pins, so an output pin answers these three with
    // E_UNEXPECTED.
    STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    // IMediaSeeking: distinct values and answers, so forwarding shows.
    STDMETHODIMP GetCapabilities(DWORD* caps) override { return Called("GetCapabilities", caps, DWORD(0x7), S_OK); }
    // Changes its argument in place and answers S_FALSE, so a test sees both the input and the
    // result pass through: 0xF & 0x3 gives 3.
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
    // The one seeking method here that fails, showing that an error code comes back unchanged.
    STDMETHODIMP SetTimeFormat(const GUID*) override {
        Called("SetTimeFormat");
        return VFW_E_WRONG_STATE;
    }
    STDMETHODIMP GetDuration(LONGLONG* value) override { return Called("GetDuration", value, 1000LL, S_OK); }
    STDMETHODIMP GetStopPosition(LONGLONG* value) override { return Called("GetStopPosition", value, 2000LL, S_OK); }
    STDMETHODIMP GetCurrentPosition(LONGLONG* value) override {
        return Called("GetCurrentPosition", value, 3000LL, S_OK);
    }
    // Doubling the source proves that the argument arrived: 21 comes back as 42. The two format
    // pointers are not looked at.
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID*, LONGLONG source, const GUID*) override {
        return Called("ConvertTimeFormat", target, source * 2, S_OK);
    }
    // Keeps what arrived for the test to read from the object. A null pointer is stored as -1,
    // which sets it apart from a position of 0.
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD, LONGLONG* stop, DWORD) override {
        Called("SetPositions");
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
        this->rate = rate;
        return S_OK;
    }
    STDMETHODIMP GetRate(double* rate) override {
        Called("GetRate");
        *rate = this->rate;
        return S_OK;
    }
    // S_FALSE is a success code other than S_OK, so a pass-through that flattened its results
    // would show.
    STDMETHODIMP GetPreroll(LONGLONG* value) override { return Called("GetPreroll", value, 4000LL, S_FALSE); }

    // Names in call order. Tests clear it before the call they examine and then compare the whole
    // list, which also catches extra calls.
    std::vector<std::string> calls;
    double rate = 1.0;
    LONGLONG setCurrent = 0;
    LONGLONG setStop = 0;

private:
    void Called(const char* name) { calls.emplace_back(name); }
    // T is deduced from both out and value, so the two must agree exactly. That is why callers
    // write DWORD(0x7) and 1000LL instead of plain int literals.
    template <class T>
    HRESULT Called(const char* name, T* out, T value, HRESULT hr) {
        Called(name);
        *out = value;
        return hr;
    }

    // Denies just IID_IMediaSeeking, and only for a peer built without seeking; other interfaces
    // are not affected.
    bool Answers(REFIID riid) const override { return m_seeking || !IsEqualIID(riid, IID_IMediaSeeking); }

    bool m_seeking;
};

// A pass-through whose own position is known once set.
class PassThru : public CPosPassThru {
public:
    PassThru(IPin* pin, HRESULT* result) : CPosPassThru(L"PassThru", nullptr, result, pin) {}
    // While known is false the base class answers, and the position then comes from upstream. Once
    // it is true, the time is mediaTime with a stop one unit later. The stop pointer may be null,
    // for a caller that wants the current position alone.
    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) override {
        if (!known) return CPosPassThru::GetMediaTime(start, stop);
        *start = mediaTime;
        if (stop) *stop = mediaTime + 1;
        return S_OK;
    }
    bool known = false;
    LONGLONG mediaTime = 0;
};

// Holds a sink, a fake upstream pin and a pass-through on the sink's input pin. The member order
// matters: com is declared first and so destroyed last, after the COM pointers have let go. sink
// and passThru are borrowed pointers, kept valid by sinkFilter and seeking.
struct SeekingFixture {
    ComInit com;
    ComPtr<IBaseFilter> sinkFilter;
    TestSink* sink = nullptr;
    SeekingUpstream* upstream = nullptr;
    PassThru* passThru = nullptr;
    ComPtr<IMediaSeeking> seeking;

    // The pass-through is built before the pin is connected, so it has to find its peer when a
    // call arrives and not at construction. ReceiveConnection is called directly, playing the
    // output pin's half of the connection, so the upstream's own Connect is not used.
    explicit SeekingFixture(bool upstreamSeeks, bool connect = true) {
        TestSink::Create(sinkFilter.ReleaseAndGetAddressOf(), &sink);
        upstream = new SeekingUpstream(upstreamSeeks);
        HRESULT hr = S_OK;
        passThru = new PassThru(sink->InputPin(), &hr);
        // This reference keeps the pass-through alive; passThru itself holds none.
        passThru->NonDelegatingQueryInterface(IID_IMediaSeeking, seeking.ReleaseAndGetVoidAddress());
        if (connect) {
            CMediaType type;
            BuildPushSourceType(PushSourceFormat(), &type);
            connected = sink->InputPin()->ReceiveConnection(upstream, &type);
        }
    }
    // The pass-through goes first, while the pin it was built on still exists. Disconnecting then
    // makes the pin give up its peer before the fixture drops its own reference to it.
    ~SeekingFixture() {
        seeking.Reset();
        sink->InputPin()->Disconnect();
        upstream->Release();
    }
    // Stays S_FALSE when no connection was asked for, so tests check it for S_OK only after asking
    // for one.
    HRESULT connected = S_FALSE;
};

}  // namespace

TEST(BasePosPassThru, ForwardsSeekingUpstream) {
    SeekingFixture f(true);
    ASSERT_EQ(S_OK, f.connected);
    IMediaSeeking* s = f.seeking.Get();
    ASSERT_NE(nullptr, s);

    // clang-format off
    struct Case {
        const char* name;
        // Each lambda squeezes the outputs of its method into one LONGLONG, so a single loop can
        // check methods with different signatures. Methods with no output of their own put 0
        // there.
        std::function<HRESULT(LONGLONG*)> call;
        HRESULT expected;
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
             // Bits 2 and 3 are set on purpose: the upstream masks them off, and the 3 that
             // remains shows the changed value travelling back.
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
             // The value is read from the upstream's record, not from the call's own arguments:
             // 111 + 222 = 333 appears only if both positions arrived.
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
             // 2.5 is exact in binary, so multiplying by ten and truncating gives 25 with no
             // rounding trouble.
             HRESULT hr = s->SetRate(2.5);
             *v = static_cast<LONGLONG>(f.upstream->rate * 10);
             return hr;
         },
         S_OK, 25},
        {"GetRate",
         [&](LONGLONG* v) {
             // Relies on the SetRate row before it: the upstream still holds 2.5 and yields 25.
             // Run alone, this row would see the initial 1.0 and yield 10.
             double rate = 0;
             HRESULT hr = s->GetRate(&rate);
             *v = static_cast<LONGLONG>(rate * 10);
             return hr;
         },
         S_OK, 25},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the record with this row's calls alone, so the last check demands exactly one
        // upstream call of the same name.
        f.upstream->calls.clear();
        // A start value that no row expects, so an output that was not written fails the
        // comparison.
        LONGLONG value = -1;
        EXPECT_EQ(c.expected, c.call(&value));
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(std::vector<std::string>{c.name}, f.upstream->calls);
    }
}

TEST(BasePosPassThru, CurrentPositionIsTheFiltersOwnWhenKnown) {
    SeekingFixture f(true);
    ASSERT_EQ(S_OK, f.connected);
    LONGLONG current = 0;
    EXPECT_EQ(S_OK, f.seeking->GetCurrentPosition(&current));
    EXPECT_EQ(3000, current);
    f.passThru->known = true;
    f.passThru->mediaTime = 1234567;
    // Drops the call recorded by the first query; the empty list afterwards then proves that the
    // filter's own position was used without asking upstream.
    f.upstream->calls.clear();
    EXPECT_EQ(S_OK, f.seeking->GetCurrentPosition(&current));
    EXPECT_EQ(1234567, current);
    EXPECT_TRUE(f.upstream->calls.empty());
    // The null check holds even though the position is known at this point.
    EXPECT_EQ(E_POINTER, f.seeking->GetCurrentPosition(nullptr));

    // In seconds through IMediaPosition, with no need of an upstream one.
    ComPtr<IMediaPosition> position;
    ASSERT_EQ(S_OK, f.seeking->QueryInterface(IID_IMediaPosition, position.ReleaseAndGetVoidAddress()));
    REFTIME seconds = 0;
    EXPECT_EQ(S_OK, position->get_CurrentPosition(&seconds));
    // Media time counts units of 100 ns, so 1234567 / 10000000 is 0.1234567 seconds.
    EXPECT_DOUBLE_EQ(0.1234567, seconds);
    f.passThru->known = false;
    // With no position of its own, the pass-through needs an upstream IMediaPosition. The fake pin
    // implements IPin and IMediaSeeking only, so both calls end in E_NOTIMPL although seeking
    // itself would work.
    EXPECT_EQ(E_NOTIMPL, position->get_CurrentPosition(&seconds));
    EXPECT_EQ(E_NOTIMPL, position->get_Duration(&seconds));
}

// Covers two ways to lack a peer. In the first row the upstream could seek but is not handed to
// the pin; in the second it is connected but denies the interface.
TEST(BasePosPassThru, WithoutAnUpstreamSeekingPeerNothingIsImplemented) {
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
        // Without this check a refused connection would look like the unconnected row and pass for
        // the wrong reason.
        if (c.connect) {
            ASSERT_EQ(S_OK, f.connected);
        }
        LONGLONG value = 0;
        DWORD caps = 0;
        EXPECT_EQ(E_NOTIMPL, f.seeking->GetDuration(&value));
        EXPECT_EQ(E_NOTIMPL, f.seeking->GetCurrentPosition(&value));
        EXPECT_EQ(E_NOTIMPL, f.seeking->GetCapabilities(&caps));
        EXPECT_EQ(E_NOTIMPL, f.seeking->SetPositions(&value, AM_SEEKING_AbsolutePositioning, nullptr, 0));
        // The filter's own position needs no peer.
        f.passThru->known = true;
        f.passThru->mediaTime = 99;
        EXPECT_EQ(S_OK, f.seeking->GetCurrentPosition(&value));
        EXPECT_EQ(99, value);
        EXPECT_TRUE(f.upstream->calls.empty());
    }

    ComInit com;
    HRESULT hr = S_OK;
    // A null pin is reported through the result pointer, since a constructor has no return value.
    // No reference was taken on the object, so it is deleted directly.
    PassThru* orphan = new PassThru(nullptr, &hr);
    EXPECT_EQ(E_POINTER, hr);
    delete orphan;
}
