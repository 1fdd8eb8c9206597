// Writes the files that the readers of the build machine check
// (check_files.py): each test fills one scratch directory with saved files,
// the pixels a reader must find in them (raw RGB, rows top-down) and a
// manifest.jsonl line per file.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileBytes.h"
#include "TestPaths.h"
#include "TestPictures.h"
#include "TextConversion.h"
#include "formats/ColorReduction.h"
#include "formats/FormatIds.h"
#include "formats/ImageFormats.h"
#include "formats/Writers.h"
#include "ToolkitApi.h"

using namespace rasterkit::detail;
using rasterkit::Image;
using rasterkit::PageOptions;
using rasterkit::SaveImage;

namespace {

// What one page must look like to the reader. The path is relative, so it can also lead out of the
// group's directory, as ForeignFiles does with "../rasterkit-foreign/". A delay of -1 states no
// delay, which also serves for GIF pages made by other writers.
struct PageExpectation {
    std::string expect;  // raw RGB file, relative to the group's directory
    int width = 0, height = 0;
    int delayMs = -1;  // GIF pages
};

// One line of the manifest. The defaults describe a plain file: pixels compared exactly, no
// statement about looping, no kept palette and no claim about alpha or sampling. Tests change only
// the fields that their case needs.
struct Entry {
    Entry(const std::string& file, int format, int bits) : file(file), format(format), bits(bits) {}
    std::string file;
    int format = 0;
    int bits = 0;                   // 0: the header is another writer's
    std::string compare = "exact";  // exact, rgb555 (top 5 bits), lossy, or order (a quality sequence)
    // In file order, first page first.
    std::vector<PageExpectation> pages;
    int loop = -1;                 // GIF: 1 the looping mark is there, 0 it is not
    std::string palette, indexes;  // a kept palette: raw RGB entries and the indexes
    bool opaque = false;           // an alpha channel, all 255
    std::string sampling;          // JPEG: each component's sampling factors, e.g. "22 11 11"
};

// Collects the entries of one test and owns its directory. A test saves a file under Path, dumps
// the wanted pixels with Page, then hands over the finished entry with Add. The manifest is
// written only when the group is destroyed, so the group must live until the last Add.
class Group {
public:
    explicit Group(const std::string& name) : directory_(ScratchDirectory(Wide("rasterkit-" + name).c_str())) {}
    // Runs on an early return from a failed ASSERT too; the manifest then lists the entries added
    // up to that point, and is empty if there were none.
    ~Group() {
        std::string lines;
        for (const Entry& e : entries_) lines += Json(e) + "\n";
        WriteFileBytes(Path("manifest.jsonl"), std::vector<uint8_t>(lines.begin(), lines.end()));
    }

    std::wstring Path(const std::string& file) const { return directory_ + L"\\" + Wide(file); }

    void Dump(const std::string& file, const std::vector<uint8_t>& bytes) const { WriteFileBytes(Path(file), bytes); }

    // Dumps the pixels of one page and answers its expectation.
    PageExpectation Page(const std::string& name, const RgbPicture& pixels, int delayMs = -1) const {
        // The name must be unique within the group, since a second dump under the same name would
        // go to the same path and spoil the earlier expectation.
        Dump(name + ".rgb", pixels.pixels);
        return {name + ".rgb", pixels.width, pixels.height, delayMs};
    }

    void Add(const Entry& entry) { entries_.push_back(entry); }

private:
    // Strings go in without escaping, so file and picture names must hold no quotes or
    // backslashes. The result has no line break of its own; the destructor adds one per entry.
    static std::string Json(const Entry& e) {
        std::ostringstream j;
        j << "{\"file\": \"" << e.file << "\", \"format\": " << e.format << ", \"bits\": " << e.bits
          << ", \"compare\": \"" << e.compare << "\", \"loop\": " << e.loop
          << ", \"opaque\": " << (e.opaque ? "true" : "false") << ", \"sampling\": \"" << e.sampling
          << "\", \"palette\": \"" << e.palette << "\", \"indexes\": \"" << e.indexes << "\", \"pages\": [";
        for (size_t i = 0; i < e.pages.size(); ++i) {
            const PageExpectation& p = e.pages[i];
            j << (i ? ", " : "") << "{\"expect\": \"" << p.expect << "\", \"width\": " << p.width
              << ", \"height\": " << p.height << ", \"delay\": " << p.delayMs << "}";
        }
        j << "]}";
        return j.str();
    }

