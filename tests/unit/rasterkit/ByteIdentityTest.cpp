// The bytes of the files whose content must not change when the writers get
// faster: BMP at the indexed depths (colour reduction) and multi-page TIFF
// (pages appended to and replaced in one file). Each file's FNV-1a digest is
// compared with the one its earlier writer gave.
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "FileBytes.h"
#include "TestPaths.h"
#include "TestPictures.h"
#include "formats/FormatIds.h"
#include "formats/ImageFormats.h"
#include "ToolkitApi.h"

using namespace rasterkit::detail;
using rasterkit::PageOptions;
using rasterkit::SaveImage;

namespace {

// Saves a fixed list of pictures through SaveImage, reads each file back whole, hashes it and
// compares the hash with a table held in the test. One string, such as 6_4_photo for format 6 at 4
// bits, serves as both file name and table key. A Digests object is created before the first save,
// takes one Check call for each finished file and reports when it goes out of scope. The hash xors
// a byte in before it multiplies, so the order of the bytes counts, and the product wraps modulo
// 2^64 as unsigned arithmetic does.
uint64_t Digest(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

// Compares every digest and, on a difference, prints the table as it is now.
class Digests {
public:
    // Keeps a reference and copies nothing, so the map must outlive this object. Both tests meet
    // this with a static map declared ahead of it.
    explicit Digests(const std::map<std::string, uint64_t>& expected) : expected_(expected) {}
    void Check(const std::string& name, const std::wstring& path) {
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        // An ASSERT leaves only this function, so the calling test goes on with its next file.
        // Without it an empty file would be hashed to the bare starting value and reported as
        // other content.
        ASSERT_FALSE(bytes.empty()) << name;
        const uint64_t digest = Digest(bytes);
        char line[96];
        // The line has the form of a table row, so the printed output can replace the table as it
        // stands. The width of 16 keeps leading zeros, as in 0x005323e18e1ce132. Everything but
        // the name takes 37 characters, so a name of up to 58 fits in the 96 bytes; snprintf would
        // cut a longer one short.
        snprintf(line, sizeof line, "        {\"%s\", 0x%016llxull},\n", name.c_str(),
                 static_cast<unsigned long long>(digest));
        table_ += line;
        const auto found = expected_.find(name);
        // A name without a row counts as a difference too. A picture or depth added to a test
        // therefore fails at first, and its row appears in the printed table.
        if (found == expected_.end() || found->second != digest) {
            ADD_FAILURE() << name << ": " << bytes.size() << " bytes of another content";
            differs_ = true;
        }
    }
    // Runs also when a failed ASSERT returns from the test early; the table then holds just the
    // files checked up to that point. Matching files are printed along with the differing ones,
    // which keeps the table complete after a full run.
    ~Digests() {
        if (differs_) printf("the digests of this writer:\n%s", table_.c_str());
    }

private:
    const std::map<std::string, uint64_t>& expected_;
    std::string table_;
    bool differs_ = false;
};

// The order is part of the multi-page TIFF result: it decides which picture becomes which page,
// and the replacements pick their pictures by index. Inserting, moving or removing an entry
// changes those digests. The bitmap digests are found by picture name, so there the order is free
// but two pictures must not share a name.
std::vector<TestPicture> Pictures() {
    // clang-format off
    return {Photo(), Noise(), GreyPhoto(), Palette8(), FewColors8(), Palette4(), Bilevel(), Rgb555(),
            Rgb32(), Smooth(8), Runs8(), Runs4(), FourColors(), Smooth(), VideoFrame()};
    // clang-format on
}

// Fifteen pictures give seven files each, 105 rows in all: three depths of format 6, two of 84 and
// one each of 14 and 74. Pictures with more colours than a depth can hold are saved at it as well,
// so the digests cover the choice of palette and indexes besides the layout of the file.
TEST(RasterkitByteIdentity, IndexedBitmapsAreTheBytesOfBefore) {
    // clang-format off
    static const std::map<std::string, uint64_t> expected = {
        {"6_1_photo", 0xee7f3b987979f983ull},
        {"6_4_photo", 0x64c4609d68f3cb07ull},
        {"6_8_photo", 0x97fff56772a2bbebull},
        {"84_4_photo", 0x005323e18e1ce132ull},
        {"84_8_photo", 0x433fccb1266194d0ull},
        {"14_8_photo", 0xc319f1527554ee09ull},
        {"74_4_photo", 0x2a906ec74c974effull},
        {"6_1_noise", 0xaa0768df7bb32124ull},
        {"6_4_noise", 0x98dd6daacc331fe1ull},
        {"6_8_noise", 0x33eca9071edbe293ull},
        {"84_4_noise", 0xac914f4c4668f98aull},
        {"84_8_noise", 0x827cf8411ff16e9eull},
        {"14_8_noise", 0x45e112b3405632efull},
        {"74_4_noise", 0x627e409d121c8ef0ull},
        {"6_1_grey", 0xdbb2e39efd585c7full},
        {"6_4_grey", 0xcfaa62386fe3d2f1ull},
        {"6_8_grey", 0xb2345f9361939d34ull},
        {"84_4_grey", 0x653287a24ca14746ull},
        {"84_8_grey", 0xcdcc32f6516d294eull},
        {"14_8_grey", 0x85902ecfdd99c6f2ull},
        {"74_4_grey", 0x074c3962fb1d3079ull},
        {"6_1_pal8", 0xc8cbda49aa166886ull},
        {"6_4_pal8", 0x50566a7deac06fe3ull},
        {"6_8_pal8", 0x911a7e58d1faabf6ull},
        {"84_4_pal8", 0x292fba48c01be123ull},
        {"84_8_pal8", 0x9fa3ae91a29d1210ull},
        {"14_8_pal8", 0xd2824f9e7a101f37ull},
        {"74_4_pal8", 0xbd614d616d7e1efbull},
        {"6_1_few8", 0xc3aec630f55bf23cull},
        {"6_4_few8", 0xbdcbe0dcc9810642ull},
        {"6_8_few8", 0xce433ad82abe5423ull},
        {"84_4_few8", 0xbf7b3fdb03bbf352ull},
        {"84_8_few8", 0xe5b0b5261f4c381dull},
        {"14_8_few8", 0xb16d752af3783ad6ull},
        {"74_4_few8", 0x6f01a092673961faull},
        {"6_1_pal4", 0xfc1e79f2689888eeull},
        {"6_4_pal4", 0x2b29ad8ac12fea38ull},
        {"6_8_pal4", 0xe0b114ca228124abull},
        {"84_4_pal4", 0x73bdea58916e8b61ull},
        {"84_8_pal4", 0x259873d959eea394ull},
        {"14_8_pal4", 0xb5b12fad43e97170ull},
        {"74_4_pal4", 0x54f9acd0c305e120ull},
        {"6_1_bilevel", 0xa9cbc9cb8b6d1133ull},
        {"6_4_bilevel", 0x32ba8e43fb8c041bull},
        {"6_8_bilevel", 0x5f7d89e33af73060ull},
        {"84_4_bilevel", 0x10d890620ca545b6ull},
        {"84_8_bilevel", 0x4e5570e7c5c4473aull},
        {"14_8_bilevel", 0x025e4e5c18db8784ull},
        {"74_4_bilevel", 0xa84a3a8af798e853ull},
        {"6_1_rgb555", 0x04a741f22980e8a1ull},
        {"6_4_rgb555", 0xb3b3a3aa59e7f3feull},
        {"6_8_rgb555", 0x47d26536abcebe74ull},
        {"84_4_rgb555", 0xd727e1620d04ab46ull},
        {"84_8_rgb555", 0x480f4c56b47543c5ull},
        {"14_8_rgb555", 0x8bdd41e29c16ac75ull},
        {"74_4_rgb555", 0x4905b640401ad686ull},
        {"6_1_rgb32", 0x7e4ead489ff01971ull},
        {"6_4_rgb32", 0x01ae2e86503a3ecdull},
        {"6_8_rgb32", 0xd85fcee8913e2319ull},
        {"84_4_rgb32", 0x85cafde2f93bbedeull},
        {"84_8_rgb32", 0xa914cd77cf55f1a1ull},
        {"14_8_rgb32", 0x4e9bdafac53d9cd5ull},
        {"74_4_rgb32", 0x0a3ddee0c205e71eull},
        {"6_1_smooth8", 0xa991ec1d53b97d1eull},
        {"6_4_smooth8", 0x4dda73e142bc78faull},
        {"6_8_smooth8", 0x2aa264c9497705f0ull},
        {"84_4_smooth8", 0x92e70efe5f02f51cull},
        {"84_8_smooth8", 0x1c1f39637934980eull},
        {"14_8_smooth8", 0x6684e98684a749e3ull},
        {"74_4_smooth8", 0xf296ab3c4f510462ull},
        {"6_1_runs", 0x3568ac9c5ac1e504ull},
        {"6_4_runs", 0x378fa473dd8d84c9ull},
        {"6_8_runs", 0x4ff60117e55fda9bull},
        {"84_4_runs", 0x9cbab1777a4e3248ull},
        {"84_8_runs", 0x76623a6e61063bd7ull},
        {"14_8_runs", 0x750668ffa9d2d76bull},
        {"74_4_runs", 0x2b5ced7c5babc2b1ull},
        {"6_1_runs4", 0xd9b55b6f0828665dull},
        {"6_4_runs4", 0x1788015304073244ull},
        {"6_8_runs4", 0x71424fe6595e385eull},
        {"84_4_runs4", 0xc573ce0b6495f960ull},
        {"84_8_runs4", 0xacaaa6f3b51bb863ull},
        {"14_8_runs4", 0x5295cd980e62e9a6ull},
        {"74_4_runs4", 0x94797f11c01ba93cull},
        {"6_1_four", 0xc4b7a96da3f4fbe1ull},
        {"6_4_four", 0xdc8cc1c58a8da991ull},
        {"6_8_four", 0xcf439be2f3614c56ull},
        {"84_4_four", 0xa3699c879cf4e230ull},
        {"84_8_four", 0xd08b2cf7537a67abull},
        {"14_8_four", 0x63be9d0d5a6c0b44ull},
        {"74_4_four", 0xb2cefd04e2ed1c89ull},
        {"6_1_smooth24", 0xb81efbc0fa3c99b1ull},
        {"6_4_smooth24", 0xe3a1d8e1a377f51full},
        {"6_8_smooth24", 0x448295881d59d1f3ull},
        {"84_4_smooth24", 0x44733df6bdd13d65ull},
        {"84_8_smooth24", 0x7e9ad36ec9689ad7ull},
        {"14_8_smooth24", 0xc77a184993ea0c8cull},
        {"74_4_smooth24", 0x7cbf28cb8fee1367ull},
        {"6_1_video0", 0x103eb66b8efece05ull},
        {"6_4_video0", 0xa916c48edf75f452ull},
        {"6_8_video0", 0x68f25d2dc743ba0eull},
        {"84_4_video0", 0xd055176a600cc010ull},
        {"84_8_video0", 0x95e225867edc5a79ull},
        {"14_8_video0", 0x67bc5ccb6c4f9fb9ull},
        {"74_4_video0", 0x1d238d9e05467e9aull},
    };
    // clang-format on
    const std::wstring directory = ScratchDirectory(L"rasterkit-identity-bmp");
    Digests digests(expected);
    const struct {
        int format;
        std::vector<int> depths;
    } formats[] = {{kFormatBmp, {1, 4, 8}}, {kFormatBmpRle, {4, 8}}, {kFormatOs2Bmp1, {8}}, {kFormatOs2Bmp2, {4}}};
    for (const TestPicture& picture : Pictures()) {
        for (const auto& f : formats) {
            for (int bits : f.depths) {
                const std::string name = std::to_string(f.format) + "_" + std::to_string(bits) + "_" + picture.name;
                // Widening the name character by character is enough because these names are plain
                // ASCII.
                const std::wstring path = directory + L"\\" + std::wstring(name.begin(), name.end()) + L".bmp";
                // The null page options ask for a plain save of one picture. A failed save ends
                // the whole test, since there would be no valid file to hash.
                ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), f.format, bits, 0, picture.View(), nullptr)) << name;
                digests.Check(name, path);
            }
        }
    }
}

