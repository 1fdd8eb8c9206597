/*
 * Reduces the fixed file type list to what the caller's module probe finds, and keeps the result
 * in one state shared by the whole process. The first AddUser builds it: each definition is
 * matched to its module row, then copied into the next slot with its present sub-types. Later
 * users share those rows without a new probe. The RemoveUser that brings the count to zero frees
 * them, so pointers from Row and SubType must not outlive the caller's own membership.
 */
#include "filter/FormatCatalogue.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <dshowbase/CritSec.h>

namespace {

struct CatalogueState {
    FileTypeRecord rows[kFileTypeCount];
    LONG rowCount;
    LONG users;
};

CatalogueState g_catalogue = {};

// A leaf of the lock table (filter/KVFrmKeep.h).
CCritSec& CatalogueLock() {
    static CCritSec lock;
    return lock;
}

const FormatModuleRow* ModulesFor(ULONG formatId) {
    for (const FormatModuleRow& row : FormatModuleTable) {
        if (row.formatId == formatId) return &row;
    }
    return nullptr;
}

bool ModulesPresent(IFormatModuleProbe* probe, const FormatModuleRow& row) {
    for (LONG i = 0; i < row.moduleCount && i < 3; ++i) {
        if (!probe->IsFormatModulePresent(row.modules[i])) return false;
    }
    return true;
}

bool SubTypePresent(IFormatModuleProbe* probe, const FileSubTypeRecord& subType) {
    for (LONG i = 0; i < subType.requiredModuleCount && i < 2; ++i) {
        if (!probe->IsFormatModulePresent(subType.requiredModules[i])) return false;
    }
    return true;
}

void CopyText(wchar_t* target, size_t units, const wchar_t* source) {
    wcsncpy(target, source, units - 1);
    target[units - 1] = L'\0';
}

// Fills the next row from a definition; false when the type is not offered.
bool OfferType(IFormatModuleProbe* probe, const FileTypeDefinition& definition, FileTypeRecord* row) {
    const FormatModuleRow* modules = ModulesFor(definition.formatId);
    if (!modules || !ModulesPresent(probe, *modules)) return false;

    // Build hands the same slot out again after a refusal, so remains of the refused type must go.
    // This also zeroes subTypeCount, the write position below.
    memset(row, 0, sizeof(*row));
    CopyText(row->name, 65, definition.name);
    row->formatId = definition.formatId;
    row->bitsPerPixel = definition.bitsPerPixel;
    CopyText(row->extension, 6, definition.extension);
    row->flags = definition.flags;
    if (definition.subTypeCount == 0) return true;

    // Room for every sub-type at once; only the present ones are kept.
    row->subTypes = static_cast<FileSubTypeRecord*>(
        calloc(static_cast<size_t>(definition.subTypeCount), sizeof(FileSubTypeRecord)));
    if (!row->subTypes) return false;
    for (LONG i = 0; i < definition.subTypeCount; ++i) {
        // Present sub-types close up: if the second of three is missing, the third lands at index
        // 1.
        if (SubTypePresent(probe, definition.subTypes[i])) row->subTypes[row->subTypeCount++] = definition.subTypes[i];
    }
    // A type whose listed sub-types are all missing is withheld, unlike one that lists none.
    if (row->subTypeCount > 0) return true;
    free(row->subTypes);
    row->subTypes = nullptr;
    return false;
}

void Build(IFormatModuleProbe* probe) {
    g_catalogue.rowCount = 0;
    for (const FileTypeDefinition& definition : FileTypeList) {
        // The slot stays in range because each definition takes at most one and rows has
        // kFileTypeCount of them.
        if (OfferType(probe, definition, &g_catalogue.rows[g_catalogue.rowCount])) ++g_catalogue.rowCount;
    }
}

void Free() {
    // Unused slots hold a null pointer, which free ignores.
    for (FileTypeRecord& row : g_catalogue.rows) free(row.subTypes);
    memset(g_catalogue.rows, 0, sizeof(g_catalogue.rows));
    g_catalogue.rowCount = 0;
}

}  // namespace

namespace FormatCatalogue {

void AddUser(IFormatModuleProbe* probe) {
    CAutoLock lock(&CatalogueLock());
    if (g_catalogue.users < 1) Build(probe);
    ++g_catalogue.users;
}

void RemoveUser() {
    CAutoLock lock(&CatalogueLock());
    --g_catalogue.users;
    if (g_catalogue.users < 1) Free();
}

LONG RowCount() { return g_catalogue.rowCount; }

LONG Users() { return g_catalogue.users; }

const FileTypeRecord* Row(LONG index) {
    if (index < 0 || index >= g_catalogue.rowCount) return nullptr;
    return &g_catalogue.rows[index];
}

const FileSubTypeRecord* SubType(LONG index, LONG subIndex) {
    const FileTypeRecord* row = Row(index);
    if (!row || subIndex < 0 || subIndex >= row->subTypeCount) return nullptr;
    return &row->subTypes[subIndex];
}

}  // namespace FormatCatalogue