    std::wstring directory_;
    std::vector<Entry> entries_;
};

// Relies on the ids of the six Netpbm formats being contiguous, with the ASCII bitmap first and
// the binary pixmap last.
bool IsPnm(int format) { return format >= kFormatPbmAscii && format <= kFormatPpmBinary; }
bool IsJpeg(int format) { return format == kFormatJpeg || format == kFormatJpeg411 || format == kFormatJpeg422; }

// What a reader must see in a file of this format and depth.
RgbPicture Expected(int format, int bits, const Image& image) {
    const RgbPicture source = ReadRgb(image);
    // These files carry a single channel. Grey is copied into red, green and blue because
    // expectations are always dumped as RGB. JPEG belongs here only at 8 bits; its colour files
    // fall through to the source pixels.
    if (format == kFormatPbmAscii || format == kFormatPbmBinary || format == kFormatPgmAscii ||
        format == kFormatPgmBinary || (IsJpeg(format) && bits == 8)) {
        const std::vector<uint8_t> grey = GreyLevels(source);
        const bool bilevel = format == kFormatPbmAscii || format == kFormatPbmBinary;
        RgbPicture out = source;
        for (size_t i = 0; i < grey.size(); ++i) {
            // Bilevel formats split at the middle: a level of 127 becomes 0 and 128 becomes 255.
            const uint8_t v = bilevel ? (grey[i] >= 128 ? 255 : 0) : grey[i];
            out.pixels[i * 3] = out.pixels[i * 3 + 1] = out.pixels[i * 3 + 2] = v;
        }
        return out;
    }
    // Colour Netpbm, colour JPEG and depths of 24 and 32 bits are expected to show the source
    // colours; for JPEG the loss is left to the entry's compare mode.
    if (IsPnm(format) || IsJpeg(format) || bits > 16) return source;
    if (bits == 16) return Through555(source);
    // For 1 to 8 bits the expectation comes from ReduceColors itself, not from an independent
    // calculation, so a change in that function changes the expected pixels as well.
    return Expand(ReduceColors(image, bits));
}

// The bitmap formats, Windows and OS/2 alike, have no case of their own and use the default, as
// would any new format id that is not listed here.
const char* Extension(int format) {
    switch (format) {
    case kFormatGif:
        return ".gif";
    case kFormatTiff:
    case kFormatTiffPackBits:
    case kFormatTiffLzw:
        return ".tif";
    case kFormatTga:
    case kFormatTgaRle:
        return ".tga";
    case kFormatJpeg:
    case kFormatJpeg411:
    case kFormatJpeg422:
        return ".jpg";
    case kFormatPng:
        return ".png";
    case kFormatIcon:
        return ".ico";
    case kFormatCursor:
        return ".cur";
    case kFormatPbmAscii:
    case kFormatPbmBinary:
        return ".pbm";
    case kFormatPgmAscii:
    case kFormatPgmBinary:
        return ".pgm";
    case kFormatPpmAscii:
    case kFormatPpmBinary:
        return ".ppm";
    default:
        return ".bmp";
    }
}

// One file to save. Rows that leave out the last two fields ask for no palette check and a quality
// factor of 0.
struct Case {
    int format;
    int bits;
    TestPicture picture;
    bool keepsPalette = false;  // the file must hold the picture's own palette and indexes
    int qFactor = 0;
};

// Saves one picture as a single-page file and records what must be read back. The base name joins
// format, depth, picture name and tag, so cases in a group that agree in all but the quality
// factor need different tags. A failed save returns before Add, which keeps the file out of the
// manifest while the caller's loop goes on.
void SaveSingle(Group& group, const Case& c, const Image& image, const std::string& tag = "") {
    const std::string name = std::to_string(c.format) + "_" + std::to_string(c.bits) + "_" + c.picture.name + tag;
    Entry entry(name + Extension(c.format), c.format, c.bits);
    ASSERT_EQ(KT_SUCCESS, SaveImage(group.Path(entry.file).c_str(), c.format, c.bits, c.qFactor, image, nullptr))
        << entry.file;
    entry.pages.push_back(group.Page(name, Expected(c.format, c.bits, image)));
    if (IsJpeg(c.format)) {
        // Only a tag that starts with "_order" marks a member of the quality sequence; the other
        // JPEG files are compared one by one with tolerance.
        entry.compare = tag.find("_order") == 0 ? "order" : "lossy";
        // Grey is one component; colour keeps its chroma whole above quality
        // 90 and halves it across and down at and below.
        entry.sampling = c.bits == 8 ? "11" : JpegQuality(c.qFactor) > 90 ? "11 11 11" : "22 11 11";
    }
    if (c.bits == 16) entry.compare = "rgb555";
    // At 32 bits a reader must find an alpha channel filled with 255, except in plain Windows
    // bitmaps, for which no claim about alpha is made.
    entry.opaque = c.bits == 32 && c.format != kFormatBmp;
    // Equal pixels do not prove a kept palette, since reordered entries with matching indexes look
    // the same. The entries and the indexes are therefore dumped separately, three bytes per
    // colour in the order red, green, blue.
    if (c.keepsPalette) {
        std::vector<uint8_t> palette;
        for (const Rgb& rgb : SourcePalette(image)) palette.insert(palette.end(), {rgb.r, rgb.g, rgb.b});
        group.Dump(name + ".pal", palette);
        group.Dump(name + ".idx", SourceIndexes(image));
        entry.palette = name + ".pal";
        entry.indexes = name + ".idx";
    }
    group.Add(entry);
}

// The group is local, so the manifest is written when this function returns, after all cases have
// been tried.
void SaveAll(const std::string& groupName, const std::vector<Case>& cases) {
    Group group(groupName);
    for (const Case& c : cases) {
        // The helper's assertions sit on the same lines for every case, so the trace tells which
        // one failed.
        SCOPED_TRACE(std::to_string(c.format) + " at " + std::to_string(c.bits) + " bits from " + c.picture.name);
        SaveSingle(group, c, c.picture.View());
    }
}

// One case per depth from the same picture, without a palette check, as the picture may have to be
// reduced to fit.
std::vector<Case> AtDepths(int format, std::initializer_list<int> depths, const TestPicture& picture) {
    std::vector<Case> cases;
    for (int bits : depths) cases.push_back({format, bits, picture});
    return cases;
}

// Keeps the order of the lists and of the cases within them, which becomes the order of the
// manifest lines.
std::vector<Case> Join(std::initializer_list<std::vector<Case>> lists) {
    std::vector<Case> all;
    for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
    return all;
}

// Runs one photo through the depths of each bitmap variant, then adds special pictures. Cases
// marked true must also keep the picture's palette and indexes. The one-pixel photo at 1 bit is
// the extreme of row padding: a single used bit in a row of four bytes.
TEST(RasterkitFiles, WindowsAndOs2Bitmaps) {
    const TestPicture photo = Photo();
    SaveAll("bmp", Join({
                       AtDepths(kFormatBmp, {1, 4, 8, 16, 24, 32}, photo),
                       AtDepths(kFormatBmpRle, {4, 8}, photo),
                       AtDepths(kFormatOs2Bmp1, {1, 4, 8, 24}, photo),
                       AtDepths(kFormatOs2Bmp2, {1, 4, 8, 24}, photo),
                       {
                           {kFormatBmp, 8, Palette8(), true},
                           {kFormatBmp, 8, FewColors8(), true},
                           {kFormatBmp, 4, Palette4(), true},
                           {kFormatBmp, 1, Bilevel(), true},
                           {kFormatBmp, 8, GreyPhoto()},
                           {kFormatBmp, 24, Rgb555()},
                           {kFormatBmp, 32, Rgb32()},
                           {kFormatBmp, 16, Rgb32()},
                           {kFormatBmp, 1, Photo(1, 1)},
                           {kFormatBmpRle, 8, Runs8(), true},
                           {kFormatBmpRle, 4, Runs4(), true},
                           {kFormatBmpRle, 8, Palette8(), true},
                           {kFormatBmpRle, 4, Palette4(), true},
                           {kFormatOs2Bmp1, 8, Palette8(), true},
                           {kFormatOs2Bmp2, 4, Palette4(), true},
                       },
                   }));
}

// The paletted pictures are checked by their pixels only, so the order of an icon's palette
// entries is not fixed by this test.
TEST(RasterkitFiles, IconsAndCursors) {
    const TestPicture photo = Photo();
    SaveAll("icons", Join({AtDepths(kFormatIcon, {1, 4, 8, 24}, photo),
                           AtDepths(kFormatCursor, {1, 4, 8, 24}, photo),
                           {{kFormatIcon, 8, Palette8()}, {kFormatCursor, 4, Palette4()}}}));
}

// Three saves build an icon file of three images, and a fourth replaces the middle one. The
// neighbours must survive although the replacement may differ in size.
TEST(RasterkitFiles, IconWithSeveralImages) {
    Group group("icon-pages");
    const TestPicture pictures[] = {Photo(), Palette4(), Bilevel(), FewColors8()};
    const std::wstring path = group.Path("pages.ico");
    // Options left at their defaults append: the first save creates the file and the next two add
    // to it.
    PageOptions append;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), kFormatIcon, 8, 0, pictures[i].View(), &append));
    }
    PageOptions replace;
    replace.replacePage = true;
    // Pages count from 1, so this is the image saved from pictures[1].
    replace.pageNumber = 2;
    ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), kFormatIcon, 8, 0, pictures[3].View(), &replace));
    Entry entry{"pages.ico", kFormatIcon, 8};
    // Page 2 now holds pictures[3], and pictures[1] must be gone.
    for (int i : {0, 3, 2}) {
        const Image image = pictures[i].View();
        entry.pages.push_back(group.Page("page_" + pictures[i].name, Expected(kFormatIcon, 8, image)));
    }
    group.Add(entry);
}

