// Every member of IKVFrmKeep, called once through the C++ vtable and once
// through IDispatch (the name looked up, then Invoke): one table of the
// state, the value put, what a read then answers and the codes on the way.
#include <memory>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "CallbackProbes.h"
#include "ComInit.h"
#include "DispatchCalls.h"
#include "InProcessKeeper.h"

using namespace known;

namespace {

// Marks a row whose getter is not tried without an out pointer. The value has no failure bit, so
// it cannot be mistaken for the E_INVALIDARG, E_POINTER or S_FALSE that the rows name there.
constexpr HRESULT kUnchecked = static_cast<HRESULT>(0x7FFFFFFF);

// The state an object is in before the member under test is touched. Prepare brings most of them
// about on a finished object. EmptyCatalogue is the exception: SetUp passes it to the constructor
// of the keeper, and Prepare does nothing for it.
enum class Given {
    Default,         // a fresh object: "Win BMP 8-bit", sub-type 0
    Named,           // "FileName" is D:\out\kept.bmp
    Running,         // "FileName" is D:\out\run.bmp and Run started a sequence
    FlagsOn,         // the five writer flags set
    FlagsOff,        // the five writer flags clear
    Cmp8,            // "KOVA CMP 8-bit (Gray)", format 5
    Jpeg8,           // "JPEG 8-bit (Gray)", sub-type 0 takes a quality factor
    Bmp1,            // "Win BMP 1-bit", no sub-types
    Bmp8Rle,         // "Win BMP 8-bit", sub-type 1
    Bmp24,           // "Win BMP 24-bit"
    Bmp32,           // "Win BMP 32-bit": no JPEG row has 32 bits
    Ico8,            // "Win Ico 8-bit", multi-page
    Jp2File,         // "JPEG 2000 24-bit", sub-type 1 ("JP2 file")
    J2kStream,       // "JPEG 2000 24-bit", sub-type 0
    FailedSave,      // a single-file save left the toolkit's code -5
    EmptyCatalogue,  // no format module at all
};

// A value as a static table can hold it: a kind, and a number or a text where the kind needs one.
// The window and the two probe objects belong to a fixture that does not exist when the table is
// built, so their kinds carry no data and MemberTest::Value puts the real thing in their place for
// each test.
struct Arg {
    enum Kind { None, Long, Bool, Text, NameOfLength, Window, NoObject, Callback, PlainObject } kind;
    long number;
    const wchar_t* text;
};

Arg Long(long value) { return {Arg::Long, value, nullptr}; }
// The number is kept as given and not turned into VARIANT_TRUE or VARIANT_FALSE. Bool(1) therefore
// reaches a setter as 1, which the "OneClears" rows depend on.
Arg Bool(VARIANT_BOOL value) { return {Arg::Bool, value, nullptr}; }
Arg Text(const wchar_t* text) { return {Arg::Text, 0, text}; }
// "D:\nnn...n.bmp" of that many characters.
Arg NameOf(long length) { return {Arg::NameOfLength, length, nullptr}; }
// As an expected value this stands in rows whose read fails, and Read compares nothing after a
// failure. In a row whose read succeeds it would become an empty VARIANT, and the type check of
// ExpectValue would fail.
const Arg kNoValue = {Arg::None, 0, nullptr};
// A null BSTR, which is not the same as Text(L""): that one allocates a string of length 0. The
// row NullFileNameRefused needs the null pointer itself to arrive at the setter.
const Arg kNullText = {Arg::Text, 0, nullptr};
const Arg kWindow = {Arg::Window, 0, nullptr};
const Arg kNoObject = {Arg::NoObject, 0, nullptr};
const Arg kCallback = {Arg::Callback, 0, nullptr};
const Arg kPlainObject = {Arg::PlainObject, 0, nullptr};

enum class Action { Read, Put, Method };
// For a put, kDirtyUnchecked does not mean that nothing is checked: the test then works out the
// expected flag from the dispid and the result. Only reads and method calls leave the flag
// untested.
enum Dirty { kDirtyUnchecked, kClean, kDirty };

// One row: an optional write through `member`, then an optional read through `readMember`. The
// makers below fill it by position, so a field added or moved here must be added or moved in each
// of them too. Two neighbours of the same type that change places would still compile.
struct MemberCase {
    const char* name;
    Given given;
    Action action;
    const wchar_t* member;
    // Has two uses: it picks the setter in VtablePut, and it is what the lookup of `member`
    // through IDispatch must answer. A renumbered member fails at the lookup, before anything is
    // invoked.
    DISPID dispid;
    Arg value;  // what is put
    // What the put or the method itself must answer. Rows of Action::Read carry S_OK here, and
    // nothing looks at it, since Write is not called for them.
    HRESULT result;
    // The read that follows (for Action::Read the call itself).
    const wchar_t* readMember;
    DISPID readDispid;
    // Read passes on as many of them as IndexCount gives for the dispid: `i` is the catalogue row
    // and `j` the sub-type within it. For the other properties both are 0 and go nowhere.
    long i, j;  // the indexes of an indexed property
    Arg expected;
    // When this is a failure, `expected` is ignored and the read counts as done once the code
    // matches.
    HRESULT readResult;
    HRESULT nullOut;  // the getter with no out pointer (vtable only)
    Dirty dirty;
};

// Makers of the rows of the table below: each fills a case in the order of its fields.
// clang-format off
MemberCase Get(const char* name, Given given, const wchar_t* member, DISPID id, Arg expected, HRESULT result,
               HRESULT nullOut = kUnchecked) {
    // With Action::Read the write half of the row stays empty, and the test goes straight to the
    // read.
    return {name, given, Action::Read, nullptr, 0, kNoValue, S_OK, member, id, 0, 0, expected, result, nullOut,
            kDirtyUnchecked};
}

// For a property with one index, `j` is written as 0 in the table and dropped on the way.
// GetAt("TypeBpp", ..., 6, kJpeg24, 0, ...) asks for the depth of row kJpeg24 and passes no second
// index.
MemberCase GetAt(const char* name, Given given, const wchar_t* member, DISPID id, long i, long j, Arg expected,
                 HRESULT result, HRESULT nullOut = kUnchecked) {
    return {name, given, Action::Read, nullptr, 0, kNoValue, S_OK, member, id, i, j, expected, result, nullOut,
            kDirtyUnchecked};
}

// The read after a put must succeed whatever the put answered, so a refused put is also checked
// for leaving the old value. CmpRefusesMinus10 expects E_INVALIDARG from the put of -10 and then
// reads the quality factor as 2.
MemberCase Put(const char* name, Given given, const wchar_t* member, DISPID id, Arg value, HRESULT result,
               const wchar_t* readMember, DISPID readId, Arg expected, Dirty dirty = kDirtyUnchecked) {
    return {name, given, Action::Put, member, id, value, result, readMember, readId, 0, 0, expected, S_OK,
            kUnchecked, dirty};
}

// A put with nothing to read back.
MemberCase PutOnly(const char* name, Given given, const wchar_t* member, DISPID id, Arg value, HRESULT result) {
    // The null `readMember` makes the test skip the read, and the read dispid of 0 keeps the later
    // check on dispid 15 from applying.
    return {name, given, Action::Put, member, id, value, result, nullptr, 0, 0, 0, kNoValue, S_OK, kUnchecked,
            kDirtyUnchecked};
}

// A method without arguments. The vtable side of Write calls ResetErrorCode for any row of this
// action and does not look at the dispid, so a row for another method needs a choice there first.
MemberCase Call(const char* name, Given given, const wchar_t* member, DISPID id, HRESULT result,
                const wchar_t* readMember, DISPID readId, Arg expected) {
    return {name, given, Action::Method, member, id, kNoValue, result, readMember, readId, 0, 0, expected, S_OK,
            kUnchecked, kDirtyUnchecked};
}
// clang-format on

const wchar_t kFileName[] = L"FileName";
const wchar_t kIndex[] = L"FileTypeIndex";
const wchar_t kFormat[] = L"FileTypeFormat";
const wchar_t kSubType[] = L"FileSubTypeIndex";
const wchar_t kQFactor[] = L"QFactor";
const wchar_t kDigits[] = L"NumberingDigits";
const wchar_t kExisting[] = L"HandleExistingFile";
const wchar_t kParent[] = L"DialogParentWnd";
const wchar_t kErrorCode[] = L"LastErrorCode";
const wchar_t kErrorString[] = L"LastErrorString";
const wchar_t kMultiPage[] = L"SaveMultipage";
const wchar_t kPrompt[] = L"PromptOverwrite";
const wchar_t kTemp[] = L"UseTempFileName";
const wchar_t kBoxes[] = L"EnableMessageBoxes";
const wchar_t kLoop[] = L"LoopOnMultipage";

// VARIANT_TRUE is -1 with all 16 bits set, so 1 is a third value, neither kTrue nor kFalse.
const VARIANT_BOOL kTrue = VARIANT_TRUE;
const VARIANT_BOOL kFalse = VARIANT_FALSE;

// clang-format off
const MemberCase kCases[] = {
    // dispid 1
    Get("StreamingWhileRunning", Given::Running, L"InputPinStreamingState", 1, Bool(kTrue), S_OK, E_INVALIDARG),
    Get("NotStreamingWhenStopped", Given::Default, L"InputPinStreamingState", 1, Bool(kFalse), S_OK),

    // dispid 2: the name is refused while a sequence is written and from
    // 260 characters on; an accepted one follows the selected type.
    Get("NoFileNameAtFirst", Given::Default, kFileName, 2, Text(L""), S_OK, S_FALSE),
    Put("FileNameGetsTheSelectedExtension", Given::Default, kFileName, 2, Text(L"D:\\out\\frame"), S_OK, kFileName, 2,
        Text(L"D:\\out\\frame.bmp"), kDirty),
    Put("FileNameOf259Characters", Given::Default, kFileName, 2, NameOf(259), S_OK, kFileName, 2, NameOf(259), kDirty),
    Put("FileNameOf260CharactersRefused", Given::Named, kFileName, 2, NameOf(260), S_FALSE, kFileName, 2,
        Text(L"D:\\out\\kept.bmp"), kClean),
    Put("FileNameRefusedWhileWriting", Given::Running, kFileName, 2, Text(L"D:\\out\\other.bmp"), S_FALSE, kFileName,
        2, Text(L"D:\\out\\run.bmp"), kClean),
    Put("NullFileNameRefused", Given::Named, kFileName, 2, kNullText, E_POINTER, kFileName, 2,
        Text(L"D:\\out\\kept.bmp"), kClean),
    Put("FileNameSelectsTheTypeOfItsExtension", Given::Default, kFileName, 2, Text(L"D:\\out\\frame.JPG"), S_OK,
        kIndex, 13, Long(kJpeg8)),
    Put("FileNameWithoutAnyCatalogue", Given::EmptyCatalogue, kFileName, 2, Text(L"D:\\out\\frame"), S_OK, kFileName,
        2, Text(L"D:\\out\\frame")),

    // dispids 3 to 12: the catalogue, every index bounded.
    Get("TypesCount", Given::Default, L"SupportedFileTypesCount", 3, Long(kRowCount), S_OK, E_INVALIDARG),
    Get("TypesCountOfAnEmptyCatalogue", Given::EmptyCatalogue, L"SupportedFileTypesCount", 3, Long(0), S_OK),
    GetAt("TypeString", Given::Default, L"InfoFileTypeString", 4, kBmp8, 0, Text(L"Win BMP 8-bit"), S_OK,
          E_INVALIDARG),
    GetAt("TypeStringPastTheLastRow", Given::Default, L"InfoFileTypeString", 4, kRowCount, 0, kNoValue, E_INVALIDARG),
    GetAt("TypeStringOfANegativeRow", Given::Default, L"InfoFileTypeString", 4, -1, 0, kNoValue, E_INVALIDARG),
    GetAt("TypeStringOfAnEmptyCatalogue", Given::EmptyCatalogue, L"InfoFileTypeString", 4, 0, 0, kNoValue,
          E_INVALIDARG),
    GetAt("TypeFormat", Given::Default, L"InfoFileTypeFormat", 5, kJpeg24, 0, Long(10), S_OK, E_INVALIDARG),
    GetAt("TypeFormatPastTheLastRow", Given::Default, L"InfoFileTypeFormat", 5, kRowCount, 0, kNoValue, E_INVALIDARG),
    GetAt("TypeBpp", Given::Default, L"InfoFileTypeBpp", 6, kJpeg24, 0, Long(24), S_OK, E_INVALIDARG),
    GetAt("TypeBppOfANegativeRow", Given::Default, L"InfoFileTypeBpp", 6, -1, 0, kNoValue, E_INVALIDARG),
    GetAt("TypeExt", Given::Default, L"InfoFileTypeExt", 7, kJpeg24, 0, Text(L".jpg"), S_OK, E_INVALIDARG),
    GetAt("TypeExtOfTheJp2Selection", Given::Jp2File, L"InfoFileTypeExt", 7, kJ2k24, 0, Text(L".jp2"), S_OK),
    GetAt("TypeExtOfAnotherJpeg2000Row", Given::Jp2File, L"InfoFileTypeExt", 7, kJ2k8, 0, Text(L".j2k"), S_OK),
    GetAt("TypeExtOfAJpeg2000Stream", Given::J2kStream, L"InfoFileTypeExt", 7, kJ2k24, 0, Text(L".j2k"), S_OK),
    GetAt("TypeExtPastTheLastRow", Given::Default, L"InfoFileTypeExt", 7, kRowCount, 0, kNoValue, E_INVALIDARG),
    GetAt("TypeFlags", Given::Default, L"InfoFileTypeFlags", 8, kJpeg24, 0, Long(10), S_OK, E_INVALIDARG),
    GetAt("TypeFlagsOfAMultiPageRow", Given::Default, L"InfoFileTypeFlags", 8, kIco8, 0, Long(4), S_OK),
    GetAt("TypeFlagsPastTheLastRow", Given::Default, L"InfoFileTypeFlags", 8, kRowCount, 0, kNoValue, E_INVALIDARG),
    GetAt("SubTypesCount", Given::Default, L"InfoFileSubTypesCount", 9, kJpeg24, 0, Long(7), S_OK, E_INVALIDARG),
    GetAt("SubTypesCountOfARowWithout", Given::Default, L"InfoFileSubTypesCount", 9, kBmp1, 0, Long(0), S_OK),
    GetAt("SubTypesCountOfANegativeRow", Given::Default, L"InfoFileSubTypesCount", 9, -1, 0, kNoValue, E_INVALIDARG),
    GetAt("SubTypeString", Given::Default, L"InfoFileSubTypeString", 10, kJpeg24, 1, Text(L"YUV 4:2:2"), S_OK,
          E_INVALIDARG),
    GetAt("SubTypeStringPastTheLast", Given::Default, L"InfoFileSubTypeString", 10, kJpeg24, 7, kNoValue,
          E_INVALIDARG),
    GetAt("SubTypeStringOfANegativeIndex", Given::Default, L"InfoFileSubTypeString", 10, kJpeg24, -1, kNoValue,
          E_INVALIDARG),
    GetAt("SubTypeStringOfARowWithout", Given::Default, L"InfoFileSubTypeString", 10, kBmp1, 0, kNoValue,
          E_INVALIDARG),
    GetAt("SubTypeStringPastTheLastRow", Given::Default, L"InfoFileSubTypeString", 10, kRowCount, 0, kNoValue,
          E_INVALIDARG),
    GetAt("SubTypeFormat", Given::Default, L"InfoFileSubTypeFormat", 11, kJpeg24, 2, Long(21), S_OK, E_INVALIDARG),
    GetAt("SubTypeFormatPastTheLast", Given::Default, L"InfoFileSubTypeFormat", 11, kJpeg24, 7, kNoValue,
          E_INVALIDARG),
    GetAt("SubTypeFlags", Given::Default, L"InfoFileSubTypeFlags", 12, kJpeg24, 3, Long(11), S_OK, E_INVALIDARG),
    GetAt("SubTypeFlagsPastTheLast", Given::Default, L"InfoFileSubTypeFlags", 12, kJ2k24, 2, kNoValue, E_INVALIDARG),

    // dispid 13: a new row resets the sub-type and brings its format,
    // depth and support flags.
    Get("TypeIndexAtFirst", Given::Default, kIndex, 13, Long(kBmp8), S_OK, E_INVALIDARG),
    Put("TypeIndexSelectsTheRow", Given::Default, kIndex, 13, Long(kJpeg24), S_OK, kIndex, 13, Long(kJpeg24)),
    Put("TypeIndexBringsTheFormat", Given::Default, kIndex, 13, Long(kJpeg24), S_OK, kFormat, 14, Long(10)),
    Put("TypeIndexBringsTheDepth", Given::Default, kIndex, 13, Long(kJpeg24), S_OK, L"BitsPerPixel", 19, Long(24)),
    Put("TypeIndexResetsTheSubType", Given::Bmp8Rle, kIndex, 13, Long(kJpeg24), S_OK, kSubType, 15, Long(0)),
    Put("TypeIndexBringsMultiPage", Given::Default, kIndex, 13, Long(kIco8), S_OK, L"IsMultipageSupported", 20,
        Bool(kTrue)),
    Put("TypeIndexSameRowKeepsTheSubType", Given::Bmp8Rle, kIndex, 13, Long(kBmp8), S_OK, kSubType, 15, Long(1)),
    Put("TypeIndexPastTheLastRow", Given::Default, kIndex, 13, Long(kRowCount), E_INVALIDARG, kIndex, 13, Long(kBmp8)),
    Put("TypeIndexNegative", Given::Default, kIndex, 13, Long(-1), E_INVALIDARG, kIndex, 13, Long(kBmp8)),
    Put("TypeIndexOfAnEmptyCatalogue", Given::EmptyCatalogue, kIndex, 13, Long(0), E_INVALIDARG, kIndex, 13, Long(0)),

    // dispid 14: the first row of the format at the depth in use.
    Get("TypeFormatAtFirst", Given::Default, kFormat, 14, Long(6), S_OK, E_INVALIDARG),
    Put("JpegAt24BitsSelectsJpeg24", Given::Bmp24, kFormat, 14, Long(10), S_OK, kIndex, 13, Long(kJpeg24)),
    Put("JpegAt24BitsTakesTheFormat", Given::Bmp24, kFormat, 14, Long(10), S_OK, kFormat, 14, Long(10)),
    Put("JpegAt32BitsChangesNoRow", Given::Bmp32, kFormat, 14, Long(10), S_OK, kIndex, 13, Long(kBmp32)),
    Put("JpegAt32BitsChangesNoFormat", Given::Bmp32, kFormat, 14, Long(10), S_OK, kFormat, 14, Long(6)),
    Put("Jbig2IsNeverChosenByFormat", Given::Default, kFormat, 14, Long(183), E_INVALIDARG, kIndex, 13, Long(kBmp8)),
    Put("AcceptedFormatWithoutARow", Given::Default, kFormat, 14, Long(79), S_OK, kFormat, 14, Long(6)),
    Put("CurrentFormatChangesNothing", Given::Bmp8Rle, kFormat, 14, Long(6), S_OK, kSubType, 15, Long(1)),
    Put("FormatOfAnEmptyCatalogue", Given::EmptyCatalogue, kFormat, 14, Long(6), S_OK, kFormat, 14, Long(0)),

    // dispid 15: only a sub-type of the selected row, whose flags follow.
    Get("SubTypeIndexAtFirst", Given::Default, kSubType, 15, Long(0), S_OK, E_INVALIDARG),
    Get("SubTypeIndexOfARowWithout", Given::Bmp1, kSubType, 15, kNoValue, E_INVALIDARG),
    Get("SubTypeIndexOfAnEmptyCatalogue", Given::EmptyCatalogue, kSubType, 15, kNoValue, E_INVALIDARG),
    Put("SubTypeIndexStored", Given::Default, kSubType, 15, Long(1), S_OK, kSubType, 15, Long(1)),
    Put("SubTypeIndexPastTheLast", Given::Default, kSubType, 15, Long(2), E_INVALIDARG, kSubType, 15, Long(0)),
    Put("SubTypeIndexNegative", Given::Default, kSubType, 15, Long(-1), E_INVALIDARG, kSubType, 15, Long(0)),
    Put("SubTypeIndexRefusedOnARowWithout", Given::Bmp1, kSubType, 15, Long(0), E_INVALIDARG, kIndex, 13, Long(kBmp1)),
    Put("SubTypeFlagsFollow", Given::Jpeg8, kSubType, 15, Long(2), S_OK, L"IsQFactorSupported", 17, Bool(kFalse)),
    Put("SubTypeKeepsTheFormat", Given::Jpeg8, kSubType, 15, Long(2), S_OK, kFormat, 14, Long(10)),

    // dispids 17 and 20: the support flags of the selection.
    Get("QFactorSupported", Given::Jpeg8, L"IsQFactorSupported", 17, Bool(kTrue), S_OK, E_INVALIDARG),
    Get("QFactorNotSupported", Given::Default, L"IsQFactorSupported", 17, Bool(kFalse), S_OK),
    Get("MultipageSupported", Given::Ico8, L"IsMultipageSupported", 20, Bool(kTrue), S_OK, E_INVALIDARG),
    Get("MultipageNotSupported", Given::Default, L"IsMultipageSupported", 20, Bool(kFalse), S_OK),

    // dispid 18: -9 to 255 while format 5 is selected, else 2 to 255.
    Get("QFactorAtFirst", Given::Default, kQFactor, 18, Long(2), S_OK, E_INVALIDARG),
    Put("CmpTakesMinus9", Given::Cmp8, kQFactor, 18, Long(-9), S_OK, kQFactor, 18, Long(-9), kDirty),
    Put("CmpRefusesMinus10", Given::Cmp8, kQFactor, 18, Long(-10), E_INVALIDARG, kQFactor, 18, Long(2), kClean),
    Put("CmpTakes255", Given::Cmp8, kQFactor, 18, Long(255), S_OK, kQFactor, 18, Long(255), kDirty),
    Put("CmpRefuses256", Given::Cmp8, kQFactor, 18, Long(256), E_INVALIDARG, kQFactor, 18, Long(2), kClean),
    Put("BmpRefusesMinus9", Given::Default, kQFactor, 18, Long(-9), E_INVALIDARG, kQFactor, 18, Long(2), kClean),
    Put("BmpRefuses1", Given::Default, kQFactor, 18, Long(1), E_INVALIDARG, kQFactor, 18, Long(2), kClean),
    Put("BmpTakes2", Given::Default, kQFactor, 18, Long(2), S_OK, kQFactor, 18, Long(2), kDirty),
    Put("BmpTakes255", Given::Default, kQFactor, 18, Long(255), S_OK, kQFactor, 18, Long(255), kDirty),
    Put("BmpRefuses256", Given::Default, kQFactor, 18, Long(256), E_INVALIDARG, kQFactor, 18, Long(2), kClean),

    // dispid 19: any depth is stored.
    Get("BitsPerPixelAtFirst", Given::Default, L"BitsPerPixel", 19, Long(8), S_OK, E_INVALIDARG),
    Put("BitsPerPixelUnchecked", Given::Default, L"BitsPerPixel", 19, Long(13), S_OK, L"BitsPerPixel", 19, Long(13),
        kDirty),

    // dispid 21: 0 to 10, compared without sign.
    Get("DigitsAtFirst", Given::Default, kDigits, 21, Long(5), S_OK, E_INVALIDARG),
    Put("DigitsZero", Given::Default, kDigits, 21, Long(0), S_OK, kDigits, 21, Long(0)),
    Put("DigitsTen", Given::Default, kDigits, 21, Long(10), S_OK, kDigits, 21, Long(10)),
    Put("DigitsElevenRefused", Given::Default, kDigits, 21, Long(11), S_FALSE, kDigits, 21, Long(5)),
    Put("DigitsNegativeRefused", Given::Default, kDigits, 21, Long(-1), S_FALSE, kDigits, 21, Long(5)),

    // dispid 23: the three policies are stored; any other value would write
    // over existing files and is refused.
    Get("ExistingFileAtFirst", Given::Default, kExisting, 23, Long(4), S_OK, E_INVALIDARG),
    Put("ExistingFileOverwrite", Given::Default, kExisting, 23, Long(1), S_OK, kExisting, 23, Long(1)),
    Put("ExistingFileSkip", Given::Default, kExisting, 23, Long(2), S_OK, kExisting, 23, Long(2)),
    Put("ExistingFileApplyToAllRefused", Given::Default, kExisting, 23, Long(8), E_INVALIDARG, kExisting, 23, Long(4)),
    Put("ExistingFileZeroRefused", Given::Default, kExisting, 23, Long(0), E_INVALIDARG, kExisting, 23, Long(4)),
    Put("ExistingFileThreeRefused", Given::Default, kExisting, 23, Long(3), E_INVALIDARG, kExisting, 23, Long(4)),
    Put("ExistingFileNextNameForAllRefused", Given::Default, kExisting, 23, Long(12), E_INVALIDARG, kExisting, 23,
        Long(4)),
    Put("ExistingFileNegativeRefused", Given::Default, kExisting, 23, Long(-1), E_INVALIDARG, kExisting, 23, Long(4)),
    Put("ExistingFileLargestRefused", Given::Default, kExisting, 23, Long(0x7FFFFFFF), E_INVALIDARG, kExisting, 23,
        Long(4)),

    // The five writer flags: only VARIANT_TRUE sets one.
    Get("MultiPageReads", Given::FlagsOn, kMultiPage, 16, Bool(kTrue), S_OK, E_INVALIDARG),
    Put("MultiPageTrue", Given::FlagsOff, kMultiPage, 16, Bool(kTrue), S_OK, kMultiPage, 16, Bool(kTrue), kDirty),
    Put("MultiPageOneClears", Given::FlagsOn, kMultiPage, 16, Bool(1), S_OK, kMultiPage, 16, Bool(kFalse)),
    Get("PromptReads", Given::FlagsOn, kPrompt, 22, Bool(kTrue), S_OK, E_INVALIDARG),
    Put("PromptTrue", Given::FlagsOff, kPrompt, 22, Bool(kTrue), S_OK, kPrompt, 22, Bool(kTrue)),
    Put("PromptOneClears", Given::FlagsOn, kPrompt, 22, Bool(1), S_OK, kPrompt, 22, Bool(kFalse)),
    Get("TempNameReads", Given::FlagsOn, kTemp, 24, Bool(kTrue), S_OK, E_INVALIDARG),
    Put("TempNameTrue", Given::FlagsOff, kTemp, 24, Bool(kTrue), S_OK, kTemp, 24, Bool(kTrue)),
    Put("TempNameOneClears", Given::FlagsOn, kTemp, 24, Bool(1), S_OK, kTemp, 24, Bool(kFalse)),
    Get("BoxesRead", Given::FlagsOn, kBoxes, 29, Bool(kTrue), S_OK, E_POINTER),
    Put("BoxesTrue", Given::FlagsOff, kBoxes, 29, Bool(kTrue), S_OK, kBoxes, 29, Bool(kTrue)),
    Put("BoxesOneClears", Given::FlagsOn, kBoxes, 29, Bool(1), S_OK, kBoxes, 29, Bool(kFalse)),
    Get("LoopReads", Given::FlagsOn, kLoop, 31, Bool(kTrue), S_OK, E_INVALIDARG),
    Put("LoopTrue", Given::FlagsOff, kLoop, 31, Bool(kTrue), S_OK, kLoop, 31, Bool(kTrue)),
    Put("LoopOneClears", Given::FlagsOn, kLoop, 31, Bool(1), S_OK, kLoop, 31, Bool(kFalse)),

    // dispids 25, 26 and 28: the last toolkit result and its text.
    Get("ErrorCodeAtFirst", Given::Default, kErrorCode, 25, Long(1), S_OK, E_INVALIDARG),
    Get("ErrorStringAtFirst", Given::Default, kErrorString, 26, Text(L"SUCCESS"), S_OK, E_INVALIDARG),
    Get("ErrorCodeOfAFailedSave", Given::FailedSave, kErrorCode, 25, Long(-5), S_OK),
    Get("ErrorStringOfAFailedSave", Given::FailedSave, kErrorString, 26, Text(L"KOVA Error: Error writing file"),
        S_OK),
    Call("ResetClearsTheCode", Given::FailedSave, L"ResetErrorCode", 28, S_OK, kErrorCode, 25, Long(1)),
    Call("ResetClearsTheString", Given::FailedSave, L"ResetErrorCode", 28, S_OK, kErrorString, 26, Text(L"SUCCESS")),

    // dispid 27: the value stays stored even when it names no window.
    Get("ParentAtFirst", Given::Default, kParent, 27, Long(0), S_OK, E_POINTER),
    Put("ParentThatIsNoWindow", Given::Default, kParent, 27, Long(12345), E_INVALIDARG, kParent, 27, Long(12345)),
    Put("ParentWindow", Given::Default, kParent, 27, kWindow, S_OK, kParent, 27, kWindow),

    // dispid 30: what is held is asked for the callback interface.
    PutOnly("NoCallbackToRemove", Given::Default, L"SaveOptionsCallback", 30, kNoObject, E_POINTER),
    PutOnly("CallbackInstalled", Given::Default, L"SaveOptionsCallback", 30, kCallback, S_OK),
    PutOnly("ObjectWithoutTheCallback", Given::Default, L"SaveOptionsCallback", 30, kPlainObject, E_NOINTERFACE),
};
// clang-format on

enum class Door { Vtable, Dispatch };

// How many indexes the getter of a dispid takes: one for the properties of a catalogue row, two
// for those of a sub-type, none for the rest. So 8 gives 1, 11 gives 2 and 13 gives 0. A new
// indexed property must be added here, or the dispatch side would call it without its index.
int IndexCount(DISPID id) { return id >= 4 && id <= 9 ? 1 : (id >= 10 && id <= 12 ? 2 : 0); }

// The overloads give a value read through the vtable the VARIANT type that the same property has
// through IDispatch. One ExpectValue can then judge both doors, type included.
void Store(long value, VARIANT* out) {
    V_VT(out) = VT_I4;
    V_I4(out) = value;
}
void Store(VARIANT_BOOL value, VARIANT* out) {
    V_VT(out) = VT_BOOL;
    V_BOOL(out) = value;
}
// The pointer goes into the VARIANT without a copy, so the string that the getter allocated is
// freed when that VARIANT is cleared. The caller must not free it as well.
void Store(BSTR value, VARIANT* out) {
    V_VT(out) = VT_BSTR;
    V_BSTR(out) = value;
}
// Automation hands out enumerations as VT_I4. The overloads for the two enumeration types are
// needed because such a value fits neither the long nor the VARIANT_BOOL version without a
// conversion, and the call in ReadInto would not compile.
void Store(FileTypeConstants value, VARIANT* out) { Store(static_cast<long>(value), out); }
void Store(FileSaveOptions value, VARIANT* out) { Store(static_cast<long>(value), out); }

// Calls one getter with a local variable or with a null pointer, and stores the value only after a
// success. T must be the exact type that the getter writes, since it also selects the Store
// overload.
template <class T, class Getter>
HRESULT ReadInto(bool nullOut, VARIANT* out, Getter getter) {
    T value{};
    const HRESULT hr = getter(nullOut ? nullptr : &value);
    // Success alone is not enough of a test here: get_FileName answers a null out pointer with
    // S_FALSE, which SUCCEEDED accepts. In that mode the test passes a null `out` too, and Store
    // would write through it.
    if (!nullOut && SUCCEEDED(hr)) Store(value, out);
    return hr;
}

// A getter called through the vtable, its value as IDispatch hands it out.
HRESULT VtableRead(IKVFrmKeep* k, DISPID id, long i, long j, bool nullOut, VARIANT* out) {
    using B = VARIANT_BOOL;
    // clang-format off
    switch (id) {
    // Each case names the out type of its getter. Dispids 28 and 30 have no case, as the first is
    // a method and the second is only ever put in the table.
    case 1: return ReadInto<B>(nullOut, out, [&](B* p) { return k->get_InputPinStreamingState(p); });
    case 2: return ReadInto<BSTR>(nullOut, out, [&](BSTR* p) { return k->get_FileName(p); });
    case 3: return ReadInto<long>(nullOut, out, [&](long* p) { return k->get_SupportedFileTypesCount(p); });
    case 4: return ReadInto<BSTR>(nullOut, out, [&](BSTR* p) { return k->get_InfoFileTypeString(i, p); });
    // The getter wants a pointer to the enumeration, so T cannot be long here. The Store overload
    // turns the value into a VT_I4 afterwards.
    case 5:
        return ReadInto<FileTypeConstants>(nullOut, out,
                                           [&](FileTypeConstants* p) { return k->get_InfoFileTypeFormat(i, p); });
    case 6: return ReadInto<long>(nullOut, out, [&](long* p) { return k->get_InfoFileTypeBpp(i, p); });
    case 7: return ReadInto<BSTR>(nullOut, out, [&](BSTR* p) { return k->get_InfoFileTypeExt(i, p); });
    case 8: return ReadInto<long>(nullOut, out, [&](long* p) { return k->get_InfoFileTypeFlags(i, p); });
    case 9: return ReadInto<long>(nullOut, out, [&](long* p) { return k->get_InfoFileSubTypesCount(i, p); });
    // The row comes first and the sub-type second, the same order in which Read collects the
    // arguments for IDispatch.
    case 10: return ReadInto<BSTR>(nullOut, out, [&](BSTR* p) { return k->get_InfoFileSubTypeString(i, j, p); });
    case 11: return ReadInto<long>(nullOut, out, [&](long* p) { return k->get_InfoFileSubTypeFormat(i, j, p); });
    case 12: return ReadInto<long>(nullOut, out, [&](long* p) { return k->get_InfoFileSubTypeFlags(i, j, p); });
    case 13: return ReadInto<long>(nullOut, out, [&](long* p) { return k->get_FileTypeIndex(p); });
    case 14:
        return ReadInto<FileTypeConstants>(nullOut, out, [&](FileTypeConstants* p) { return k->get_FileTypeFormat(p); });
    case 15: return ReadInto<long>(nullOut, out, [&](long* p) { return k->get_FileSubTypeIndex(p); });
    case 16: return ReadInto<B>(nullOut, out, [&](B* p) { return k->get_SaveMultipage(p); });
    case 17: return ReadInto<B>(nullOut, out, [&](B* p) { return k->get_IsQFactorSupported(p); });
    case 18: return ReadInto<long>(nullOut, out, [&](long* p) { return k->get_QFactor(p); });
    case 19: return ReadInto<long>(nullOut, out, [&](long* p) { return k->get_BitsPerPixel(p); });
    case 20: return ReadInto<B>(nullOut, out, [&](B* p) { return k->get_IsMultipageSupported(p); });
    case 21: return ReadInto<long>(nullOut, out, [&](long* p) { return k->get_NumberingDigits(p); });
    case 22: return ReadInto<B>(nullOut, out, [&](B* p) { return k->get_PromptOverwrite(p); });
    case 23:
        return ReadInto<FileSaveOptions>(nullOut, out, [&](FileSaveOptions* p) { return k->get_HandleExistingFile(p); });
    case 24: return ReadInto<B>(nullOut, out, [&](B* p) { return k->get_UseTempFileName(p); });
    case 25: return ReadInto<long>(nullOut, out, [&](long* p) { return k->get_LastErrorCode(p); });
    case 26: return ReadInto<BSTR>(nullOut, out, [&](BSTR* p) { return k->get_LastErrorString(p); });
    case 27: return ReadInto<long>(nullOut, out, [&](long* p) { return k->get_DialogParentWnd(p); });
    case 29: return ReadInto<B>(nullOut, out, [&](B* p) { return k->get_EnableMessageBoxes(p); });
    case 31: return ReadInto<B>(nullOut, out, [&](B* p) { return k->get_LoopOnMultipage(p); });
    // ADD_FAILURE marks the test as failed whatever the row expects. Without it a row with a wrong
    // dispid could pass by expecting the returned code.
    default: ADD_FAILURE() << "no getter of dispid " << id; return E_NOTIMPL;
    }
    // clang-format on
}

// Takes the union member that belongs to the setter and does not look at the type of the VARIANT.
// The kind of a row's value must therefore fit its dispid: Bool for a flag, Text or NameOf for the
// file name, one of the objects for the callback, and a number or the window for the rest.
HRESULT VtablePut(IKVFrmKeep* k, DISPID id, const VARIANT& v) {
    // clang-format off
    switch (id) {
    // The BSTR is passed on as it is, so kNullText arrives as a null pointer.
    case 2: return k->put_FileName(V_BSTR(&v));
    case 13: return k->put_FileTypeIndex(V_I4(&v));
    case 14: return k->put_FileTypeFormat(static_cast<FileTypeConstants>(V_I4(&v)));
    case 15: return k->put_FileSubTypeIndex(V_I4(&v));
    case 16: return k->put_SaveMultipage(V_BOOL(&v));
    case 18: return k->put_QFactor(V_I4(&v));
    case 19: return k->put_BitsPerPixel(V_I4(&v));
    case 21: return k->put_NumberingDigits(V_I4(&v));
    case 22: return k->put_PromptOverwrite(V_BOOL(&v));
    case 23: return k->put_HandleExistingFile(static_cast<FileSaveOptions>(V_I4(&v)));
    case 24: return k->put_UseTempFileName(V_BOOL(&v));
    case 27: return k->put_DialogParentWnd(V_I4(&v));
    case 29: return k->put_EnableMessageBoxes(V_BOOL(&v));
    // The object as it was handed in, whatever it is.
    case 30: return k->put_SaveOptionsCallback(reinterpret_cast<IKVFrmKeepUserCallback*>(V_UNKNOWN(&v)));
    case 31: return k->put_LoopOnMultipage(V_BOOL(&v));
    default: ADD_FAILURE() << "no setter of dispid " << id; return E_NOTIMPL;
    }
    // clang-format on
}

// The owner window and the callback are not settings of the stored set.
bool PutsAStoredSetting(DISPID id) { return id != 27 && id != 30; }

// The drive takes 3 characters and the extension 4, so 259 gives 252 times "n" and 260 gives 253.
// The length must be at least 7, as a smaller one turns into a huge count when it becomes
// unsigned. The name ends in the extension of the default row, so an accepted name reads back
// unchanged.
std::wstring NameOfLength(long length) { return L"D:\\" + std::wstring(length - 7, L'n') + L".bmp"; }

// Runs one row of the table through one door on an object of its own. SetUp builds the object and
// its state, the test body writes, reads and checks, and TearDown checks that the object let go of
// what it was handed. Since no object is shared, the rows may stand in any order.
class MemberTest : public ::testing::TestWithParam<std::tuple<MemberCase, Door>> {
protected:
    void SetUp() override {
        const MemberCase& c = Case();
        // The catalogue is settled when the keeper is built, so this one state cannot wait for
        // Prepare.
        if (c.given == Given::EmptyCatalogue) {
            keeper_.reset(new InProcessKeeper({}));
        } else {
            keeper_.reset(new InProcessKeeper());
        }
        // These are fatal so that neither Prepare nor the test body goes through a null interface
        // pointer. GoogleTest still calls TearDown after such a failure.
        ASSERT_TRUE(keeper_->Created());
        ASSERT_TRUE(keeper_->Automation() && keeper_->Dispatch() && keeper_->Filter() && keeper_->Persist());
        if (c.given != Given::EmptyCatalogue) {
            // The macro is needed because an ASSERT inside a helper leaves only that helper.
            // Without it SetUp would go on with row numbers that mean something else. The check is
            // left out for the empty catalogue, which has none of these rows.
            ASSERT_NO_FATAL_FAILURE(ExpectKnownCatalogue());
        }
        // A child of HWND_MESSAGE is a real window that never shows on the screen. The
        // ParentWindow row needs a handle that names a window, unlike the 12345 of the row before
        // it.
        window_ = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window_ != nullptr);
        ASSERT_NO_FATAL_FAILURE(Prepare(c.given));
        // Only what the case itself does counts for the dirty flag.
        keeper_->Object()->SetDirty(FALSE);
    }