// Each of the fifteen format and depth pairs builds one file in three stages: append all pictures,
// replace three pages, append once more. The digest is taken only at the end, so a difference
// tells that some stage changed but not which one.
TEST(RasterkitByteIdentity, MultiPageTiffIsTheBytesOfBefore) {
    // clang-format off
    static const std::map<std::string, uint64_t> expected = {
        {"3_1", 0xd4a9841ddfcebf02ull},
        {"3_4", 0xc53284b2f3c47f04ull},
        {"3_8", 0x970daa737df4eeedull},
        {"3_24", 0x75193a4d8516fdaeull},
        {"3_32", 0xf6fed4c721bb2a7bull},
        {"87_1", 0xfd209af4bc8129fcull},
        {"87_4", 0x33eb74e8844245aaull},
        {"87_8", 0xd9a8b088b50742e3ull},
        {"87_24", 0x4a238bbedbae4203ull},
        {"87_32", 0x668def0cd39db1adull},
        {"17_1", 0x8f12c80618ef780cull},
        {"17_4", 0xb344acad73e60287ull},
        {"17_8", 0xa9d5fe725cf3fd8bull},
        {"17_24", 0xca8abedd755b0f91ull},
        {"17_32", 0xcc444d1709e01417ull},
        {"single_8", 0x1405ffbc64671d8dull},
        {"single_24", 0xbae556f9509a3d34ull},
    };
    // clang-format on
    const std::wstring directory = ScratchDirectory(L"rasterkit-identity-tiff");
    Digests digests(expected);
    // Built once and shared by all the files, because the same pictures are needed again as
    // replacements.
    const std::vector<TestPicture> pictures = Pictures();
    for (int format : {kFormatTiff, kFormatTiffPackBits, kFormatTiffLzw}) {
        for (int bits : {1, 4, 8, 24, 32}) {
            const std::string name = std::to_string(format) + "_" + std::to_string(bits);
            const std::wstring path = directory + L"\\" + std::wstring(name.begin(), name.end()) + L".tif";
            // The first append must start a new file. Pages left by an earlier run would stay in
            // front of the new ones and change the digest. The result is ignored because the file
            // is normally absent.
            DeleteFileW(path.c_str());
            // Default options mean appending; replacing has to be switched on, as the next loop
            // does.
            const PageOptions append;
            for (const TestPicture& picture : pictures) {
                ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), format, bits, 0, picture.View(), &append)) << name;
            }
            // Page numbers count from 1, so the last value is the final page, 15. The three cases
            // are a page in the middle, the first page and the last one, whose places in the chain
            // of pages differ.
            for (int page : {2, 1, static_cast<int>(pictures.size())}) {
                PageOptions replace;
                replace.replacePage = true;
                replace.pageNumber = page;
                // The remainder picks a picture other than the one already on the page: page 2
                // gets pictures[2], where pictures[1] was, page 1 gets pictures[1] and page 15
                // gets pictures[0].
                ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), format, bits, 0, pictures[page % 5].View(), &replace))
                    << name << " page " << page;
            }
            // Appending after the replacements checks that the end of the page chain is still
            // found. The temporary picture lives until the end of the full expression, so its view
            // stays usable throughout the call.
            ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), format, bits, 0, Noise(33, 7).View(), &append)) << name;
            digests.Check(name, path);
        }
    }
    // A single file is the first page of such a file.
    for (int bits : {8, 24}) {
        // The prefix keeps these files and rows apart from 17_8 and 17_24, which use the same
        // format and depths with many pages.
        const std::string name = "single_" + std::to_string(bits);
        const std::wstring path = directory + L"\\" + std::wstring(name.begin(), name.end()) + L".tif";
        ASSERT_EQ(KT_SUCCESS, SaveImage(path.c_str(), kFormatTiffLzw, bits, 0, VideoFrame().View(), nullptr));
        digests.Check(name, path);
    }
}

}  // namespace
