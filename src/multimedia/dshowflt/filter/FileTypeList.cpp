// The file types the filter can offer, the toolkit modules each needs,
// and the format ids the automation interface accepts.
#include "filter/FileTypeList.h"

// The tables stay as written; a flags column is a sum of the bits named in
// FileTypeList.h.
// clang-format off
namespace {
// Both entries pass format 20 to the toolkit, not the row's own 5. Only bit 1 tells them apart: 10
// is 2 + 8 and 11 is 1 + 2 + 8. A required module count of 0 means that SubTypePresent keeps an
// entry without asking the probe.
const FileSubTypeRecord kSubTypeSet1[] = {
    {0, {L"", L""}, L"Non-progressive", 20, 10},
    {0, {L"", L""}, L"Progressive", 20, 11},
};
// Every entry writes format 10, so the flags carry the difference. Lossless JPEG has 24, which is
// 8 + 16 without kFileTypeHasQFactor, so it offers no quality factor.
const FileSubTypeRecord kSubTypeSet2[] = {
    {0, {L"", L""}, L"YUV 4:0:0", 10, 10},
    {0, {L"", L""}, L"Progressive YUV 4:0:0", 10, 11},
    {0, {L"", L""}, L"Lossless JPEG", 10, 24},
};
// For the 12-bit JPEG row. There is no progressive entry, so Lossless JPEG sits at index 1 here
// but at index 2 in the 8-bit set.
const FileSubTypeRecord kSubTypeSet3[] = {
    {0, {L"", L""}, L"YUV 4:0:0", 10, 10},
    {0, {L"", L""}, L"Lossless JPEG", 10, 24},
};
// The LAB entries need KVCLR on top of the module that the JPEG row itself needs. They stand last,
// so when KVCLR is absent the list shrinks from ten to seven and the indexes 0 to 6 keep their
// meaning.
const FileSubTypeRecord kSubTypeSet4[] = {
    {0, {L"", L""}, L"YUV 4:4:4", 10, 10},
    {0, {L"", L""}, L"YUV 4:2:2", 23, 10},
    {0, {L"", L""}, L"YUV 4:1:1", 21, 10},
    {0, {L"", L""}, L"Progressive YUV 4:4:4", 10, 11},
    {0, {L"", L""}, L"Progressive YUV 4:2:2", 23, 11},
    {0, {L"", L""}, L"Progressive YUV 4:1:1", 21, 11},
    {0, {L"", L""}, L"Lossless JPEG", 10, 24},
    {1, {L"KVCLR", L""}, L"LAB 4:4:4", 171, 10},
    {1, {L"KVCLR", L""}, L"LAB 4:2:2", 173, 10},
    {1, {L"KVCLR", L""}, L"LAB 4:1:1", 172, 10},
};
// The order is fixed by kJp2FileSubType, which is 1 and must stay the index of the JP2 entry.
// Neither entry requires a module, so neither can drop out and shift the other.
const FileSubTypeRecord kSubTypeSet5[] = {
    {0, {L"", L""}, L"JPEG 2000 stream", 164, 2},
    {0, {L"", L""}, L"JP2 file", 163, 2},
};
// The TIF row already needs KFTIF and KFFAX, so only ABIC, JBIG and JBIG2 can drop out once the
// type is offered. The kept entries close up: without KFABI, JBIG moves from index 8 to 7.
const FileSubTypeRecord kSubTypeSet6[] = {
    {1, {L"KFFAX", L""}, L"CCITT", 25, 4},
    {1, {L"KFFAX", L""}, L"CCITT G3 1D", 27, 4},
    {1, {L"KFFAX", L""}, L"CCITT G3 2D", 28, 4},
    {1, {L"KFFAX", L""}, L"CCITT G4", 29, 4},
    {1, {L"KFTIF", L""}, L"Uncompressed RGB", 3, 4},
    {1, {L"KFFAX", L""}, L"Packbits (RLE) RGB", 87, 4},
    {1, {L"KFFAX", L""}, L"LZW RGB", 17, 4},
    {1, {L"KFABI", L""}, L"ABIC", 186, 4},
    {1, {L"KFJBG", L""}, L"JBIG", 139, 4},
    {1, {L"KFJB2", L""}, L"JBIG2", 187, 4},
};
// Shared by the TIF rows of 2, 3, 5, 6 and 7 bits, so an edit here changes all five. Only JBIG,
// the last entry, depends on a module that the TIF row does not already need.
const FileSubTypeRecord kSubTypeSet7[] = {
    {1, {L"KFFAX", L""}, L"Uncompressed", 3, 4},
    {1, {L"KFFAX", L""}, L"Packbits (RLE)", 87, 4},
    {1, {L"KFFAX", L""}, L"LZW", 17, 4},
    {1, {L"KFJBG", L""}, L"JBIG", 139, 4},
};
// The 4-bit TIF row adds ABIC to the choices of the set above. ABIC is at index 4 with KFJBG
// present and at index 3 without it.
const FileSubTypeRecord kSubTypeSet8[] = {
    {1, {L"KFFAX", L""}, L"Uncompressed", 3, 4},
    {1, {L"KFFAX", L""}, L"Packbits (RLE)", 87, 4},
    {1, {L"KFFAX", L""}, L"LZW", 17, 4},
    {1, {L"KFJBG", L""}, L"JBIG", 139, 4},
    {1, {L"KFABI", L""}, L"ABIC", 186, 4},
};
// The two JPEG entries share format 11 and differ in flags: 6 is 2 + 4, with a quality factor, and
// 20 is 4 + 16, without one. If KFCMP is absent, three entries go and LZW RGB moves from index 4
// to 2.
const FileSubTypeRecord kSubTypeSet9[] = {
    {1, {L"KFFAX", L""}, L"Uncompressed RGB", 3, 4},
    {1, {L"KFFAX", L""}, L"Packbits (RLE) RGB", 87, 4},
    {1, {L"KFCMP", L""}, L"JPEG (Gray) YCbCr", 11, 6},
    {1, {L"KFCMP", L""}, L"Lossless JPEG", 11, 20},
    {1, {L"KFFAX", L""}, L"LZW RGB", 17, 4},
    {1, {L"KFJBG", L""}, L"JBIG", 139, 4},
    {1, {L"KFCMP", L""}, L"CMP", 138, 14},
    {1, {L"KFJ2K", L""}, L"JPEG 2000 stream", 166, 6},
    {1, {L"KFCMW", L""}, L"Wavelet CMP", 167, 6},
};
// Index 2 is Lossless JPEG here but the lossy JPEG in the 8-bit set, so a sub-type index means
// nothing without the file type row it belongs to.
const FileSubTypeRecord kSubTypeSet10[] = {
    {1, {L"KFFAX", L""}, L"Uncompressed", 3, 4},
    {1, {L"KFFAX", L""}, L"Packbits (RLE)", 87, 4},
    {1, {L"KFCMP", L""}, L"Lossless JPEG", 11, 20},
    {1, {L"KFCMP", L""}, L"JPEG (Gray) YCbCr", 11, 6},
    {1, {L"KFFAX", L""}, L"LZW", 17, 4},
    {1, {L"KFJ2K", L""}, L"JPEG 2000 stream", 166, 6},
    {1, {L"KFCMW", L""}, L"Wavelet CMP", 167, 6},
};
// The 16-bit row has no lossy JPEG entry. Only the JPEG 2000 and Wavelet CMP entries have bit 2
// set (6 is 2 + 4) and so take a quality factor.
const FileSubTypeRecord kSubTypeSet11[] = {
    {1, {L"KFFAX", L""}, L"Uncompressed", 3, 4},
    {1, {L"KFFAX", L""}, L"Packbits (RLE)", 87, 4},
    {1, {L"KFCMP", L""}, L"Lossless JPEG", 11, 20},
    {1, {L"KFFAX", L""}, L"LZW", 17, 4},
    {1, {L"KFJ2K", L""}, L"JPEG 2000 stream", 166, 6},
    {1, {L"KFCMW", L""}, L"Wavelet CMP", 167, 6},
};
// The CMYK entries name two modules, and SubTypePresent wants both, so without KVCLR these three
// go and fourteen of the seventeen remain. JPEG 4:4:4 and Lossless JPEG share format 11 and are
// told apart by flags 6 and 20. Progressive CMP is CMP with bit 1 added, 15 against 14.
const FileSubTypeRecord kSubTypeSet12[] = {
    {1, {L"KFFAX", L""}, L"Uncompressed RGB", 3, 4},
    {2, {L"KFFAX", L"KVCLR"}, L"Uncompressed CMYK", 85, 4},
    {1, {L"KFFAX", L""}, L"Uncompressed YCbCr", 93, 4},
    {1, {L"KFFAX", L""}, L"Packbits RGB", 87, 4},
    {2, {L"KFFAX", L"KVCLR"}, L"Packbits CMYK", 88, 4},
    {1, {L"KFFAX", L""}, L"Packbits YCbCr", 95, 4},
    {1, {L"KFCMP", L""}, L"JPEG YCbCr 4:4:4", 11, 6},
    {1, {L"KFCMP", L""}, L"JPEG YCbCr 4:2:2", 24, 6},
    {1, {L"KFCMP", L""}, L"JPEG YCbCr 4:1:1", 22, 6},
    {1, {L"KFCMP", L""}, L"Lossless JPEG", 11, 20},
    {1, {L"KFFAX", L""}, L"LZW RGB", 17, 4},
    {2, {L"KFFAX", L"KVCLR"}, L"LZW CMYK", 86, 4},
    {1, {L"KFFAX", L""}, L"LZW YCbCr", 94, 4},
    {1, {L"KFCMP", L""}, L"CMP", 138, 14},
    {1, {L"KFCMP", L""}, L"Progressive CMP", 138, 15},
    {1, {L"KFJ2K", L""}, L"JPEG 2000 stream", 166, 6},
    {1, {L"KFCMW", L""}, L"Wavelet CMP", 167, 6},
};
// RGB and CMYK alternate, so a missing KVCLR shifts the RGB entries as well: LZW RGB is at index 4
// with it and at index 2 without it.
const FileSubTypeRecord kSubTypeSet13[] = {
    {1, {L"KFFAX", L""}, L"Uncompressed RGB", 3, 4},
    {2, {L"KFFAX", L"KVCLR"}, L"Uncompressed CMYK", 85, 4},
    {1, {L"KFFAX", L""}, L"Packbits RGB", 87, 4},
    {2, {L"KFFAX", L"KVCLR"}, L"Packbits CMYK", 88, 4},
    {1, {L"KFFAX", L""}, L"LZW RGB", 17, 4},
    {2, {L"KFFAX", L"KVCLR"}, L"LZW CMYK", 86, 4},
};
// Shared by the 48-bit and 64-bit TIF rows. Both entries need just KFFAX, which the TIF row
// requires anyway, so neither can drop out alone.
const FileSubTypeRecord kSubTypeSet14[] = {
    {1, {L"KFFAX", L""}, L"Uncompressed RGB", 3, 4},
    {1, {L"KFFAX", L""}, L"LZW RGB", 17, 4},
};
// Format and flags are equal in both entries, so the choice between interlaced and non-interlaced
// can be read only from the index or the name. Swapping the two would change the meaning of an
// index without any other sign.
const FileSubTypeRecord kSubTypeSet15[] = {
    {0, {L"", L""}, L"Interlaced GIF 89a", 2, 4},
    {0, {L"", L""}, L"Non-Interlaced GIF 89a", 2, 4},
};
// Used by the 4-bit and 8-bit Windows bitmap rows; the other depths list no sub-types. The
// uncompressed entry repeats the row's format 6, while RLE has its own id, 84.
const FileSubTypeRecord kSubTypeSet16[] = {
    {0, {L"", L""}, L"Uncompressed", 6, 0},
    {0, {L"", L""}, L"RLE Compressed", 84, 0},
};
// The ids do not follow the type numbers: Type 2 is 130, Type 3 is 131 and Type 4 is 129. Take the
// id from the entry and never compute it from the index.
const FileSubTypeRecord kSubTypeSet17[] = {
    {0, {L"", L""}, L"CALS Type 1", 50, 0},
    {0, {L"", L""}, L"CALS Type 2", 130, 0},
    {0, {L"", L""}, L"CALS Type 3", 131, 0},
    {0, {L"", L""}, L"CALS Type 4", 129, 0},
};
// Only the 8-bit CLP row offers this choice. The 1-, 4- and 24-bit rows have no sub-types and
// carry format 114 directly.
const FileSubTypeRecord kSubTypeSet18[] = {
    {0, {L"", L""}, L"Uncompressed", 114, 0},
    {0, {L"", L""}, L"RLE Compressed", 291, 0},
};
// Both JPEG 2000 entries write format 293, and bit 2 alone separates lossy from lossless. The
// first four entries need no extra module, so this type keeps at least those whenever KVDIC is
// present.
const FileSubTypeRecord kSubTypeSet19[] = {
    {0, {L"", L""}, L"Uncompressed Grayscale", 89, 0},
    {0, {L"", L""}, L"Uncompressed Color", 90, 0},
    {0, {L"", L""}, L"RLE Grayscale", 125, 0},
    {0, {L"", L""}, L"RLE Color", 126, 0},
    {1, {L"KFCMP", L""}, L"Lossy JPEG Grayscale", 127, 2},
    {1, {L"KFJ2K", L""}, L"Lossless JPEG 2000", 293, 0},
    {1, {L"KFJ2K", L""}, L"Lossy JPEG 2000", 293, 2},
};
// Format 127 stands for a lossless entry here, with flags 16, and for a lossy one in the 8-bit
// set, with flags 2. The format id alone therefore does not say which compression was chosen.
const FileSubTypeRecord kSubTypeSet20[] = {
    {0, {L"", L""}, L"Uncompressed Grayscale", 89, 0},
    {0, {L"", L""}, L"RLE Grayscale", 125, 0},
    {1, {L"KFCMP", L""}, L"Lossless JPEG Grayscale", 127, 16},
    {1, {L"KFJ2K", L""}, L"Lossless JPEG 2000", 293, 0},
    {1, {L"KFJ2K", L""}, L"Lossy JPEG 2000", 293, 2},
};
// Lossless JPEG Color carries flags 16 but Lossless JPEG 2000 carries 0, so bit 16 cannot serve as
// a general test for lossless. In both pairs the lossy entry is the one with bit 2.
const FileSubTypeRecord kSubTypeSet21[] = {
    {0, {L"", L""}, L"Uncompressed Color", 90, 0},
    {0, {L"", L""}, L"RLE Color", 126, 0},
    {1, {L"KFCMP", L""}, L"Lossless JPEG Color", 128, 16},
    {1, {L"KFCMP", L""}, L"Lossy JPEG Color", 128, 2},
    {1, {L"KFJ2K", L""}, L"Lossless JPEG 2000", 293, 0},
    {1, {L"KFJ2K", L""}, L"Lossy JPEG 2000", 293, 2},
};
// The EXIF row itself needs KFTIF and KFFAX, so the uncompressed entries stay when the type is
// offered, and only the JPEG ones depend on KFCMP. No entry has the multi-page bit, unlike the TIF
// sets: 10 is 2 + 8.
const FileSubTypeRecord kSubTypeSet22[] = {
    {1, {L"KFFAX", L""}, L"Uncompressed RGB", 96, 8},
    {1, {L"KFFAX", L""}, L"Uncompressed YCbCr", 97, 8},
    {1, {L"KFCMP", L""}, L"JPEG 4:1:1", 101, 10},
    {1, {L"KFCMP", L""}, L"JPEG 4:2:2", 98, 10},
};
// The FAX row's own format, 68, is that of the last entry, not the first. Index 0 writes 66, so
// the row's id must not be taken for the id of the first sub-type.
const FileSubTypeRecord kSubTypeSet23[] = {
    {0, {L"", L""}, L"CCITT G3 1D", 66, 0},
    {0, {L"", L""}, L"CCITT G3 2D", 67, 0},
    {0, {L"", L""}, L"CCITT G4", 68, 0},
};
// Of the two JPEG entries only the second has bit 2 (6 is 2 + 4), so only it takes a quality
// factor from the user. Without KFCMP the first two entries are left.
const FileSubTypeRecord kSubTypeSet24[] = {
    {0, {L"", L""}, L"Uncompressed", 80, 4},
    {0, {L"", L""}, L"Single Color compression", 81, 4},
    {1, {L"KFCMP", L""}, L"JPEG default qFactor", 82, 4},
    {1, {L"KFCMP", L""}, L"JPEG specify qFactor", 83, 6},
};
// The IFF rows have flags 0, yet the two CAT entries have the multi-page bit. Whether several
// pages are possible thus depends on the sub-type, and the row's flags alone do not show it.
const FileSubTypeRecord kSubTypeSet25[] = {
    {0, {L"", L""}, L"ILBM Uncompressed", 303, 0},
    {0, {L"", L""}, L"ILBM RLE Compressed", 111, 0},
    {0, {L"", L""}, L"CAT Uncompressed", 304, 4},
    {0, {L"", L""}, L"CAT RLE Compressed", 112, 4},
};
// The three IOCA rows share format 73, so the sub-type table is what separates them in the output.
// This one uses the ids 309 to 313 and 191, and none of its entries writes 73 itself.
const FileSubTypeRecord kSubTypeSet26[] = {
    {0, {L"", L""}, L"CCITT G3 1D", 309, 4},
    {0, {L"", L""}, L"CCITT G3 2D", 310, 4},
    {0, {L"", L""}, L"CCITT G4", 311, 4},
    {0, {L"", L""}, L"IBM MMR (G3 1D NO EOL)", 313, 4},
    {0, {L"", L""}, L"Uncompressed", 312, 4},
    {1, {L"KFABI", L""}, L"ABIC", 191, 4},
};
// The names and their order match the set above, but every id differs. Only CCITT G4, at index 2,
// writes the row's own format 73.
const FileSubTypeRecord kSubTypeSet27[] = {
    {0, {L"", L""}, L"CCITT G3 1D", 71, 4},
    {0, {L"", L""}, L"CCITT G3 2D", 72, 4},
    {0, {L"", L""}, L"CCITT G4", 73, 4},
    {0, {L"", L""}, L"IBM MMR (G3 1D NO EOL)", 117, 4},
    {0, {L"", L""}, L"Uncompressed", 253, 4},
    {1, {L"KFABI", L""}, L"ABIC", 190, 4},
};
// The raw form has flags 0 throughout, where the two other IOCA sets have the multi-page bit in
// every entry. As in those sets, ABIC stands last, so a missing KFABI shifts no other index.
const FileSubTypeRecord kSubTypeSet28[] = {
    {0, {L"", L""}, L"CCITT G3 1D", 77, 0},
    {0, {L"", L""}, L"CCITT G3 2D", 78, 0},
    {0, {L"", L""}, L"CCITT G4", 79, 0},
    {0, {L"", L""}, L"IBM MMR (G3 1D NO EOL)", 118, 0},
    {0, {L"", L""}, L"Uncompressed", 254, 0},
    {1, {L"KFABI", L""}, L"ABIC", 184, 0},
};
const FileSubTypeRecord kSubTypeSet29[] = {
    {0, {L"", L""}, L"Version 1.0", 14, 0},
    {0, {L"", L""}, L"Version 2.0", 74, 0},
};
// ASCII comes first and repeats the row's format 102. The PGM and PPM sets keep this order, so
// index 1 is Binary in all three.
const FileSubTypeRecord kSubTypeSet30[] = {
    {0, {L"", L""}, L"ASCII", 102, 0},
    {0, {L"", L""}, L"Binary", 103, 0},
};
// For the PGM row, format 104. The module table gives it the same KFPNM as PBM and PPM, so the
// three types are offered or missing together.
const FileSubTypeRecord kSubTypeSet31[] = {
    {0, {L"", L""}, L"ASCII", 104, 0},
    {0, {L"", L""}, L"Binary", 105, 0},
};
// For the PPM row, format 106. As in the two sets above, the binary id is the ASCII id plus one.
const FileSubTypeRecord kSubTypeSet32[] = {
    {0, {L"", L""}, L"ASCII", 106, 0},
    {0, {L"", L""}, L"Binary", 107, 0},
};
// Shared by the three Silicon Graphics rows. The uncompressed entry comes first and has the row's
// format 142.
const FileSubTypeRecord kSubTypeSet33[] = {
    {0, {L"", L""}, L"Uncompressed", 142, 0},
    {0, {L"", L""}, L"RLE Compressed", 143, 0},
};
// RLE comes first here, the reverse of the set above: index 0 writes 288 and index 1 writes the
// row's own format 55. Sorting the sets alike would change what an index selects.
const FileSubTypeRecord kSubTypeSet34[] = {
    {0, {L"", L""}, L"RLE Compressed", 288, 0},
    {0, {L"", L""}, L"Uncompressed", 55, 0},
};
// RLE is again at index 0, with format 262, while the row's own format 4 belongs to the
// uncompressed entry at index 1.
const FileSubTypeRecord kSubTypeSet35[] = {
    {0, {L"", L""}, L"TGA RLE", 262, 0},
    {0, {L"", L""}, L"TGA Uncompressed", 4, 0},
};
// Both entries ask for KFFAX, which the module table already demands for format 70, so the Winfax
// type always has both when it is offered. The entries have the multi-page bit although the row's
// flags are 0.
const FileSubTypeRecord kSubTypeSet36[] = {
    {1, {L"KFFAX", L""}, L"CCITT G3 1D", 69, 4},
    {1, {L"KFFAX", L""}, L"CCITT G4", 70, 4},
};
// The row's format 256 is the last entry, Uncompressed, and the fax entries before it count up
// from 257.
const FileSubTypeRecord kSubTypeSet37[] = {
    {0, {L"", L""}, L"CCITT Group3 1D", 257, 0},
    {0, {L"", L""}, L"CCITT Group3 2D", 258, 0},
    {0, {L"", L""}, L"CCITT Group4", 259, 0},
    {0, {L"", L""}, L"Uncompressed", 256, 0},
};

// Expands to two initialisers, the count and the pointer, which fill subTypeCount and subTypes
// together, so the two cannot disagree. For kSubTypeSet1 it gives 2 and kSubTypeSet1. The argument
// must be an array: with a pointer, sizeof would yield a wrong count.
#define KV_SUBTYPES(set) static_cast<LONG>(sizeof(set) / sizeof(set[0])), set

}  // namespace

