// The filter's About page: its display name, the maker's notice lines and
// a link to the maker's web page, opened in the user's browser by a click
// (press and release both over the link). It changes nothing in the filter.
#pragma once

#include <dshowbase/BasePropertyPage.h>

#include <strmif.h>

#include <comsupport/ComPtr.h>

class CAboutProperties : public CBasePropertyPage {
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

    // The text the name control shows once the page is.
    void SetDisplayName(const wchar_t* name);

private:
    static constexpr int kNameUnits = MAX_PATH;

    explicit CAboutProperties(IUnknown* outer);

    // WM_SETCURSOR: the hand over the link, and the clicks on it.
    INT_PTR OnSetCursor(HWND hwnd, HWND window, UINT mouseMessage);

    comsupport::ComPtr<IBaseFilter> m_filter;  // held only while the page connects
    HCURSOR m_previousCursor;
    bool m_handShown;
    bool m_pressed;
    wchar_t m_displayName[kNameUnits];
    wchar_t m_name[kNameUnits];
    wchar_t m_link[kNameUnits];
};
