// CKVFrmKeep, the file types: the format modules probed, the default type, settings and name kept with the row.
#include <cwchar>

#include <comsupport/Module.h>

#include "common/Trace.h"
#include "filter/FormatIds.h"
#include "filter/KVFrmKeep.h"
#include "filter/ModuleInstance.h"

namespace {

bool ExtensionsEqual(const wchar_t* a, const wchar_t* b) { return _wcsicmp(a, b) == 0; }

}  // namespace

// On any failure the buffer is left as an empty string, not as a partial path, so the caller can
// append to it in either case.
void CKVFrmKeep::GetToolkitModuleDirectory(wchar_t* buffer, size_t capacity) const {
    if (capacity == 0) return;
    buffer[0] = L'\0';
    HMODULE file = GetFileModule();
    if (!file) return;
    wchar_t path[kPathUnits];
    const DWORD length = GetModuleFileNameW(file, path, kPathUnits);
    // GetModuleFileNameW returns the buffer size when it had to cut the path, so a length of
    // kPathUnits means a truncated name and is refused.
    if (length == 0 || length >= kPathUnits) return;
    GetDirectoryOfPath(buffer, capacity, path);
}

// Works like GetToolkitModuleDirectory, but for the module in g_moduleInstance. The member is
// emptied first, so a failure leaves no directory from an earlier call.
void CKVFrmKeep::RecordModuleDirectory() {
    m_moduleDirectory[0] = L'\0';
    wchar_t path[kPathUnits];
    const DWORD length = GetModuleFileNameW(g_moduleInstance, path, kPathUnits);
    if (length == 0 || length >= kPathUnits) return;
    GetDirectoryOfPath(m_moduleDirectory, kPathUnits, path);
}

BOOL CKVFrmKeep::IsFormatModulePresent(const wchar_t* baseName) {
    wchar_t path[kPathUnits] = {};
    // The test is case-sensitive and decides how the name is read. One containing ".DLL" is used
    // as it stands; any other, even one ending in ".dll", gets the toolkit's directory in front
    // and the module suffix behind.
    if (wcsstr(baseName, L".DLL")) {
        Trace("\nCKVFrmKeep::IsFormatModulePresent %S", baseName);
        if (!AppendBounded(path, kPathUnits, baseName)) return FALSE;
    } else {
        // When the directory is unknown the path stays empty, and the loader searches for the bare
        // file name in its usual places.
        GetToolkitModuleDirectory(path, kPathUnits);
        if (!AppendBounded(path, kPathUnits, baseName) || !AppendBounded(path, kPathUnits, GetModuleSuffix())) {
            return FALSE;
        }
    }
    // Mapped only: none of the module's code runs.
    const comsupport::UniqueModule module(LoadLibraryExW(path, nullptr, DONT_RESOLVE_DLL_REFERENCES));
    return module ? TRUE : FALSE;
}

// Row 0 is the default until a row named exactly "Win BMP 8-bit" is found.
// ValidateFileTypeSelection falls back on the result, so this must run before it.
void CKVFrmKeep::SelectDefaultFileType() {
    m_defaultFileTypeIndex = 0;
    const FileTypeRecord* first = FormatCatalogue::Row(0);
    m_defaultFileTypeFormat = first ? first->formatId : 0;
    for (LONG i = 0; i < FormatCatalogue::RowCount(); ++i) {
        const FileTypeRecord* row = FormatCatalogue::Row(i);
        if (wcscmp(row->name, L"Win BMP 8-bit") != 0) continue;
        // The first row of that name ends the search either way; if its id is 0xFFFFFFFF, row 0
        // remains the default.
        if (row->formatId != 0xFFFFFFFF) {
            m_defaultFileTypeIndex = i;
            m_defaultFileTypeFormat = row->formatId;
        }
        break;
    }
}

const FileTypeRecord* CKVFrmKeep::SelectedRow(const WriterSettings& settings) {
    return FormatCatalogue::Row(settings.fileTypeIndex);
}

const FileSubTypeRecord* CKVFrmKeep::SelectedSubType(const WriterSettings& settings) {
    const FileTypeRecord* row = SelectedRow(settings);
    // NULL tells the callers that the row itself decides: SelectedFlags then reads the row's flags
    // and SelectedSaveFormat the selected format.
    if (!row || row->subTypeCount == 0) return nullptr;
    // An index outside the row's sub-types counts as its first one.
    const FileSubTypeRecord* subType = FormatCatalogue::SubType(settings.fileTypeIndex, settings.fileSubTypeIndex);
    return subType ? subType : &row->subTypes[0];
}

