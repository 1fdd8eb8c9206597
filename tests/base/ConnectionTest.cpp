// Connection and media-type agreement between our output and input pins,
// and the pin and type enumerators.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>
#include <vfwmsgs.h>

#include "Chain.h"

using comsupport::ComPtr;

namespace {

CMediaType TypeOf(const PushSourceFormat& format) {
    CMediaType type;
    BuildPushSourceType(format, &type);
    return type;
}

// Only the three GUIDs and the format block decide. Sample size, the flags and pUnk are ignored,
// so types that differ just there count as the same. The cbFormat test before memcmp keeps two
// empty blocks, whose pointers may be null, out of the comparison.
bool SameType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    return IsEqualGUID(a.majortype, b.majortype) && IsEqualGUID(a.subtype, b.subtype) &&
           IsEqualGUID(a.formattype, b.formattype) && a.cbFormat == b.cbFormat &&
           (a.cbFormat == 0 || memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0);
}

void ExpectUnconnected(IPin* pin) {
    // Starts as a non-null value that is never dereferenced, so the null check below proves that
    // the failing ConnectedTo cleared its output rather than left it alone.
    IPin* peer = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pin->ConnectedTo(&peer));
    EXPECT_EQ(nullptr, peer);
}

}  // namespace

TEST(BaseConnection, DirectConnectAgreesOnTheOfferedTypeAndAllocator) {
    // clang-format off
    struct Case {
        const char* name;
        // Edits a default-constructed format, so a case names only what differs from the defaults.
        std::function<void(PushSourceFormat&)> format;
        // Expected cbFormat. A VIDEOINFOHEADER takes 88 bytes; the full palette adds 256 entries
        // of 4 bytes, and the adjusted case adds 100, giving 188.
        ULONG blockBytes;
        // Bytes per row, rounded up to a multiple of 4, times the number of rows. A width of 41 at
        // 3 bytes a pixel is 123, rounded to 124, and 30 rows make 3720. A negative height marks a
        // top-down image and counts by its magnitude, so -30 still means 30 rows.
        LONG imageBytes;
    } cases[] = {
        {"bottom-up RGB24, odd row size", [](PushSourceFormat& f) { f.width = 41; f.height = 30; }, 88, 124 * 30},
        {"top-down RGB24", [](PushSourceFormat& f) { f.width = 40; f.height = -30; }, 88, 120 * 30},
        {"RGB555", [](PushSourceFormat& f) { f.subtype = MEDIASUBTYPE_RGB555; f.bitCount = 16; }, 88, 64 * 24},
        {"RGB8 with a full palette",
         [](PushSourceFormat& f) {
             f.subtype = MEDIASUBTYPE_RGB8;
             f.bitCount = 8;
             f.palette.assign(256, RGBQUAD{9, 8, 7, 0});
         },
         88 + 1024, 32 * 24},
        {"block longer than usual", [](PushSourceFormat& f) { f.formatSizeAdjust = 100; }, 188, 96 * 24},
        {"one buffer of a chosen size", [](PushSourceFormat& f) { f.bufferCount = 1; f.bufferSize = 5000; }, 88,
         96 * 24},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PushSourceFormat format;
        c.format(format);
        EXPECT_EQ(c.imageBytes, PushSourceImageSize(format));
        Chain chain(format);
        // The chain's raw source and sink pointers are used without a check from here on, so a
        // chain that was not built has to end the test.
        ASSERT_TRUE(chain.Built());
        EXPECT_EQ(c.blockBytes, chain.source->OfferedType().cbFormat);
        ASSERT_EQ(S_OK, chain.Connect());

        // Used for both directions. ReleaseAndGetAddressOf drops the first peer before the second
        // call stores its own, so no pin reference outlives the loop body.
        ComPtr<IPin> peer;
        ASSERT_EQ(S_OK, chain.source->OutputPin()->ConnectedTo(peer.ReleaseAndGetAddressOf()));
        EXPECT_TRUE(comsupport::SameObject(peer.Get(), chain.sink->InputPin()));
        ASSERT_EQ(S_OK, chain.sink->InputPin()->ConnectedTo(peer.ReleaseAndGetAddressOf()));
        EXPECT_TRUE(comsupport::SameObject(peer.Get(), chain.source->OutputPin()));
        // Both ends must report the full offered type, format block included, not just agree with
        // each other.
        for (IPin* pin : {chain.source->OutputPin(), chain.sink->InputPin()}) {
            CMediaType connected;
            ASSERT_EQ(S_OK, pin->ConnectionMediaType(&connected));
            EXPECT_TRUE(SameType(connected, chain.source->OfferedType()));
        }

        // The sink's allocator carries the source's buffer decision.
        ComPtr<IMemAllocator> allocator;
        ASSERT_EQ(S_OK, chain.sink->MemInputPin()->GetAllocator(allocator.ReleaseAndGetAddressOf()));
        ALLOCATOR_PROPERTIES props = {};
        ASSERT_EQ(S_OK, allocator->GetProperties(&props));
        EXPECT_EQ(format.bufferCount, props.cBuffers);
        // A bufferSize of zero means the image size is used. With the default format that is 96 *
        // 24 = 2304 bytes; the last case asks for 5000 and must get 5000 instead.
        EXPECT_EQ(format.bufferSize ? format.bufferSize : c.imageBytes, props.cbBuffer);

        // The type and the states are still acceptable, so the existing connection is the only
        // ground for refusal. It is checked from the connecting side and then directly on the
        // receiving pin.
        EXPECT_EQ(VFW_E_ALREADY_CONNECTED, chain.Connect());
        EXPECT_EQ(VFW_E_ALREADY_CONNECTED,
                  chain.sink->InputPin()->ReceiveConnection(chain.source->OutputPin(), &chain.source->OfferedType()));
    }
}