// Palette checks are limited to the pictures marked true; the grey photo at 8 and 4 bits and the
// rest are compared by pixels, exactly, since PNG loses nothing.
TEST(RasterkitFiles, Png) {
    SaveAll("png", Join({
                       AtDepths(kFormatPng, {1, 4, 8, 24, 32}, Photo()),
                       {
                           {kFormatPng, 8, Palette8(), true},
                           {kFormatPng, 4, Palette4(), true},
                           {kFormatPng, 1, Bilevel(), true},
                           {kFormatPng, 8, GreyPhoto()},
                           {kFormatPng, 4, GreyPhoto()},
                           {kFormatPng, 32, Rgb32()},
                           {kFormatPng, 24, Rgb555()},
                           {kFormatPng, 24, Noise()},
                       },
                   }));
}

// Uses one group for two kinds of entries: files judged singly against the source, and a sequence
// judged by how its members compare with each other.
TEST(RasterkitFiles, Jpeg) {
    const TestPicture smooth = Smooth();
    Group group("jpeg");
    const std::vector<Case> cases = {
        {kFormatJpeg, 24, smooth},          {kFormatJpeg, 8, smooth},
        {kFormatJpeg411, 24, smooth},       {kFormatJpeg422, 24, smooth},
        {kFormatJpeg, 24, Smooth(16)},      {kFormatJpeg, 8, Smooth(32)},
        {kFormatJpeg, 24, Smooth(8)},       {kFormatJpeg, 24, smooth, false, -5},
        {kFormatJpeg, 8, Smooth(300, 200)}, {kFormatJpeg, 8, Smooth(300, 200), false, 2},
    };
    // The factor goes into the tag because some cases differ in nothing else, such as the smooth
    // picture at 24 bits with factors 0 and -5, and would otherwise share one file name.
    for (const Case& c : cases) SaveSingle(group, c, c.picture.View(), "_q" + std::to_string(c.qFactor));
    // From the best quality to the smallest file; the checker compares sizes
    // and errors along this order.
    for (int q : {2, 60, 150, 255}) {
        // Entries reach the manifest in loop order, so the factors must stay sorted from best
        // quality to smallest file.
        SaveSingle(group, {kFormatJpeg, 24, smooth, false, q}, smooth.View(), "_order_q" + std::to_string(q));
    }
}