    void TearDown() override {
        // The keeper goes first: the reference counts below mean something only after the filter
        // has released what it held, and the window that a row made its owner should outlive it.
        // The handle is tested because a SetUp that failed early never created the window.
        keeper_.reset();
        if (window_) DestroyWindow(window_);
        // The probe is a member of the fixture and keeps one reference of its own, so 1 means that
        // nobody else holds it. A higher count is a reference that the filter never released.
        EXPECT_EQ(callback_.References(), 1) << "the filter's release lets go of the callback";
        // This object was refused with E_NOINTERFACE, and the refusal must not leave a reference
        // behind.
        EXPECT_EQ(plain_.References(), 1);
    }

    static const MemberCase& Case() { return std::get<0>(GetParam()); }
    static Door TheDoor() { return std::get<1>(GetParam()); }

    // The table speaks of rows by the constants of `known`, and the constants are only positions.
    // Tying a position to a name here makes a reordered catalogue fail with the row's number in
    // the message, instead of as many puzzling differences in the values.
    void ExpectKnownCatalogue() {
        const struct {
            LONG row;
            const wchar_t* name;
            // clang-format off
        } rows[] = {{kCmp8, L"KOVA CMP 8-bit (Gray)"}, {kJpeg8, L"JPEG 8-bit (Gray)"}, {kJpeg24, L"JPEG 24-bit"},
                    {kJ2k8, L"JPEG 2000 8-bit (Gray)"}, {kJ2k24, L"JPEG 2000 24-bit"}, {kBmp1, L"Win BMP 1-bit"},
                    {kBmp8, L"Win BMP 8-bit"}, {kBmp24, L"Win BMP 24-bit"}, {kBmp32, L"Win BMP 32-bit"},
                    {kJbig2, L"JBIG2"}, {kIco8, L"Win Ico 8-bit"}};
        // clang-format on
        ASSERT_EQ(FormatCatalogue::RowCount(), kRowCount);
        // The count has been compared by a fatal check before this loop, so a catalogue that lost
        // rows stops the test before an entry is fetched and dereferenced.
        for (const auto& r : rows) ASSERT_STREQ(FormatCatalogue::Row(r.row)->name, r.name) << "row " << r.row;
    }