TEST(BaseConnection, RefusedConnectionsLeaveBothPinsUnconnected) {
    // The default format, which is what the source offers in the cases that leave the format
    // alone. The wide type differs from it only in its width, hence only inside the format block.
    const CMediaType rgb24 = TypeOf(PushSourceFormat());
    PushSourceFormat wider;
    wider.width = 64;
    const CMediaType wide = TypeOf(wider);

    // clang-format off
    struct Case {
        const char* name;
        // May be empty, which keeps the default format. A formatSizeAdjust of -60 cuts the 88-byte
        // block to 28, too short for its header, while -200 takes away more than the whole block.
        std::function<void(PushSourceFormat&)> format;
        // Runs on the built chain just before Connect. Its presence also marks the cases refused
        // for a filter's state rather than for a type, and only those are tried again.
        std::function<void(Chain&)> before;
        // Points at the locals above, which outlive the loop. Null leaves the choice of type to
        // the pins.
        const AM_MEDIA_TYPE* type;
        HRESULT expected;
    } cases[] = {
        {"refused subtype", [](PushSourceFormat& f) { f.subtype = MEDIASUBTYPE_YUY2; f.bitCount = 16; }, nullptr,
         nullptr, VFW_E_NO_ACCEPTABLE_TYPES},
        {"refused format type", [](PushSourceFormat& f) { f.formatType = FORMAT_VideoInfo2; }, nullptr, nullptr,
         VFW_E_NO_ACCEPTABLE_TYPES},
        {"block shorter than a header", [](PushSourceFormat& f) { f.formatSizeAdjust = -60; }, nullptr, nullptr,
         VFW_E_NO_ACCEPTABLE_TYPES},
        {"no block at all", [](PushSourceFormat& f) { f.formatSizeAdjust = -200; }, nullptr, nullptr,
         VFW_E_NO_ACCEPTABLE_TYPES},
        {"explicit type the source does not offer", nullptr, nullptr, &wide, VFW_E_TYPE_NOT_ACCEPTED},
        {"source paused", nullptr, [](Chain& c) { c.sourceFilter->Pause(); }, nullptr, VFW_E_NOT_STOPPED},
        {"sink paused", nullptr, [](Chain& c) { c.sinkFilter->Pause(); }, nullptr, VFW_E_NOT_STOPPED},
        {"sink running, explicit type", nullptr, [](Chain& c) { c.sinkFilter->Run(0); }, &rgb24,
         VFW_E_NOT_STOPPED},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PushSourceFormat format;
        // Calling an empty std::function throws, so both optional steps are tested first.
        if (c.format) c.format(format);
        Chain chain(format);
        ASSERT_TRUE(chain.Built());
        if (c.before) c.before(chain);

        EXPECT_EQ(c.expected, chain.Connect(c.type));
        ExpectUnconnected(chain.source->OutputPin());
        ExpectUnconnected(chain.sink->InputPin());

        // Nothing left behind: once stopped, an acceptable pair connects.
        if (c.before) {
            // Stops both filters, whichever one the case had started. The retry passes the same
            // type, which shows that the state alone caused the refusal; the type cases would
            // simply be refused again.
            chain.Stop();
            EXPECT_EQ(S_OK, chain.Connect(c.type));
        }
    }
}

