// GIF 89a, 1 to 8 bits, single images and animations. Each page is a
// graphic control extension (its delay) and an image; the first page of a
// file uses the global colour table, later pages their own. The looping
// mark is a NETSCAPE2.0 application extension; files written here keep a
// comment of the same size in its place while they do not loop, so the
// mark can be switched and pages appended without rewriting the file.
#include <algorithm>
#include <cstring>

#include "formats/ByteWriter.h"
#include "formats/ColorReduction.h"
#include "formats/FileIo.h"
#include "formats/FormatIds.h"
#include "formats/Writers.h"
#include "ToolkitApi.h"

namespace rasterkit::detail {

namespace {

constexpr uint8_t kExtension = 0x21, kImage = 0x2C, kTrailer = 0x3B;
constexpr uint8_t kGraphicControl = 0xF9, kComment = 0xFE, kApplication = 0xFF;
constexpr size_t kLoopBlockSize = 19;
constexpr char kNoLoopText[] = "plays once     ";  // 15 bytes: the comment's size matches the mark's
constexpr uint64_t kMaximumRewrite = 1u << 30;

std::vector<uint8_t> LoopBlock(bool loop) {
    ByteWriter out;
    out.U8(kExtension);
    if (loop) {
        out.U8(kApplication);
        out.U8(11);
        out.Text("NETSCAPE2.0");
        out.U8(3);
        out.U8(1);
        out.U16(0);  // repeat for ever
    } else {
        out.U8(kComment);
        out.U8(15);
        out.Text(kNoLoopText);
    }
    out.U8(0);
    return std::move(out.Data());
}

struct Frame {
    std::vector<Rgb> colors;  // 1 << bits entries
    int bits = 1;
    ReusedBytes bytes;  // graphic control, descriptor, [colour table,] image data
};

void ColorTable(ByteWriter& out, const std::vector<Rgb>& colors) {
    for (const Rgb& c : colors) {
        out.U8(c.r);
        out.U8(c.g);
        out.U8(c.b);
    }
}

Frame EncodeFrame(const Image& image, int bits, int delayMs, bool localColors) {
    IndexedPicture picture = ReduceColors(image, bits);
    Frame frame;
    frame.bits = bits;
    frame.colors = picture.palette;
    frame.colors.resize(size_t(1) << bits);

    ByteWriter out(false, picture.indexes.size() + picture.indexes.size() / 2 + 1024);
    // GIF counts hundredths of a second.
    const int delay = std::min(65535, (std::max(0, delayMs) + 5) / 10);
    out.U8(kExtension);
    out.U8(kGraphicControl);
    out.U8(4);
    out.U8(1 << 2);  // leave the page in place, no transparency
    out.U16(delay);
    out.U8(0);
    out.U8(0);

    out.U8(kImage);
    out.U16(0);
    out.U16(0);
    out.U16(picture.width);
    out.U16(picture.height);
    out.U8(localColors ? (0x80 | (bits - 1)) : 0);
    if (localColors) ColorTable(out, frame.colors);
    const int minimumCodeSize = std::max(2, bits);
    out.U8(minimumCodeSize);
    const ReusedBytes code = GifLzw(picture.indexes.data(), picture.indexes.size(), minimumCodeSize);
    for (size_t at = 0; at < code.size(); at += 255) {
        const size_t size = std::min<size_t>(255, code.size() - at);
        out.U8(static_cast<unsigned>(size));
        out.Bytes(code.data() + at, size);
    }
    out.U8(0);
    frame.bytes = std::move(out.Data());
    return frame;
}

ReusedBytes NewFile(const Image& image, int bits, int delayMs, bool loop) {
    const Frame frame = EncodeFrame(image, bits, delayMs, false);
    ByteWriter out(false, frame.bytes.size() + 1024);
    out.Text("GIF89a");
    out.U16(image.width);
    out.U16(image.height);
    out.U8(0x80 | (bits - 1) << 4 | (bits - 1));
    out.U8(0);  // background
    out.U8(0);  // no aspect ratio
    ColorTable(out, frame.colors);
    out.Bytes(LoopBlock(loop));
    out.Bytes(frame.bytes);
    out.U8(kTrailer);
    return std::move(out.Data());
}

// The block structure of an existing GIF file.
struct Layout {
    uint8_t header[10] = {};  // signature and logical screen size, as read
    unsigned screenWidth = 0, screenHeight = 0;
    int globalBits = 0;  // 0: no global colour table
    uint64_t afterHeader = 0;
    struct Range {
        uint64_t start = 0, end = 0;
    };
    struct Page : Range {
        int width, height, bits;
    };
    std::vector<Page> pages;
    bool hasLoopBlock = false;
    bool loops = false;
    Range loopBlock;
    uint64_t trailer = 0;  // the trailer, or the end of the last block
};

bool SkipSubBlocks(FileReader& reader, std::vector<uint8_t>* first) {
    for (bool isFirst = true;; isFirst = false) {
        uint8_t size = 0;
        if (!reader.Byte(&size)) return false;
        if (size == 0) return true;
        if (isFirst && first) {
            first->resize(size);
            if (!reader.Read(first->data(), size)) return false;
        } else if (!reader.Skip(size)) {
            return false;
        }
    }
}

int Walk(const File& file, Layout* layout) {
    uint8_t header[13];
    if (!file.ReadAt(0, header, sizeof header) ||
        (std::memcmp(header, "GIF87a", 6) != 0 && std::memcmp(header, "GIF89a", 6) != 0)) {
        return KT_ERROR_FILE_FORMAT;
    }
    std::memcpy(layout->header, header, sizeof layout->header);
    layout->screenWidth = Get16(header + 6, false);
    layout->screenHeight = Get16(header + 8, false);
    FileReader reader(file, sizeof header);
    if (header[10] & 0x80) {
        layout->globalBits = (header[10] & 7) + 1;
        if (!reader.Skip(3u << layout->globalBits)) return KT_ERROR_FILE_FORMAT;
    }
    layout->afterHeader = reader.Position();
    bool controlPending = false;
    uint64_t controlStart = 0;
    for (;;) {
        const uint64_t start = reader.Position();
        uint8_t kind = 0;
        if (!reader.Byte(&kind) || kind == kTrailer) {
            layout->trailer = start;  // a missing trailer is tolerated
            return KT_SUCCESS;
        }
        if (kind == kExtension) {
            uint8_t label = 0;
            std::vector<uint8_t> first;
            if (!reader.Byte(&label) || !SkipSubBlocks(reader, &first)) return KT_ERROR_FILE_FORMAT;
            const bool netscape =
                label == kApplication && first.size() == 11 && std::memcmp(first.data(), "NETSCAPE2.0", 11) == 0;
            const bool noLoop =
                label == kComment && first.size() == 15 && std::memcmp(first.data(), kNoLoopText, 15) == 0;
            if (label == kGraphicControl) {
                controlPending = true;
                controlStart = start;
            } else if ((netscape || noLoop) && !layout->hasLoopBlock) {
                layout->hasLoopBlock = true;
                layout->loops = netscape;
                layout->loopBlock = {start, reader.Position()};
            }
        } else if (kind == kImage) {
            uint8_t descriptor[9];
            if (!reader.Read(descriptor, sizeof descriptor)) return KT_ERROR_FILE_FORMAT;
            const int localBits = descriptor[8] & 0x80 ? (descriptor[8] & 7) + 1 : 0;
            uint8_t codeSize = 0;
            if ((localBits && !reader.Skip(3u << localBits)) || !reader.Byte(&codeSize) ||
                !SkipSubBlocks(reader, nullptr)) {
                return KT_ERROR_FILE_FORMAT;
            }
            Layout::Page page;
            page.start = controlPending ? controlStart : start;
            page.end = reader.Position();
            page.width = Get16(descriptor + 4, false);
            page.height = Get16(descriptor + 6, false);
            page.bits = localBits ? localBits : layout->globalBits;
            layout->pages.push_back(page);
            controlPending = false;
        } else {
            return KT_ERROR_FILE_FORMAT;
        }
    }
}

// The whole file again, with the looping mark as asked right after the
// header, the page replaced or appended, and the screen large enough.
int Rewrite(File& file, const wchar_t* path, const Layout& layout, const Frame& frame, const PageOptions& pages,
            unsigned width, unsigned height) {
    if (file.Size() > kMaximumRewrite) return KT_ERROR_NO_MEMORY;
    ReusedBytes old(static_cast<size_t>(file.Size()));
    if (!file.ReadAt(0, old.data(), old.size())) return KT_ERROR_FILE_FORMAT;
    file.Close();

    Layout::Range replaced;
    if (pages.replacePage) replaced = layout.pages[pages.pageNumber - 1];
    ByteWriter out(false, old.size() + frame.bytes.size() + 1024);
    out.Bytes(old.data(), static_cast<size_t>(layout.afterHeader));
    out.Bytes(LoopBlock(pages.loop));
    for (uint64_t at = layout.afterHeader; at < layout.trailer;) {
        if (layout.hasLoopBlock && at == layout.loopBlock.start) {
            at = layout.loopBlock.end;
        } else if (pages.replacePage && at == replaced.start) {
            out.Bytes(frame.bytes);
            at = replaced.end;
        } else {
            // Copy up to the next range that changes.
            uint64_t stop = layout.trailer;
            if (layout.hasLoopBlock && layout.loopBlock.start > at) stop = std::min(stop, layout.loopBlock.start);
            if (pages.replacePage && replaced.start > at) stop = std::min(stop, replaced.start);
            out.Bytes(old.data() + at, static_cast<size_t>(stop - at));
            at = stop;
        }
    }
    if (!pages.replacePage) out.Bytes(frame.bytes);
    out.U8(kTrailer);
    ReusedBytes& bytes = out.Data();
    // The delays and the loop mark are blocks of the later version.
    bytes[4] = '9';
    bytes[6] = static_cast<uint8_t>(width);
    bytes[7] = static_cast<uint8_t>(width >> 8);
    bytes[8] = static_cast<uint8_t>(height);
    bytes[9] = static_cast<uint8_t>(height >> 8);
    return WriteWholeFile(path, bytes);
}

int ChangeFile(File& file, const wchar_t* path, const Image& image, int bits, const PageOptions& pages) {
    Layout layout;
    const int walked = Walk(file, &layout);
    if (walked != KT_SUCCESS) return walked;
    if (pages.replacePage && static_cast<size_t>(pages.pageNumber) > layout.pages.size()) {
        return KT_ERROR_INVALID_PARAMETER;
    }
    const Frame frame = EncodeFrame(image, bits, pages.delayMs, true);
    const unsigned width = std::max<unsigned>(layout.screenWidth, image.width);
    const unsigned height = std::max<unsigned>(layout.screenHeight, image.height);

    const bool markInPlace = layout.hasLoopBlock && layout.loopBlock.end - layout.loopBlock.start == kLoopBlockSize;
    const bool markChanges = layout.hasLoopBlock ? layout.loops != pages.loop : pages.loop;
    if (pages.replacePage || (markChanges && !markInPlace)) {
        return Rewrite(file, path, layout, frame, pages, width, height);
    }

    // Appended in place; what the header (as the walk read it) and the loop
    // mark held is kept, so that a failed write leaves the old file as it was.
    std::vector<uint8_t> oldMark(markChanges ? kLoopBlockSize : 0);
    if (markChanges && !file.ReadAt(layout.loopBlock.start, oldMark.data(), oldMark.size())) {
        return KT_ERROR_FILE_FORMAT;
    }
    const uint64_t at = layout.trailer;
    ReusedBytes tail = ReusedBytes::WithRoom(frame.bytes.size());
    tail.insert(tail.end(), frame.bytes.begin() + 1, frame.bytes.end());
    tail.push_back(kTrailer);
    bool written = file.WriteAt(at + 1, tail.data(), tail.size()) && file.WriteAt(at, frame.bytes.data(), 1);
    if (written && file.Size() > at + frame.bytes.size() + 1) written = file.Truncate(at + frame.bytes.size() + 1);
    if (written && markChanges) {
        const std::vector<uint8_t> mark = LoopBlock(pages.loop);
        written = file.WriteAt(layout.loopBlock.start, mark.data(), mark.size());
    }
    uint8_t header[sizeof layout.header];
    std::copy(layout.header, layout.header + sizeof header, header);
    // The delays and the loop mark are blocks of the later version.
    header[4] = '9';
    header[6] = static_cast<uint8_t>(width);
    header[7] = static_cast<uint8_t>(width >> 8);
    header[8] = static_cast<uint8_t>(height);
    header[9] = static_cast<uint8_t>(height >> 8);
    if (written && !std::equal(header, header + sizeof header, layout.header)) {
        written = file.WriteAt(0, header, sizeof header);
    }
    if (!written) {
        // Best effort: the old header, mark and trailer, and the old length.
        const uint8_t trailer = kTrailer;
        (void)file.WriteAt(0, layout.header, sizeof layout.header);
        if (markChanges) (void)file.WriteAt(layout.loopBlock.start, oldMark.data(), oldMark.size());
        (void)file.WriteAt(at, &trailer, 1);
        (void)file.Truncate(at + 1);
        return KT_ERROR_FILE_WRITE;
    }
    return KT_SUCCESS;
}

}  // namespace

int SaveGif(const wchar_t* path, int bits, const Image& image, const PageOptions* pages) {
    if (!pages) return WriteWholeFile(path, NewFile(image, bits, 0, false));
    if (pages->replacePage && pages->pageNumber < 1) return KT_ERROR_INVALID_PARAMETER;
    File file;
    const int opened = file.Open(path, true);
    if (opened == KT_SUCCESS && file.Size() > 0) return ChangeFile(file, path, image, bits, *pages);
    if (opened != KT_SUCCESS && opened != KT_ERROR_FILE_NOT_FOUND) return opened;
    file.Close();
    if (pages->replacePage) return KT_ERROR_INVALID_PARAMETER;
    return WriteWholeFile(path, NewFile(image, bits, pages->delayMs, pages->loop));
}

int DescribeGif(const File& file, FileDescription* description) {
    Layout layout;
    if (Walk(file, &layout) != KT_SUCCESS || layout.pages.empty()) return KT_ERROR_FILE_FORMAT;
    description->formatId = kFormatGif;
    description->pages = static_cast<int>(layout.pages.size());
    description->width = layout.pages[0].width;
    description->height = layout.pages[0].height;
    description->bitsPerPixel = layout.pages[0].bits;
    return KT_SUCCESS;
}

}  // namespace rasterkit::detail