// The same list is saved with each of the three compressions, so a difference between them points
// to the packing and not to the picture.
TEST(RasterkitFiles, Tiff) {
    const TestPicture photo = Photo();
    std::vector<Case> cases;
    for (int format : {kFormatTiff, kFormatTiffPackBits, kFormatTiffLzw}) {
        const std::vector<Case> more = Join({
            AtDepths(format, {1, 4, 8, 24, 32}, photo),
            {
                {format, 8, GreyPhoto()},
                {format, 8, Palette8(), true},
                {format, 1, Bilevel()},
                {format, 24, Noise()},
                {format, 8, Runs8(), true},
                {format, 32, Rgb32()},
                {format, 4, Palette4(), true},
                // 254 codes: the last one widens the code that ends the strip.
                {format, 8,
                 MakeRgbPicture("ramp", 254, 1, 24,
                                [](int x, int) {
                                    // Levels 0 to 253 occur once each, so no sequence repeats and
                                    // LZW has nothing to join: it needs one code per pixel.
                                    return Rgb{uint8_t(x), uint8_t(x), uint8_t(x)};
                                })},
            },
        });
        cases.insert(cases.end(), more.begin(), more.end());
    }
    SaveAll("tiff", cases);
}

// GIF allows a palette of any power of two from 2 to 256 entries, hence every depth from 1 to 8.
TEST(RasterkitFiles, Gif) {
    SaveAll("gif", Join({
                       AtDepths(kFormatGif, {1, 2, 3, 4, 5, 6, 7, 8}, Photo()),
                       {
                           {kFormatGif, 8, Palette8(), true},
                           {kFormatGif, 2, FourColors()},
                           {kFormatGif, 8, Noise()},
                           {kFormatGif, 1, Bilevel()},
                           {kFormatGif, 4, GreyPhoto()},
                           {kFormatGif, 8, Runs8()},
                       },
                   }));
}

