/*
 * Answers from one fixed table where a video format type keeps its bitmap header and how many
 * bytes its block must have for a given use. The row is found by GUID and the size column by the
 * use. The caller must still compare that size with the block's real length.
 */
#include "common/media/FormatBlockLayout.h"

#include <dshow.h>

#include "common/VideoFormatMatching.h"

namespace formatblock {

namespace {

struct VideoBlockRow {
    const GUID* formatType;
    ULONG headerOffset;
    ULONG minimumBytes[4];  // by HeaderUse; 0: not read for that use
};

constexpr ULONG kInfo = kVideoInfoBytes;
constexpr ULONG kInfo2 = kVideoInfo2Bytes;
constexpr ULONG kMpeg2 = kMpeg2VideoInfoBytes;
constexpr ULONG kKgry = kKgryVideoInfoBytes;

// Minimum sizes by use: picture, target layout, rectangles, colour table.
const VideoBlockRow kVideoBlocks[] = {
    {&FORMAT_VideoInfo, kVideoInfoHeaderOffset, {kInfo, kInfo, kInfo, kInfo}},
    {&FORMAT_VideoInfo2, kVideoInfo2HeaderOffset, {kInfo2, kInfo2, kInfo2, kInfo2}},
    {&FORMAT_MPEG2Video, kVideoInfo2HeaderOffset, {kInfo2, kMpeg2, kMpeg2, 0}},
    {&FORMAT_MPEGVideo, kVideoInfoHeaderOffset, {kInfo, 0, 0, 0}},
    {&FORMAT_KGRYVideoInfo, kVideoInfoHeaderOffset, {kInfo, kInfo, kKgry, 0}},
};

}  // namespace

bool VideoHeaderLayout(REFGUID formatType, HeaderUse use, ULONG* headerOffset, ULONG* minimumBytes) {
    for (const VideoBlockRow& row : kVideoBlocks) {
        if (!IsEqualGUID(formatType, *row.formatType)) continue;
        // The columns stand in the order of HeaderUse. FORMAT_MPEG2Video needs 112 bytes for
        // Picture but 136 for TargetLayout; for ColourTable it finds 0 and fails with both outputs
        // untouched.
        const ULONG minimum = row.minimumBytes[static_cast<int>(use)];
        if (minimum == 0) return false;
        *headerOffset = row.headerOffset;
        *minimumBytes = minimum;
        return true;
    }
    return false;
}

}  // namespace formatblock
