/*
 * Implements a source filter with one output pin whose only media type is built once, in the
 * constructor, from a PushSourceFormat. The pin offers that type, accepts only it (or a match for
 * it when it is partial) and sizes the allocator's buffers from the same format. After connecting,
 * the delivery calls take a buffer from the pin, let Fill write data, times and any pending type
 * change, and hand it to the peer on the caller's thread. The pending type is the one piece of
 * state with a mutex of its own, so it can be set from a thread other than the delivering one.
 */
#include "TestPushSource.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <dvdmedia.h>
#include <vfwmsgs.h>

#include <comsupport/ComPtr.h>

using comsupport::ComPtr;

const CLSID TestPushSource::kClsid = {0x5b7b0c52, 0x2e0b, 0x4f43, {0x9a, 0x61, 0x4c, 0x4b, 0x56, 0xa3, 0x1e, 0x01}};

// Works in 64 bits so that neither negating the smallest LONG nor multiplying large sizes
// overflows; a result too big for a LONG is clamped. For 32 x 24 at 24 bits a row has 768 bits,
// (768 + 31) / 32 = 24 units of 4 bytes, so 96 bytes, and the image 2304. A width of 33 has 792
// bits and rounds up to 100 bytes a row.
LONG PushSourceImageSize(const PushSourceFormat& format) {
    const LONGLONG width = format.width < 0 ? -static_cast<LONGLONG>(format.width) : format.width;
    const LONGLONG height = format.height < 0 ? -static_cast<LONGLONG>(format.height) : format.height;
    const LONGLONG stride = ((width * format.bitCount + 31) / 32) * 4;
    const LONGLONG size = stride * height;
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(size);
}

void BuildPushSourceType(const PushSourceFormat& format, CMediaType* type) {
    type->InitMediaType();
    type->SetType(&format.majorType);
    type->SetSubtype(&format.subtype);
    type->SetFormatType(&format.formatType);
    type->SetTemporalCompression(FALSE);
    const LONG imageSize = PushSourceImageSize(format);
    type->SetSampleSize(static_cast<ULONG>(imageSize));
    if (IsEqualGUID(format.formatType, GUID_NULL)) return;

    const size_t entries = std::min<size_t>(format.palette.size(), 256);
    // Any format type other than FORMAT_VideoInfo2 gets the VIDEOINFOHEADER layout, even when its
    // GUID names something else. That lets a test pair an unusual GUID with an ordinary block.
    const bool second = IsEqualGUID(format.formatType, FORMAT_VideoInfo2);
    const LONG headerOffset = second ? static_cast<LONG>(offsetof(VIDEOINFOHEADER2, bmiHeader))
                                     : static_cast<LONG>(offsetof(VIDEOINFOHEADER, bmiHeader));
    // The size without adjustment: a VIDEOINFOHEADER block has its bitmap header at 48, so with 40
    // bytes of header and 2 colours it is 48 + 40 + 8 = 96. A formatSizeAdjust of -10 then gives a
    // length of 86, which cuts into the palette.
    const LONG natural = headerOffset + static_cast<LONG>(sizeof(BITMAPINFOHEADER) + entries * sizeof(RGBQUAD));
    const LONG length = std::max<LONG>(0, natural + format.formatSizeAdjust);
    // A cut that takes everything leaves the type with its format GUID but no block.
    if (length == 0) return;

    // Built at full size, then cut or padded to the block the test asked for.
    std::vector<BYTE> block(static_cast<size_t>(std::max(natural, length)), 0);
    BITMAPINFOHEADER* header = reinterpret_cast<BITMAPINFOHEADER*>(block.data() + headerOffset);
    // Times are in units of 100 ns, so 10000000 / avgTimePerFrame is the frame rate: 2304 bytes *
    // 8 at 400000 gives 460800 bits a second. The product is limited to what a DWORD holds, and a
    // frame time of zero or less gives 0 instead of dividing by it.
    const DWORD bitRate =
        format.avgTimePerFrame > 0
            ? static_cast<DWORD>(std::min<LONGLONG>(
                  0xFFFFFFFF, static_cast<LONGLONG>(imageSize) * 8 * 10000000 / format.avgTimePerFrame))
            : 0;
    if (second) {
        VIDEOINFOHEADER2* info = reinterpret_cast<VIDEOINFOHEADER2*>(block.data());
        info->dwBitRate = bitRate;
        info->AvgTimePerFrame = format.avgTimePerFrame;
        info->dwPictAspectRatioX = static_cast<DWORD>(format.width < 0 ? -format.width : format.width);
        info->dwPictAspectRatioY = static_cast<DWORD>(format.height < 0 ? -format.height : format.height);
    } else {
        VIDEOINFOHEADER* info = reinterpret_cast<VIDEOINFOHEADER*>(block.data());
        info->dwBitRate = bitRate;
        info->AvgTimePerFrame = format.avgTimePerFrame;
    }
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = format.width;
    header->biHeight = format.height;
    header->biPlanes = 1;
    header->biBitCount = format.bitCount;
    header->biCompression = format.compression;
    header->biSizeImage = static_cast<DWORD>(imageSize);
    header->biClrUsed = static_cast<DWORD>(entries);
    if (entries) memcpy(header + 1, format.palette.data(), entries * sizeof(RGBQUAD));
    // Only the first length bytes are passed on. The header fields still describe the uncut block,
    // so a shortened one claims more than it holds.
    type->SetFormat(block.data(), static_cast<ULONG>(length));
}