// The picture with runs is saved with run-length packing at 8 and at 24 bits, so that runs are
// counted in pixels of one byte and of three. The 16-bit files are compared by their top five bits
// per channel.
TEST(RasterkitFiles, Tga) {
    const TestPicture photo = Photo();
    SaveAll("tga", Join({
                       AtDepths(kFormatTga, {8, 16, 24, 32}, photo),
                       AtDepths(kFormatTgaRle, {8, 16, 24, 32}, photo),
                       {
                           {kFormatTgaRle, 8, Runs8(), true},
                           {kFormatTgaRle, 24, Runs8()},
                           {kFormatTga, 8, Palette8(), true},
                           {kFormatTgaRle, 32, Rgb32()},
                       },
                   }));
}

// Each format is tied to one depth: 1 bit for PBM, 8 for PGM and 24 for PPM. Colour pictures saved
// as PBM or PGM are expected in the grey or bilevel form that Expected computes.
TEST(RasterkitFiles, Netpbm) {
    const TestPicture photo = Photo();
    SaveAll("pnm", {
                       {kFormatPbmAscii, 1, photo},
                       {kFormatPbmBinary, 1, photo},
                       {kFormatPgmAscii, 8, photo},
                       {kFormatPgmBinary, 8, photo},
                       {kFormatPpmAscii, 24, photo},
                       {kFormatPpmBinary, 24, photo},
                       {kFormatPbmBinary, 1, Bilevel()},
                       {kFormatPgmBinary, 8, Palette8()},
                       {kFormatPpmAscii, 24, Rgb555()},
                   });
}