TEST(BaseConnection, ReceiveConnectionChecksDirectionAndType) {
    Chain chain;
    ASSERT_TRUE(chain.Built());
    // A second sink supplies another input pin, so that an input can be offered to an input.
    ComPtr<IBaseFilter> otherFilter;
    TestSink* other = nullptr;
    ASSERT_EQ(S_OK, TestSink::Create(otherFilter.ReleaseAndGetAddressOf(), &other));

    // The offered type is one the sink accepts, so only the direction can be at fault.
    EXPECT_EQ(VFW_E_INVALID_DIRECTION,
              chain.sink->InputPin()->ReceiveConnection(other->InputPin(), &chain.source->OfferedType()));
    PushSourceFormat yuy2;
    yuy2.subtype = MEDIASUBTYPE_YUY2;
    const CMediaType refused = TypeOf(yuy2);
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, chain.sink->InputPin()->ReceiveConnection(chain.source->OutputPin(), &refused));
    EXPECT_EQ(E_POINTER, chain.sink->InputPin()->ReceiveConnection(chain.source->OutputPin(), nullptr));
    // One check covers all three refused calls above: none of them may leave a peer recorded.
    ExpectUnconnected(chain.sink->InputPin());

    EXPECT_EQ(S_OK, chain.sink->InputPin()->QueryAccept(&chain.source->OfferedType()));
    // A refused type is answered with S_FALSE, which is a success code. A caller must compare with
    // S_OK, since SUCCEEDED would take both answers for a yes.
    EXPECT_EQ(S_FALSE, chain.sink->InputPin()->QueryAccept(&refused));
}

TEST(BaseConnection, ConnectionMediaTypeOfAnUnconnectedPinIsZeroed) {
    Chain chain;
    ASSERT_TRUE(chain.Built());
    for (IPin* pin : {chain.source->OutputPin(), chain.sink->InputPin()}) {
        AM_MEDIA_TYPE type;
        // A non-zero fill makes sure that the zeros found below were written by the failing call.
        // A stale cbFormat and pbFormat would make FreeMediaType free a wild pointer.
        memset(&type, 0xCD, sizeof(type));
        EXPECT_EQ(VFW_E_NOT_CONNECTED, pin->ConnectionMediaType(&type));
        EXPECT_TRUE(IsEqualGUID(GUID_NULL, type.majortype));
        EXPECT_TRUE(IsEqualGUID(GUID_NULL, type.subtype));
        EXPECT_TRUE(IsEqualGUID(GUID_NULL, type.formattype));
        EXPECT_EQ(0u, type.cbFormat);
        EXPECT_EQ(nullptr, type.pbFormat);
        EXPECT_EQ(nullptr, type.pUnk);
        FreeMediaType(type);  // must be safe on what we were handed
        EXPECT_EQ(E_POINTER, pin->ConnectionMediaType(nullptr));
    }
}

TEST(BaseConnection, DisconnectNeedsStoppedFilters) {
    Chain chain;
    ASSERT_TRUE(chain.ConnectAndRun());
    // Each pin is asked on its own, as each refuses while its filter is running.
    EXPECT_EQ(VFW_E_NOT_STOPPED, chain.sink->InputPin()->Disconnect());
    EXPECT_EQ(VFW_E_NOT_STOPPED, chain.source->OutputPin()->Disconnect());
    ASSERT_EQ(S_OK, chain.Stop());
    EXPECT_EQ(S_OK, chain.sink->InputPin()->Disconnect());
    // The first call already undid this end, so there is nothing left to do and the answer is
    // S_FALSE. The output pin below still answers S_OK, because Disconnect works on one end only
    // and both have to be called.
    EXPECT_EQ(S_FALSE, chain.sink->InputPin()->Disconnect());
    EXPECT_EQ(S_OK, chain.source->OutputPin()->Disconnect());
    // The source let go of the allocator and the peer: it connects afresh.
    EXPECT_EQ(S_OK, chain.Connect());
}

