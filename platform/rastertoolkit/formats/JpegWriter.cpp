// JPEG, baseline, through libjpeg-turbo: 24-bit colour, and 8-bit grey (by
// luminance) as a one-component file. The 4:2:2 and 4:1:1 sub-types are
// written like the plain format: the quality decides the sampling.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "formats/ColorReduction.h"
#include "formats/FileIo.h"
#include "formats/Writers.h"
#include "ToolkitApi.h"

namespace rasterkit::detail {

namespace {

constexpr int kDefaultQuality = 85;
// Above this quality the colour is not subsampled; at it and below, the
// chroma has half the resolution across and down.
constexpr int kFullChromaAbove = 90;

// libjpeg's errors end the save: its error exit must not return, so it jumps
// back to where the save began.
struct ErrorExit {
    jpeg_error_mgr manager;
    jmp_buf resume;
};

void JumpBack(j_common_ptr info) { longjmp(reinterpret_cast<ErrorExit*>(info->err)->resume, 1); }

// The compressed data go into a block that grows when it is full.
struct Destination {
    jpeg_destination_mgr manager;
    ReusedBytes* out;
};

void StartDestination(j_compress_ptr info) {
    Destination* d = reinterpret_cast<Destination*>(info->dest);
    d->manager.next_output_byte = d->out->data();
    d->manager.free_in_buffer = d->out->size();
}

boolean GrowDestination(j_compress_ptr info) {
    Destination* d = reinterpret_cast<Destination*>(info->dest);
    const size_t used = d->out->size();  // the whole block is full
    bool grown = false;
    try {
        d->out->resize(used * 2);
        grown = true;
    } catch (...) {
        // Reported below, outside the handler.
    }
    if (!grown) {
        info->err->msg_code = JERR_OUT_OF_MEMORY;
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    }
    d->manager.next_output_byte = d->out->data() + used;
    d->manager.free_in_buffer = d->out->size() - used;
    return TRUE;
}

void FinishDestination(j_compress_ptr info) {
    Destination* d = reinterpret_cast<Destination*>(info->dest);
    d->out->resize(d->out->size() - d->manager.free_in_buffer);
}

// The encoder's input, a row at a time: 24- and 32-bit rows as they lie in
// the caller's memory (blue, green, red), the other depths and rows cut short
// by `length` through RgbRows, grey as the luminance of those.
class JpegRows {
public:
    JpegRows(const Image& image, bool grey)
        : image_(image),
          grey_(grey),
          stride_(DibStride(image.width, image.bitsPerPixel)),
          rows_(image),
          rgb_(static_cast<size_t>(image.width) * 3),
          bgr_(static_cast<size_t>(image.width) * 4),
          grey_row_(grey ? image.width : 0) {}

    J_COLOR_SPACE ColorSpace() const {
        if (grey_) return JCS_GRAYSCALE;
        if (image_.bitsPerPixel == 24) return JCS_EXT_BGR;
        if (image_.bitsPerPixel == 32) return JCS_EXT_BGRX;
        return JCS_RGB;
    }
    int Components() const { return grey_ ? 1 : image_.bitsPerPixel == 32 ? 4 : 3; }

    // Row y from the top; never allocates, so that no exception meets the
    // encoder's jumps.
    JSAMPROW Row(int y) {
        const size_t start = static_cast<size_t>(image_.height - 1 - y) * stride_;
        const bool inPlace = image_.bitsPerPixel >= 24 && !grey_ && start + stride_ <= image_.length;
        if (inPlace) return const_cast<JSAMPROW>(image_.bits + start);
        rows_.Read(y, rgb_.data());
        if (!grey_) {
            if (ColorSpace() == JCS_RGB) return rgb_.data();
            // A row cut short in a 24- or 32-bit picture, in the order of
            // the whole rows.
            return ToBgr();
        }
        for (int x = 0; x < image_.width; ++x) {
            grey_row_[x] = Luminance(rgb_[x * 3], rgb_[x * 3 + 1], rgb_[x * 3 + 2]);
        }
        return grey_row_.data();
    }

private:
    JSAMPROW ToBgr() {
        const int step = Components();
        for (int x = 0; x < image_.width; ++x) {
            bgr_[x * step] = rgb_[x * 3 + 2];
            bgr_[x * step + 1] = rgb_[x * 3 + 1];
            bgr_[x * step + 2] = rgb_[x * 3];
            if (step == 4) bgr_[x * step + 3] = 0;
        }
        return bgr_.data();
    }

    const Image& image_;
    bool grey_;
    size_t stride_;
    RgbRows rows_;
    std::vector<uint8_t> rgb_, bgr_, grey_row_;
};

// Encodes the picture into `out`. Everything that may allocate is made
// before the encoder starts; its errors come back through the jump.
int Encode(JpegRows& rows, int width, int height, int quality, ReusedBytes* out) {
    jpeg_compress_struct info;
    ErrorExit error;
    Destination destination;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpBack;
    error.manager.output_message = [](j_common_ptr) {};  // the code says it
    if (setjmp(error.resume)) {
        jpeg_destroy_compress(&info);
        return error.manager.msg_code == JERR_OUT_OF_MEMORY ? KT_ERROR_NO_MEMORY : KT_FAILURE;
    }
    jpeg_create_compress(&info);
    destination.manager.init_destination = StartDestination;
    destination.manager.empty_output_buffer = GrowDestination;
    destination.manager.term_destination = FinishDestination;
    destination.out = out;
    info.dest = &destination.manager;

    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = rows.Components();
    info.in_color_space = rows.ColorSpace();
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (info.in_color_space != JCS_GRAYSCALE) {
        const int luma = quality > kFullChromaAbove ? 1 : 2;
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = luma;
        for (int c = 1; c < 3; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < height; ++y) {
        JSAMPROW row = rows.Row(y);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return KT_SUCCESS;
}

}  // namespace

// The toolkit's factor runs from 2 (best picture, largest file) to 255
// (smallest file): it maps linearly onto the encoder's 100 down to 1. No
// factor (0), and the range -9 to -1 that another format gives a meaning,
// stand for the encoder's default of 85.
int JpegQuality(int qFactor) {
    if (qFactor == 0 || (qFactor >= -9 && qFactor <= -1)) return kDefaultQuality;
    if (qFactor < 2 || qFactor > 255) return 0;
    return 100 - ((qFactor - 2) * 99 + 126) / 253;
}

int SaveJpeg(const wchar_t* path, int bits, int qFactor, const Image& image) {
    const int quality = JpegQuality(qFactor);
    if (quality == 0) return KT_ERROR_INVALID_QFACTOR;
    JpegRows rows(image, bits == 8);
    // Room for the usual file at once; a larger one grows.
    ReusedBytes out(static_cast<size_t>(image.width) * image.height * rows.Components() / 2 + 1024);
    const int encoded = Encode(rows, image.width, image.height, quality, &out);
    if (encoded != KT_SUCCESS) return encoded;
    return WriteWholeFile(path, out);
}

}  // namespace rasterkit::detail