// A picture whose `length` ends short of its last rows (the top of the
// picture), placed right before a page that may not be read.
TEST(RasterkitFiles, ShortPictureLength) {
    Group group("short");
    const TestPicture photo = Smooth();
    const size_t stride = DibStride(photo.width, photo.bits);
    // Rows are stored bottom-up, so the cut removes the top of the picture: all but nine rows are
    // whole, and 17 bytes remain of the next. At 24 bits that is five pixels and two bytes of a
    // sixth. The picture must be at least nine rows high.
    const size_t length = stride * (photo.height - 9) + 17;  // ends inside a row
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    // Rounds up to whole pages: with pages of 4096 bytes, a length of 5000 gives 9095 / 4096 = 2
    // pages, or 8192 bytes.
    const size_t committed = (length + page - 1) / page * page;
    uint8_t* memory =
        static_cast<uint8_t*>(VirtualAlloc(nullptr, committed + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, memory);
    DWORD old = 0;
    // The extra page behind the data faults on any access, so a writer that reads too far crashes
    // the test instead of passing unnoticed.
    ASSERT_TRUE(VirtualProtect(memory + committed, page, PAGE_NOACCESS, &old));
    // Placed so that the last valid byte touches the forbidden page; aligning the start instead
    // would leave a gap in which overreads go unseen. The row stride is a multiple of four, so the
    // start address is odd.
    uint8_t* bits = memory + committed - length;
    std::memcpy(bits, photo.data.data(), length);
    // Size and depth stay those of the full picture; only the data pointer and the length are
    // replaced, so the header promises more rows than there are bytes.
    Image image = photo.View();
    image.bits = bits;
    image.length = length;

    // The readers must see the picture with everything past `length` black.
    TestPicture truncated = photo;
    // A copy is blackened, and it keeps the full length, so Expected can read it like any other
    // picture.
    std::fill(truncated.data.begin() + length, truncated.data.end(), 0);
    const std::vector<Case> cases = {
        {kFormatBmp, 24, truncated},  {kFormatPng, 8, truncated},     {kFormatTiffLzw, 24, truncated},
        {kFormatGif, 8, truncated},   {kFormatTgaRle, 24, truncated}, {kFormatPpmBinary, 24, truncated},
        {kFormatJpeg, 24, truncated}, {kFormatBmpRle, 8, truncated},
    };
    // SaveSingle does not fit here, because it derives the expectation from the image it saves.
    // Here the short image is saved and the blackened copy supplies the pixels.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format));
        const std::string name = std::to_string(c.format) + "_" + std::to_string(c.bits) + "_short";
        Entry entry{name + Extension(c.format), c.format, c.bits};
        ASSERT_EQ(KT_SUCCESS, SaveImage(group.Path(entry.file).c_str(), c.format, c.bits, 0, image, nullptr));
        entry.pages.push_back(group.Page(name, Expected(c.format, c.bits, truncated.View())));
        if (IsJpeg(c.format)) entry.compare = "lossy";
        group.Add(entry);
    }
    // MEM_RELEASE needs a size of 0 and the base address from VirtualAlloc, not the shifted data
    // pointer.
    VirtualFree(memory, 0, MEM_RELEASE);
}

// Leaves replacePage unset, so the save adds a page at the end of the file. The delay and the loop
// flag matter to the GIF tests; the TIFF tests leave them at their defaults.
PageOptions Append(int delayMs = 0, bool loop = false) {
    PageOptions options;
    options.delayMs = delayMs;
    options.loop = loop;
    return options;
}

// The page number counts from 1, unlike the indexes in the order lists of SavePages.
PageOptions Replace(int page, int delayMs = 0, bool loop = false) {
    PageOptions options = Append(delayMs, loop);
    options.replacePage = true;
    options.pageNumber = page;
    return options;
}

// One step in building a file: a picture, how to store it, and whether it is appended or takes the
// place of a page.
struct PageSave {
    int format;
    int bits;
    TestPicture picture;
    PageOptions options;
};

// Saves the pages in order; `order` lists the saves whose pages the file
// must hold at the end, first page first.
void SavePages(Group& group, const std::string& file, const std::vector<PageSave>& saves, const std::vector<int>& order,
               int loop = -1) {
    const std::wstring path = group.Path(file);
    // Each save works on the file left by the one before, so a failure returns at once and no
    // entry is added for the file.
    for (size_t i = 0; i < saves.size(); ++i) {
        const PageSave& s = saves[i];
        ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), s.format, s.bits, 0, s.picture.View(), &s.options))
            << file << " save " << i;
    }
    // The header tells of the first page.
    Entry entry{file, saves[order[0]].format, saves[order[0]].bits};
    entry.loop = loop;
    for (int i : order) {
        const PageSave& s = saves[i];
        // GIF stores delays in hundredths of a second, so the expected value is rounded to the
        // nearest 10 ms, halves upwards: 35 gives 40 / 10 * 10 = 40, and 34 would give 30.
        const int delay = s.format == kFormatGif ? (s.options.delayMs + 5) / 10 * 10 : -1;
        // File name and save index together keep the dumps apart when one group holds several
        // files, as in "mixed.tif_save4.rgb".
        entry.pages.push_back(
            group.Page(file + "_save" + std::to_string(i), Expected(s.format, s.bits, s.picture.View()), delay));
    }
    group.Add(entry);
}