// A pattern offered by the source: the first of the sink's proposals that
// matches the pattern given to Connect and that both pins accept becomes the
// connection's type.
TEST(BaseConnection, PartiallySpecifiedTypeConnectsThroughTheSinkProposals) {
    PushSourceFormat rgb24Format;
    rgb24Format.width = 320;
    rgb24Format.height = 240;
    PushSourceFormat rgb555Format = rgb24Format;
    rgb555Format.subtype = MEDIASUBTYPE_RGB555;
    rgb555Format.bitCount = 16;
    PushSourceFormat yuy2Format = rgb24Format;
    yuy2Format.subtype = MEDIASUBTYPE_YUY2;
    yuy2Format.bitCount = 16;
    const CMediaType rgb24 = TypeOf(rgb24Format);
    const CMediaType rgb555 = TypeOf(rgb555Format);
    const CMediaType yuy2 = TypeOf(yuy2Format);
    // Names a major type and a subtype but no format, so it serves as a pattern and not as a
    // complete type.
    CMediaType only555(&MEDIATYPE_Video);
    only555.SetSubtype(&MEDIASUBTYPE_RGB555);

    // clang-format off
    struct Case {
        const char* name;
        GUID subtype;  // of the source's pattern; its format type is GUID_NULL
        const CMediaType* pattern;  // given to Connect; NULL: the source's own
        // The order matters, as the first usable entry wins. With {yuy2, rgb555} the sink refuses
        // yuy2 and rgb555 is taken; with {rgb24, rgb555} and the RGB555 pattern, rgb24 would be
        // acceptable but does not match.
        std::vector<CMediaType> proposals;
        HRESULT expected;
        // The type both pins must report afterwards, or null where the connection has to fail.
        const CMediaType* connected;
    } cases[] = {
        {"same subtype", MEDIASUBTYPE_RGB24, nullptr, {rgb24}, S_OK, &rgb24},
        {"any subtype skips one the sink refuses", GUID_NULL, nullptr, {yuy2, rgb555}, S_OK, &rgb555},
        {"the pattern given to Connect narrows the choice", GUID_NULL, &only555, {rgb24, rgb555}, S_OK, &rgb555},
        {"no proposal matches", MEDIASUBTYPE_RGB8, nullptr, {rgb24, rgb555}, VFW_E_NO_ACCEPTABLE_TYPES, nullptr},
        {"nothing proposed", MEDIASUBTYPE_RGB24, nullptr, {}, VFW_E_NO_ACCEPTABLE_TYPES, nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PushSourceFormat pattern;
        pattern.subtype = c.subtype;
        pattern.formatType = GUID_NULL;
        pattern.partial = true;
        Chain chain(pattern);
        ASSERT_TRUE(chain.Built());
        // Leaves out YUY2, so that one of the proposals is refused by the very sink that makes it.
        chain.sink->AcceptSubtypes({MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB555});
        chain.sink->ProposeTypes(c.proposals);
        // Guards the premise of the cases: with a complete type, Connect would not need the sink's
        // proposals.
        ASSERT_TRUE(chain.source->OfferedType().IsPartiallySpecified());

        EXPECT_EQ(c.expected, chain.Connect(c.pattern ? c.pattern : &chain.source->OfferedType()));
        CMediaType type;
        if (c.connected) {
            ASSERT_EQ(S_OK, chain.sink->InputPin()->ConnectionMediaType(&type));
            EXPECT_TRUE(SameType(type, *c.connected));
            ASSERT_EQ(S_OK, chain.source->OutputPin()->ConnectionMediaType(&type));
            EXPECT_TRUE(SameType(type, *c.connected));
        } else {
            ExpectUnconnected(chain.source->OutputPin());
            ExpectUnconnected(chain.sink->InputPin());
        }
    }
}

TEST(BaseEnumerators, PinsOfOnePinFilters) {
    Chain chain;
    ASSERT_TRUE(chain.Built());
    struct Case {
        IBaseFilter* filter;
        IPin* pin;
        const wchar_t* name;
        PIN_DIRECTION direction;
    } cases[] = {
        {chain.sourceFilter.Get(), chain.source->OutputPin(), L"Output", PINDIR_OUTPUT},
        {chain.sinkFilter.Get(), chain.sink->InputPin(), L"Input", PINDIR_INPUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pin " << (c.direction == PINDIR_INPUT ? "Input" : "Output"));
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(S_OK, c.filter->EnumPins(pins.ReleaseAndGetAddressOf()));
        IPin* got[2] = {};
        // A value the call cannot return here, so the 1 checked below must have been written by
        // Next.
        ULONG fetched = 99;
        // Asking for two from a one-pin filter gives S_FALSE with one pin delivered. The short
        // count is not an error, and the pin that did arrive still has to be released.
        ASSERT_EQ(S_FALSE, pins->Next(2, got, &fetched));
        ASSERT_EQ(1u, fetched);
        EXPECT_EQ(c.pin, got[0]);
        EXPECT_EQ(nullptr, got[1]);
        PIN_INFO info = {};
        ASSERT_EQ(S_OK, got[0]->QueryPinInfo(&info));
        EXPECT_STREQ(c.name, info.achName);
        EXPECT_EQ(c.direction, info.dir);
        EXPECT_EQ(c.filter, info.pFilter);
        // QueryPinInfo hands out a reference on the filter and Next one on the pin; both belong to
        // the caller.
        info.pFilter->Release();
        got[0]->Release();

        // The count may be omitted only when a single pin is asked for. For two, a short result
        // could not be told to the caller, hence E_POINTER on the next line.
        EXPECT_EQ(S_FALSE, pins->Next(1, got, nullptr));
        EXPECT_EQ(E_POINTER, pins->Next(2, got, nullptr));
        EXPECT_EQ(S_OK, pins->Reset());
        EXPECT_EQ(S_OK, pins->Skip(1));
        EXPECT_EQ(S_FALSE, pins->Skip(1));

        // A change of the pins puts an enumerator out of step until Reset.
        ComPtr<IEnumPins> clone;
        ASSERT_EQ(S_OK, pins->Clone(clone.ReleaseAndGetAddressOf()));
        // Both enumerators stand past the last pin here, where Next would otherwise answer
        // S_FALSE. Getting the out-of-sync code shows that the version is checked before the
        // position, and even a Skip of zero checks it.
        static_cast<CBaseFilter*>(c.filter)->IncrementPinVersion();
        EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, clone->Next(1, got, &fetched));
        EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pins->Skip(0));
        // Reset takes up the new version and returns to the first pin, so the clone delivers
        // again.
        ASSERT_EQ(S_OK, clone->Reset());
        ASSERT_EQ(S_OK, clone->Next(1, got, &fetched));
        got[0]->Release();

        ComPtr<IPin> found;
        EXPECT_EQ(S_OK, c.filter->FindPin(c.name, found.ReleaseAndGetAddressOf()));
        EXPECT_EQ(c.pin, found.Get());
        // Reuses the pointer that held the found pin, so a failed lookup must leave it null and
        // not with the earlier result.
        EXPECT_EQ(VFW_E_NOT_FOUND, c.filter->FindPin(L"Nothing", found.ReleaseAndGetAddressOf()));
        EXPECT_EQ(nullptr, found.Get());
    }
}

