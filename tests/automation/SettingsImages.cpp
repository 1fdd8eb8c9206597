#include "SettingsImages.h"

#include <cstring>

#include <gtest/gtest.h>

#include "GuardedBuffer.h"
#include "HostileImages.h"

std::vector<BYTE> ImageOf(IKMMCommon* common) {
    LONG size = 0;
    EXPECT_EQ(common->WriteToMemory(nullptr, &size), S_OK);
    std::vector<BYTE> image(static_cast<size_t>(size > 0 ? size : 0));
    if (image.empty()) return image;
    EXPECT_EQ(common->WriteToMemory(reinterpret_cast<char*>(image.data()), &size), S_OK);
    EXPECT_EQ(static_cast<size_t>(size), image.size());
    return image;
}

HRESULT LoadImage(IKMMCommon* common, const std::vector<BYTE>& image) {
    GuardedBuffer memory(image.size());
    if (!image.empty()) std::memcpy(memory.Data(), image.data(), image.size());
    return common->LoadFromMemory(reinterpret_cast<char*>(memory.Data()));
}

ModelValues ValuesOf(const std::vector<BYTE>& image) {
    const ImageOutcome outcome = ExpectedOutcome(image, ModelValues(), 1);
    EXPECT_EQ(outcome.hr, S_OK) << "an image of the object's own";
    return outcome.values;
}
