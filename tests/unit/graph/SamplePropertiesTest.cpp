// One sample's properties copied to another: between samples of Wine's
// memory allocator for every flag alone and all together, from a sample of
// the test's own whose flags or buffer cannot be read, and into a buffer too
// small for the data, which must be refused before any byte is copied.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <dshow.h>

#include <comsupport/ComPtr.h>

#include "ComInit.h"
#include "ScriptedSample.h"
#include "VideoTypeBuilder.h"
#include "common/graph/SampleProperties.h"

using comsupport::ComPtr;

namespace {

// Samples of a committed allocator of Wine's, `count` buffers of `size` bytes.
class Allocator {
public:
    // Failures are recorded with EXPECT because gtest's ASSERT macros return from the function,
    // which a constructor does not allow.
    Allocator(long count, long size) {
        EXPECT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                   allocator_.ReleaseAndGetVoidAddress()),
                  S_OK);
        ALLOCATOR_PROPERTIES wanted = {count, size, 1, 0};
        ALLOCATOR_PROPERTIES actual = {};
        EXPECT_EQ(allocator_->SetProperties(&wanted, &actual), S_OK);
        // GetBuffer fails on an allocator that is not committed, so this has to come before the
        // first Sample call.
        EXPECT_EQ(allocator_->Commit(), S_OK);
    }
    ~Allocator() {
        if (allocator_) allocator_->Decommit();
    }
    // With flags 0, GetBuffer waits until a buffer is free. Asking for one more sample than
    // `count` while the others are still held therefore hangs the test instead of failing it.
    ComPtr<IMediaSample> Sample() {
        ComPtr<IMediaSample> sample;
        EXPECT_EQ(allocator_->GetBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0), S_OK);
        return sample;
    }

private:
    ComPtr<IMemAllocator> allocator_;
};

// Writes `value` over the whole buffer, not just the first `length` bytes, so a later check can
// also tell whether bytes past the data length changed.
void Fill(IMediaSample* sample, BYTE value, long length) {
    BYTE* data = nullptr;
    ASSERT_EQ(sample->GetPointer(&data), S_OK);
    std::memset(data, value, static_cast<size_t>(sample->GetSize()));
    ASSERT_EQ(sample->SetActualDataLength(length), S_OK);
}

// Reads `length` bytes whatever the sample's actual data length is; the caller must keep `length`
// within the buffer size.
std::vector<BYTE> Bytes(IMediaSample* sample, long length) {
    BYTE* data = nullptr;
    EXPECT_EQ(sample->GetPointer(&data), S_OK);
    return std::vector<BYTE>(data, data + length);
}

// A source with everything set and a destination with the opposite.
class SamplePropertiesTest : public ::testing::Test {
protected:
    // Runs before each test and is called again by EachFlagAlone for every flag. The caller must
    // have released both samples by then, since the allocator has no third buffer.
    void SetUp() override {
        source_ = allocator_.Sample();
        destination_ = allocator_.Sample();
        ASSERT_TRUE(source_ && destination_);
        testtypes::FillType(testtypes::Info().Size(64, 48), &type_);
        testtypes::FillType(testtypes::Info().Size(16, 16), &otherType_);

        REFERENCE_TIME start = 1000, stop = 2000;
        LONGLONG mediaStart = 10, mediaStop = 11;
        source_->SetTime(&start, &stop);
        source_->SetMediaTime(&mediaStart, &mediaStop);
        source_->SetMediaType(&type_);
        source_->SetPreroll(TRUE);
        source_->SetDiscontinuity(TRUE);
        // The one flag that is off in the source and on in the destination, so copying it shows as
        // a change from S_OK to S_FALSE.
        source_->SetSyncPoint(FALSE);
        Fill(source_.Get(), 0x5A, 60);

        REFERENCE_TIME otherStart = 7, otherStop = 8;
        LONGLONG otherMediaStart = 70, otherMediaStop = 80;
        destination_->SetTime(&otherStart, &otherStop);
        destination_->SetMediaTime(&otherMediaStart, &otherMediaStop);
        destination_->SetMediaType(&otherType_);
        destination_->SetPreroll(FALSE);
        destination_->SetDiscontinuity(FALSE);
        destination_->SetSyncPoint(TRUE);
        // 10 bytes of 0x11 against the source's 60 of 0x5A: both length and content tell whether
        // the data was copied.
        Fill(destination_.Get(), 0x11, 10);
    }