    // Sets the state on the object itself and not through the automation members, so that a fault
    // in one setter does not spoil the rows of the others. Any dirty mark this leaves is cleared
    // by SetUp afterwards.
    void Prepare(Given given) {
        CKVFrmKeep* object = keeper_->Object();
        WriterSettings& settings = object->Settings();
        // clang-format off
        switch (given) {
        case Given::Default:
        case Given::EmptyCatalogue: break;
        case Given::Named: ASSERT_EQ(object->StoreFileName(L"D:\\out\\kept.bmp"), S_OK); break;
        case Given::Running:
            // The name has to go in before Run: while a sequence is written a put of the name is
            // refused, as FileNameRefusedWhileWriting shows.
            ASSERT_EQ(object->StoreFileName(L"D:\\out\\run.bmp"), S_OK);
            ASSERT_EQ(keeper_->Filter()->Run(0), S_OK);
            // Makes sure that the state was really reached. Otherwise the rows for a running
            // filter would fail later and seem to blame the file name.
            ASSERT_TRUE(object->IsWritingActive());
            break;
        case Given::FlagsOn:
        case Given::FlagsOff: {
            // The fields hold a plain 1, while the getters must answer VARIANT_TRUE, which is -1.
            // The "Reads" rows cover that translation because this state goes round the setters.
            const LONG flag = given == Given::FlagsOn ? 1 : 0;
            settings.enableMultiPageFile = settings.promptToOverWrite = settings.useTempFileName = flag;
            settings.enableMessageBoxes = settings.enableLoopMultiPageFile = flag;
            break;
        }
        case Given::Cmp8: keeper_->Select(kCmp8); break;
        case Given::Jpeg8: keeper_->Select(kJpeg8); break;
        case Given::Bmp1: keeper_->Select(kBmp1); break;
        // The second argument is the sub-type. It must not be 0 here: TypeIndexResetsTheSubType
        // expects 0 after the change of row, and starting from 0 it would pass without any reset.
        case Given::Bmp8Rle: keeper_->Select(kBmp8, 1); break;
        case Given::Bmp24: keeper_->Select(kBmp24); break;
        // No JPEG row has this depth, so the put of format 10 finds nothing to select. The rows
        // JpegAt32Bits... then expect S_OK with row and format as they were.
        case Given::Bmp32: keeper_->Select(kBmp32); break;
        case Given::Ico8: keeper_->Select(kIco8); break;
        case Given::Jp2File: keeper_->Select(kJ2k24, 1); break;
        case Given::J2kStream: keeper_->Select(kJ2k24, 0); break;
        case Given::FailedSave: {
            // The save stops at the toolkit's JPEG 2000 defaults.
            if (!keeper_->FailToolkitCall("K_GetDefaultJ2KOptions", -5, 1)) {
                // The skip returns from Prepare only, and SetUp runs on to its end. GoogleTest
                // then leaves out the test body, so the row is reported as skipped and not as
                // failed.
                GTEST_SKIP() << "no toolkit with test hooks is bound";
            }
            BYTE frame[4] = {};
            // The caller of the save sees the general E_FAIL. The toolkit's own -5 stays in the
            // object, where LastErrorCode and LastErrorString pick it up.
            ASSERT_EQ(object->SaveFrame(frame, sizeof(frame), 0), E_FAIL);
            break;
        }
        }
        // clang-format on
    }