// Being nested, the pin reads the filter's private m_offered and m_format directly. It holds a
// plain pointer without a reference, which is enough because the filter deletes the pin in its own
// destructor.
class TestPushSource::Pin : public CBaseOutputPin {
public:
    Pin(TestPushSource* filter, CCritSec* lock, HRESULT* result)
        : CBaseOutputPin(L"TestPushSource pin", filter, lock, result, L"Output"), m_source(filter) {}

    HRESULT CheckMediaType(const CMediaType* type) override {
        if (!type) return E_POINTER;
        const CMediaType& offered = m_source->m_offered;
        if (m_source->m_format.partial) {
            // A pattern cannot be what the connection settles on, so the peer has to propose a
            // complete type.
            if (type->IsPartiallySpecified()) return S_FALSE;
            return type->MatchesPartial(&offered) ? S_OK : S_FALSE;
        }
        // Exactly the offered type: a test that feeds another one means it.
        const bool same =
            IsEqualGUID(type->majortype, offered.majortype) && IsEqualGUID(type->subtype, offered.subtype) &&
            IsEqualGUID(type->formattype, offered.formattype) && type->cbFormat == offered.cbFormat &&
            (type->cbFormat == 0 ||
             (type->pbFormat && offered.pbFormat && memcmp(type->pbFormat, offered.pbFormat, type->cbFormat) == 0));
        return same ? S_OK : S_FALSE;
    }

    HRESULT GetMediaType(int position, CMediaType* type) override {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        return type->Set(m_source->m_offered);
    }

    // Asks for the larger of what the peer requested and what the format needs, so neither side's
    // minimum is lost. At least one buffer of one byte is requested, even for a format with an
    // empty image.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        const PushSourceFormat& format = m_source->m_format;
        LONG size = format.bufferSize > 0 ? format.bufferSize : PushSourceImageSize(format);
        if (size < 1) size = 1;
        ALLOCATOR_PROPERTIES wanted = *request;
        wanted.cBuffers = std::max<long>(std::max<long>(request->cBuffers, format.bufferCount), 1);
        wanted.cbBuffer = std::max<long>(request->cbBuffer, size);
        if (wanted.cbAlign < 1) wanted.cbAlign = 1;
        ALLOCATOR_PROPERTIES actual = {};
        HRESULT hr = allocator->SetProperties(&wanted, &actual);
        if (FAILED(hr)) return hr;
        // SetProperties may succeed and still grant less than was asked, so the granted values
        // decide.
        return actual.cbBuffer >= size && actual.cBuffers >= 1 ? S_OK : E_FAIL;
    }

private:
    TestPushSource* m_source;
};

TestPushSource::TestPushSource(const PushSourceFormat& format)
    : CBaseFilter(L"TestPushSource", nullptr, &m_lock, kClsid),
      m_format(format),
      m_pin(nullptr),
      m_pendingType(nullptr) {
    // The offered type has to be complete before the pin exists, since the pin answers type
    // queries from it.
    BuildPushSourceType(m_format, &m_offered);
    HRESULT hr = S_OK;
    m_pin = new (std::nothrow) Pin(this, &m_lock, &hr);
}

TestPushSource::~TestPushSource() {
    delete m_pin;
    if (m_pendingType) DeleteMediaType(m_pendingType);
}

// Creates the filter and turns it into one reference owned by the caller. Both outputs are null on
// failure, except that a null filter argument returns before source is touched.
HRESULT TestPushSource::Create(const PushSourceFormat& format, IBaseFilter** filter, TestPushSource** source) {
    if (!filter) return E_POINTER;
    *filter = nullptr;
    if (source) *source = nullptr;
    TestPushSource* created = new (std::nothrow) TestPushSource(format);
    if (!created) return E_OUTOFMEMORY;
    if (!created->m_pin) {
        // No reference has been handed out yet, so the object is deleted directly.
        delete created;
        return E_OUTOFMEMORY;
    }
    *filter = static_cast<IBaseFilter*>(created);
    created->AddRef();
    if (source) *source = created;
    return S_OK;
}

IPin* TestPushSource::OutputPin() { return static_cast<IPin*>(m_pin); }

CBaseOutputPin* TestPushSource::OutputPinObject() { return m_pin; }

