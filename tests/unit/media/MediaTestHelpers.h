// Small helpers of the media utility tests: palettes, and snapshots of a
// type that show an operation left it as it was.
#pragma once

#include <cstring>
#include <vector>

#include <windows.h>
#include <strmif.h>

namespace mediatest {

// Grey entries of an even ramp over `entries` levels; entry `odd` is moved
// `offBy` levels off it.
inline std::vector<RGBQUAD> GreyRamp(int entries, int odd = -1, int offBy = 0) {
    std::vector<RGBQUAD> ramp;
    for (int i = 0; i < entries; ++i) {
        int level = entries > 1 ? i * 255 / (entries - 1) : 77;
        if (i == odd) level += level + offBy > 255 ? -offBy : offBy;
        const BYTE value = static_cast<BYTE>(level);
        ramp.push_back(RGBQUAD{value, value, value, 0});
    }
    return ramp;
}

inline std::vector<BYTE> BlockOf(const AM_MEDIA_TYPE& type) {
    if (!type.pbFormat) return {};
    return std::vector<BYTE>(type.pbFormat, type.pbFormat + type.cbFormat);
}

// The fields and the block bytes of a type.
struct TypeSnapshot {
    explicit TypeSnapshot(const AM_MEDIA_TYPE& type) : fields(type), block(BlockOf(type)) {}
    // The same fields, block address included, and the same bytes.
    bool operator==(const TypeSnapshot& other) const {
        return memcmp(&fields, &other.fields, sizeof(fields)) == 0 && block == other.block;
    }
    // The same type, wherever its block lies.
    bool SameContent(const TypeSnapshot& other) const {
        AM_MEDIA_TYPE mine = fields;
        AM_MEDIA_TYPE theirs = other.fields;
        mine.pbFormat = theirs.pbFormat = nullptr;
        return memcmp(&mine, &theirs, sizeof(mine)) == 0 && block == other.block;
    }
    AM_MEDIA_TYPE fields;
    std::vector<BYTE> block;
};

}  // namespace mediatest
