// The fixed list of output file types, the toolkit format modules that each
// toolkit format needs, and the format ids that the automation interface
// accepts.
#pragma once

#include <windows.h>

// Type and sub-type flags; a row's flags are a sum of these bits.
constexpr LONG kFileTypeHasQFactor = 2;
constexpr LONG kFileTypeMultiPage = 4;
// Bits 1, 8 and 16: carried by the list and reported through the
// automation interface unchanged; the filter reads no meaning into them.
constexpr LONG kFileTypeCarriedFlags = 1 | 8 | 16;

constexpr int kModuleNameUnits = 14;

struct FileSubTypeRecord {
    LONG requiredModuleCount;
    wchar_t requiredModules[2][kModuleNameUnits];
    wchar_t name[66];
    ULONG formatId;  // what the toolkit receives for a frame of this sub-type
    LONG flags;
};

struct FileTypeDefinition {
    const wchar_t* name;
    ULONG formatId;
    LONG bitsPerPixel;
    const wchar_t* extension;  // with its dot
    LONG subTypeCount;
    const FileSubTypeRecord* subTypes;
    LONG flags;
};

struct FormatModuleRow {
    wchar_t modules[3][kModuleNameUnits];
    LONG moduleCount;
    ULONG formatId;
};

constexpr int kFileTypeCount = 151;
constexpr int kFormatModuleRowCount = 52;
constexpr int kAcceptedFormatCount = 54;

extern const FileTypeDefinition FileTypeList[kFileTypeCount];
extern const FormatModuleRow FormatModuleTable[kFormatModuleRowCount];
extern const ULONG AcceptedFileTypeFormats[kAcceptedFormatCount];

BOOL IsAcceptedFileTypeFormat(ULONG formatId);