// Covers replacement in the middle, at the start and at the end of a file. In the first file save
// 4 takes the place of save 1, which gives the order 0, 4, 2, 3, 5.
TEST(RasterkitFiles, TiffPages) {
    Group group("tiff-pages");
    // Pages of several compressions and depths in one file.
    SavePages(group, "mixed.tif",
              {{kFormatTiffLzw, 24, Photo(), Append()},
               {kFormatTiffPackBits, 8, Palette8(), Append()},
               {kFormatTiff, 8, GreyPhoto(), Append()},
               {kFormatTiffLzw, 1, Bilevel(), Append()},
               {kFormatTiffLzw, 24, Rgb555(), Replace(2)},
               {kFormatTiffPackBits, 32, Noise(), Append()}},
              {0, 4, 2, 3, 5});
    // Page 1 is replaced twice, so the start of the file must be redirected again after it has
    // already moved once. Save 3 ends up first, and the header is therefore expected to report its
    // format and depth.
    SavePages(group, "first-replaced.tif",
              {{kFormatTiff, 24, Photo(), Append()},
               {kFormatTiff, 24, Rgb32(), Append()},
               {kFormatTiffLzw, 4, Palette4(), Replace(1)},
               {kFormatTiffLzw, 8, FewColors8(), Replace(1)}},
              {3, 1});
    // The page appended after the replacement must follow the new last page, save 3, and not the
    // one it displaced.
    SavePages(group, "last-replaced.tif",
              {{kFormatTiffLzw, 8, Photo(), Append()},
               {kFormatTiffLzw, 8, Palette8(), Append()},
               {kFormatTiffLzw, 8, GreyPhoto(), Append()},
               {kFormatTiffLzw, 24, Photo(), Replace(3)},
               {kFormatTiffLzw, 1, Photo(), Append()}},
              {0, 1, 3, 4});
}

TEST(RasterkitFiles, GifPages) {
    Group group("gif-pages");
    const TestPicture a = Photo(), c = Noise(61, 37);
    // With x up to 60 and y up to 36 the values stay within a byte: red falls from 255 to 15 and
    // green rises to 216.
    const TestPicture d = MakeRgbPicture("other", 61, 37, 24, [](int x, int y) {
        return Rgb{static_cast<uint8_t>(255 - x * 4), static_cast<uint8_t>(y * 6), 128};
    });
    // Pages of one size: readers compose each page over the one before.
    const TestPicture b61 = MakeRgbPicture("pal4like", 61, 37, 24, [](int x, int y) {
        // Red takes 16 steps from 0 to 240, and green is constant.
        return Rgb{static_cast<uint8_t>((x * 3 + y) % 16 * 16), 40, static_cast<uint8_t>(y * 5)};
    });
    SavePages(group, "looping.gif",
              {{kFormatGif, 8, a, Append(100, true)},
               {kFormatGif, 4, b61, Append(250, true)},
               {kFormatGif, 1, c, Append(40, true)}},
              {0, 1, 2}, 1);
    // The last save decides about looping for the whole file: two pages ask for it, the third does
    // not, and the mark must be gone.
    SavePages(group, "loop-cleared.gif",
              {{kFormatGif, 8, a, Append(100, true)},
               {kFormatGif, 8, d, Append(100, true)},
               {kFormatGif, 8, c, Append(120, false)}},
              {0, 1, 2}, 0);
    // The reverse: no mark until the last save asks for one, so it has to be added to a file that
    // already holds pages. Its delay of 35 ms is expected back as 40.
    SavePages(group, "loop-set.gif",
              {{kFormatGif, 6, a, Append(70)}, {kFormatGif, 6, d, Append(70)}, {kFormatGif, 6, c, Append(35, true)}},
              {0, 1, 2}, 1);
    // Replacements set the loop flag and the delay as well. Save 4 comes last and clears the mark,
    // although it writes page 1, and the pages must show delays of 20, 500 and 300 ms.
    SavePages(group, "replaced.gif",
              {{kFormatGif, 8, a, Append(100, true)},
               {kFormatGif, 8, d, Append(200, true)},
               {kFormatGif, 8, c, Append(300, true)},
               {kFormatGif, 7, b61, Replace(2, 500, true)},
               {kFormatGif, 8, d, Replace(1, 20, false)}},
              {4, 3, 2}, 0);
}