    // What the destination holds afterwards, property by property.
    void ExpectTimes(REFERENCE_TIME start, REFERENCE_TIME stop) {
        REFERENCE_TIME s = 0, e = 0;
        EXPECT_EQ(destination_->GetTime(&s, &e), S_OK);
        EXPECT_EQ(s, start);
        EXPECT_EQ(e, stop);
    }
    void ExpectMediaTimes(LONGLONG start, LONGLONG stop) {
        LONGLONG s = 0, e = 0;
        EXPECT_EQ(destination_->GetMediaTime(&s, &e), S_OK);
        EXPECT_EQ(s, start);
        EXPECT_EQ(e, stop);
    }
    // GetMediaType hands out an allocated copy, which the caller frees with DeleteMediaType. The
    // CMediaType built for the comparison makes a copy of its own and releases it itself.
    void ExpectType(const CMediaType& expected) {
        AM_MEDIA_TYPE* attached = nullptr;
        ASSERT_EQ(destination_->GetMediaType(&attached), S_OK);
        EXPECT_TRUE(CMediaType(*attached) == expected);
        DeleteMediaType(attached);
    }
    // Takes the HRESULTs the sample answers with: S_OK for a flag that is set, S_FALSE for one
    // that is not.
    void ExpectFlags(HRESULT preroll, HRESULT discontinuity, HRESULT syncPoint) {
        EXPECT_EQ(destination_->IsPreroll(), preroll);
        EXPECT_EQ(destination_->IsDiscontinuity(), discontinuity);
        EXPECT_EQ(destination_->IsSyncPoint(), syncPoint);
    }
    void ExpectData(BYTE value, long length) {
        EXPECT_EQ(destination_->GetActualDataLength(), length);
        EXPECT_EQ(Bytes(destination_.Get(), length), std::vector<BYTE>(static_cast<size_t>(length), value));
    }

    // Order matters here: members are built from top to bottom and destroyed in reverse. This one
    // exists before allocator_ calls CoCreateInstance, and the samples are released before
    // allocator_ decommits and goes.
    ComInit com_;
    Allocator allocator_{2, 100};
    ComPtr<IMediaSample> source_;
    ComPtr<IMediaSample> destination_;
    CMediaType type_;
    CMediaType otherType_;
};

TEST_F(SamplePropertiesTest, EveryProperty) {
    // 0x7F has seven bits set, as many as there are flags in the list of EachFlagAlone.
    EXPECT_EQ(CopySampleProperties(source_.Get(), destination_.Get(), 0x7F), S_OK);
    ExpectTimes(1000, 2000);
    ExpectMediaTimes(10, 11);
    ExpectType(type_);
    ExpectFlags(S_OK, S_OK, S_FALSE);
    ExpectData(0x5A, 60);
}

TEST_F(SamplePropertiesTest, EachFlagAlone) {
    const DWORD flags[] = {SAMPLE_COPY_TIME,    SAMPLE_COPY_MEDIA_TIME,    SAMPLE_COPY_MEDIA_TYPE,
                           SAMPLE_COPY_PREROLL, SAMPLE_COPY_DISCONTINUITY, SAMPLE_COPY_SYNC_POINT,
                           SAMPLE_COPY_DATA};
    for (const DWORD flag : flags) {
        // Fresh samples for each flag; the allocator has two buffers.
        source_.Reset();
        // Both must be given up before SetUp runs again. Its assignments drop an old sample only
        // after the new one has arrived, so with both buffers still held GetBuffer would wait
        // forever.
        destination_.Reset();
        SetUp();
        EXPECT_EQ(CopySampleProperties(source_.Get(), destination_.Get(), flag), S_OK);
        // The property under test must show the source's value and the others the destination's
        // own. For SAMPLE_COPY_TIME that is 1000 to 2000, while the media times stay 70 to 80.
        const bool time = flag == SAMPLE_COPY_TIME;
        ExpectTimes(time ? 1000 : 7, time ? 2000 : 8);
        const bool media = flag == SAMPLE_COPY_MEDIA_TIME;
        ExpectMediaTimes(media ? 10 : 70, media ? 11 : 80);
        ExpectType(flag == SAMPLE_COPY_MEDIA_TYPE ? type_ : otherType_);
        // The sync point reads the other way round from the first two: copied it becomes S_FALSE,
        // untouched it stays S_OK.
        ExpectFlags(flag == SAMPLE_COPY_PREROLL ? S_OK : S_FALSE, flag == SAMPLE_COPY_DISCONTINUITY ? S_OK : S_FALSE,
                    flag == SAMPLE_COPY_SYNC_POINT ? S_FALSE : S_OK);
        if (flag == SAMPLE_COPY_DATA) {
            ExpectData(0x5A, 60);
        } else {
            ExpectData(0x11, 10);
        }
    }
}

