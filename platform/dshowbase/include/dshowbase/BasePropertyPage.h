// IPropertyPage over a dialog resource of the module: the frame-facing half
// of a filter's property page. A page derives from it, names its dialog and
// title string, and fills in the On... hooks.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include "Unknown.h"

class CBasePropertyPage : public CUnknown, public IPropertyPage {
public:
    // dialogId: the page's dialog resource in g_hInst (a child dialog);
    // titleId: the string in g_hInst's string table that names the page.
    CBasePropertyPage(const wchar_t* name, IUnknown* outer, int dialogId, int titleId);
    ~CBasePropertyPage() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The last release disconnects the site and the object (while the
    // derived page still exists, so its hooks run) before deleting.
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // IPropertyPage
    STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
    STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
    STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
    STDMETHODIMP Show(UINT cmdShow) override;
    STDMETHODIMP Move(LPCRECT rect) override;
    STDMETHODIMP IsPageDirty() override;
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCOLESTR helpDir) override;
    STDMETHODIMP TranslateAccelerator(MSG* msg) override;

    // The object the page edits arrives (its result is SetObjects' answer:
    // a failure leaves the page unconnected) and leaves again.
    virtual HRESULT OnConnect(IUnknown* object);
    virtual HRESULT OnDisconnect();
    // Called with the dialog created (m_hwnd set), before it is moved and
    // shown; a failure destroys the dialog again and fails Activate.
    virtual HRESULT OnActivate();
    // Called while the dialog and its controls still exist.
    virtual HRESULT OnDeactivate();
    // Called by Apply only while the page is dirty.
    virtual HRESULT OnApplyChanges();
    // The dialog's messages after WM_INITDIALOG, with a dialog procedure's
    // meaning of the result: FALSE leaves the message to the dialog manager.
    virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    // Marks the page dirty and tells the frame, which enables its Apply button.
    void SetDirty();

    HWND m_hwnd;                     // the page's dialog while active
    HWND m_Dlg;                      // the same dialog, known from WM_INITDIALOG on
    IPropertyPageSite* m_pPageSite;  // one reference while set
    BOOL m_bDirty;
    int m_DialogId;
    int m_TitleId;
    BOOL m_bObjectSet;  // OnConnect succeeded and no OnDisconnect since

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};