// Files of other writers, made by make_foreign_files.py: page 2 replaced
// and a page appended. Their own pages must come through unchanged.
TEST(RasterkitFiles, ForeignFiles) {
    // Each file starts with three pages and must end as page 1, the replacement, page 3 and the
    // appended page, whichever change is made first.
    Group group("foreign-changes");
    const std::wstring foreign = WindowsPathOf(RASTERKIT_FOREIGN_DIR);
    // A source file and the changes made to it. The size is that of its pages, and the new pages
    // are made to match it; format, delay and loop flag are those of the saves made here.
    struct Foreign {
        const char* file;
        int format;
        int width, height;
        int delayMs;
        bool loop;
        bool appendFirst;  // the page is added before page 2 is replaced
    };
    const Foreign files[] = {
        {"pil3.tif", kFormatTiffLzw, 20, 10, 0, false, false},
        {"be3.tif", kFormatTiff, 20, 10, 0, false, true},
        {"ffmpeg3.gif", kFormatGif, 48, 32, 200, false, false},
        {"pil3.gif", kFormatGif, 48, 32, 60, true, false},
        // A looping mark longer than the one written here, cleared.
        {"long_mark.gif", kFormatGif, 48, 32, 80, false, true},
    };
    for (const Foreign& f : files) {
        SCOPED_TRACE(f.file);
        std::string stem = f.file;
        // Gives the stem of the pixel dumps, so pil3.tif and pil3.gif become pil3_tif and pil3_gif
        // and stay apart.
        std::replace(stem.begin(), stem.end(), '.', '_');
        const std::string copy = "changed_" + std::string(f.file);
        const std::wstring path = group.Path(copy);
        // Only the copy in the group's directory is changed, because other tests read the
        // original.
        ASSERT_TRUE(CopyFileW((foreign + L"\\" + Wide(f.file)).c_str(), path.c_str(), FALSE));
        const TestPicture replacement = Photo(f.width, f.height);
        const TestPicture appended = Noise(f.width, f.height);
        const PageOptions replace = Replace(2, f.delayMs, f.loop);
        const PageOptions append = Append(f.delayMs, f.loop);
        if (f.appendFirst) {
            ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), f.format, 8, 0, appended.View(), &append));
        }
        ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), f.format, 8, 0, replacement.View(), &replace));
        if (!f.appendFirst) {
            ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), f.format, 8, 0, appended.View(), &append));
        }

        Entry entry{copy, f.format, 0};  // the first page, and so the header, is the other writer's
        // The flag turns into 1 or 0 for GIF. Both saves pass the same flag, so it does not matter
        // which of them came last.
        entry.loop = f.format == kFormatGif ? f.loop : -1;
        // The delays in the table are whole multiples of 10 ms, so they need no rounding as in
        // SavePages.
        const int delay = f.format == kFormatGif ? f.delayMs : -1;
        // The untouched pages point to pixel files outside this group and state no delay; only the
        // two pages saved here have one to check.
        entry.pages.push_back({"../rasterkit-foreign/" + stem + "_p1.rgb", f.width, f.height, -1});
        entry.pages.push_back(group.Page(stem + "_replaced", Expected(f.format, 8, replacement.View()), delay));
        entry.pages.push_back({"../rasterkit-foreign/" + stem + "_p3.rgb", f.width, f.height, -1});
        entry.pages.push_back(group.Page(stem + "_appended", Expected(f.format, 8, appended.View()), delay));
        group.Add(entry);
    }
}

}  // namespace