    // Makes a new Variant at each call, both for the value put and for the value expected. As
    // kWindow means the same window both times, ParentWindow can compare what it reads with what
    // it put.
    Variant Value(const Arg& arg) {
        // clang-format off
        switch (arg.kind) {
        case Arg::Long: return Variant::Long(arg.number);
        // The cast goes back to 16 bits, which keeps -1, 0 and 1 as they were.
        case Arg::Bool: return Variant::Bool(static_cast<VARIANT_BOOL>(arg.number));
        case Arg::Text: return Variant::String(arg.text ? SysAllocString(arg.text) : nullptr);
        case Arg::NameOfLength: return Variant::String(SysAllocString(NameOfLength(arg.number).c_str()));
        // Windows uses only the low 32 bits of a window handle, also in a 64-bit process, so the
        // cast to long loses nothing and the value fits the property.
        case Arg::Window: return Variant::Long(static_cast<long>(reinterpret_cast<LONG_PTR>(window_)));
        case Arg::NoObject: return Variant::Object(nullptr);
        // The fixture's own probe and not a new object, so that TearDown can count its references.
        case Arg::Callback: return Variant::Object(&callback_);
        case Arg::PlainObject: return Variant::Object(&plain_);
        case Arg::None: break;
        }
        // clang-format on
        return Variant();
    }

