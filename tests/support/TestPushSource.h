// A push source for tests: one output pin that offers one video type chosen
// by the test, and delivery calls that the test makes from a thread of its
// choice. Works inside Wine's filter graph and without any graph.
//
// In a graph:
//   ComPtr<IBaseFilter> filter; TestPushSource* source = nullptr;
//   TestPushSource::Create(format, filter.ReleaseAndGetAddressOf(), &source);
//   graph->AddFilter(filter.Get(), L"Source");
//   graph->ConnectDirect(source->OutputPin(), sinkPin, nullptr);
//   control->Run();  ...  source->DeliverFrame(0x40, 0, 400000);  source->DeliverEndOfStream();
// The C++ pointer stays valid as long as a reference to the filter is held.
#pragma once

#include <mutex>
#include <vector>

#include <windows.h>
#include <dshow.h>

#include <dshowbase/BaseClasses.h>

struct PushSourceFormat {
    GUID majorType = MEDIATYPE_Video;
    GUID subtype = MEDIASUBTYPE_RGB24;
    // FORMAT_VideoInfo2 gives a square-pixel VIDEOINFOHEADER2 block,
    // GUID_NULL no block at all, anything else a VIDEOINFOHEADER block.
    GUID formatType = FORMAT_VideoInfo;
    LONG width = 32;
    LONG height = 24;  // negative: top-down
    WORD bitCount = 24;
    DWORD compression = BI_RGB;
    REFERENCE_TIME avgTimePerFrame = 400000;
    // Copied behind the bitmap header; biClrUsed is its size (at most 256).
    std::vector<RGBQUAD> palette;
    // Bytes added to the usual block (zeros), or cut from it when negative.
    LONG formatSizeAdjust = 0;
    // The type is a pattern: it is offered as it is, and the pin accepts any
    // fully specified type that matches it (CMediaType::MatchesPartial).
    bool partial = false;
    long bufferCount = 3;
    long bufferSize = 0;  // 0: the image size of the format, at least 1
};

// Image size of a format: rows padded to 32 bits, times |height|.
LONG PushSourceImageSize(const PushSourceFormat& format);
// The media type that a source of this format offers.
void BuildPushSourceType(const PushSourceFormat& format, CMediaType* type);

class TestPushSource : public CBaseFilter {
public:
    // {5B7B0C52-2E0B-4F43-9A61-4C4B56A31E01}
    static const CLSID kClsid;

    // The filter with one reference for the caller, and the C++ object for
    // the delivery calls (not counted).
    static HRESULT Create(const PushSourceFormat& format, IBaseFilter** filter, TestPushSource** source);

    // The output pin, not counted.
    IPin* OutputPin();
    CBaseOutputPin* OutputPinObject();
    const CMediaType& OfferedType() const { return m_offered; }
    const PushSourceFormat& Format() const { return m_format; }

    // A sample from the negotiated allocator (may block until a buffer is
    // free), filled with the value, its actual length the buffer size, with
    // the times set when given, and the pending media type attached.
    HRESULT GetFilledSample(BYTE fill, const REFERENCE_TIME* start, const REFERENCE_TIME* stop, IMediaSample** sample);

    // Delivers one sample and answers the peer's Receive result (or the
    // failure of getting or filling a buffer).
    HRESULT DeliverFrame(BYTE fill, REFERENCE_TIME start, REFERENCE_TIME stop);
    HRESULT DeliverFrame(BYTE fill);  // without times
    HRESULT DeliverFrame(const void* bytes, long length, REFERENCE_TIME start, REFERENCE_TIME stop);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // Attaches a copy of the type (IMediaSample::SetMediaType) to the next
    // sample only; NULL drops a pending one.
    HRESULT SetNextSampleMediaType(const AM_MEDIA_TYPE* type);

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

private:
    class Pin;
    explicit TestPushSource(const PushSourceFormat& format);
    ~TestPushSource() override;

    HRESULT Fill(IMediaSample* sample, const void* bytes, long length, BYTE fill, const REFERENCE_TIME* start,
                 const REFERENCE_TIME* stop);

    PushSourceFormat m_format;
    CMediaType m_offered;
    CCritSec m_lock;
    Pin* m_pin;

    std::mutex m_pendingLock;
    AM_MEDIA_TYPE* m_pendingType;
};
