// The process-wide catalogue of the file types this machine's toolkit can
// write: the rows of the fixed list whose format modules are present, built
// by the first living filter object and freed by the last.
#pragma once

#include <windows.h>

#include "filter/FileTypeList.h"

struct FileTypeRecord {
    wchar_t name[66];
    ULONG formatId;
    LONG bitsPerPixel;
    wchar_t extension[6];
    LONG subTypeCount;
    FileSubTypeRecord* subTypes;  // owned by the catalogue
    LONG flags;
};

// Answers whether a format module (a base name without suffix) is present.
class IFormatModuleProbe {
public:
    virtual BOOL IsFormatModulePresent(const wchar_t* baseName) = 0;

protected:
    ~IFormatModuleProbe() = default;
};

namespace FormatCatalogue {

// Counts a living filter object in, building the catalogue with its probe
// when none was alive; and out, freeing it when the last goes. Creation and
// destruction may run on several threads at once.
void AddUser(IFormatModuleProbe* probe);
void RemoveUser();

LONG RowCount();
// A row of the catalogue; NULL outside it, so that a stale or loaded index
// can never reach past the offered rows.
const FileTypeRecord* Row(LONG index);
// A sub-type of a row; NULL outside the row's sub-types.
const FileSubTypeRecord* SubType(LONG index, LONG subIndex);
LONG Users();

}  // namespace FormatCatalogue