    void ExpectValue(const Arg& expected, const VARIANT& actual) {
        Variant want = Value(expected);
        // The type must match before a union member is read, which is why this one is fatal. It
        // also catches a getter that answers the right number under another type, such as a flag
        // that comes back as VT_I4.
        ASSERT_EQ(V_VT(&actual), V_VT(want.Get()));
        // clang-format off
        switch (V_VT(&actual)) {
        case VT_I4: EXPECT_EQ(V_I4(&actual), V_I4(want.Get())); break;
        case VT_BOOL: EXPECT_EQ(V_BOOL(&actual), V_BOOL(want.Get())); break;
        case VT_BSTR:
            // The lengths come from the BSTRs themselves, so characters after an embedded null
            // would be compared as well. A null BSTR has length 0 and passes as an empty text.
            EXPECT_EQ(std::wstring(V_BSTR(&actual), SysStringLen(V_BSTR(&actual))),
                      std::wstring(V_BSTR(want.Get()), SysStringLen(V_BSTR(want.Get()))));
            break;
        default: ADD_FAILURE() << "unexpected type " << V_VT(&actual);
        }
        // clang-format on
    }

    // The member's own result through the door in use.
    void Write(const MemberCase& c) {
        // Kept in a local variable because both doors work on pointers into it, and it has to live
        // until the call returns.
        Variant value = Value(c.value);
        if (TheDoor() == Door::Vtable) {
            IKVFrmKeep* k = keeper_->Automation();
            // A method row takes no argument, and its `value` is the empty Variant that nobody
            // reads.
            EXPECT_EQ(c.action == Action::Method ? k->ResetErrorCode() : VtablePut(k, c.dispid, *value), c.result);
            return;
        }
        DISPID id = DISPID_UNKNOWN;
        // The name is resolved as a late-bound host would do it. A wrong dispid has to stop the
        // row here, since the Invoke below would otherwise change a different member.
        ASSERT_EQ(IdOfName(keeper_->Dispatch(), c.member, &id), S_OK);
        ASSERT_EQ(id, c.dispid);
        // A method gets an empty list and a put gets its one value. The list holds pointers only,
        // so `value` above must stay alive.
        const std::vector<const VARIANT*> arguments =
            c.action == Action::Method ? std::vector<const VARIANT*>{} : std::vector<const VARIANT*>{&*value};
        // The callback, too, is set by a plain property put and not by DISPATCH_PROPERTYPUTREF.
        const WORD flags = c.action == Action::Method ? DISPATCH_METHOD : DISPATCH_PROPERTYPUT;
        ExpectDispatchResult(InvokeMember(keeper_->Dispatch(), id, flags, arguments, nullptr), c.result);
    }

