/*
 * Runs the filter's property page: settings are copied into members on connect, edited there, and
 * written back on apply, except for a corrected quality factor, which goes to the filter at once.
 * The type index picks a FormatCatalogue row; the row gives format, bit depth and support flags,
 * and from these EnableControls works out which controls can be used. SyncFileTypeWithName keeps
 * name and type in step in both directions, while m_suppressEdit stops the page's own writes to
 * the name box from counting as typing. A timer watches for streaming, during which the setting
 * controls are disabled.
 */
#include "filter/KVFrmKeepProperties.h"

#include <cwchar>
#include <new>

#include <commctrl.h>
#include <commdlg.h>
#include <strsafe.h>

#include <comsupport/Bstr.h>
#include <dshowbase/ClassFactory.h>

#include "PageResources.h"
#include "common/IKMAVBase.h"
#include "common/help/FilterHelp.h"
#include "common/help/HelpFrameHook.h"
#include "common/help/PageHelpInfo.h"

namespace {

constexpr wchar_t kDefaultTitle[] = L"KOVA Framekeep (2)";
constexpr UINT_PTR kPollTimer = 1;
// A start or stop of the filter shows in the controls after about a tenth of a second.
constexpr UINT kPollMilliseconds = 100;
// Index of the J2K sub-type whose files take .jp2 instead of the row's extension.
constexpr LONG kJp2FileSubType = 1;
constexpr int kControlHelpUnits = 512;
constexpr COLORREF kHighlightText = RGB(0, 0, 230);

// VARIANT_TRUE is -1, so a flag of 1 has to be mapped and not cast.
VARIANT_BOOL AsVariantBool(LONG flag) { return flag ? VARIANT_TRUE : VARIANT_FALSE; }
// Exactly VARIANT_TRUE counts as set; a plain 1 gives 0.
LONG FromVariantBool(VARIANT_BOOL value) { return value == VARIANT_TRUE ? 1 : 0; }

// Where the name's extension (with its dot) starts, when it has at most
// maxUnits characters with it; else the name's length.
size_t ExtensionStart(const wchar_t* name, size_t maxUnits) {
    const size_t length = wcslen(name);
    for (size_t i = length; i > 0; --i) {
        const wchar_t c = name[i - 1];
        // A dot in a directory is not an extension: C:\v1.2\pic gives its full length, 11.
        if (c == L'\\' || c == L'/' || c == L':') break;
        // In "pic.jpeg" the dot is at 3 and the extension takes 5 characters. A limit of 5 gives
        // 3; a limit of 4 gives 8, the length, where writing a terminator changes nothing.
        if (c == L'.') return length - (i - 1) <= maxUnits ? i - 1 : length;
    }
    return length;
}

// Ignores case. Where rows share an extension, the lowest index wins, which is why
// SyncFileTypeWithName compares extensions before it changes the row.
LONG FirstRowWithExtension(const wchar_t* extension) {
    for (LONG i = 0; i < FormatCatalogue::RowCount(); ++i) {
        if (_wcsicmp(FormatCatalogue::Row(i)->extension, extension) == 0) return i;
    }
    return -1;
}

bool IsKnownExtension(const wchar_t* extension) {
    // .jp2 is asked for by itself because it belongs to a sub-type, while the row search sees just
    // one extension per row.
    return _wcsicmp(extension, L".jp2") == 0 || FirstRowWithExtension(extension) >= 0;
}

// What decides multi-page and quality support: the sub-type's flags when
// the row has sub-types.
LONG SupportFlagsOf(const FileTypeRecord* row, LONG subType) {
    // The sub-type must lie inside the row's range; callers pass EffectiveSubType, which sees to
    // that.
    return row->subTypeCount > 0 ? row->subTypes[subType].flags : row->flags;
}

void CheckButton(HWND dialog, int id, bool checked) {
    CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace

CUnknown* WINAPI CKVFrmKeepProperties::CreateInstance(IUnknown* outer, HRESULT* result) {
    // The dialog holds a trackbar, whose class must exist before it is made.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    // The nothrow form turns a failed allocation into a null page and E_OUTOFMEMORY, since no
    // exception may cross the COM boundary.
    CUnknown* page = new (std::nothrow) CKVFrmKeepProperties(outer);
    if (result) *result = page ? S_OK : E_OUTOFMEMORY;
    return page;
}

CKVFrmKeepProperties::CKVFrmKeepProperties(IUnknown* outer)
    : CBasePropertyPage(nullptr, outer, IDD_KVFRMKEEP_PROPERTIES, IDS_KVFRMKEEP_PROPERTIES_TITLE),
      m_lastControlUnderCursor(nullptr),
      m_suppressEdit(false),
      m_activated(false),
      m_streaming(false),
      m_fileTypeFormat(SAVEFILE_BMP),
      m_fileTypeIndex(0),
      m_fileSubTypeIndex(0),
      m_fileName(),
      m_lastSeenFileName(),
      m_qFactor(2),
      m_savedBpp(8),
      m_isMultipageSupported(0),
      m_isQFactorSupported(0),
      m_enableMultiPageFile(0),
      m_numberingDigits(5),
      m_promptToOverWrite(1),
      m_handleExistingFile(0),
      m_title(),
      m_enableLoopMultiPageFile(0) {
    // Named before any object connects, so that early page information and
    // help name the filter too.
    StringCchCopyW(m_title, kNameUnits, kDefaultTitle);
}

STDMETHODIMP CKVFrmKeepProperties::GetPageInfo(PROPPAGEINFO* info) {
    const HRESULT hr = CBasePropertyPage::GetPageInfo(info);
    if (FAILED(hr)) return hr;
    // Comes after the base class, which sets the help fields to null and zero.
    FillPageHelpInfo(info, m_title);
    return hr;
}

STDMETHODIMP CKVFrmKeepProperties::Help(LPCOLESTR /*helpDirectory*/) {
    ShowPageHelp(m_title, false);
    return S_OK;
}

// Copies the filter's settings into the page. Each member is overwritten only if its own read
// succeeds, so a refused value keeps what the page had, at first the constructor's default, and
// the connect still succeeds.
HRESULT CKVFrmKeepProperties::OnConnect(IUnknown* object) {
    comsupport::ComPtr<IKVFrmKeep> frmKeep;
    const HRESULT hr = object->QueryInterface(IID_IKVFrmKeep, frmKeep.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    if (!frmKeep) return E_NOINTERFACE;
    // Replaced only once the new object has answered, so a failed connect leaves the earlier
    // filter in place.
    m_frmKeep = frmKeep;

    if (SUCCEEDED(ReadFilterFileName(m_fileName))) {
        // Remembers the name as the filter last gave it, apart from what is typed in the page;
        // OnActivate compares against it.
        StringCchCopyW(m_lastSeenFileName, kNameUnits, m_fileName);
        if (m_Dlg) SetFileNameEdit(m_fileName);
    }
    FileTypeConstants format = SAVEFILE_BMP;
    if (SUCCEEDED(m_frmKeep->get_FileTypeFormat(&format))) m_fileTypeFormat = static_cast<ULONG>(format);
    long number = 0;
    if (SUCCEEDED(m_frmKeep->get_FileTypeIndex(&number))) m_fileTypeIndex = number;
    if (SUCCEEDED(m_frmKeep->get_QFactor(&number))) m_qFactor = number;
    if (SUCCEEDED(m_frmKeep->get_BitsPerPixel(&number))) m_savedBpp = number;
    if (SUCCEEDED(m_frmKeep->get_NumberingDigits(&number))) m_numberingDigits = number;
    // Refused when the filter's type has no sub-types: the copy stays.
    if (SUCCEEDED(m_frmKeep->get_FileSubTypeIndex(&number))) m_fileSubTypeIndex = number;
    FileSaveOptions policy = SAVE_OPTION_OVERWRITE;
    if (SUCCEEDED(m_frmKeep->get_HandleExistingFile(&policy))) m_handleExistingFile = policy;
    VARIANT_BOOL flag = VARIANT_FALSE;
    if (SUCCEEDED(m_frmKeep->get_SaveMultipage(&flag))) m_enableMultiPageFile = FromVariantBool(flag);
    if (SUCCEEDED(m_frmKeep->get_IsQFactorSupported(&flag))) m_isQFactorSupported = FromVariantBool(flag);
    if (SUCCEEDED(m_frmKeep->get_IsMultipageSupported(&flag))) m_isMultipageSupported = FromVariantBool(flag);
    if (SUCCEEDED(m_frmKeep->get_PromptOverwrite(&flag))) m_promptToOverWrite = FromVariantBool(flag);
    if (SUCCEEDED(m_frmKeep->get_LoopOnMultipage(&flag))) m_enableLoopMultiPageFile = FromVariantBool(flag);
    ReadTitle(object);
    return S_OK;
}

void CKVFrmKeepProperties::ReadTitle(IUnknown* object) {
    // Set before the lookup, so that an object without IKMAVBase or without a name leaves the
    // default and not the title of an earlier filter.
    StringCchCopyW(m_title, kNameUnits, kDefaultTitle);
    comsupport::ComPtr<IKMAVBase> named;
    if (FAILED(object->QueryInterface(IID_IKMAVBase, named.ReleaseAndGetVoidAddress())) || !named) return;
    comsupport::Bstr name;
    if (SUCCEEDED(named->GetDisplayName(name.ReleaseAndGetAddressOf())) && name) {
        StringCchCopyNW(m_title, kNameUnits, name.Get(), name.Length());
    }
}

HRESULT CKVFrmKeepProperties::OnDisconnect() {
    // The filter stays referenced until the page goes: a later activation
    // still reads it.
    return S_OK;
}

// Fills the dialog from the members. The lists must exist before anything is selected in them, and
// the format must be known before the quality range is set. m_activated is set last, so that
// notifications raised by the filling do not mark the page as changed.
HRESULT CKVFrmKeepProperties::OnActivate() {
    wchar_t current[kNameUnits];
    // The filter's name replaces the page's only when it has changed since it was last seen. Text
    // typed but not applied therefore survives switching to another page and back.
    if (SUCCEEDED(ReadFilterFileName(current)) && wcscmp(current, m_lastSeenFileName) != 0) {
        StringCchCopyW(m_lastSeenFileName, kNameUnits, current);
        StringCchCopyW(m_fileName, kNameUnits, current);
    }
    SetFileNameEdit(m_fileName);
    FillTypeAndDigitsLists();
    SelectTypeByFormat();
    FillSubtypeCombo();
    // The entries start at 1, so 5 digits select entry 4.
    SendDlgItemMessageW(m_Dlg, IDC_DIGITS, CB_SETCURSEL, static_cast<WPARAM>(m_numberingDigits - 1), 0);
    SetTimer(m_Dlg, kPollTimer, kPollMilliseconds, nullptr);
    // Read before EnableControls, which depends on it; afterwards the timer reacts just to a
    // difference from this value.
    m_streaming = ReadStreamingState();

    SetQualityRange();
    SendDlgItemMessageW(m_Dlg, IDC_QUALITY, TBM_SETPAGESIZE, 0, 5);
    SendDlgItemMessageW(m_Dlg, IDC_QUALITY, TBM_SETPOS, TRUE, m_qFactor);
    CheckButton(m_Dlg, IDC_MULTIPAGE, m_enableMultiPageFile != 0);
    CheckButton(m_Dlg, IDC_PROMPT, m_promptToOverWrite != 0);
    CheckButton(m_Dlg, IDC_LOOP, m_enableLoopMultiPageFile != 0);
    CheckButton(m_Dlg, IDC_OVERWRITE, (m_handleExistingFile & SAVE_OPTION_OVERWRITE) != 0);
    CheckButton(m_Dlg, IDC_SKIP, (m_handleExistingFile & SAVE_OPTION_SKIP) != 0);
    CheckButton(m_Dlg, IDC_NEXT_NAME, (m_handleExistingFile & SAVE_OPTION_USE_NEXT_NAME) != 0);

    EnableControls();
    ShowQuality();
    // Gives the name in the edit box the extension of the selected type; the call changes
    // m_fileName alone, hence the write to the box after it.
    SyncFileTypeWithName(FALSE);
    SetFileNameEdit(m_fileName);
    HookPropertyFrame(m_hwnd, m_title, FALSE);
    m_activated = true;
    return S_OK;
}

HRESULT CKVFrmKeepProperties::OnDeactivate() {
    // Kept as it was when the filter's name cannot be read.
    ReadFilterFileName(m_lastSeenFileName);
    // The dialog is about to be destroyed. The typed text is kept, so that an apply after leaving
    // the page, or a later activation, still has it.
    if (m_Dlg) GetDlgItemTextW(m_Dlg, IDC_FILE_NAME, m_fileName, kNameUnits);
    m_suppressEdit = false;
    UnhookPropertyFrame(m_hwnd);
    m_activated = false;
    KillTimer(m_Dlg, kPollTimer);
    return S_OK;
}

HRESULT CKVFrmKeepProperties::OnApplyChanges() {
    SyncFileTypeWithName(FALSE);
    SetFileNameEdit(m_fileName);

    // The filter adds the selected type's extension again.
    wchar_t name[kNameUnits];
    // Only this local copy loses its extension, C:\out\pic.bmp becoming C:\out\pic; the page goes
    // on showing the full name.
    StringCchCopyW(name, kNameUnits, m_fileName);
    name[ExtensionStart(name, 4)] = L'\0';
    ReadFileNameEdit();
    if (!m_frmKeep) return S_OK;

    // The filter may refuse a value (a name while it writes): it then keeps
    // its own, and the page goes on with the next.
    m_frmKeep->put_FileTypeFormat(static_cast<FileTypeConstants>(m_fileTypeFormat));
    m_frmKeep->put_FileTypeIndex(m_fileTypeIndex);
    // A sub-type outside the row's is the first, as the page showed it.
    const FileTypeRecord* row = TypeRow();
    m_frmKeep->put_FileSubTypeIndex(row ? EffectiveSubType(row) : m_fileSubTypeIndex);
    comsupport::Bstr text = comsupport::Bstr::Copy(name);
    // If the string cannot be allocated, just the name is left out and the other values still go
    // through.
    if (text) m_frmKeep->put_FileName(text.Get());
    m_frmKeep->put_QFactor(m_qFactor);
    m_frmKeep->put_BitsPerPixel(m_savedBpp);
    m_frmKeep->put_NumberingDigits(m_numberingDigits);
    m_frmKeep->put_HandleExistingFile(static_cast<FileSaveOptions>(m_handleExistingFile));
    m_frmKeep->put_SaveMultipage(AsVariantBool(m_enableMultiPageFile));
    m_frmKeep->put_PromptOverwrite(AsVariantBool(m_promptToOverWrite));
    m_frmKeep->put_LoopOnMultipage(AsVariantBool(m_enableLoopMultiPageFile));
    return S_OK;
}

// Messages that leave the switch with break go to the base class; the others are answered here.
INT_PTR CKVFrmKeepProperties::OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_TIMER:
        if (wParam != kPollTimer) break;
        PollStreamingState();
        return TRUE;
    case WM_SETCURSOR:
        // The cursor itself is left to the controls.
        ShowControlHelp(reinterpret_cast<HWND>(wParam));
        // FALSE lets the default handling go on and set the cursor.
        return FALSE;
    case WM_HELP:
        ShowPageHelp(m_title, true);
        // A dialog procedure's return value only says that the message was handled; the result
        // itself goes through DWLP_MSGRESULT.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_COMMAND:
        // Keeps out the notifications that come while OnActivate fills the controls.
        if (!m_activated) break;
        return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_HSCROLL:
        // The quality trackbar is the one scroll source handled here.
        if (!m_activated || reinterpret_cast<HWND>(lParam) != GetDlgItem(m_Dlg, IDC_QUALITY)) break;
        OnQualityScrolled();
        return TRUE;
    case WM_CTLCOLORSTATIC: {
        const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        if (id != IDC_CONTROL_HELP && id != IDC_QUALITY) break;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, kHighlightText);
        SetBkMode(dc, TRANSPARENT);
        // The brush belongs to the system and must not be deleted.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    default:
        break;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, msg, wParam, lParam);
}

// Updates the members for one control and marks the page dirty when something changed. The filter
// sees nothing until apply, apart from the quality correction in OnFileTypeChanged.
INT_PTR CKVFrmKeepProperties::OnCommand(int id, int code, HWND /*control*/) {
    bool changed = false;
    switch (id) {
    case IDC_FILE_TYPE:
        changed = code == CBN_SELCHANGE && OnFileTypeChanged();
        break;
    case IDC_DIGITS:
        if (code == CBN_SELCHANGE) {
            const LRESULT selection = SendDlgItemMessageW(m_Dlg, IDC_DIGITS, CB_GETCURSEL, 0, 0);
            if (selection != CB_ERR) m_numberingDigits = static_cast<LONG>(selection) + 1;
            changed = true;
        }
        break;
    case IDC_FILE_SUBTYPE:
        changed = code == CBN_SELCHANGE && OnSubTypeChanged();
        break;
    case IDC_PROMPT:
    case IDC_MULTIPAGE:
    case IDC_LOOP:
        if (code == BN_CLICKED) {
            const LONG checked = IsDlgButtonChecked(m_Dlg, id) == BST_CHECKED ? 1 : 0;
            if (id == IDC_PROMPT) m_promptToOverWrite = checked;
            if (id == IDC_MULTIPAGE) m_enableMultiPageFile = checked;
            if (id == IDC_LOOP) m_enableLoopMultiPageFile = checked;
            EnableControls();
            changed = true;
        }
        break;
    case IDC_OVERWRITE:
    case IDC_SKIP:
    case IDC_NEXT_NAME:
        if (code == BN_CLICKED) {
            // The policy moves only to a box that has become checked; a click that clears one
            // keeps the old policy, yet still marks the page dirty.
            if (IsDlgButtonChecked(m_Dlg, id) == BST_CHECKED) {
                m_handleExistingFile = id == IDC_OVERWRITE ? SAVE_OPTION_OVERWRITE
                                       : id == IDC_SKIP    ? SAVE_OPTION_SKIP
                                                           : SAVE_OPTION_USE_NEXT_NAME;
            }
            changed = true;
        }
        break;
    case IDC_FILE_NAME:
        if (code == EN_CHANGE && !m_suppressEdit) {
            GetDlgItemTextW(m_Dlg, IDC_FILE_NAME, m_fileName, kNameUnits);
            // Here the name leads: a known extension selects its type. The edit box is not
            // rewritten, so the caret stays where the user is typing.
            SyncFileTypeWithName(TRUE);
            m_fileTypeIndex = SelectedTypeIndex();
            EnableControls();
            changed = true;
        }
        break;
    case IDC_BROWSE:
        changed = code == BN_CLICKED && OnBrowse();
        break;
    default:
        return FALSE;
    }
    if (changed) SetDirty();
    return TRUE;
}

// The order matters. FillSubtypeCombo takes format, depth and flags from the new row, and the
// name's extension, the enabled controls and the quality range all depend on them. With a .jpg row
// chosen, "pic.bmp" becomes "pic.jpg".
bool CKVFrmKeepProperties::OnFileTypeChanged() {
    m_fileTypeIndex = SelectedTypeIndex();
    // A sub-type index has a meaning only within its row, so a new type starts at its first.
    m_fileSubTypeIndex = 0;
    FillSubtypeCombo();
    SyncFileTypeWithName(FALSE);
    SetFileNameEdit(m_fileName);
    EnableControls();
    SetQualityRange();
    // The CMP range starts at -9: a factor of -5 set there becomes 2 when another type is chosen.
    if (m_fileTypeFormat != SAVEFILE_CMP && m_qFactor < 2) {
        // Below the range of every other type: corrected at once, in the
        // filter too.
        m_qFactor = 2;
        if (m_frmKeep) m_frmKeep->put_QFactor(m_qFactor);
        SendDlgItemMessageW(m_Dlg, IDC_QUALITY, TBM_SETPOS, TRUE, m_qFactor);
        ShowQuality();
    }
    return true;
}

bool CKVFrmKeepProperties::OnSubTypeChanged() {
    const LRESULT selection = SendDlgItemMessageW(m_Dlg, IDC_FILE_SUBTYPE, CB_GETCURSEL, 0, 0);
    if (selection != CB_ERR) m_fileSubTypeIndex = static_cast<LONG>(selection);
    // Support flags can differ between sub-types of one row, so they are taken again before
    // EnableControls uses them.
    UpdateFormatFlags();
    SyncFileTypeWithName(FALSE);
    SetFileNameEdit(m_fileName);
    EnableControls();
    return true;
}

bool CKVFrmKeepProperties::OnBrowse() {
    // Must start empty, as the file dialog reads this buffer as the name to show first.
    wchar_t chosen[kNameUnits] = {};
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = m_Dlg;
    dialog.lpstrFilter = L"All(*.*)\0*.*\0";
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = chosen;
    dialog.nMaxFile = kNameUnits;
    dialog.lpstrDefExt = L"";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_CREATEPROMPT | OFN_LONGNAMES | OFN_ENABLESIZING;
    // False on cancel as well as on an error; the page then keeps its name and is not marked
    // dirty.
    if (!GetSaveFileNameW(&dialog)) return false;
    StringCchCopyW(m_fileName, kNameUnits, chosen);
    // Not the page's own change: the name's notification follows as typing's.
    SetDlgItemTextW(m_Dlg, IDC_FILE_NAME, m_fileName);
    return true;
}

void CKVFrmKeepProperties::OnQualityScrolled() {
    // Asked from the control because WM_HSCROLL carries a position only for thumb moves, not for
    // keys or page clicks.
    m_qFactor = static_cast<LONG>(SendDlgItemMessageW(m_Dlg, IDC_QUALITY, TBM_GETPOS, 0, 0));
    ShowQuality();
    SetDirty();
}

void CKVFrmKeepProperties::PollStreamingState() {
    const bool streaming = ReadStreamingState();
    // Without this test the controls would be enabled anew ten times a second.
    if (streaming == m_streaming) return;
    m_fileTypeIndex = SelectedTypeIndex();
    m_streaming = streaming;
    EnableControls();
}

void CKVFrmKeepProperties::FillTypeAndDigitsLists() {
    SendDlgItemMessageW(m_Dlg, IDC_FILE_TYPE, CB_RESETCONTENT, 0, 0);
    // Added in row order, so that a list position is also a catalogue index. SelectedTypeIndex
    // relies on this, and the list must not sort its entries.
    for (LONG i = 0; i < FormatCatalogue::RowCount(); ++i) {
        SendDlgItemMessageW(m_Dlg, IDC_FILE_TYPE, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(FormatCatalogue::Row(i)->name));
    }
    SendDlgItemMessageW(m_Dlg, IDC_DIGITS, CB_RESETCONTENT, 0, 0);
    for (wchar_t digit = L'1'; digit <= L'9'; ++digit) {
        const wchar_t text[] = {digit, L'\0'};
        SendDlgItemMessageW(m_Dlg, IDC_DIGITS, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
}

void CKVFrmKeepProperties::SelectTypeByFormat() {
    for (LONG i = 0; i < FormatCatalogue::RowCount(); ++i) {
        const FileTypeRecord* row = FormatCatalogue::Row(i);
        // Both must match, since one format may have rows of several bit depths. If no row
        // matches, the list stays without a selection and SelectedTypeIndex falls back on
        // m_fileTypeIndex.
        if (row->formatId != m_fileTypeFormat || row->bitsPerPixel != m_savedBpp) continue;
        // The list shows this row; the page's own index stays the filter's.
        SendDlgItemMessageW(m_Dlg, IDC_FILE_TYPE, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        SetSupportFlags(SupportFlagsOf(row, EffectiveSubType(row)));
        return;
    }
}

void CKVFrmKeepProperties::FillSubtypeCombo() {
    SendDlgItemMessageW(m_Dlg, IDC_FILE_SUBTYPE, CB_RESETCONTENT, 0, 0);
    if (const FileTypeRecord* row = TypeRow()) {
        for (LONG i = 0; i < row->subTypeCount; ++i) {
            SendDlgItemMessageW(m_Dlg, IDC_FILE_SUBTYPE, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(row->subTypes[i].name));
        }
        if (row->subTypeCount > 0) {
            // Shows the sub-type in force: an index outside the row's range appears as the first
            // entry.
            SendDlgItemMessageW(m_Dlg, IDC_FILE_SUBTYPE, CB_SETCURSEL, static_cast<WPARAM>(EffectiveSubType(row)), 0);
        }
    }
    UpdateFormatFlags();
}

// Derives format, bit depth and support flags from the current row and sub-type. It must run after
// either index changes, as the name, the quality range and the enabled controls are based on its
// results.
void CKVFrmKeepProperties::UpdateFormatFlags() {
    const FileTypeRecord* row = TypeRow();
    if (!row) {
        // A row outside the catalogue supports nothing.
        SetSupportFlags(0);
        return;
    }
    m_fileTypeFormat = row->formatId;
    m_savedBpp = row->bitsPerPixel;
    SetSupportFlags(SupportFlagsOf(row, EffectiveSubType(row)));
}

void CKVFrmKeepProperties::SetSupportFlags(LONG flags) {
    m_isMultipageSupported = (flags & kFileTypeMultiPage) ? 1 : 0;
    m_isQFactorSupported = (flags & kFileTypeHasQFactor) ? 1 : 0;
}

// Works out every rule from the members, so it can be called after any change in any order. It may
// also change the policy, see the end.
void CKVFrmKeepProperties::EnableControls() {
    if (!m_Dlg) return;
    const FileTypeRecord* row = TypeRow();
    const bool idle = !m_streaming;
    const bool pagesSupported = m_isMultipageSupported != 0;
    const bool pages = pagesSupported && m_enableMultiPageFile != 0;
    const bool prompt = m_promptToOverWrite != 0;
    // An idle page with a GIF type and multi-page on has the loop box enabled and the digits
    // disabled. While prompting is on, the three policy boxes are disabled, because the prompt
    // asks for the policy instead.
    const struct {
        int id;
        bool enabled;
    } rules[] = {
        {IDC_MULTIPAGE, idle && pagesSupported},
        {IDC_QUALITY, idle && m_isQFactorSupported != 0},
        {IDC_DIGITS, idle && !pages},
        {IDC_FILE_SUBTYPE, idle && row && row->subTypeCount > 0},
        {IDC_NEXT_NAME, idle && !prompt && !pages},
        {IDC_OVERWRITE, idle && !prompt},
        {IDC_SKIP, idle && !prompt},
        {IDC_PROMPT, idle},
        {IDC_BROWSE, idle},
        {IDC_FILE_NAME, idle},
        {IDC_FILE_TYPE, idle},
        {IDC_LOOP, idle && m_fileTypeFormat == SAVEFILE_GIF && pages},
    };
    for (const auto& rule : rules) EnableWindow(GetDlgItem(m_Dlg, rule.id), rule.enabled ? TRUE : FALSE);

    // Pages of one file have no next name to use.
    if (pages && IsDlgButtonChecked(m_Dlg, IDC_NEXT_NAME) == BST_CHECKED) {
        CheckButton(m_Dlg, IDC_NEXT_NAME, false);
        CheckButton(m_Dlg, IDC_OVERWRITE, true);
        // The member follows the boxes, so that apply sends the policy the page now shows.
        m_handleExistingFile = SAVE_OPTION_OVERWRITE;
    }
}

// With byName, a known extension in the name selects the type; otherwise the type decides and its
// extension replaces a known one in m_fileName. Callers that want the result visible write it to
// the edit box themselves.
void CKVFrmKeepProperties::SyncFileTypeWithName(BOOL byName) {
    // Without the dialog (Apply after the page was left) the name typed
    // before leaving is the text.
    wchar_t text[kNameUnits];
    if (m_Dlg) {
        GetDlgItemTextW(m_Dlg, IDC_FILE_NAME, text, kNameUnits);
    } else {
        StringCchCopyW(text, kNameUnits, m_fileName);
    }
    // An empty name stays empty instead of becoming a bare extension.
    if (text[0] == L'\0') {
        m_fileName[0] = L'\0';
        return;
    }
    wchar_t* extension = text + ExtensionStart(text, 5);
    const FileTypeRecord* current = TypeRow();

    if (byName && *extension) {
        const LONG typed = FirstRowWithExtension(extension);
        if (typed >= 0) {
            // Several rows may share the extension. Leaving the current one alone keeps the chosen
            // bit depth and sub-type, which a jump to the first such row would lose.
            if (current && _wcsicmp(FormatCatalogue::Row(typed)->extension, current->extension) == 0) return;
            SendDlgItemMessageW(m_Dlg, IDC_FILE_TYPE, CB_SETCURSEL, static_cast<WPARAM>(typed), 0);
            m_fileTypeIndex = typed;
            m_fileSubTypeIndex = 0;
            FillSubtypeCombo();
            return;
        }
    }

    // Only known extensions are cut off. With a .bmp type, "shot.jpg" becomes "shot.bmp", but
    // "report.v2" keeps its ending and becomes "report.v2.bmp".
    if (wcslen(extension) >= 3 && IsKnownExtension(extension)) *extension = L'\0';
    const bool jp2 = m_fileTypeFormat == SAVEFILE_J2K && m_fileSubTypeIndex == kJp2FileSubType;
    const wchar_t* wanted = jp2 ? L".jp2" : current ? current->extension : L"";
    StringCchCopyW(m_fileName, kNameUnits, text);
    // A name with no room left for the extension keeps going without it.
    if (wcslen(text) + wcslen(wanted) < static_cast<size_t>(kNameUnits)) StringCchCatW(m_fileName, kNameUnits, wanted);
}

void CKVFrmKeepProperties::ReadFileNameEdit() {
    if (m_Dlg) GetDlgItemTextW(m_Dlg, IDC_FILE_NAME, m_fileName, kNameUnits);
}

void CKVFrmKeepProperties::ShowControlHelp(HWND window) {
    // WM_SETCURSOR arrives with each mouse move; the string is loaded only when the pointer
    // reaches another control.
    if (window == m_lastControlUnderCursor) return;
    m_lastControlUnderCursor = window;
    wchar_t text[kControlHelpUnits] = {};
    const int id = window ? GetDlgCtrlID(window) : 0;
    // A control's help string has the same number as its id. A control without such a string
    // clears the help line.
    if (id > 0 && LoadStringW(g_hInst, static_cast<UINT>(id), text, kControlHelpUnits) <= 0) text[0] = L'\0';
    SetDlgItemTextW(m_Dlg, IDC_CONTROL_HELP, text);
}

// Can be null for an index outside the catalogue, so callers test the result before use.
const FileTypeRecord* CKVFrmKeepProperties::TypeRow() const { return FormatCatalogue::Row(m_fileTypeIndex); }

LONG CKVFrmKeepProperties::EffectiveSubType(const FileTypeRecord* row) const {
    // Index 3 in a row with 2 sub-types gives 0, as does any index in a row without sub-types. The
    // row must not be null.
    return (m_fileSubTypeIndex >= 0 && m_fileSubTypeIndex < row->subTypeCount) ? m_fileSubTypeIndex : 0;
}

LONG CKVFrmKeepProperties::SelectedTypeIndex() const {
    const LRESULT selection = SendDlgItemMessageW(m_Dlg, IDC_FILE_TYPE, CB_GETCURSEL, 0, 0);
    // With nothing selected in the list, the page's own index stays.
    return selection == CB_ERR ? m_fileTypeIndex : static_cast<LONG>(selection);
}

void CKVFrmKeepProperties::SetFileNameEdit(const wchar_t* text) {
    // The edit control sends EN_CHANGE before SetDlgItemTextW returns, so the flag need only be
    // set around this one call.
    m_suppressEdit = true;
    SetDlgItemTextW(m_Dlg, IDC_FILE_NAME, text);
    m_suppressEdit = false;
}

void CKVFrmKeepProperties::SetQualityRange() {
    // The range's ends one by one: TBM_SETRANGE packs them into 16-bit words.
    const LONG lowest = m_fileTypeFormat == SAVEFILE_CMP ? -9 : 2;
    // No redraw for the first end, one for the second, so that the control is painted once with
    // both.
    SendDlgItemMessageW(m_Dlg, IDC_QUALITY, TBM_SETRANGEMIN, FALSE, lowest);
    SendDlgItemMessageW(m_Dlg, IDC_QUALITY, TBM_SETRANGEMAX, TRUE, 255);
}

void CKVFrmKeepProperties::ShowQuality() {
    // The last argument makes the number signed, so -9 shows as "-9" despite the cast.
    SetDlgItemInt(m_Dlg, IDC_QUALITY_VALUE, static_cast<UINT>(m_qFactor), TRUE);
}

bool CKVFrmKeepProperties::ReadStreamingState() const {
    VARIANT_BOOL streaming = VARIANT_FALSE;
    // No filter, or a failed call, counts as not streaming and leaves the controls usable.
    return m_frmKeep && SUCCEEDED(m_frmKeep->get_InputPinStreamingState(&streaming)) && streaming == VARIANT_TRUE;
}

HRESULT CKVFrmKeepProperties::ReadFilterFileName(wchar_t* name) const {
    if (!m_frmKeep) return E_UNEXPECTED;
    comsupport::Bstr text;
    const HRESULT hr = m_frmKeep->get_FileName(text.ReleaseAndGetAddressOf());
    // On failure the caller's buffer is untouched, which OnDeactivate relies on to keep the name
    // last seen.
    if (FAILED(hr)) return hr;
    // A null string is a valid empty name; a longer one than the buffer holds is cut and still
    // terminated.
    StringCchCopyNW(name, kNameUnits, text ? text.Get() : L"", text.Length());
    return S_OK;
}