LONG CKVFrmKeep::SelectedFlags(const WriterSettings& settings) {
    // The flags of a sub-type replace those of its row; the two are not combined.
    if (const FileSubTypeRecord* subType = SelectedSubType(settings)) return subType->flags;
    const FileTypeRecord* row = SelectedRow(settings);
    return row ? row->flags : 0;
}

void CKVFrmKeep::UpdateMultipageSupport(WriterSettings* settings) {
    settings->isMultipageSupported = (SelectedFlags(*settings) & kFileTypeMultiPage) ? 1 : 0;
}

void CKVFrmKeep::UpdateQFactorSupport(WriterSettings* settings) {
    settings->isQFactorSupported = (SelectedFlags(*settings) & kFileTypeHasQFactor) ? 1 : 0;
}

void CKVFrmKeep::SelectFormatByIndex(WriterSettings* settings) {
    const FileTypeRecord* row = SelectedRow(*settings);
    // An index without a row changes nothing, so the settings keep their previous format, depth
    // and flags.
    if (!row) return;
    settings->fileTypeFormat = row->formatId;
    settings->savedBpp = row->bitsPerPixel;
    // A valid sub-type index is kept for a row that has sub-types. This comes before the two
    // updates below, which read flags through that index.
    if (row->subTypeCount == 0) settings->fileSubTypeIndex = 0;
    UpdateMultipageSupport(settings);
    UpdateQFactorSupport(settings);
}

// Makes loaded settings agree with the catalogue, whose rows may differ from those present when
// the settings were stored. Format and depth count for more than the index: if index 4 now names
// an 8-bit row but the settings ask for 24 bits, the first row with the stored format at 24 bits
// is taken.
void CKVFrmKeep::ValidateFileTypeSelection(WriterSettings* settings) const {
    if (!FormatCatalogue::Row(settings->fileTypeIndex)) {
        settings->fileTypeIndex = m_defaultFileTypeIndex;
        // Format and depth are overwritten from the default row here, so the test below finds the
        // pair matching and keeps that row.
        SelectFormatByIndex(settings);
    }
    // The loaded row when it carries the loaded format and depth (rows may
    // share a pair), else the first row that does.
    LONG found = -1;
    const FileTypeRecord* loaded = SelectedRow(*settings);
    if (loaded && loaded->formatId == settings->fileTypeFormat && loaded->bitsPerPixel == settings->savedBpp) {
        found = settings->fileTypeIndex;
    }
    for (LONG i = 0; found < 0 && i < FormatCatalogue::RowCount(); ++i) {
        const FileTypeRecord* row = FormatCatalogue::Row(i);
        if (row->formatId == settings->fileTypeFormat && row->bitsPerPixel == settings->savedBpp) found = i;
    }
    if (found < 0) {
        // No row carries the pair: the first row, whole.
        settings->fileTypeIndex = 0;
        settings->fileSubTypeIndex = 0;
        SelectFormatByIndex(settings);
        return;
    }
    settings->fileTypeIndex = found;
    // The loaded flags stand unless a sub-type outside the row's is replaced
    // by its first one.
    const FileTypeRecord* row = FormatCatalogue::Row(found);
    // Sub-type indexes are checked only now, because they count within the row finally found.
    if (row->subTypeCount > 0 && !FormatCatalogue::SubType(found, settings->fileSubTypeIndex)) {
        settings->fileSubTypeIndex = 0;
        UpdateMultipageSupport(settings);
        UpdateQFactorSupport(settings);
    }
}

