// The type library that the module carries as TYPELIB 1, read back with
// LoadTypeLib from the module file: the library, its enumerations, the
// callback, the dual interfaces with their slots and dispids, the class and
// the shared interfaces.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <KVFrmKeep_h.h>

#include "ComInit.h"
#include "DispatchCalls.h"
#include "ModuleLoader.h"
#include "TestPaths.h"
#include "TypeLibraryReading.h"

using comsupport::ComPtr;

namespace {

// IUnknown's three slots and IDispatch's four come first.
constexpr int kDispatchSlots = 7;

// Loads the library anew for each test from the module file, by its full path, so the tests don't
// depend on the library being registered. com_ is declared before library_ and so outlives it: the
// library is released first.
class TypeLibraryTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests use library_ without
    // checking it.
    void SetUp() override { ASSERT_EQ(LoadTypeLib(ModulePath().c_str(), library_.ReleaseAndGetAddressOf()), S_OK); }

    ComInit com_;
    ComPtr<ITypeLib> library_;
};

TEST_F(TypeLibraryTest, LibraryNameVersionAndHelp) {
    TLIBATTR* attributes = nullptr;
    ASSERT_EQ(library_->GetLibAttr(&attributes), S_OK);
    EXPECT_TRUE(IsEqualGUID(attributes->guid, LIBID_KVFrmKeepLib));
    EXPECT_EQ(attributes->wMajorVerNum, 1);
    EXPECT_EQ(attributes->wMinorVerNum, 0);
    // Unregistration asks for locale 0 on Win32.
    EXPECT_EQ(attributes->lcid, 0u);
    EXPECT_EQ(attributes->syskind, SYS_WIN32);
    // The attributes belong to the library and go back through it. The checks above are EXPECTs,
    // which carry on after a failure, so this line is still reached.
    library_->ReleaseTLibAttr(attributes);

    BSTR name = nullptr;
    BSTR help = nullptr;
    // Index -1 asks for the documentation of the library itself instead of one of its types. Both
    // strings are then the caller's to free.
    ASSERT_EQ(library_->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_STREQ(name, L"KVFrmKeepLib");
    EXPECT_STREQ(help, L"KOVA Framekeep (2) Library");
    SysFreeString(name);
    SysFreeString(help);
    // The same nine that kEntries lists: three enumerations, the callback, two dual interfaces,
    // the class and two shared interfaces. A dual interface counts once, since its vtable part is
    // reached through the dispatch type and has no entry of its own. A type added to the library
    // changes this number and needs a row there.
    EXPECT_EQ(library_->GetTypeInfoCount(), 9u);
}

// What one library entry has to look like. A type flag named in neither flagsSet nor flagsClear is
// not looked at, so a row pins down just the flags that matter for its kind.
struct EntryCase {
    const wchar_t* name;
    TYPEKIND kind;
    const GUID* guid;     // nullptr: the implementer's choice
    WORD flagsSet;        // type flags that must be set
    WORD flagsClear;      // and those that must not
    const wchar_t* help;  // nullptr: not checked
};

// The dispatch part of a dual interface; its vtable part is also
// OLE-automation compatible.
const WORD kDualFlags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE;

// The dual interfaces are listed as TKIND_DISPATCH, the face a library shows for them. The two
// shared interfaces are dispatchable without being dual, so they appear as plain TKIND_INTERFACE
// entries and must have the dual flag clear. Rows may stand in any order, as they are looked up by
// name.
const EntryCase kEntries[] = {
    {L"FileSaveOptions", TKIND_ENUM, nullptr, 0, 0, nullptr},
    {L"FileTypeConstants", TKIND_ENUM, nullptr, 0, 0, nullptr},
    {L"SaveCallbackFlagsConstants", TKIND_ENUM, nullptr, 0, 0, nullptr},
    {L"IKVFrmKeepUserCallback", TKIND_INTERFACE, &IID_IKVFrmKeepUserCallback, 0,
     TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE, L"IKVFrmKeepUserCallback interface"},
    {L"IKVFrmKeep1", TKIND_DISPATCH, &IID_IKVFrmKeep1, kDualFlags, 0, L"IKVFrmKeep1 interface (deprecated)"},
    {L"IKVFrmKeep", TKIND_DISPATCH, &IID_IKVFrmKeep, kDualFlags, 0, L"IKVFrmKeep interface"},
    {L"KVFrmKeep", TKIND_COCLASS, &kClsidFilter, TYPEFLAG_FCANCREATE, 0, L"KOVA Framekeep (2)"},
    {L"IKMMCommon1", TKIND_INTERFACE, &IID_IKMMCommon1, TYPEFLAG_FDISPATCHABLE, TYPEFLAG_FDUAL, nullptr},
    {L"IKMMCommon", TKIND_INTERFACE, &IID_IKMMCommon, TYPEFLAG_FDISPATCHABLE, TYPEFLAG_FDUAL, nullptr},
};

// Finds each entry by name first, then by GUID where the row has one, and expects both ways to
// lead to the same type.
TEST_F(TypeLibraryTest, EntriesByNameAndGuid) {
    for (const EntryCase& e : kEntries) {
        // Names the entry in the message of any failure in this pass, as the checks below are the
        // same for all rows.
        SCOPED_TRACE(testing::Message() << "entry " << std::string(e.name, e.name + wcslen(e.name)));
        ComPtr<ITypeInfo> byName = TypeByName(library_.Get(), e.name);
        ASSERT_TRUE(byName);
        TypeAttributes attributes(byName.Get());
        ASSERT_TRUE(attributes);
        EXPECT_EQ(attributes->typekind, e.kind);
        // Comparing with the mask demands all of its bits, where a test for non-zero would be
        // content with one. For a dual interface the mask is 0x40 | 0x1000 = 0x1040, and a type
        // with 0x1000 alone fails.
        EXPECT_EQ(attributes->wTypeFlags & e.flagsSet, e.flagsSet);
        EXPECT_EQ(attributes->wTypeFlags & e.flagsClear, 0);
        if (e.guid) {
            EXPECT_TRUE(IsEqualGUID(attributes->guid, *e.guid));
            // Compares the pointers, not the contents: while byName holds the type, the library
            // has to answer with the very same object.
            EXPECT_EQ(TypeByGuid(library_.Get(), *e.guid).Get(), byName.Get());
        }
        if (e.help) {
            EXPECT_EQ(HelpOf(byName.Get(), MEMBERID_NIL), e.help);
        }
    }
}

// One constant of an enumeration. The value is a long because the test converts what the library
// stores to VT_I4 before comparing.
struct Enumerator {
    const wchar_t* name;
    long value;
};

// The rows of this table and of the next two follow the order of the library's members, not that
// of the values, because EnumerationTest compares row i with member i. SAVEFILE_CMP with 5 comes
// before SAVEFILE_KOVA1BIT with 26, and SAVEFILE_JFIF with 10 after both. Sorting a table breaks
// the test.
const Enumerator kFileSaveOptions[] = {
    {L"SAVE_OPTION_OVERWRITE", 1},
    {L"SAVE_OPTION_SKIP", 2},
    {L"SAVE_OPTION_USE_NEXT_NAME", 4},
    {L"SAVE_OPTION_APPLYTOALL", 8},
};

// clang-format off
const Enumerator kFileTypeConstants[] = {
    {L"SAVEFILE_CMP", 5},          {L"SAVEFILE_KOVA1BIT", 26},     {L"SAVEFILE_JFIF", 10},
    {L"SAVEFILE_CMW", 165},        {L"SAVEFILE_J2K", 164},         {L"SAVEFILE_TIF", 3},
    {L"SAVEFILE_GIF", 2},          {L"SAVEFILE_PNG", 75},          {L"SAVEFILE_CALS", 50},
    {L"SAVEFILE_CLP", 114},        {L"SAVEFILE_DICOM_GRAY", 89},   {L"SAVEFILE_DICOM_COLOR", 90},
    {L"SAVEFILE_CUT", 108},        {L"SAVEFILE_EMF", 116},         {L"SAVEFILE_EPS", 16},
    {L"SAVEFILE_EXIF", 96},        {L"SAVEFILE_FAX_G4", 68},       {L"SAVEFILE_FLC", 134},
    {L"SAVEFILE_FPX", 80},         {L"SAVEFILE_IMG", 52},          {L"SAVEFILE_IFF_ILBM", 111},
    {L"SAVEFILE_ICA_G4", 73},      {L"SAVEFILE_INTERGRAPH_RLE", 122}, {L"SAVEFILE_JBIG", 115},
    {L"SAVEFILE_MAC", 51},         {L"SAVEFILE_PCT", 56},          {L"SAVEFILE_RAWICA_G4", 79},
    {L"SAVEFILE_MSP", 53},         {L"SAVEFILE_OS2", 14},          {L"SAVEFILE_PBM_ASCII", 102},
    {L"SAVEFILE_PCX", 1},          {L"SAVEFILE_PGM_ASCII", 104},   {L"SAVEFILE_PPM_ASCII", 106},
    {L"SAVEFILE_PSD", 76},         {L"SAVEFILE_RAW", 153},         {L"SAVEFILE_SCT", 250},
    {L"SAVEFILE_SGI", 142},        {L"SAVEFILE_RAS", 55},          {L"SAVEFILE_TGA", 4},
    {L"SAVEFILE_WFX_G4", 70},      {L"SAVEFILE_BMP", 6},           {L"SAVEFILE_WIN_CUR", 92},
    {L"SAVEFILE_WIN_ICO", 91},     {L"SAVEFILE_WBMP", 170},        {L"SAVEFILE_WMF", 15},
    {L"SAVEFILE_WPG", 54},         {L"SAVEFILE_XBM", 110},         {L"SAVEFILE_SMP", 256},
    {L"SAVEFILE_XPM", 109},        {L"SAVEFILE_XWD10", 132},       {L"SAVEFILE_XWD11", 133},
};
// clang-format on

const Enumerator kSaveCallbackFlags[] = {
    {L"FRAME_OPTION_SAVE", 0},
    {L"FRAME_OPTION_SKIP", 1},
    {L"FRAME_OPTION_SKIP_AND_KEEP_NAME", 2},
};

// One enumeration to check. The label becomes part of the test's name and the wide name is what
// the library is searched for. The count has to travel along, since `members` is a bare pointer
// that no longer knows the length of its array.
struct EnumerationCase {
    const char* label;
    const wchar_t* name;
    const Enumerator* members;
    size_t count;
};

// The counts are worked out from the arrays, so a new row in a table needs no change here:
// kFileSaveOptions has four rows and gives 4.
const EnumerationCase kEnumerations[] = {
    {"FileSaveOptions", L"FileSaveOptions", kFileSaveOptions, sizeof(kFileSaveOptions) / sizeof(Enumerator)},
    {"FileTypeConstants", L"FileTypeConstants", kFileTypeConstants, sizeof(kFileTypeConstants) / sizeof(Enumerator)},
    {"SaveCallbackFlagsConstants", L"SaveCallbackFlagsConstants", kSaveCallbackFlags,
     sizeof(kSaveCallbackFlags) / sizeof(Enumerator)},
};

// Takes library_ from the one base and GetParam from the other, so every case runs with a library
// loaded for it.
class EnumerationTest : public TypeLibraryTest, public ::testing::WithParamInterface<EnumerationCase> {};

TEST_P(EnumerationTest, MembersInOrderWithTheirValues) {
    const EnumerationCase& e = GetParam();
    ComPtr<ITypeInfo> type = TypeByName(library_.Get(), e.name);
    ASSERT_TRUE(type);
    TypeAttributes attributes(type.Get());
    // Has to be fatal: the loop runs to cVars and uses the same index in e.members, so a library
    // with more members than the table would read past its end.
    ASSERT_EQ(attributes->cVars, e.count);
    for (UINT i = 0; i < attributes->cVars; ++i) {
        VARDESC* member = nullptr;
        ASSERT_EQ(type->GetVarDesc(i, &member), S_OK);
        EXPECT_EQ(NameOf(type.Get(), member->memid), e.members[i].name) << "member " << i;
        EXPECT_EQ(member->varkind, VAR_CONST);
        // Checked before use, because the conversion below reads the constant through this
        // pointer.
        ASSERT_TRUE(member->lpvarValue != nullptr);
        Variant value;
        // Brings the constant to a long whatever integer type the library stores it in, so the
        // check is on the value and not on its representation.
        ASSERT_EQ(VariantChangeType(value.Get(), member->lpvarValue, 0, VT_I4), S_OK);
        EXPECT_EQ(V_I4(value.Get()), e.members[i].value) << "member " << i;
        // Each description is given back to the type it came from, before the next one is fetched.
        type->ReleaseVarDesc(member);
    }
}

// The label replaces the running number in the test's name. GoogleTest accepts letters and digits
// there and wants each name to be unique within the suite, so a new label must keep to both.
INSTANTIATE_TEST_SUITE_P(TypeLibrary, EnumerationTest, ::testing::ValuesIn(kEnumerations),
                         [](const ::testing::TestParamInfo<EnumerationCase>& info) { return info.param.label; });

TEST_F(TypeLibraryTest, CallbackInterfaceDerivesFromIUnknown) {
    ComPtr<ITypeInfo> type = TypeByGuid(library_.Get(), IID_IKVFrmKeepUserCallback);
    ASSERT_TRUE(type);
    TypeAttributes attributes(type.Get());
    // For an interface the implemented types are its direct bases, so one entry at index 0 is the
    // whole inheritance of the callback.
    ASSERT_EQ(attributes->cImplTypes, 1);
    ComPtr<ITypeInfo> base = ImplementedType(type.Get(), 0);
    ASSERT_TRUE(base);
    EXPECT_TRUE(IsEqualGUID(GuidOf(base.Get()), IID_IUnknown));
    // Counts the interface's own methods; the three inherited from IUnknown are described by the
    // base type.
    ASSERT_EQ(attributes->cFuncs, 1);

    FunctionDescription method(type.Get(), 0);
    ASSERT_TRUE(method);
    EXPECT_EQ(static_cast<unsigned long>(method->memid), 0x60010000ul);
    EXPECT_EQ(NameOf(type.Get(), method->memid), L"SaveOptionsProc");
    EXPECT_EQ(method->invkind, INVOKE_FUNC);
    EXPECT_EQ(method->funckind, FUNC_PUREVIRTUAL);
    // The offset is in bytes: QueryInterface, AddRef and Release take slots 0 to 2, so the method
    // sits in slot 3, at byte 12 where a pointer has 4 bytes.
    EXPECT_EQ(method->oVft, 3 * static_cast<int>(sizeof(void*)));
    EXPECT_EQ(method->elemdescFunc.tdesc.vt, VT_HRESULT);
    // The whole signature is compared as one text, so direction, type and order of the parameters
    // are checked together.
    EXPECT_EQ(ParameterList(type.Get(), *method),
              L"[in, out] BSTR*, [out] SaveCallbackFlagsConstants*, [in] long, [in] VARIANT_BOOL");
}

// One member of an interface, in slot order.
struct Member {
    const wchar_t* name;
    // Shared by the get and the put row of a property, so it does not identify a row by itself;
    // `kind` tells the two apart.
    MEMBERID dispid;
    INVOKEKIND kind;
    // The complete parameter list in the form that ParameterList gives, down to commas and spaces.
    // An empty text stands for a method without parameters.
    const wchar_t* parameters;
    const wchar_t* help;  // nullptr: "property " and the name
};

const INVOKEKIND kGet = INVOKE_PROPERTYGET;
const INVOKEKIND kPut = INVOKE_PROPERTYPUT;
const INVOKEKIND kFunc = INVOKE_FUNC;

// Signatures that several rows share. They are compared as text, so a change of spelling here
// reaches all rows that use the constant.
const wchar_t kBoolOut[] = L"[out, retval] VARIANT_BOOL*";
const wchar_t kBoolIn[] = L"[in] VARIANT_BOOL";
const wchar_t kLongOut[] = L"[out, retval] long*";
const wchar_t kLongIn[] = L"[in] long";
const wchar_t kTextOut[] = L"[out, retval] BSTR*";
const wchar_t kPinLong[] = L"[in] long, [out, retval] long*";

// The position of a row is its vtable slot, so a property with get and put takes two rows and two
// slots under one dispid. Counting from slot 7, the get of FileName is in slot 8 and its put in
// slot 9. The order within a pair is part of the contract too: DialogParentWnd has its put first,
// the other pairs their get. SaveMultipage needs a help text of its own because the default would
// be built from the name, whose "page" has a small p.
const Member kKeep1Members[] = {
    {L"InputPinStreamingState", 1, kGet, kBoolOut, nullptr},
    {L"FileName", 2, kGet, kTextOut, nullptr},
    {L"FileName", 2, kPut, L"[in] BSTR", nullptr},
    {L"SupportedFileTypesCount", 3, kGet, kLongOut, nullptr},
    {L"InfoFileTypeString", 4, kGet, L"[in] long, [out, retval] BSTR*", nullptr},
    {L"InfoFileTypeFormat", 5, kGet, L"[in] long, [out, retval] FileTypeConstants*", nullptr},
    {L"InfoFileTypeBpp", 6, kGet, kPinLong, nullptr},
    {L"InfoFileTypeExt", 7, kGet, L"[in] long, [out, retval] BSTR*", nullptr},
    {L"InfoFileTypeFlags", 8, kGet, kPinLong, nullptr},
    {L"InfoFileSubTypesCount", 9, kGet, kPinLong, nullptr},
    {L"InfoFileSubTypeString", 10, kGet, L"[in] long, [in] long, [out, retval] BSTR*", nullptr},
    {L"InfoFileSubTypeFormat", 11, kGet, L"[in] long, [in] long, [out, retval] long*", nullptr},
    {L"InfoFileSubTypeFlags", 12, kGet, L"[in] long, [in] long, [out, retval] long*", nullptr},
    {L"FileTypeIndex", 13, kGet, kLongOut, nullptr},
    {L"FileTypeIndex", 13, kPut, kLongIn, nullptr},
    {L"FileTypeFormat", 14, kGet, L"[out, retval] FileTypeConstants*", nullptr},
    {L"FileTypeFormat", 14, kPut, L"[in] FileTypeConstants", nullptr},
    {L"FileSubTypeIndex", 15, kGet, kLongOut, nullptr},
    {L"FileSubTypeIndex", 15, kPut, kLongIn, nullptr},
    {L"SaveMultipage", 16, kGet, kBoolOut, L"property SaveMultiPage"},
    {L"SaveMultipage", 16, kPut, kBoolIn, L"property SaveMultiPage"},
    {L"IsQFactorSupported", 17, kGet, kBoolOut, nullptr},
    {L"QFactor", 18, kGet, kLongOut, nullptr},
    {L"QFactor", 18, kPut, kLongIn, nullptr},
    {L"BitsPerPixel", 19, kGet, kLongOut, nullptr},
    {L"BitsPerPixel", 19, kPut, kLongIn, nullptr},
    {L"IsMultipageSupported", 20, kGet, kBoolOut, nullptr},
    {L"NumberingDigits", 21, kGet, kLongOut, nullptr},
    {L"NumberingDigits", 21, kPut, kLongIn, nullptr},
    {L"PromptOverwrite", 22, kGet, kBoolOut, nullptr},
    {L"PromptOverwrite", 22, kPut, kBoolIn, nullptr},
    {L"HandleExistingFile", 23, kGet, L"[out, retval] FileSaveOptions*", nullptr},
    {L"HandleExistingFile", 23, kPut, L"[in] FileSaveOptions", nullptr},
    {L"UseTempFileName", 24, kGet, kBoolOut, nullptr},
    {L"UseTempFileName", 24, kPut, kBoolIn, nullptr},
    {L"LastErrorCode", 25, kGet, kLongOut, nullptr},
    {L"LastErrorString", 26, kGet, kTextOut, nullptr},
    {L"DialogParentWnd", 27, kPut, kLongIn, nullptr},
    {L"DialogParentWnd", 27, kGet, kLongOut, nullptr},
    {L"ResetErrorCode", 28, kFunc, L"", nullptr},
    {L"EnableMessageBoxes", 29, kGet, kBoolOut, nullptr},
    {L"EnableMessageBoxes", 29, kPut, kBoolIn, nullptr},
    {L"SaveOptionsCallback", 30, kPut, L"[in] IKVFrmKeepUserCallback*", nullptr},
};

// Holds only what IKVFrmKeep adds to IKVFrmKeep1. The dispids go on from the 30 of the base, as a
// derived interface must not use an inherited one for something else, and the slots go on after
// the 43 rows of kKeep1Members.
const Member kKeepMembers[] = {
    {L"LoopOnMultipage", 31, kGet, kBoolOut, nullptr},
    {L"LoopOnMultipage", 31, kPut, kBoolIn, nullptr},
};

// clang-format off
const Member kCommon1Members[] = {
    {L"FilterName", 1, kGet, kTextOut, L"property FilterName, returns the name of this filter"},
    {L"ExportSettings", 2, kFunc, L"[in] BSTR", L"method ExportSettings, write filter settings to INI file"},
    {L"ImportSettings", 3, kFunc, L"[in] BSTR", L"method ImportSettings, read filter settings form INI file"},
    {L"LoadSettings", 4, kFunc, L"", L"method LoadSettings, read filter settings from registry"},
    {L"CommitSettings", 5, kFunc, L"", L"method CommitSettings, write filter settings to registry"},
    {L"LoadFromMemory", 6, kFunc, L"[in] char*", L"method LoadFromMemory, read filter settings from memory buffer"},
    {L"WriteToMemory", 7, kFunc, L"[in] char*, [in, out] long*",
     L"method WriteToMemory, write filter settings to memory buffer"},
    {L"FilterState", 8, kGet, kLongOut, L"property FilterState, return the current filter state"},
    {L"InputPinsCount", 9, kGet, kLongOut, L"property InputPinsCount, number of input pins on this filter"},
    {L"OutputPinsCount", 10, kGet, kLongOut, L"property OutputPinsCount, number of output pins on this filter"},
    {L"InputPinName", 11, kGet, L"[in] long, [out, retval] BSTR*",
     L"property InputPinName, return the name of the specified input pin"},
    {L"OutputPinName", 12, kGet, L"[in] long, [out, retval] BSTR*",
     L"property OutputPinName, return the name of the specified output pin"},
    {L"IsKOVAInputPinConnected", 13, kGet, L"[in] long, [out, retval] VARIANT_BOOL*",
     L"property IsKOVAInputPinConnected, check input pin connection state"},
    {L"IsKOVAOutputPinConnected", 14, kGet, L"[in] long, [out, retval] VARIANT_BOOL*",
     L"property IsKOVAOutputPinConnected, check output pin connection state"},
    {L"InputPinStreamType", 15, kGet, kPinLong,
     L"property InputPinStreamType, check the type handled by this input pin"},
    {L"OutputPinStreamType", 16, kGet, kPinLong,
     L"property OutputPinStreamType, check the type handled by this Output pin"},
    {L"InWidth", 17, kGet, kPinLong,
     L"property InWidth, return input width for the specified input pin (video only)"},
    {L"InHeight", 18, kGet, kPinLong,
     L"property InHeight, return input height for the specified input pin (video only)"},
    {L"OutWidth", 19, kGet, kPinLong,
     L"property OutWidth, return output width for the specified output pin (video only)"},
    {L"OutHeight", 20, kGet, kPinLong,
     L"property OutHeight, return output height for the specified output pin (video only)"},
    {L"InBits", 21, kGet, kPinLong,
     L"property InBits, number of pits per pixel from the specified input pin (video only)"},
    {L"OutBits", 22, kGet, kPinLong,
     L"property OutBits, number of pits per pixel from the specified output pin (video only)"},
    {L"InChannels", 23, kGet, kPinLong,
     L"property InChannels, number of channels from the specified input pin (audio only)"},
    {L"OutChannels", 24, kGet, kPinLong,
     L"property OutChannels, number of channels from the specified output pin (audio only)"},
    {L"InBitsPerSample", 25, kGet, kPinLong,
     L"property InBitsPerSample, number of pits per audio sample (audio only)"},
    {L"OutBitsPerSample", 26, kGet, kPinLong,
     L"property OutBitsPerSample, number of pits per audio sample (audio only)"},
    {L"InSamplesPerSec", 27, kGet, kPinLong,
     L"property InSamplesPerSec, Samples Per Second from the specified input pin (audio only)"},
    {L"OutSamplesPerSec", 28, kGet, kPinLong,
     L"property OutSamplesPerSec, Samples Per Second from the specified output pin (audio only)"},
};
// clang-format on

const Member kCommonMembers[] = {
    {L"InputAspectRatioX", 29, kGet, kPinLong,
     L"property InputAspectRatioX, the X (width) part of the aspect ratio for the passed input pin"},
    {L"InputAspectRatioY", 30, kGet, kPinLong,
     L"property InputAspectRatioY, the Y (height) part of the aspect ratio for the passed input pin"},
    {L"InputPinStreamSubType", 31, kGet, L"[in] long, [out, retval] BSTR*",
     L"property InputPinStreamSubType, the stream subtype for the passed input pin"},
};

// One interface with its direct base and its own members, without the inherited ones. `dual`
// decides where the vtable description is found and which type flags are expected.
struct InterfaceCase {
    const char* label;
    const IID* iid;
    bool dual;
    const IID* base;
    const Member* members;
    size_t count;
    // Slot of the first own member, which is the number of slots inherited. It is 7 directly below
    // IDispatch, 7 + 43 = 50 for IKVFrmKeep and 7 + 28 = 35 for IKMMCommon. The cases add it up
    // from the table of the base, so a row added there moves the derived interface along.
    int firstSlot;
};

// Takes the length from the array's type at compile time. A pointer does not match the parameter,
// so passing one fails to compile instead of giving a wrong count.
template <size_t N>
constexpr size_t CountOf(const Member (&)[N]) {
    return N;
}

// clang-format off
const InterfaceCase kInterfaces[] = {
    {"IKVFrmKeep1", &IID_IKVFrmKeep1, true, &IID_IDispatch, kKeep1Members, CountOf(kKeep1Members), kDispatchSlots},
    {"IKVFrmKeep", &IID_IKVFrmKeep, true, &IID_IKVFrmKeep1, kKeepMembers, CountOf(kKeepMembers),
     kDispatchSlots + static_cast<int>(CountOf(kKeep1Members))},
    {"IKMMCommon1", &IID_IKMMCommon1, false, &IID_IDispatch, kCommon1Members, CountOf(kCommon1Members),
     kDispatchSlots},
    {"IKMMCommon", &IID_IKMMCommon, false, &IID_IKMMCommon1, kCommonMembers, CountOf(kCommonMembers),
     kDispatchSlots + static_cast<int>(CountOf(kCommon1Members))},
};
// clang-format on

class InterfaceTest : public TypeLibraryTest, public ::testing::WithParamInterface<InterfaceCase> {};

// Slot by slot, as the C++ vtable and ITypeInfo::Invoke both rely on it.
TEST_P(InterfaceTest, MembersInSlotOrder) {
    const InterfaceCase& c = GetParam();
    ComPtr<ITypeInfo> type = TypeByGuid(library_.Get(), *c.iid);
    ASSERT_TRUE(type);
    // Looking up the GUID of a dual interface gives its dispatch type, while slots, HRESULT
    // results and retval parameters are described by the vtable part. The shared interfaces are
    // not dual and are read as found.
    ComPtr<ITypeInfo> vtable = c.dual ? VtablePart(type.Get()) : type;
    ASSERT_TRUE(vtable);
    TypeAttributes attributes(vtable.Get());
    ASSERT_EQ(attributes->typekind, TKIND_INTERFACE);
    // Both parts of a dual interface carry the same IID, so this holds whichever way the type was
    // reached.
    EXPECT_TRUE(IsEqualGUID(attributes->guid, *c.iid));
    const WORD dualFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
    // Masks out the two flags and compares for equality: a dual interface must have both, the
    // others neither. Other flags are left out of the check.
    EXPECT_EQ(attributes->wTypeFlags & dualFlags, c.dual ? dualFlags : 0);
    ASSERT_EQ(attributes->cImplTypes, 1);
    // The temporary ComPtr lasts until the end of the full expression, so the plain pointer stays
    // valid while GuidOf reads it.
    EXPECT_TRUE(IsEqualGUID(GuidOf(ImplementedType(vtable.Get(), 0).Get()), *c.base)) << "the base interface";
    // Counts own members only, like the tables. It is fatal because the loop below uses one index
    // for both the functions and the rows.
    ASSERT_EQ(static_cast<size_t>(attributes->cFuncs), c.count);

    for (UINT i = 0; i < c.count; ++i) {
        const Member& m = c.members[i];
        SCOPED_TRACE(testing::Message() << "slot " << c.firstSlot + static_cast<int>(i));
        // Fetched by position and not by dispid, which is what makes the order of the rows count.
        FunctionDescription function(vtable.Get(), i);
        ASSERT_TRUE(function);
        EXPECT_EQ(function->memid, m.dispid);
        // The name is looked up by dispid, as is the help text below, so the two rows of a
        // property have to expect the same texts.
        EXPECT_EQ(NameOf(vtable.Get(), function->memid), m.name);
        EXPECT_EQ(function->invkind, m.kind);
        // Slot times pointer size: the put of LoopOnMultipage is row 1 of IKVFrmKeep, so slot 50 +
        // 1 = 51, at byte 204 with pointers of 4 bytes.
        EXPECT_EQ(function->oVft, (c.firstSlot + static_cast<int>(i)) * static_cast<int>(sizeof(void*)));
        EXPECT_EQ(function->callconv, CC_STDCALL);
        // The function itself returns HRESULT; the value a script sees is the [out, retval]
        // parameter in the list checked next.
        EXPECT_EQ(function->elemdescFunc.tdesc.vt, VT_HRESULT);
        EXPECT_EQ(ParameterList(vtable.Get(), *function), m.parameters);
        // Compared letter by letter, so a row has to repeat the library's text exactly. The
        // default begins with "property " whatever the kind: ResetErrorCode is a method and is
        // still expected to have "property ResetErrorCode".
        EXPECT_EQ(HelpOf(vtable.Get(), function->memid),
                  m.help ? std::wstring(m.help) : L"property " + std::wstring(m.name));
    }
}

INSTANTIATE_TEST_SUITE_P(TypeLibrary, InterfaceTest, ::testing::ValuesIn(kInterfaces),
                         [](const ::testing::TestParamInfo<InterfaceCase>& info) { return info.param.label; });

// Checks the interfaces the class names, in their order, and that IKVFrmKeep alone is marked as
// the default, the one that clients get when they ask for the class without naming an interface.
TEST_F(TypeLibraryTest, ClassImplementsIKVFrmKeepByDefault) {
    ComPtr<ITypeInfo> type = TypeByGuid(library_.Get(), kClsidFilter);
    ASSERT_TRUE(type);
    // Ties the constant from the library's header to the one the other tests use for the filter,
    // so both must change together.
    EXPECT_TRUE(IsEqualGUID(CLSID_KVFrmKeep, kClsidFilter)) << "the coclass is the filter's class";
    TypeAttributes attributes(type.Get());
    const struct {
        const IID* iid;
        INT flags;
    } implemented[] = {
        {&IID_IKVFrmKeep, IMPLTYPEFLAG_FDEFAULT},
        {&IID_IKVFrmKeep1, 0},
        {&IID_IKMMCommon, 0},
    };
    // Fatal, as the loop indexes the table above with the same three positions. It also means that
    // IKMMCommon1 must not have an entry of its own: it is reached as the base of IKMMCommon.
    ASSERT_EQ(attributes->cImplTypes, 3);
    for (UINT i = 0; i < 3; ++i) {
        // Starts at a value that no row expects, and ImplementedType stores -1 as well when the
        // flags can't be read, so a failed call can't pass for the 0 of a non-default interface.
        INT flags = -1;
        ComPtr<ITypeInfo> interfaceType = ImplementedType(type.Get(), i, &flags);
        ASSERT_TRUE(interfaceType) << "implemented type " << i;
        EXPECT_TRUE(IsEqualGUID(GuidOf(interfaceType.Get()), *implemented[i].iid)) << "implemented type " << i;
        EXPECT_EQ(flags, implemented[i].flags) << "implemented type " << i;
    }
}

}  // namespace