TEST(BaseEnumerators, MediaTypesOfSourceAndSink) {
    Chain chain;
    ASSERT_TRUE(chain.Built());

    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(S_OK, chain.source->OutputPin()->EnumMediaTypes(types.ReleaseAndGetAddressOf()));
    AM_MEDIA_TYPE* got[2] = {};
    ULONG fetched = 0;
    // The source offers a single type, so a request for two comes back short, as with the pins.
    ASSERT_EQ(S_FALSE, types->Next(2, got, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_TRUE(SameType(*got[0], chain.source->OfferedType()));
    // Frees the format block and the structure itself, both of which Next allocated for the
    // caller.
    DeleteMediaType(got[0]);

    ASSERT_EQ(S_OK, chain.sink->InputPin()->EnumMediaTypes(types.ReleaseAndGetAddressOf()));
    // Without proposals the sink's list is empty: the enumerator is still created, but it is at
    // its end from the start.
    EXPECT_EQ(S_FALSE, types->Next(1, got, &fetched));
    EXPECT_EQ(0u, fetched);

    PushSourceFormat second;
    second.subtype = MEDIASUBTYPE_RGB8;
    second.bitCount = 8;
    second.palette.assign(4, RGBQUAD{1, 2, 3, 0});
    const CMediaType proposals[] = {chain.source->OfferedType(), TypeOf(second)};
    chain.sink->ProposeTypes({proposals[0], proposals[1]});
    // The old enumerator saw another list.
    EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, types->Next(1, got, &fetched));
    // After Reset the same enumerator walks the new list. Skip passes the first proposal, so Next
    // has to deliver the second.
    ASSERT_EQ(S_OK, types->Reset());
    ASSERT_EQ(S_OK, types->Skip(1));
    ASSERT_EQ(S_OK, types->Next(1, got, &fetched));
    EXPECT_TRUE(SameType(*got[0], proposals[1]));
    // The palette travels with the type: 88 bytes of header and 4 entries of 4 bytes make 104.
    EXPECT_EQ(sizeof(VIDEOINFOHEADER) + 4 * sizeof(RGBQUAD), got[0]->cbFormat);
    DeleteMediaType(got[0]);
    EXPECT_EQ(S_FALSE, types->Skip(1));
}
