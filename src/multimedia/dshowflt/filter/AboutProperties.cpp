/*
 * Shows the page and reacts to the mouse over its link. OnConnect must come first: it settles the
 * filter's name and builds the link from it, and the help calls, the frame hook and the click then
 * work from these stored texts without the filter. OnActivate and OnDeactivate hook and unhook the
 * property frame as a pair. Cursor and clicks are both handled through WM_SETCURSOR, with
 * m_handShown and m_pressed carrying the state from one message to the next.
 */
#include "filter/AboutProperties.h"

#include <new>

#include <strsafe.h>

#include "PageResources.h"
#include "common/Win32Helpers.h"
#include "common/help/AboutLink.h"
#include "common/help/FilterDisplayName.h"
#include "common/help/FilterHelp.h"
#include "common/help/HelpFrameHook.h"
#include "common/help/PageHelpInfo.h"

namespace {

constexpr wchar_t kNoticeLine[] = L"Copyright (C) KOVA. All rights reserved.";
constexpr COLORREF kLinkText = RGB(0, 0, 230);

// A dialog procedure hands back a message's result through DWLP_MSGRESULT; the TRUE returned only
// says that the message was handled.
INT_PTR Handled(HWND hwnd, LRESULT result) {
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

}  // namespace

CUnknown* WINAPI CAboutProperties::CreateInstance(IUnknown* outer, HRESULT* result) {
    CUnknown* page = new (std::nothrow) CAboutProperties(outer);
    if (result) *result = page ? S_OK : E_OUTOFMEMORY;
    return page;
}

CAboutProperties::CAboutProperties(IUnknown* outer)
    : CBasePropertyPage(L"About", outer, IDD_ABOUT, IDS_ABOUT_TITLE),
      m_previousCursor(nullptr),
      m_handShown(false),
      m_pressed(false),
      m_displayName(),
      m_name(),
      m_link() {}

STDMETHODIMP CAboutProperties::GetPageInfo(PROPPAGEINFO* info) {
    const HRESULT hr = CBasePropertyPage::GetPageInfo(info);
    if (FAILED(hr)) return hr;
    FillPageHelpInfo(info, m_name);
    return hr;
}

STDMETHODIMP CAboutProperties::Help(LPCOLESTR /*helpDirectory*/) {
    ShowPageHelp(m_name, false);
    return S_OK;
}

HRESULT CAboutProperties::OnConnect(IUnknown* object) {
    // The default goes in first, so the name is set even for an object that has no IBaseFilter.
    StringCchCopyW(m_name, kNameUnits, kDefaultFilterDisplayName);
    if (SUCCEEDED(object->QueryInterface(IID_IBaseFilter, m_filter.ReleaseAndGetVoidAddress())) && m_filter) {
        GetFilterDisplayName(m_filter.Get(), m_name, kNameUnits);
    }
    SetDisplayName(m_name);
    // Needs the final m_name, so it comes after the filter was asked.
    BuildAboutLink(m_link, kNameUnits, m_name);
    m_filter.Reset();
    return S_OK;
}

HRESULT CAboutProperties::OnDisconnect() { return S_OK; }

HRESULT CAboutProperties::OnActivate() {
    // A page can be activated again; a hand or a press left from the last time must not count.
    m_handShown = false;
    m_pressed = false;
    HookPropertyFrame(m_hwnd, m_name, FALSE);
    SetDlgItemTextW(m_Dlg, IDC_ABOUT_NOTICE, kNoticeLine);
    return S_OK;
}

HRESULT CAboutProperties::OnDeactivate() {
    UnhookPropertyFrame(m_hwnd);
    return S_OK;
}

HRESULT CAboutProperties::OnApplyChanges() { return S_OK; }

void CAboutProperties::SetDisplayName(const wchar_t* name) {
    StringCchCopyW(m_displayName, kNameUnits, name ? name : L"");
}

INT_PTR CAboutProperties::OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SHOWWINDOW:
        SetDlgItemTextW(m_Dlg, IDC_ABOUT_NAME, m_displayName);
        return FALSE;
    case WM_SETCURSOR:
        // The high word of lParam is the mouse message that caused WM_SETCURSOR, which is how
        // button presses over the link arrive here.
        return OnSetCursor(hwnd, reinterpret_cast<HWND>(wParam), HIWORD(lParam));
    case WM_HELP:
        ShowPageHelp(m_name, true);
        return Handled(hwnd, TRUE);
    case WM_CTLCOLORSTATIC: {
        if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) != IDC_ABOUT_LINK) break;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, kLinkText);
        SetBkMode(dc, TRANSPARENT);
        // The colour messages are an exception among dialog messages: the brush is returned
        // directly, not through DWLP_MSGRESULT.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    default:
        break;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, msg, wParam, lParam);
}

INT_PTR CAboutProperties::OnSetCursor(HWND hwnd, HWND window, UINT mouseMessage) {
    if (window && window == GetDlgItem(m_Dlg, IDC_ABOUT_LINK)) {
        // Answering the message keeps the hand: the link's own class cursor
        // (that of every static control in the process) stays as it is.
        HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_HAND));
        // Saved only on entering the link. On later moves SetCursor returns the hand itself, which
        // would overwrite the cursor to restore.
        if (!m_handShown) {
            m_previousCursor = previous;
            m_handShown = true;
        }
        if (mouseMessage == WM_LBUTTONDOWN) m_pressed = true;
        if (mouseMessage == WM_LBUTTONUP && m_pressed) {
            m_pressed = false;
            ShellExecuteWrapper(nullptr, L"open", m_link, L"", L"", SW_SHOW);
        }
        return Handled(hwnd, TRUE);
    }
    // A release elsewhere ends the press: pressing on the link, letting go beside it and later
    // releasing over it opens nothing.
    if (mouseMessage == WM_LBUTTONUP) m_pressed = false;
    // With no hand to take back, FALSE leaves the cursor to the default handling.
    if (!m_handShown) return FALSE;
    SetCursor(m_previousCursor);
    m_handShown = false;
    return Handled(hwnd, TRUE);
}