TEST_F(SamplePropertiesTest, WhatTheSourceLacksLeavesTheDestination) {
    // A fresh sample: no times, no type.
    ComPtr<IMediaSample> fresh;
    // Frees a buffer for the next line; destination_ keeps the other one.
    source_.Reset();
    fresh = allocator_.Sample();
    REFERENCE_TIME start = 0, stop = 0;
    // Secures the premise: the buffer just given back carried times 1000 to 2000, and they must
    // not survive into the new sample.
    ASSERT_EQ(fresh->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    // Length 0 makes the source's data valid but empty, so the copy has to set the destination's
    // length from 10 to 0.
    Fill(fresh.Get(), 0x22, 0);
    EXPECT_EQ(CopySampleProperties(fresh.Get(), destination_.Get(), 0x7F), S_OK);
    ExpectTimes(7, 8);
    ExpectMediaTimes(70, 80);
    // No type attached clears the destination's.
    AM_MEDIA_TYPE* attached = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    // The pointer starts out as 1, so finding null afterwards proves that GetMediaType wrote it.
    EXPECT_EQ(destination_->GetMediaType(&attached), S_FALSE);
    EXPECT_EQ(attached, nullptr);
    // Flags have no unset state: a fresh sample answers S_FALSE, and that is copied. The
    // destination's sync point, on since SetUp, goes off.
    ExpectFlags(S_FALSE, S_FALSE, S_FALSE);
    EXPECT_EQ(destination_->GetActualDataLength(), 0);
}

TEST_F(SamplePropertiesTest, DataLongerThanTheDestinationIsRefused) {
    Allocator small(1, 40);
    ComPtr<IMediaSample> tooSmall = small.Sample();
    // All 40 bytes become 0x11 although only 10 count as data, which lets the check below cover
    // the whole buffer.
    Fill(tooSmall.Get(), 0x11, 10);
    // The source holds 60 bytes and this buffer 40.
    EXPECT_EQ(CopySampleProperties(source_.Get(), tooSmall.Get(), SAMPLE_COPY_DATA), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(tooSmall->GetActualDataLength(), 10);
    // Comparing all 40 bytes rather than the 10 of data would reveal a copy that was begun and
    // then given up.
    EXPECT_EQ(Bytes(tooSmall.Get(), 40), std::vector<BYTE>(40, 0x11));
    // Data that fits exactly is copied.
    ASSERT_EQ(source_->SetActualDataLength(40), S_OK);
    EXPECT_EQ(CopySampleProperties(source_.Get(), tooSmall.Get(), SAMPLE_COPY_DATA), S_OK);
    EXPECT_EQ(Bytes(tooSmall.Get(), 40), std::vector<BYTE>(40, 0x5A));
}

TEST_F(SamplePropertiesTest, AFlagTheSourceCannotTellEndsTheCopy) {
    ScriptedSample scripted;
    scripted.preroll = E_NOTIMPL;
    // E_NOTIMPL is neither S_OK nor S_FALSE, so it gives no value to copy; the caller gets
    // E_UNEXPECTED instead of the sample's own code.
    EXPECT_EQ(CopySampleProperties(&scripted, destination_.Get(), 0x38), E_UNEXPECTED);
    // Neither discontinuity nor sync point was set.
    ExpectFlags(S_FALSE, S_FALSE, S_OK);
    scripted.preroll = S_OK;
    scripted.syncPoint = E_FAIL;
    // Preroll now succeeds and the failure moves to the sync point. The S_OK expected for the sync
    // point below is the destination's own from SetUp, not a copied value.
    EXPECT_EQ(CopySampleProperties(&scripted, destination_.Get(), 0x78), E_UNEXPECTED);
    // What came before the failure is copied; the data after it is not.
    ExpectFlags(S_OK, S_OK, S_OK);
    ExpectData(0x11, 10);
}

TEST_F(SamplePropertiesTest, BuffersThatCannotBeRead) {
    ScriptedSample scripted;
    scripted.pointerResult = E_FAIL;
    EXPECT_EQ(CopySampleProperties(&scripted, destination_.Get(), SAMPLE_COPY_DATA), E_UNEXPECTED);
    // The same unreadable sample now stands on the receiving side and gives the same result.
    EXPECT_EQ(CopySampleProperties(source_.Get(), &scripted, SAMPLE_COPY_DATA), E_UNEXPECTED);
    // A length beyond the source's own buffer, or below nothing, is no data.
    scripted.pointerResult = S_OK;
    // The destination has room for 21 bytes, so the refusal comes from the source's side alone.
    for (long length : {21L, -1L}) {
        scripted.length = length;
        EXPECT_EQ(CopySampleProperties(&scripted, destination_.Get(), SAMPLE_COPY_DATA), E_UNEXPECTED) << length;
        ExpectData(0x11, 10);
    }
    EXPECT_EQ(CopySampleProperties(nullptr, destination_.Get(), 0x7F), E_POINTER);
    EXPECT_EQ(CopySampleProperties(source_.Get(), nullptr, 0x7F), E_POINTER);
    // The count is back at its starting value: no call, failed or not, kept a reference to the
    // sample.
    EXPECT_EQ(scripted.References(), 1);
}

}  // namespace