// The catalogue keeps this order, so inserting a row shifts the index of every later type that is
// offered. Each format id must have a row in FormatModuleTable for its type to be offered at all.
// An extension may have at most five characters with its dot, as in L".wbmp", because the
// catalogue copies it into six units. The array size is fixed by kFileTypeCount, which has to
// change along with the rows: too many rows do not compile, and too few leave zeroed ones at the
// end.
const FileTypeDefinition FileTypeList[kFileTypeCount] = {
    {L"KOVA CMP 1-bit", 26, 1, L".cmp", 0, nullptr, 0},
    {L"KOVA CMP 8-bit (Gray)", 5, 8, L".cmp", KV_SUBTYPES(kSubTypeSet1), 10},
    {L"KOVA CMP 24-bit", 5, 24, L".cmp", KV_SUBTYPES(kSubTypeSet1), 10},
    {L"JPEG 8-bit (Gray)", 10, 8, L".jpg", KV_SUBTYPES(kSubTypeSet2), 10},
    {L"JPEG 12-bit (Gray)", 10, 12, L".jpg", KV_SUBTYPES(kSubTypeSet3), 10},
    {L"JPEG 16-bit (Gray)", 10, 16, L".jpg", 0, nullptr, 24},
    {L"JPEG 24-bit", 10, 24, L".jpg", KV_SUBTYPES(kSubTypeSet4), 10},
    {L"KOVA Wavelet 8-bit (Gray)", 165, 8, L".cmw", 0, nullptr, 2},
    {L"KOVA Wavelet 12-bit (Gray)", 165, 12, L".cmw", 0, nullptr, 2},
    {L"KOVA Wavelet 16-bit (Gray)", 165, 16, L".cmw", 0, nullptr, 2},
    {L"KOVA Wavelet 24-bit", 165, 24, L".cmw", 0, nullptr, 2},
    {L"JPEG 2000 8-bit (Gray)", 164, 8, L".j2k", KV_SUBTYPES(kSubTypeSet5), 2},
    {L"JPEG 2000 12-bit (Gray)", 164, 12, L".j2k", KV_SUBTYPES(kSubTypeSet5), 2},
    {L"JPEG 2000 16-bit (Gray)", 164, 16, L".j2k", KV_SUBTYPES(kSubTypeSet5), 2},
    {L"JPEG 2000 24-bit", 164, 24, L".j2k", KV_SUBTYPES(kSubTypeSet5), 2},
    {L"TIF 1-bit", 3, 1, L".tif", KV_SUBTYPES(kSubTypeSet6), 4},
    {L"TIF 2-bit", 3, 2, L".tif", KV_SUBTYPES(kSubTypeSet7), 4},
    {L"TIF 3-bit", 3, 3, L".tif", KV_SUBTYPES(kSubTypeSet7), 4},
    {L"TIF 4-bit", 3, 4, L".tif", KV_SUBTYPES(kSubTypeSet8), 4},
    {L"TIF 5-bit", 3, 5, L".tif", KV_SUBTYPES(kSubTypeSet7), 4},
    {L"TIF 6-bit", 3, 6, L".tif", KV_SUBTYPES(kSubTypeSet7), 4},
    {L"TIF 7-bit", 3, 7, L".tif", KV_SUBTYPES(kSubTypeSet7), 4},
    {L"TIF 8-bit", 3, 8, L".tif", KV_SUBTYPES(kSubTypeSet9), 4},
    {L"TIF 12-bit", 3, 12, L".tif", KV_SUBTYPES(kSubTypeSet10), 4},
    {L"TIF 16-bit", 3, 16, L".tif", KV_SUBTYPES(kSubTypeSet11), 4},
    {L"TIF 24-bit", 3, 24, L".tif", KV_SUBTYPES(kSubTypeSet12), 4},
    {L"TIF 32-bit", 3, 32, L".tif", KV_SUBTYPES(kSubTypeSet13), 4},
    {L"TIF 48-bit", 3, 48, L".tif", KV_SUBTYPES(kSubTypeSet14), 4},
    {L"TIF 64-bit", 3, 64, L".tif", KV_SUBTYPES(kSubTypeSet14), 4},
    {L"GIF 1-bit", 2, 1, L".gif", KV_SUBTYPES(kSubTypeSet15), 4},
    {L"GIF 2-bit", 2, 2, L".gif", KV_SUBTYPES(kSubTypeSet15), 4},
    {L"GIF 3-bit", 2, 3, L".gif", KV_SUBTYPES(kSubTypeSet15), 4},
    {L"GIF 4-bit", 2, 4, L".gif", KV_SUBTYPES(kSubTypeSet15), 4},
    {L"GIF 5-bit", 2, 5, L".gif", KV_SUBTYPES(kSubTypeSet15), 4},
    {L"GIF 6-bit", 2, 6, L".gif", KV_SUBTYPES(kSubTypeSet15), 4},
    {L"GIF 7-bit", 2, 7, L".gif", KV_SUBTYPES(kSubTypeSet15), 4},
    {L"GIF 8-bit", 2, 8, L".gif", KV_SUBTYPES(kSubTypeSet15), 4},
    {L"Win BMP 1-bit", 6, 1, L".bmp", 0, nullptr, 0},
    {L"Win BMP 4-bit", 6, 4, L".bmp", KV_SUBTYPES(kSubTypeSet16), 0},
    {L"Win BMP 8-bit", 6, 8, L".bmp", KV_SUBTYPES(kSubTypeSet16), 0},
    {L"Win BMP 16-bit", 6, 16, L".bmp", 0, nullptr, 0},
    {L"Win BMP 24-bit", 6, 24, L".bmp", 0, nullptr, 0},
    {L"Win BMP 32-bit", 6, 32, L".bmp", 0, nullptr, 0},
    {L"ABIC (Raw)", 185, 1, L".abic", 0, nullptr, 0},
    {L"CALS 1-bit", 50, 1, L".cal", KV_SUBTYPES(kSubTypeSet17), 0},
    {L"CLP 1-bit", 114, 1, L".clp", 0, nullptr, 0},
    {L"CLP 4-bit", 114, 4, L".clp", 0, nullptr, 0},
    {L"CLP 8-bit", 114, 8, L".clp", KV_SUBTYPES(kSubTypeSet18), 0},
    {L"CLP 24-bit", 114, 24, L".clp", 0, nullptr, 0},
    {L"DICOM DIC 8-bit", 89, 8, L".dic", KV_SUBTYPES(kSubTypeSet19), 0},
    {L"DICOM DIC 16-bit", 89, 16, L".dic", KV_SUBTYPES(kSubTypeSet20), 0},
    {L"DICOM DIC 24-bit", 90, 24, L".dic", KV_SUBTYPES(kSubTypeSet21), 0},
    {L"Dr Halo 8-bit", 108, 8, L".cut", 0, nullptr, 0},
    {L"EMF 8-bit", 116, 8, L".emf", 0, nullptr, 0},
    {L"EMF 24-bit", 116, 24, L".emf", 0, nullptr, 0},
    {L"EPS", 16, 8, L".eps", 0, nullptr, 0},
    {L"EXIF", 96, 24, L".tif", KV_SUBTYPES(kSubTypeSet22), 8},
    {L"FAX (Raw)", 68, 1, L".fax", KV_SUBTYPES(kSubTypeSet23), 0},
    {L"FLC 8-bit", 134, 8, L".flc", 0, nullptr, 4},
    {L"FPX 8-bit", 80, 8, L".fpx", KV_SUBTYPES(kSubTypeSet24), 4},
    {L"FPX 24-bit", 80, 24, L".fpx", KV_SUBTYPES(kSubTypeSet24), 4},
    {L"GEM 1-bit", 52, 1, L".img", 0, nullptr, 0},
    {L"IFF 1-bit", 111, 1, L".iff", KV_SUBTYPES(kSubTypeSet25), 0},
    {L"IFF 2-bit", 111, 2, L".iff", KV_SUBTYPES(kSubTypeSet25), 0},
    {L"IFF 3-bit", 111, 3, L".iff", KV_SUBTYPES(kSubTypeSet25), 0},
    {L"IFF 4-bit", 111, 4, L".iff", KV_SUBTYPES(kSubTypeSet25), 0},
    {L"IFF 5-bit", 111, 5, L".iff", KV_SUBTYPES(kSubTypeSet25), 0},
    {L"IFF 6-bit", 111, 6, L".iff", KV_SUBTYPES(kSubTypeSet25), 0},
    {L"IFF 7-bit", 111, 7, L".iff", KV_SUBTYPES(kSubTypeSet25), 0},
    {L"IFF 8-bit", 111, 8, L".iff", KV_SUBTYPES(kSubTypeSet25), 0},
    {L"IFF 24-bit", 111, 24, L".iff", KV_SUBTYPES(kSubTypeSet25), 0},
    {L"IOCA (AFP MO:DCA)", 73, 1, L".ica", KV_SUBTYPES(kSubTypeSet26), 0},
    {L"IOCA (MO:DCA)", 73, 1, L".ica", KV_SUBTYPES(kSubTypeSet27), 0},
    {L"IOCA (Raw)", 73, 1, L".ica", KV_SUBTYPES(kSubTypeSet28), 0},
    {L"ITG 1-bit", 122, 1, L".itg", 0, nullptr, 0},
    {L"JBIG 1-bit", 115, 1, L".jbg", 0, nullptr, 1},
    {L"JBIG 2-bit", 115, 2, L".jbg", 0, nullptr, 1},
    {L"JBIG 3-bit", 115, 3, L".jbg", 0, nullptr, 1},
    {L"JBIG 4-bit", 115, 4, L".jbg", 0, nullptr, 1},
    {L"JBIG 5-bit", 115, 5, L".jbg", 0, nullptr, 1},
    {L"JBIG 6-bit", 115, 6, L".jbg", 0, nullptr, 1},
    {L"JBIG 7-bit", 115, 7, L".jbg", 0, nullptr, 1},
    {L"JBIG 8-bit", 115, 8, L".jbg", 0, nullptr, 1},
    {L"JBIG2", 183, 1, L".jb2", 0, nullptr, 0},
    {L"MacPaint 1-bit", 51, 1, L".mac", 0, nullptr, 0},
    {L"Mac PICT 1-bit", 56, 1, L".pct", 0, nullptr, 0},
    {L"Mac PICT 4-bit", 56, 4, L".pct", 0, nullptr, 0},
    {L"Mac PICT 8-bit", 56, 8, L".pct", 0, nullptr, 0},
    {L"Mac PICT 16-bit", 56, 16, L".pct", 0, nullptr, 0},
    {L"Mac PICT 24-bit", 56, 24, L".pct", 0, nullptr, 0},
    {L"MS Paint", 53, 1, L".msp", 0, nullptr, 0},
    {L"OS/2 BMP 1-bit", 14, 1, L".bmp", KV_SUBTYPES(kSubTypeSet29), 0},
    {L"OS/2 BMP 4-bit", 14, 4, L".bmp", KV_SUBTYPES(kSubTypeSet29), 0},
    {L"OS/2 BMP 8-bit", 14, 8, L".bmp", KV_SUBTYPES(kSubTypeSet29), 0},
    {L"OS/2 BMP 24-bit", 14, 24, L".bmp", KV_SUBTYPES(kSubTypeSet29), 0},
    {L"PBM 1-bit", 102, 1, L".pbm", KV_SUBTYPES(kSubTypeSet30), 0},
    {L"PCX 1-bit", 1, 1, L".pcx", 0, nullptr, 4},
    {L"PCX 4-bit", 1, 4, L".pcx", 0, nullptr, 4},
    {L"PCX 8-bit", 1, 8, L".pcx", 0, nullptr, 4},
    {L"PCX 24-bit", 1, 24, L".pcx", 0, nullptr, 4},
    {L"PGM 8-bit", 104, 8, L".pgm", KV_SUBTYPES(kSubTypeSet31), 0},
    {L"PNG 1-bit", 75, 1, L".png", 0, nullptr, 0},
    {L"PNG 4-bit", 75, 4, L".png", 0, nullptr, 0},
    {L"PNG 8-bit", 75, 8, L".png", 0, nullptr, 0},
    {L"PNG 24-bit", 75, 24, L".png", 0, nullptr, 0},
    {L"PNG 32-bit", 75, 32, L".png", 0, nullptr, 0},
    {L"PPM 24-bit", 106, 24, L".ppm", KV_SUBTYPES(kSubTypeSet32), 0},
    {L"PSD 1-bit", 76, 1, L".psd", 0, nullptr, 0},
    {L"PSD 8-bit", 76, 8, L".psd", 0, nullptr, 0},
    {L"PSD 24-bit", 76, 24, L".psd", 0, nullptr, 0},
    {L"RAW", 153, 0, L".raw", 0, nullptr, 0},
    {L"Scitex Continuous Tone 24-bit", 250, 24, L".sct", 0, nullptr, 0},
    {L"Silicon Graphics Image - 8-bit", 142, 8, L".sgi", KV_SUBTYPES(kSubTypeSet33), 0},
    {L"Silicon Graphics Image - 24-bit", 142, 24, L".sgi", KV_SUBTYPES(kSubTypeSet33), 0},
    {L"Silicon Graphics Image - 32-bit", 142, 32, L".sgi", KV_SUBTYPES(kSubTypeSet33), 0},
    {L"SUN Ras 1-bit", 55, 1, L".ras", KV_SUBTYPES(kSubTypeSet34), 0},
    {L"SUN Ras 4-bit", 55, 4, L".ras", KV_SUBTYPES(kSubTypeSet34), 0},
    {L"SUN Ras 8-bit", 55, 8, L".ras", KV_SUBTYPES(kSubTypeSet34), 0},
    {L"SUN Ras 24-bit", 55, 24, L".ras", KV_SUBTYPES(kSubTypeSet34), 0},
    {L"SUN Ras 32-bit", 55, 32, L".ras", KV_SUBTYPES(kSubTypeSet34), 0},
    {L"TGA 8-bit", 4, 8, L".tga", KV_SUBTYPES(kSubTypeSet35), 0},
    {L"TGA 16-bit", 4, 16, L".tga", KV_SUBTYPES(kSubTypeSet35), 0},
    {L"TGA 24-bit", 4, 24, L".tga", KV_SUBTYPES(kSubTypeSet35), 0},
    {L"TGA 32-bit", 4, 32, L".tga", KV_SUBTYPES(kSubTypeSet35), 0},
    {L"Winfax", 70, 1, L".wfx", KV_SUBTYPES(kSubTypeSet36), 0},
    {L"Win Cur 1-bit", 92, 1, L".cur", 0, nullptr, 4},
    {L"Win Cur 4-bit", 92, 4, L".cur", 0, nullptr, 4},
    {L"Win Cur 8-bit", 92, 8, L".cur", 0, nullptr, 4},
    {L"Win Cur 24-bit", 92, 24, L".cur", 0, nullptr, 4},
    {L"Win Ico 1-bit", 91, 1, L".ico", 0, nullptr, 4},
    {L"Win Ico 4-bit", 91, 4, L".ico", 0, nullptr, 4},
    {L"Win Ico 8-bit", 91, 8, L".ico", 0, nullptr, 4},
    {L"Win Ico 24-bit", 91, 24, L".ico", 0, nullptr, 4},
    {L"Wireless bitmap (WBMP)", 170, 1, L".wbmp", 0, nullptr, 0},
    {L"WMF 8-bit", 15, 8, L".wmf", 0, nullptr, 0},
    {L"WMF 24-bit", 15, 24, L".wmf", 0, nullptr, 0},
    {L"WPG 1-bit", 54, 1, L".wpg", 0, nullptr, 0},
    {L"WPG 4-bit", 54, 4, L".wpg", 0, nullptr, 0},
    {L"WPG 8-bit", 54, 8, L".wpg", 0, nullptr, 0},
    {L"XBM 1-bit", 110, 1, L".xbm", 0, nullptr, 0},
    {L"Xionics SMP", 256, 1, L".smp", KV_SUBTYPES(kSubTypeSet37), 0},
    {L"XPM 8-bit", 109, 8, L".xpm", 0, nullptr, 0},
    {L"XPM 16-bit", 109, 16, L".xpm", 0, nullptr, 0},
    {L"XPM 24-bit", 109, 24, L".xpm", 0, nullptr, 0},
    {L"XPM 32-bit", 109, 32, L".xpm", 0, nullptr, 0},
    {L"XWD (10) 1-bit", 132, 1, L".xwd", 0, nullptr, 0},
    {L"XWD (10) 4-bit", 132, 4, L".xwd", 0, nullptr, 0},
    {L"XWD (10) 8-bit", 132, 8, L".xwd", 0, nullptr, 0},
    {L"XWD (11) 1-bit", 133, 1, L".xwd", 0, nullptr, 0},
    {L"XWD (11) 4-bit", 133, 4, L".xwd", 0, nullptr, 0},
    {L"XWD (11) 8-bit", 133, 8, L".xwd", 0, nullptr, 0},
};

