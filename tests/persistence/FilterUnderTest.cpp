/*
 * Sizes, fetches and parses a filter's memory image to read its settings, and loads a newly built
 * image to replace them; a failed call or a size of zero returns with read still false.
 */
#include "FilterUnderTest.h"

#include <vector>

FilterSettings ReadFilterSettings(IKMMCommon* filter) {
    FilterSettings settings;
    LONG size = 0;
    if (FAILED(filter->WriteToMemory(nullptr, &size)) || size <= 0) return settings;
    std::vector<BYTE> image(static_cast<size_t>(size));
    if (FAILED(filter->WriteToMemory(reinterpret_cast<char*>(image.data()), &size))) return settings;
    image.resize(static_cast<size_t>(size));
    settings.read = ParseModelImage(image, &settings.values, &settings.version);
    return settings;
}

HRESULT WriteFilterSettings(IKMMCommon* filter, const ModelValues& values) {
    std::vector<BYTE> image = ModelImage(values, 1);
    return filter->LoadFromMemory(reinterpret_cast<char*>(image.data()));
}
