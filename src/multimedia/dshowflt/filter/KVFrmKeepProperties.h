// The filter's settings page: a private copy of the writer settings, read
// through IKVFrmKeep when the page connects and written back on Apply; the
// output name's extension kept in step with the chosen file type; every
// input control locked while the filter writes a sequence (polled every
// 100 ms); a help text for the control under the mouse; F1 for the filter's
// help.
#pragma once

#include <dshowbase/BasePropertyPage.h>

#include <comsupport/ComPtr.h>

#include <KVFrmKeep_h.h>

#include "filter/FormatCatalogue.h"

class CKVFrmKeepProperties : public CBasePropertyPage {
public:
    static CUnknown* WINAPI CreateInstance(IUnknown* outer, HRESULT* result);

    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
    STDMETHODIMP Help(LPCOLESTR helpDirectory) override;

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    static constexpr int kNameUnits = MAX_PATH;

    explicit CKVFrmKeepProperties(IUnknown* outer);

    // Activation's lists: the catalogue's rows and the digits 1 to 9; and
    // the first row of the page's format and depth shown in the type list.
    void FillTypeAndDigitsLists();
    void SelectTypeByFormat();
    // The sub-types of the page's row, its format, depth and support flags.
    void FillSubtypeCombo();
    void UpdateFormatFlags();
    void SetSupportFlags(LONG flags);
    void EnableControls();
    // The name's extension made that of the chosen type; with byName set, a
    // typed extension of a catalogue row chooses that row instead.
    void SyncFileTypeWithName(BOOL byName);
    void ReadFileNameEdit();
    void ShowControlHelp(HWND window);

    INT_PTR OnCommand(int id, int code, HWND control);
    bool OnFileTypeChanged();
    bool OnSubTypeChanged();
    bool OnBrowse();
    void OnQualityScrolled();
    void PollStreamingState();

    // The page's row of the catalogue (NULL outside it) and its sub-type,
    // an index outside the row's sub-types counting as sub-type 0.
    const FileTypeRecord* TypeRow() const;
    LONG EffectiveSubType(const FileTypeRecord* row) const;
    // The type list's selection, or the page's index when nothing is selected.
    LONG SelectedTypeIndex() const;
    // Edit 109 := text; its change notification is the page's own.
    void SetFileNameEdit(const wchar_t* text);
    void SetQualityRange();
    void ShowQuality();
    bool ReadStreamingState() const;
    // The filter's "FileName" into a page name buffer; on failure the
    // buffer is left as it was.
    HRESULT ReadFilterFileName(wchar_t* name) const;
    void ReadTitle(IUnknown* object);

    HWND m_lastControlUnderCursor;
    bool m_suppressEdit;
    bool m_activated;
    comsupport::ComPtr<IKVFrmKeep> m_frmKeep;
    bool m_streaming;
    ULONG m_fileTypeFormat;
    LONG m_fileTypeIndex;
    LONG m_fileSubTypeIndex;
    wchar_t m_fileName[kNameUnits];
    wchar_t m_lastSeenFileName[kNameUnits];
    LONG m_qFactor;
    LONG m_savedBpp;
    LONG m_isMultipageSupported;
    LONG m_isQFactorSupported;
    LONG m_enableMultiPageFile;
    LONG m_numberingDigits;
    LONG m_promptToOverWrite;
    LONG m_handleExistingFile;
    wchar_t m_title[kNameUnits];
    LONG m_enableLoopMultiPageFile;
};
