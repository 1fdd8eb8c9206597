// The module's property pages hosted as a frame would: a parent window and
// a page site of the tests' own, over a real filter object of the module.
// The process's user key is private (the filter object keeps its settings
// there), so is its machine key (the help path; the toolkit path copied or
// set), and its classes key (the shell's associations, recorded or none).
// Controls are driven by the messages a user's actions send.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <ocidl.h>

#include <comsupport/ComPtr.h>

#include <KVFrmKeep_h.h>

#include "ComInit.h"
#include "ModuleLoader.h"
#include "PrivateRegistryKey.h"
#include "ShellRecorder.h"

class TestPageSite : public IPropertyPageSite {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&m_references)); }
    STDMETHODIMP OnStatusChange(DWORD flags) override;
    STDMETHODIMP GetLocaleID(LCID* locale) override;
    STDMETHODIMP GetPageContainer(IUnknown** container) override;
    STDMETHODIMP TranslateAccelerator(MSG* msg) override;

    std::vector<DWORD> statusChanges;

private:
    volatile LONG m_references = 1;
};

// The first window below root of the class (NULL: any) and control id
// (below 0: any).
HWND FindDescendant(HWND root, const wchar_t* className, int id);
// F1's message to a window, as the dialog manager sends it.
LRESULT SendHelp(HWND window);

struct PageHostOptions {
    ShellRecorder::Associations associations = ShellRecorder::Associations::None;
    // The toolkit the filter object binds; empty: the prefix's own.
    std::wstring toolkitDirectory;

    // Addresses and pages open through the recorder.
    static PageHostOptions Recorded() {
        PageHostOptions options;
        options.associations = ShellRecorder::Associations::Recorder;
        return options;
    }
};

class PageHost {
public:
    explicit PageHost(const PageHostOptions& options = PageHostOptions());
    ~PageHost();
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;

    const FilterModule& Module() const { return m_module; }
    IUnknown* Filter() const { return m_filter.Get(); }
    IKVFrmKeep* Settings() const { return m_settings.Get(); }
    HWND Parent() const { return m_parent; }
    TestPageSite& Site() { return m_site; }
    const ShellRecorder& Shell() const { return *m_shell; }
    PrivateRegistryKey& Machine() { return *m_machine; }

    // A new page of the class with the site set.
    comsupport::ComPtr<IPropertyPage> CreatePage(REFCLSID clsid);
    HRESULT Activate(IPropertyPage* page);
    // Connected to the object and active, its dialog made.
    HRESULT Show(IPropertyPage* page, IUnknown* object);
    // Inactive, disconnected and without its site, as a frame leaves a page.
    static void Dismiss(IPropertyPage* page);
    // The active page's dialog, and its controls.
    HWND Dialog() const;
    HWND Item(int id) const;

    // What a user does.
    void Choose(int listId, LRESULT index) const;  // a list's selection changed
    void Click(int buttonId, bool checked) const;  // a button clicked into this state
    void Type(const std::wstring& text) const;     // the name edit's text replaced, key by key
    void Scroll(int position) const;               // the quality trackbar moved

    std::wstring Text(int id) const;
    LRESULT Selection(int id) const;
    LRESULT Count(int id) const;
    bool Checked(int id) const;
    bool Enabled(int id) const;
    // Messages of this thread for the time given (the page's timer among them).
    static void Pump(DWORD milliseconds);

    // Catalogue rows and sub-types by name, through the filter object.
    long RowOf(const std::wstring& name) const;
    long SubTypeOf(long row, const std::wstring& name) const;
    long FormatOf(long row) const;
    long BitsOf(long row) const;
    std::wstring FileName() const;

private:
    ComInit m_com;
    std::unique_ptr<PrivateRegistryKey> m_userKey;
    std::unique_ptr<PrivateRegistryKey> m_machine;
    std::unique_ptr<ShellRecorder> m_shell;
    FilterModule m_module;
    comsupport::ComPtr<IUnknown> m_filter;
    comsupport::ComPtr<IKVFrmKeep> m_settings;
    TestPageSite m_site;
    HWND m_parent = nullptr;
};
