// CKVFrmKeep, the automation aspect: IKVFrmKeep for applications, scripts and the settings page.
#include <cwchar>

#include "filter/FormatIds.h"
#include "filter/KVFrmKeep.h"
#include "filter/KVFrmKeepFilter.h"

using comsupport::ComPtr;

namespace {

// VARIANT_TRUE is -1, not 1, so a stored flag of 1 has to be translated before a script may
// compare it with True.
VARIANT_BOOL AsVariantBool(LONG flag) { return flag ? VARIANT_TRUE : VARIANT_FALSE; }
// Only VARIANT_TRUE sets a flag; 1 and any other value clear it.
LONG FromVariantBool(VARIANT_BOOL value) { return value == VARIANT_TRUE ? 1 : 0; }

// A string for a caller; a failed allocation hands out NULL with S_OK.
HRESULT CopyString(const wchar_t* text, BSTR* value) {
    *value = SysAllocString(text);
    return S_OK;
}

}  // namespace

// The setters below end here and return its S_OK as their own. Setting a value that is already in
// force still counts as a change, so the object becomes dirty in that case too.
HRESULT CKVFrmKeep::SettingChanged() {
    // A host that saves only changed objects must see every change; the
    // user's key gets the settings that the user set.
    (void)SetDirty(TRUE);  // never fails
    m_keepUserSettings = false;
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::get_InputPinStreamingState(VARIANT_BOOL* value) {
    if (!value) return E_INVALIDARG;
    *value = AsVariantBool(m_writingActive);
    return S_OK;
}

// The caller owns the returned string and frees it with SysFreeString. A null pointer answers
// S_FALSE, where most getters here answer E_INVALIDARG.
STDMETHODIMP CKVFrmKeep::get_FileName(BSTR* value) {
    if (!value) return S_FALSE;
    // One name, never half of one that a setter is replacing.
    CAutoLock lock(&m_settingsLock);
    *value = SysAllocString(GetBaseName());
    return *value ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CKVFrmKeep::put_FileName(BSTR value) {
    // The text up to its terminator, like any other caller's name.
    return StoreFileName(value);
}

// Bounds the row index that the InfoFileType getters take: rows run from 0 to this count less one.
STDMETHODIMP CKVFrmKeep::get_SupportedFileTypesCount(long* value) {
    if (!value) return E_INVALIDARG;
    *value = FormatCatalogue::RowCount();
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::get_InfoFileTypeString(long index, BSTR* value) {
    const FileTypeRecord* row = FormatCatalogue::Row(index);
    // An index outside the catalogue has no row, so a bad index and a null pointer share one
    // answer, and *value is left untouched.
    if (!value || !row) return E_INVALIDARG;
    return CopyString(row->name, value);
}

STDMETHODIMP CKVFrmKeep::get_InfoFileTypeFormat(long index, FileTypeConstants* value) {
    const FileTypeRecord* row = FormatCatalogue::Row(index);
    if (!value || !row) return E_INVALIDARG;
    *value = static_cast<FileTypeConstants>(row->formatId);
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::get_InfoFileTypeBpp(long index, long* value) {
    const FileTypeRecord* row = FormatCatalogue::Row(index);
    if (!value || !row) return E_INVALIDARG;
    *value = row->bitsPerPixel;
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::get_InfoFileTypeExt(long index, BSTR* value) {
    // The index, format and sub-type tested below must belong to one selection; without the lock a
    // setter could change them between the reads.
    CAutoLock lock(&m_settingsLock);
    const FileTypeRecord* row = FormatCatalogue::Row(index);
    if (!value || !row) return E_INVALIDARG;
    // A JP2 selection is written under ".jp2".
    const bool jp2 = index == m_settings.fileTypeIndex && m_settings.fileTypeFormat == kFormatJpeg2000 &&
                     m_settings.fileSubTypeIndex == kJp2FileSubType;
    // The override concerns the selected row alone: another JPEG 2000 row asked for at the same
    // time still answers the extension of its catalogue entry.
    return CopyString(jp2 ? L".jp2" : row->extension, value);
}

STDMETHODIMP CKVFrmKeep::get_InfoFileTypeFlags(long index, long* value) {
    const FileTypeRecord* row = FormatCatalogue::Row(index);
    if (!value || !row) return E_INVALIDARG;
    *value = row->flags;
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::get_InfoFileSubTypesCount(long index, long* value) {
    const FileTypeRecord* row = FormatCatalogue::Row(index);
    if (!value || !row) return E_INVALIDARG;
    *value = row->subTypeCount;
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::get_InfoFileSubTypeString(long index, long subIndex, BSTR* value) {
    // The lookup takes both indexes at once, so an unknown row and an unknown sub-type within a
    // known row end in the same E_INVALIDARG.
    const FileSubTypeRecord* subType = FormatCatalogue::SubType(index, subIndex);
    if (!value || !subType) return E_INVALIDARG;
    return CopyString(subType->name, value);
}

STDMETHODIMP CKVFrmKeep::get_InfoFileSubTypeFormat(long index, long subIndex, long* value) {
    const FileSubTypeRecord* subType = FormatCatalogue::SubType(index, subIndex);
    if (!value || !subType) return E_INVALIDARG;
    *value = static_cast<long>(subType->formatId);
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::get_InfoFileSubTypeFlags(long index, long subIndex, long* value) {
    const FileSubTypeRecord* subType = FormatCatalogue::SubType(index, subIndex);
    if (!value || !subType) return E_INVALIDARG;
    *value = subType->flags;
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::get_FileTypeIndex(long* value) {
    if (!value) return E_INVALIDARG;
    *value = m_settings.fileTypeIndex;
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::put_FileTypeIndex(long value) {
    CAutoLock lock(&m_settingsLock);
    // The index is tested before anything is stored, so a refused value leaves the whole selection
    // as it was.
    if (!FormatCatalogue::Row(value)) return E_INVALIDARG;
    // Choosing the row already selected keeps its sub-type and a depth set through
    // put_BitsPerPixel; going on would reset both.
    if (value == m_settings.fileTypeIndex) return SettingChanged();
    m_settings.fileTypeIndex = value;
    // The old sub-type index counts within the old row. It is cleared before SelectFormatByIndex,
    // which derives the multi-page and quality flags from the selected sub-type and would
    // otherwise read them from an unrelated entry.
    m_settings.fileSubTypeIndex = 0;
    SelectFormatByIndex();
    return SettingChanged();
}

STDMETHODIMP CKVFrmKeep::get_FileTypeFormat(FileTypeConstants* value) {
    if (!value) return E_INVALIDARG;
    *value = static_cast<FileTypeConstants>(m_settings.fileTypeFormat);
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::put_FileTypeFormat(FileTypeConstants value) {
    CAutoLock lock(&m_settingsLock);
    const ULONG format = static_cast<ULONG>(value);
    if (!IsAcceptedFileTypeFormat(format)) return E_INVALIDARG;
    // The format in use returns before the search, so a depth set just before does not move the
    // selection to another row of the same format.
    if (format == m_settings.fileTypeFormat) return SettingChanged();
    // The first row of the format at the depth in use; other depths are
    // chosen by setting BitsPerPixel first or by index.
    for (LONG i = 0; i < FormatCatalogue::RowCount(); ++i) {
        const FileTypeRecord* row = FormatCatalogue::Row(i);
        // Both format and depth must match: with savedBpp at 24, an 8-bit row of the wanted format
        // is passed over. When no row matches, the selection stays as it is and the call still
        // answers S_OK.
        if (row->formatId != format || row->bitsPerPixel != m_settings.savedBpp) continue;
        // This takes m_settingsLock a second time on the same thread, which works because a
        // critical section may be re-entered by its owner.
        put_FileTypeIndex(i);
        // put_FileTypeIndex returns early when row i is already the stored index. This call then
        // still brings format, depth and flags into line with that row.
        SelectFormatByIndex();
        break;
    }
    return SettingChanged();
}

STDMETHODIMP CKVFrmKeep::get_FileSubTypeIndex(long* value) {
    CAutoLock lock(&m_settingsLock);
    if (!value) return E_INVALIDARG;
    const FileTypeRecord* row = SelectedRow();
    // A row without sub-types has no index to report, so the caller gets an error and not a
    // misleading 0.
    if (!row || row->subTypeCount == 0) return E_INVALIDARG;
    *value = m_settings.fileSubTypeIndex;
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::put_FileSubTypeIndex(long value) {
    CAutoLock lock(&m_settingsLock);
    // The value is checked against the row selected now, so a caller sets the file type first;
    // choosing a different row afterwards puts the sub-type back to 0.
    const FileSubTypeRecord* subType = FormatCatalogue::SubType(m_settings.fileTypeIndex, value);
    if (!subType) return E_INVALIDARG;
    m_settings.fileSubTypeIndex = value;
    // Once a sub-type is chosen its own flags decide, not those of the row, the same precedence as
    // in SelectedFlags.
    m_settings.isMultipageSupported = (subType->flags & kFileTypeMultiPage) ? 1 : 0;
    m_settings.isQFactorSupported = (subType->flags & kFileTypeHasQFactor) ? 1 : 0;
    return SettingChanged();
}

// Reports what was asked for, not what happens: frames go to pages only while isMultipageSupported
// is set as well, as MultiPageInForce tests.
STDMETHODIMP CKVFrmKeep::get_SaveMultipage(VARIANT_BOOL* value) {
    if (!value) return E_INVALIDARG;
    *value = AsVariantBool(m_settings.enableMultiPageFile);
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::put_SaveMultipage(VARIANT_BOOL value) {
    CAutoLock lock(&m_settingsLock);
    // Accepted whatever the selected format supports. The wish stays stored and takes effect once
    // a multi-page type is selected.
    m_settings.enableMultiPageFile = FromVariantBool(value);
    return SettingChanged();
}

STDMETHODIMP CKVFrmKeep::get_IsQFactorSupported(VARIANT_BOOL* value) {
    if (!value) return E_INVALIDARG;
    *value = AsVariantBool(m_settings.isQFactorSupported);
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::get_QFactor(long* value) {
    if (!value) return E_INVALIDARG;
    *value = m_settings.qFactor;
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::put_QFactor(long value) {
    CAutoLock lock(&m_settingsLock);
    // The range depends on the format selected at this moment, so the format is set before the
    // factor: -3 is accepted for kFormatCmp and refused for any other format, while 255 is the
    // upper limit for both.
    const long lowest = m_settings.fileTypeFormat == kFormatCmp ? -9 : 2;
    if (value < lowest || value > 255) return E_INVALIDARG;
    m_settings.qFactor = value;
    return SettingChanged();
}

STDMETHODIMP CKVFrmKeep::get_BitsPerPixel(long* value) {
    if (!value) return E_INVALIDARG;
    *value = m_settings.savedBpp;
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::put_BitsPerPixel(long value) {
    CAutoLock lock(&m_settingsLock);
    // Changes the depth alone and leaves the selected row where it is. A following
    // put_FileTypeFormat with a different format searches at this depth, whereas a new row index
    // replaces it with the row's own.
    m_settings.savedBpp = value;
    return SettingChanged();
}

STDMETHODIMP CKVFrmKeep::get_IsMultipageSupported(VARIANT_BOOL* value) {
    if (!value) return E_INVALIDARG;
    *value = AsVariantBool(m_settings.isMultipageSupported);
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::get_NumberingDigits(long* value) {
    if (!value) return E_INVALIDARG;
    *value = GetDigits();
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::put_NumberingDigits(long value) {
    CAutoLock lock(&m_settingsLock);
    // The unsigned comparison refuses negative values in the same test: -1 becomes 4294967295, far
    // above the limit. A refusal answers S_FALSE and keeps the old digit count.
    if (static_cast<unsigned long>(value) > static_cast<unsigned long>(CFileNameGenerator::kMaxDigits)) {
        return S_FALSE;
    }
    SetDigits(value);
    return SettingChanged();
}

STDMETHODIMP CKVFrmKeep::get_PromptOverwrite(VARIANT_BOOL* value) {
    if (!value) return E_INVALIDARG;
    *value = AsVariantBool(m_settings.promptToOverWrite);
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::put_PromptOverwrite(VARIANT_BOOL value) {
    CAutoLock lock(&m_settingsLock);
    m_settings.promptToOverWrite = FromVariantBool(value);
    return SettingChanged();
}

STDMETHODIMP CKVFrmKeep::get_HandleExistingFile(FileSaveOptions* value) {
    if (!value) return E_INVALIDARG;
    *value = static_cast<FileSaveOptions>(m_settings.handleExistingFile);
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::put_HandleExistingFile(FileSaveOptions value) {
    // Any other value would write over existing files.
    if (!IsExistingFilePolicy(value)) return E_INVALIDARG;
    // The check above reads only the argument, so the lock is needed just for the store.
    // PromptForPolicy writes the same field under this lock when the user answers a prompt.
    CAutoLock lock(&m_settingsLock);
    m_settings.handleExistingFile = value;
    return SettingChanged();
}

STDMETHODIMP CKVFrmKeep::get_UseTempFileName(VARIANT_BOOL* value) {
    if (!value) return E_INVALIDARG;
    *value = AsVariantBool(m_settings.useTempFileName);
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::put_UseTempFileName(VARIANT_BOOL value) {
    CAutoLock lock(&m_settingsLock);
    m_settings.useTempFileName = FromVariantBool(value);
    return SettingChanged();
}

STDMETHODIMP CKVFrmKeep::get_LastErrorCode(long* value) {
    if (!value) return E_INVALIDARG;
    *value = m_lastErrorCode;
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::get_LastErrorString(BSTR* value) {
    if (!value) return E_INVALIDARG;
    // The text is brought up to date before it is copied, so the string belongs to the current
    // error code.
    UpdateLastErrorText();
    *value = CopyLastErrorText();
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::put_DialogParentWnd(long value) {
    // The handle travels as a 32-bit long. Window handles carry 32 significant bits on 64-bit
    // Windows too, and going through LONG_PTR extends the sign as such a handle requires.
    m_ownerWindow = reinterpret_cast<HWND>(static_cast<LONG_PTR>(value));
    // The value stays stored even when it names no window.
    return IsWindow(m_ownerWindow) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CKVFrmKeep::get_DialogParentWnd(long* value) {
    if (!value) return E_POINTER;
    *value = static_cast<long>(reinterpret_cast<LONG_PTR>(m_ownerWindow));
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::ResetErrorCode() {
    // 0 will not do as the neutral value, because the toolkit's table reads it as "General
    // failure"; for 1 ToolkitErrorText has no text.
    SetLastErrorCode(1);
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::get_EnableMessageBoxes(VARIANT_BOOL* value) {
    if (!value) return E_POINTER;
    *value = AsVariantBool(m_settings.enableMessageBoxes);
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::put_EnableMessageBoxes(VARIANT_BOOL value) {
    CAutoLock lock(&m_settingsLock);
    // FromVariantBool stores exactly 1 or 0, which matters because FailNameTooLong compares this
    // flag with 1.
    m_settings.enableMessageBoxes = FromVariantBool(value);
    return SettingChanged();
}

STDMETHODIMP CKVFrmKeep::put_SaveOptionsCallback(IKVFrmKeepUserCallback* value) {
    CAutoLock lock(&m_filterLock);
    // Whatever the caller hands in, the filter calls the callback interface.
    ComPtr<IKVFrmKeepUserCallback> callback;
    if (value) {
        // The query also takes the reference that the filter keeps. When it fails, the callback
        // installed before stays in place.
        HRESULT hr = value->QueryInterface(IID_IKVFrmKeepUserCallback, callback.ReleaseAndGetVoidAddress());
        if (FAILED(hr)) return hr;
        // The event is down while the callback is being exchanged and is raised again at the end,
        // when the new one can be taken.
        ResetEvent(m_callbackEvent.Get());
    }
    {
        CAutoLock callbackLock(&m_callbackLock);
        // Removing a callback when none is installed is an error; passing NULL while one is
        // installed removes it.
        if (!value && !m_callback) return E_POINTER;
        // After the swap the local pointer holds the previous callback, which is what the Reset
        // below releases.
        m_callback.Swap(callback);
    }
    // The previous callback is released outside the callback lock: a frame
    // may still hold its own reference.
    callback.Reset();
    if (value) SetEvent(m_callbackEvent.Get());
    return S_OK;
}

// The copy takes its own reference while the lock is held. AskCallback can therefore call into the
// application without holding the lock, and a callback replaced during that call stays alive until
// it returns.
ComPtr<IKVFrmKeepUserCallback> CKVFrmKeep::TakeCallback() {
    CAutoLock callbackLock(&m_callbackLock);
    return m_callback;
}

STDMETHODIMP CKVFrmKeep::get_LoopOnMultipage(VARIANT_BOOL* value) {
    if (!value) return E_INVALIDARG;
    *value = AsVariantBool(m_settings.enableLoopMultiPageFile);
    return S_OK;
}

STDMETHODIMP CKVFrmKeep::put_LoopOnMultipage(VARIANT_BOOL value) {
    CAutoLock lock(&m_settingsLock);
    // PlaceOnPage turns this into kSaveLoop for each page it places; frames written to numbered
    // files do not use it.
    m_settings.enableLoopMultiPageFile = FromVariantBool(value);
    return SettingChanged();
}
