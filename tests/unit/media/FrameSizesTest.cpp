// Strides and image sizes against ffmpeg, the independent authority: the
// table that tests/unit/media/ffmpeg_frame_sizes.py made on the Linux side
// (BMP pixel arrays for the DIB formats, raw frames for the others).
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestPaths.h"
#include "common/media/ColorFormats.h"

namespace {

struct PeerFormat {
    const char* name;
    std::vector<ColorFormat> codes;
    bool dib;  // rows of a whole number of DWORDs
};

const PeerFormat kPeerFormats[] = {
    {"bgr24", {CF_RGB24}, true},
    {"bgr0", {CF_RGB32, CF_ARGB32}, true},
    {"rgb555le", {CF_RGB555}, true},
    {"rgb565le", {CF_RGB565}, true},
    {"gray", {CF_Y800, CF_GREY8, CF_RGB8}, true},
    {"yuyv422", {CF_YUY2, CF_YVYU, CF_IUYV}, false},
    {"uyvy422", {CF_UYVY}, false},
    {"yuv420p", {CF_YV12, CF_I420, CF_IYUV}, false},
    {"nv12", {CF_NV12}, false},
    {"yuv410p", {CF_YVU9}, false},
    {"p010le", {CF_P010}, false},
};

TEST(FrameSizesTest, AsFfmpegLaysTheFramesOut) {
    std::unique_ptr<FILE, int (*)(FILE*)> table(_wfopen(WindowsPathOf(MEDIA_FRAME_SIZES_FILE).c_str(), L"r"), fclose);
    ASSERT_TRUE(table) << MEDIA_FRAME_SIZES_FILE;
    std::map<std::string, int> rows;
    char text[32];
    LONG width = 0, height = 0;
    unsigned long bytes = 0;
    while (fscanf(table.get(), "%31s %ld %ld %lu", text, &width, &height, &bytes) == 4) {
        const std::string name = text;
        const PeerFormat* format = nullptr;
        for (const PeerFormat& candidate : kPeerFormats) {
            if (name == candidate.name) format = &candidate;
        }
        ASSERT_TRUE(format) << name;
        ++rows[name];
        for (ColorFormat code : format->codes) {
            SCOPED_TRACE(testing::Message() << name << " " << width << " x " << height << " as code " << code);
            for (LONG signedHeight : {height, -height}) {
                LONG stride = 0;
                DWORD imageSize = 0;
                ASSERT_EQ(S_OK, GetStrideAndImageSize(code, width, signedHeight, &stride, &imageSize));
                EXPECT_EQ(bytes, imageSize);
                if (format->dib) {
                    EXPECT_EQ(bytes, static_cast<DWORD>(stride) * height);
                    EXPECT_EQ(0, stride % 4);
                }
            }
        }
    }
    // Every format of the table, each at all of its sizes.
    for (const PeerFormat& format : kPeerFormats) {
        EXPECT_EQ(format.dib ? 5 : 4, rows[format.name]) << format.name;
    }
}

}  // namespace