int TestPushSource::GetPinCount() { return 1; }

CBasePin* TestPushSource::GetPin(int n) { return n == 0 ? m_pin : nullptr; }

// The copy is made before the lock is taken and before the old type is dropped, so running out of
// memory leaves the earlier pending type in place. Two calls before a delivery leave only the
// later type.
HRESULT TestPushSource::SetNextSampleMediaType(const AM_MEDIA_TYPE* type) {
    AM_MEDIA_TYPE* copy = nullptr;
    if (type) {
        copy = CreateMediaType(type);
        if (!copy) return E_OUTOFMEMORY;
    }
    std::lock_guard<std::mutex> guard(m_pendingLock);
    if (m_pendingType) DeleteMediaType(m_pendingType);
    m_pendingType = copy;
    return S_OK;
}

// Writes one sample in one of two ways: with bytes it copies length of them, and with null it sets
// the whole buffer to fill and ignores the length passed in. Data longer than the buffer is
// refused, not cut.
HRESULT TestPushSource::Fill(IMediaSample* sample, const void* bytes, long length, BYTE fill,
                             const REFERENCE_TIME* start, const REFERENCE_TIME* stop) {
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    const long size = sample->GetSize();
    if (bytes) {
        if (length > size) return VFW_E_BUFFER_OVERFLOW;
        memcpy(data, bytes, static_cast<size_t>(length));
    } else {
        memset(data, fill, static_cast<size_t>(size));
        length = size;
    }
    hr = sample->SetActualDataLength(length);
    if (FAILED(hr)) return hr;
    if (start || stop) {
        // SetTime takes pointers to non-const values, hence the copies. A null start or stop stays
        // null in the call.
        REFERENCE_TIME startCopy = start ? *start : 0;
        REFERENCE_TIME stopCopy = stop ? *stop : 0;
        hr = sample->SetTime(start ? &startCopy : nullptr, stop ? &stopCopy : nullptr);
        if (FAILED(hr)) return hr;
    }
    sample->SetSyncPoint(TRUE);
    // The type is taken out under the lock and used outside it, so it goes to one sample only. It
    // is spent even if SetMediaType fails, whereas a failure earlier in Fill leaves it waiting for
    // the next sample.
    AM_MEDIA_TYPE* pending = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        pending = m_pendingType;
        m_pendingType = nullptr;
    }
    if (pending) {
        hr = sample->SetMediaType(pending);
        DeleteMediaType(pending);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT TestPushSource::GetFilledSample(BYTE fill, const REFERENCE_TIME* start, const REFERENCE_TIME* stop,
                                        IMediaSample** sample) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    // The smart pointer holds the buffer until it is filled, so a failure in Fill releases it and
    // the caller sees null. Only Detach passes the reference on.
    ComPtr<IMediaSample> buffer;
    HRESULT hr = m_pin->GetDeliveryBuffer(buffer.ReleaseAndGetAddressOf(), nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    hr = Fill(buffer.Get(), nullptr, 0, fill, start, stop);
    if (FAILED(hr)) return hr;
    *sample = buffer.Detach();
    return S_OK;
}

HRESULT TestPushSource::DeliverFrame(BYTE fill, REFERENCE_TIME start, REFERENCE_TIME stop) {
    ComPtr<IMediaSample> sample;
    HRESULT hr = GetFilledSample(fill, &start, &stop, sample.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return m_pin->Deliver(sample.Get());
}

HRESULT TestPushSource::DeliverFrame(BYTE fill) {
    ComPtr<IMediaSample> sample;
    HRESULT hr = GetFilledSample(fill, nullptr, nullptr, sample.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return m_pin->Deliver(sample.Get());
}

HRESULT TestPushSource::DeliverFrame(const void* bytes, long length, REFERENCE_TIME start, REFERENCE_TIME stop) {
    // Null must be stopped here because Fill would read it as a request for the fill value. A
    // length of 0 is allowed and delivers a sample without data.
    if (!bytes || length < 0) return E_POINTER;
    ComPtr<IMediaSample> sample;
    HRESULT hr = m_pin->GetDeliveryBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    hr = Fill(sample.Get(), bytes, length, 0, &start, &stop);
    if (FAILED(hr)) return hr;
    return m_pin->Deliver(sample.Get());
}

// Neither this call nor the flush and segment calls below are queued behind frames by this class,
// so the test itself has to make them in stream order.
HRESULT TestPushSource::DeliverEndOfStream() { return m_pin->DeliverEndOfStream(); }

HRESULT TestPushSource::DeliverBeginFlush() { return m_pin->DeliverBeginFlush(); }

HRESULT TestPushSource::DeliverEndFlush() { return m_pin->DeliverEndFlush(); }

HRESULT TestPushSource::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return m_pin->DeliverNewSegment(start, stop, rate);
}