BOOL CKVFrmKeep::SelectedTypeHasSubtypeFormat(ULONG formatId) {
    for (LONG i = 0; i < FormatCatalogue::RowCount(); ++i) {
        const FileTypeRecord* row = FormatCatalogue::Row(i);
        // The row is found by format and depth, not by the stored index. The first match settles
        // the answer, even if a later row shares the pair.
        if (row->formatId != m_settings.fileTypeFormat || row->bitsPerPixel != m_settings.savedBpp) continue;
        for (LONG j = 0; j < row->subTypeCount; ++j) {
            if (row->subTypes[j].formatId == formatId) return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

const wchar_t* CKVFrmKeep::SelectedExtension() {
    const FileTypeRecord* row = SelectedRow();
    return row ? row->extension : L"";
}

ULONG CKVFrmKeep::SelectedSaveFormat() {
    // A sub-type has a format id of its own, and that is the one to save with; fileTypeFormat
    // names only the row's format.
    if (const FileSubTypeRecord* subType = SelectedSubType()) return subType->formatId;
    return m_settings.fileTypeFormat;
}

void CKVFrmKeep::SelectJpeg2000Row() {
    // The first JPEG 2000 row at the depth in use, as choosing the format by
    // id would find it; else the first JPEG 2000 row at all.
    LONG found = -1;
    for (LONG i = 0; i < FormatCatalogue::RowCount(); ++i) {
        const FileTypeRecord* row = FormatCatalogue::Row(i);
        if (row->formatId != kFormatJpeg2000) continue;
        // The first JPEG 2000 row is remembered as a fallback while the search goes on. At a depth
        // of 8, with a 24-bit row at 5 and an 8-bit row at 7, found is 5 and then 7.
        if (found < 0) found = i;
        if (row->bitsPerPixel == m_settings.savedBpp) {
            found = i;
            break;
        }
    }
    if (found < 0) return;
    m_settings.fileTypeIndex = found;
    m_settings.fileTypeFormat = kFormatJpeg2000;
    // The fallback row may have another depth than the one in use, so the depth follows the row.
    // The sub-type index is left to the caller.
    m_settings.savedBpp = FormatCatalogue::Row(found)->bitsPerPixel;
}

// Reconciles the base name with the selected type. An extension known to the catalogue changes the
// selection; otherwise the selection stands and the name is given its extension, with ".jp2"
// handled apart because it stands for a sub-type.
void CKVFrmKeep::SyncFormatWithFileName() {
    const wchar_t* name = GetBaseName();
    if (name[0] == L'\0') return;
    PathParts parts;
    SplitPath(name, &parts);
    const wchar_t* tail = parts.extension;

    const FileTypeRecord* selected = SelectedRow();
    const wchar_t* selectedExtension = selected ? selected->extension : L"";
    bool known = false;
    // A name that already fits the selected row skips the search. Several rows may share an
    // extension, and the search would move the selection to the first of them.
    if (!ExtensionsEqual(tail, selectedExtension) && tail[0] != L'\0') {
        for (LONG i = 0; i < FormatCatalogue::RowCount(); ++i) {
            if (!ExtensionsEqual(FormatCatalogue::Row(i)->extension, tail)) continue;
            m_settings.fileTypeIndex = i;
            m_settings.fileTypeFormat = FormatCatalogue::Row(i)->formatId;
            m_settings.fileSubTypeIndex = 0;
            known = true;
            break;
        }
    }
    if (!known) {
        wchar_t renamed[kPathUnits] = {};
        const bool jp2 = ExtensionsEqual(tail, L".jp2");
        // A ".jp2" name is written as a JP2 file when a JPEG 2000 row is
        // offered; otherwise it is an extension like any other unknown one.
        if (jp2) SelectJpeg2000Row();
        // The row is read again because SelectJpeg2000Row may just have changed the selection.
        const FileTypeRecord* row = SelectedRow();
        if (jp2 && row && row->formatId == kFormatJpeg2000) {
            m_settings.fileSubTypeIndex = kJp2FileSubType;
        } else if (m_settings.fileTypeFormat == kFormatJpeg2000 && m_settings.fileSubTypeIndex == kJp2FileSubType) {
            // Here the extension is replaced, not added to: "shot.abc" becomes "shot.jp2". If the
            // parts do not fit the buffer, the name stays as it was.
            if (AppendBounded(renamed, kPathUnits, parts.drive) &&
                AppendBounded(renamed, kPathUnits, parts.directory) && AppendBounded(renamed, kPathUnits, parts.name) &&
                AppendBounded(renamed, kPathUnits, L".jp2")) {
                SetBaseName(renamed);
            }
        } else if (!ExtensionsEqual(SelectedExtension(), tail)) {
            // A name that has no room for the extension keeps its own.
            wcscpy(renamed, name);
            // The extension goes behind the whole name, so an unknown one survives as part of it:
            // with ".bmp" selected, "shot.v1" becomes "shot.v1.bmp".
            if (AppendBounded(renamed, kPathUnits, SelectedExtension())) SetBaseName(renamed);
        }
    }
    // Any branch above may have moved the selection, so depth and flags are derived last, from the
    // row and sub-type that finally stand.
    selected = SelectedRow();
    if (selected) m_settings.savedBpp = selected->bitsPerPixel;
    UpdateMultipageSupport();
    UpdateQFactorSupport();
}