    // Fetches the value through the door in use and compares it when the read is meant to succeed.
    // Both doors fill the same VARIANT, so the comparison does not depend on which one was taken.
    void Read(const MemberCase& c) {
        Variant result;
        if (TheDoor() == Door::Vtable) {
            EXPECT_EQ(VtableRead(keeper_->Automation(), c.readDispid, c.i, c.j, false, result.Get()), c.readResult);
        } else {
            DISPID id = DISPID_UNKNOWN;
            ASSERT_EQ(IdOfName(keeper_->Dispatch(), c.readMember, &id), S_OK);
            ASSERT_EQ(id, c.readDispid);
            // Both indexes are made for every row, and the list below takes only those the
            // property declares. They are locals of this block because the list points to them.
            Variant i = Variant::Long(c.i);
            Variant j = Variant::Long(c.j);
            std::vector<const VARIANT*> arguments;
            // The row index is added before the sub-type index. Dispid 10 gets both, dispid 7 only
            // the first, and dispid 13 an empty list.
            if (IndexCount(id) >= 1) arguments.push_back(&*i);
            if (IndexCount(id) == 2) arguments.push_back(&*j);
            ExpectDispatchResult(InvokeMember(keeper_->Dispatch(), id, DISPATCH_PROPERTYGET, arguments, result.Get()),
                                 c.readResult);
        }
        if (SUCCEEDED(c.readResult)) ExpectValue(c.expected, *result);
    }

