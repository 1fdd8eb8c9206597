/*
 * Copies selected properties from one media sample to another, testing one flag bit after the
 * other and leaving the bytes for last. Values go straight from source to destination, with
 * nothing collected first and nothing rolled back. After the null check, only an unreadable flag
 * or the data copy ends the call with an error; missing times are simply passed over.
 */
#include "common/graph/SampleProperties.h"

#include <cstring>

#include <vfwmsgs.h>

#include <dshowbase/MediaType.h>

namespace {

// The value of a flag that the source answers with S_OK (set) or S_FALSE
// (clear); false for any other answer.
bool ReadFlag(HRESULT answer, BOOL* value) {
    *value = answer == S_OK ? TRUE : FALSE;
    return answer == S_OK || answer == S_FALSE;
}

void CopyMediaTypeOf(IMediaSample* source, IMediaSample* destination) {
    AM_MEDIA_TYPE* type = nullptr;
    // Only S_OK comes with a type; the null kept for other answers is still handed on below, so
    // the destination does not keep an outdated type.
    if (source->GetMediaType(&type) != S_OK) type = nullptr;
    destination->SetMediaType(type);
    // GetMediaType gives the caller an allocated structure to free, format block included.
    if (type) DeleteMediaType(type);
}

HRESULT CopyData(IMediaSample* source, IMediaSample* destination) {
    const long length = source->GetActualDataLength();
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    if (source->GetPointer(&from) != S_OK || destination->GetPointer(&to) != S_OK) return E_UNEXPECTED;
    // Null buffers are accepted only for an empty sample, where memcpy is skipped.
    if (length < 0 || length > source->GetSize() || (length > 0 && (!from || !to))) return E_UNEXPECTED;
    if (length > destination->GetSize()) return VFW_E_BUFFER_OVERFLOW;
    if (length > 0) std::memcpy(to, from, static_cast<size_t>(length));
    return destination->SetActualDataLength(length);
}

}  // namespace

HRESULT CopySampleProperties(IMediaSample* source, IMediaSample* destination, DWORD flags) {
    if (!source || !destination) return E_POINTER;
    if (flags & SAMPLE_COPY_TIME) {
        REFERENCE_TIME start = 0, stop = 0;
        // VFW_S_NO_STOP_TIME is a success code too, but without a valid stop time, hence the exact
        // test for S_OK.
        if (source->GetTime(&start, &stop) == S_OK) destination->SetTime(&start, &stop);
    }
    if (flags & SAMPLE_COPY_MEDIA_TIME) {
        LONGLONG start = 0, stop = 0;
        if (source->GetMediaTime(&start, &stop) == S_OK) destination->SetMediaTime(&start, &stop);
    }
    if (flags & SAMPLE_COPY_MEDIA_TYPE) CopyMediaTypeOf(source, destination);
    BOOL value = FALSE;
    if (flags & SAMPLE_COPY_PREROLL) {
        if (!ReadFlag(source->IsPreroll(), &value)) return E_UNEXPECTED;
        destination->SetPreroll(value);
    }
    if (flags & SAMPLE_COPY_DISCONTINUITY) {
        if (!ReadFlag(source->IsDiscontinuity(), &value)) return E_UNEXPECTED;
        destination->SetDiscontinuity(value);
    }
    if (flags & SAMPLE_COPY_SYNC_POINT) {
        if (!ReadFlag(source->IsSyncPoint(), &value)) return E_UNEXPECTED;
        destination->SetSyncPoint(value);
    }
    return (flags & SAMPLE_COPY_DATA) ? CopyData(source, destination) : S_OK;
}
