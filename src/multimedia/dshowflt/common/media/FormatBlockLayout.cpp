#include "common/media/FormatBlockLayout.h"

#include <dshow.h>

#include "common/VideoFormatMatching.h"

namespace formatblock {

namespace {

struct VideoBlockRow {
    const GUID* formatType;
    ULONG headerOffset;
    ULONG minimumBytes[3];  // by HeaderUse; 0: not read for that use
};

const VideoBlockRow kVideoBlocks[] = {
    {&FORMAT_VideoInfo, kVideoInfoHeaderOffset, {kVideoInfoBytes, kVideoInfoBytes, kVideoInfoBytes}},
    {&FORMAT_VideoInfo2, kVideoInfo2HeaderOffset, {kVideoInfo2Bytes, kVideoInfo2Bytes, kVideoInfo2Bytes}},
    {&FORMAT_MPEG2Video, kVideoInfo2HeaderOffset, {kVideoInfo2Bytes, kMpeg2VideoInfoBytes, kMpeg2VideoInfoBytes}},
    {&FORMAT_MPEGVideo, kVideoInfoHeaderOffset, {kVideoInfoBytes, 0, 0}},
    {&FORMAT_KGRYVideoInfo, kVideoInfoHeaderOffset, {kVideoInfoBytes, kVideoInfoBytes, kKgryVideoInfoBytes}},
};

}  // namespace

bool VideoHeaderLayout(REFGUID formatType, HeaderUse use, ULONG* headerOffset, ULONG* minimumBytes) {
    for (const VideoBlockRow& row : kVideoBlocks) {
        if (!IsEqualGUID(formatType, *row.formatType)) continue;
        const ULONG minimum = row.minimumBytes[static_cast<int>(use)];
        if (minimum == 0) return false;
        *headerOffset = row.headerOffset;
        *minimumBytes = minimum;
        return true;
    }
    return false;
}

}  // namespace formatblock