    // A pointer, because the constructor to use depends on the row and because TearDown must be
    // able to end the object while the window and the probes still exist.
    std::unique_ptr<InProcessKeeper> keeper_;
    HWND window_ = nullptr;
    CallbackProbe callback_;
    PlainProbe plain_;
    // Declared last, so it is the first member to be destroyed. That is harmless only because the
    // keeper is made in SetUp and dropped in TearDown, both within the lifetime of this member.
    ComInit com_;
};

// The order matters: the write comes first, then the read that shows its effect, then the extra
// calls of the vtable door, and the dirty flag at the end. The reads in between must not set that
// flag, so a getter with such a side effect would show up in the rows that expect a clean object.
TEST_P(MemberTest, AnswersAsTheTableSays) {
    const MemberCase& c = Case();
    if (c.action != Action::Read) {
        ASSERT_NO_FATAL_FAILURE(Write(c));
    }
    // PutOnly rows have no name here, as the table has nothing to read back for the callback.
    if (c.readMember) {
        ASSERT_NO_FATAL_FAILURE(Read(c));
    }
    // Applies to the rows where the selection has no sub-types or the catalogue is empty. ReadInto
    // cannot show this, as it reads into a local variable and drops it on a failure, so the getter
    // is called once more with a value that must survive.
    if (TheDoor() == Door::Vtable && c.readDispid == 15 && FAILED(c.readResult)) {
        long kept = 77;
        EXPECT_EQ(keeper_->Automation()->get_FileSubTypeIndex(&kept), c.readResult);
        EXPECT_EQ(kept, 77) << "the settings page relies on a refused read leaving the value";
    }
    // Only the vtable can pass a null out pointer to the getter. The VARIANT may be null as well,
    // since ReadInto stores nothing in this mode.
    if (TheDoor() == Door::Vtable && c.nullOut != kUnchecked) {
        EXPECT_EQ(VtableRead(keeper_->Automation(), c.readDispid, c.i, c.j, true, nullptr), c.nullOut)
            << "with no out pointer";
    }
    // A host that saves only dirty objects must see every setting that
    // changed: a put of a stored setting that succeeds marks the object.
    Dirty dirty = c.dirty;
    // Rows that name no flag get it from the result. The test is for S_OK and not for SUCCEEDED
    // because S_FALSE means refused: DigitsElevenRefused must stay clean. ParentWindow succeeds
    // and stays clean too, as dispid 27 is no stored setting, while
    // TypeIndexSameRowKeepsTheSubType must be dirty although it puts the value already there.
    if (dirty == kDirtyUnchecked && c.action == Action::Put) {
        dirty = PutsAStoredSetting(c.dispid) && c.result == S_OK ? kDirty : kClean;
    }
    // IsDirty answers S_OK for changed and S_FALSE for unchanged. Both are success codes, so the
    // exact value has to be compared.
    if (dirty != kDirtyUnchecked) {
        EXPECT_EQ(keeper_->Persist()->IsDirty(), dirty == kDirty ? S_OK : S_FALSE) << "the stream's dirty flag";
    }
}

// Each row is paired with each door, and every pair gets a fixture of its own. A new row in the
// table is therefore tested both ways without further work.
INSTANTIATE_TEST_SUITE_P(Automation, MemberTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Door::Vtable, Door::Dispatch)),
                         [](const ::testing::TestParamInfo<std::tuple<MemberCase, Door>>& info) {
                             // GoogleTest wants these names unique and made of letters, digits and
                             // underscores, so the name of a row must keep to that. DigitsTen
                             // becomes DigitsTen_Vtable and DigitsTen_Dispatch.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Door::Vtable ? "_Vtable" : "_Dispatch");
                         });

}  // namespace