// Found by format id with a linear search in which the first match wins, so a second row with the
// same id has no effect. Every module counted must be present: TIF, format 3, needs both KFTIF and
// KFFAX. The count decides how many names are asked for, so it must be raised when a name is
// added. Modules that only some sub-types need belong in the sub-type sets, since a name here
// withholds the whole type.
const FormatModuleRow FormatModuleTable[kFormatModuleRowCount] = {
    {{L"KFKMB", L"KFKMA", L""}, 2, 26},
    {{L"KFCMP", L"", L""}, 1, 5},
    {{L"KFCMP", L"", L""}, 1, 10},
    {{L"KFCMW", L"", L""}, 1, 165},
    {{L"KFJ2k", L"", L""}, 1, 164},
    {{L"KFTIF", L"KFFAX", L""}, 2, 3},
    {{L"KFGIF", L"", L""}, 1, 2},
    {{L"KFBMP", L"", L""}, 1, 6},
    {{L"KFCAL", L"KFFAX", L""}, 2, 50},
    {{L"KFCLP", L"", L""}, 1, 114},
    {{L"KVDIC", L"", L""}, 1, 89},
    {{L"KVDIC", L"", L""}, 1, 89},
    {{L"KVDIC", L"", L""}, 1, 90},
    {{L"KFCUT", L"", L""}, 1, 108},
    {{L"KFABI", L"", L""}, 1, 185},
    {{L"KFWMF", L"", L""}, 1, 116},
    {{L"KFEPS", L"", L""}, 1, 16},
    {{L"KFTIF", L"KFFAX", L""}, 2, 96},
    {{L"KFFAX", L"", L""}, 1, 68},
    {{L"KFFLC", L"", L""}, 1, 134},
    {{L"KFFPX", L"", L""}, 1, 80},
    {{L"KFIMG", L"", L""}, 1, 52},
    {{L"KFIFF", L"", L""}, 1, 111},
    {{L"KFICA", L"KFFAX", L""}, 2, 73},
    {{L"KFITG", L"KFFAX", L""}, 2, 122},
    {{L"KFJBG", L"", L""}, 1, 115},
    {{L"KFJB2", L"", L""}, 1, 183},
    {{L"KFMAC", L"", L""}, 1, 51},
    {{L"KFPCT", L"", L""}, 1, 56},
    {{L"KFMSP", L"", L""}, 1, 53},
    {{L"KFBMP", L"", L""}, 1, 14},
    {{L"KFPNM", L"", L""}, 1, 102},
    {{L"KFPCX", L"", L""}, 1, 1},
    {{L"KFPNM", L"", L""}, 1, 104},
    {{L"KFPNG", L"", L""}, 1, 75},
    {{L"KFPNM", L"", L""}, 1, 106},
    {{L"KFPSD", L"", L""}, 1, 76},
    {{L"KFRAW", L"", L""}, 1, 153},
    {{L"KFSCT", L"", L""}, 1, 250},
    {{L"KFSGI", L"", L""}, 1, 142},
    {{L"KFRAS", L"", L""}, 1, 55},
    {{L"KFTGA", L"", L""}, 1, 4},
    {{L"KFWFX", L"KFFAX", L""}, 2, 70},
    {{L"KFBMP", L"", L""}, 1, 92},
    {{L"KFBMP", L"", L""}, 1, 91},
    {{L"KFWMP", L"", L""}, 1, 170},
    {{L"KFWMF", L"", L""}, 1, 15},
    {{L"KFWPG", L"", L""}, 1, 54},
    {{L"KFXBM", L"", L""}, 1, 110},
    {{L"KFSMP", L"KFFAX", L""}, 2, 256},
    {{L"KFXPM", L"", L""}, 1, 109},
    {{L"KFXWD", L"", L""}, 1, 132},
};

// This list is independent of the catalogue, so an accepted id need not be one that is offered on
// this machine. It also differs from the ids of the file type rows: 79 is accepted, though in the
// tables above it appears only as the CCITT G4 sub-type of raw IOCA. Sub-type ids are mostly
// absent, for example 130 for CALS Type 2.
const ULONG AcceptedFileTypeFormats[kAcceptedFormatCount] = {
    1, 2, 3, 4, 5, 6, 10, 14, 15, 16, 26, 50,
    51, 52, 53, 54, 55, 56, 68, 70, 73, 75, 76, 79,
    80, 89, 90, 91, 92, 96, 99, 102, 104, 106, 108, 109,
    110, 111, 114, 115, 116, 119, 122, 132, 133, 134, 142, 146,
    153, 164, 165, 170, 250, 256,
};

#undef KV_SUBTYPES
// clang-format on

BOOL IsAcceptedFileTypeFormat(ULONG formatId) {
    // Scans the whole array by value, so the ids need no particular order and kAcceptedFormatCount
    // alone sets the bound. For 5 the loop ends at the fifth entry; 7 runs through to the end.
    for (ULONG accepted : AcceptedFileTypeFormats) {
        if (accepted == formatId) return TRUE;
    }
    return FALSE;
}
