/*
 * Hosts one property page at a time in a plain parent window and plays the user by sending
 * messages to its controls. The constructor redirects the registry and the shell, creates the
 * filter object and then makes the window; after that a test calls CreatePage, Show and finally
 * Dismiss. The driving methods use SendMessageW on the page's own thread, so the page has finished
 * reacting when they return. The catalogue lookups ask the filter object and not the dialog, which
 * lets a test compare the two.
 */
#include "PageHost.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <comsupport/Bstr.h>

#include "PageResources.h"

using comsupport::ComPtr;

namespace {

constexpr wchar_t kToolkitPathKey[] = L"SOFTWARE\\KOVA\\KOVAKITPath";
// In client coordinates of the parent window, which is created at 480 by 420.
const RECT kPageRect = {0, 0, 420, 360};

// EnumChildWindows passes its callback a single value, so the criteria and the result travel
// together in this struct.
struct DescendantSearch {
    const wchar_t* className;
    int id;
    HWND found;
};

BOOL CALLBACK MatchDescendant(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<DescendantSearch*>(data);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    // Window class names ignore case, hence _wcsicmp. A null class or a negative id switches that
    // half of the test off: (nullptr, IDC_FILE_TYPE) matches by id alone, (WC_TABCONTROLW, -1) by
    // class alone.
    if ((!search->className || _wcsicmp(name, search->className) == 0) &&
        (search->id < 0 || GetDlgCtrlID(window) == search->id)) {
        search->found = window;
        // FALSE ends the enumeration, which keeps the first match from being overwritten.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND FindDescendant(HWND root, const wchar_t* className, int id) {
    DescendantSearch search = {className, id, nullptr};
    // The enumeration also descends into children of children, so a control is found from the
    // outer frame although a page dialog lies between them.
    EnumChildWindows(root, MatchDescendant, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

LRESULT SendHelp(HWND window) {
    HELPINFO info = {};
    info.cbSize = sizeof(info);
    info.iContextType = HELPINFO_WINDOW;
    return SendMessageW(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// The site is a member of PageHost, and its Release counts down without deleting. Its lifetime is
// the host's, so a page has to let go of it before the host is destroyed.
STDMETHODIMP TestPageSite::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IPropertyPageSite)) return E_NOINTERFACE;
    *ppv = static_cast<IPropertyPageSite*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP TestPageSite::OnStatusChange(DWORD flags) {
    statusChanges.push_back(flags);
    return S_OK;
}

STDMETHODIMP TestPageSite::GetLocaleID(LCID* locale) {
    if (!locale) return E_POINTER;
    *locale = LOCALE_USER_DEFAULT;
    return S_OK;
}

STDMETHODIMP TestPageSite::GetPageContainer(IUnknown** container) {
    if (container) *container = nullptr;
    return E_NOTIMPL;
}

// S_FALSE tells the page that the site did not handle the key.
STDMETHODIMP TestPageSite::TranslateAccelerator(MSG*) { return S_FALSE; }

PageHost::PageHost(const PageHostOptions& options) : m_com(COINIT_APARTMENTTHREADED) {
    // Before any filter object: it reads its settings at creation.
    m_userKey = std::make_unique<PrivateRegistryKey>(HKEY_CURRENT_USER);
    m_machine = std::make_unique<PrivateRegistryKey>(HKEY_LOCAL_MACHINE, std::vector<std::wstring>{kToolkitPathKey});
    // An empty directory leaves the toolkit path as it was carried into the private key.
    if (!options.toolkitDirectory.empty()) m_machine->SetString(kToolkitPathKey, nullptr, options.toolkitDirectory);
    m_shell = std::make_unique<ShellRecorder>(options.associations);
    // Fatal assertions can't be used in a constructor, so a failure is only recorded and the code
    // below still has to cope with a null filter.
    EXPECT_TRUE(m_userKey->IsActive() && m_machine->IsActive() && m_shell->IsActive());

    EXPECT_TRUE(m_module.Loaded());
    EXPECT_EQ(m_module.Create(kClsidFilter, IID_IUnknown, &m_filter), S_OK);
    if (m_filter) m_filter->QueryInterface(IID_IKVFrmKeep, m_settings.ReleaseAndGetVoidAddress());

    WNDCLASSW host = {};
    host.lpfnWndProc = DefWindowProcW;
    host.hInstance = GetModuleHandleW(nullptr);
    host.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    host.lpszClassName = L"KvPageHost";
    // Fails from the second host in a process on, because the class is already registered; the
    // window is then made from the first registration.
    RegisterClassW(&host);
    m_parent = CreateWindowExW(WS_EX_CONTROLPARENT, L"KvPageHost", L"Page host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               480, 420, nullptr, nullptr, host.hInstance, nullptr);
    EXPECT_NE(m_parent, nullptr);
}

PageHost::~PageHost() {
    // Destroying the parent takes any page dialog left in it along. The filter is released next,
    // while the module and the private keys still exist, since members are destroyed only after
    // this body.
    if (m_parent) DestroyWindow(m_parent);
    m_settings.Reset();
    m_filter.Reset();
}

ComPtr<IPropertyPage> PageHost::CreatePage(REFCLSID clsid) {
    ComPtr<IPropertyPage> page;
    EXPECT_EQ(m_module.Create(clsid, IID_IPropertyPage, &page), S_OK);
    if (page) {
        EXPECT_EQ(page->SetPageSite(&m_site), S_OK);
    }
    return page;
}

HRESULT PageHost::Activate(IPropertyPage* page) { return page->Activate(m_parent, &kPageRect, FALSE); }

HRESULT PageHost::Show(IPropertyPage* page, IUnknown* object) {
    HRESULT hr = page->SetObjects(1, &object);
    if (SUCCEEDED(hr)) hr = Activate(page);
    // Success without a dialog becomes E_FAIL, so a test that asserts S_OK stops before it sends
    // messages to a null window.
    return SUCCEEDED(hr) && !Dialog() ? E_FAIL : hr;
}

// Takes the connection down in the reverse order of its making: dialog, object, site. Results are
// ignored, so a page that a test has already deactivated can be passed too.
void PageHost::Dismiss(IPropertyPage* page) {
    if (!page) return;
    page->Deactivate();
    page->SetObjects(0, nullptr);
    page->SetPageSite(nullptr);
}

// #32770 is the system's dialog class. Only direct children of the parent are searched, and the
// result is null while no page is active.
HWND PageHost::Dialog() const { return FindWindowExW(m_parent, nullptr, L"#32770", nullptr); }

HWND PageHost::Item(int id) const { return GetDlgItem(Dialog(), id); }

void PageHost::Choose(int listId, LRESULT index) const {
    SendMessageW(Item(listId), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL doesn't notify the parent, so the message a user's choice would cause is sent
    // by hand.
    SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(listId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(listId)));
}

void PageHost::Click(int buttonId, bool checked) const {
    SendMessageW(Item(buttonId), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    // BM_SETCHECK sends no BN_CLICKED either. The state is set first, so the page reads the new
    // one in its handler.
    SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(Item(buttonId)));
}

void PageHost::Type(const std::wstring& text) const {
    HWND edit = Item(IDC_FILE_NAME);
    // Selects the whole text so that one backspace clears it. The characters then arrive singly,
    // and the page sees each intermediate text as it would from a keyboard.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SendMessageW(edit, WM_CHAR, VK_BACK, 0);
    for (wchar_t c : text) SendMessageW(edit, WM_CHAR, c, 0);
}

void PageHost::Scroll(int position) const {
    HWND trackbar = Item(IDC_QUALITY);
    // The position is set before the scroll message, so the page gets the same value from the
    // message and from the trackbar.
    SendMessageW(trackbar, TBM_SETPOS, TRUE, position);
    SendMessageW(Dialog(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(trackbar));
}

std::wstring PageHost::Text(int id) const {
    wchar_t text[1024] = {};
    GetWindowTextW(Item(id), text, 1024);
    return text;
}

LRESULT PageHost::Selection(int id) const { return SendMessageW(Item(id), CB_GETCURSEL, 0, 0); }

LRESULT PageHost::Count(int id) const { return SendMessageW(Item(id), CB_GETCOUNT, 0, 0); }

// An indeterminate button counts as not checked.
bool PageHost::Checked(int id) const { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

bool PageHost::Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }

void PageHost::Pump(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    while (GetTickCount() - start < milliseconds) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Sleeps until a message arrives, but for 10 ms at most, so the loop neither spins nor
        // runs far past its time.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

long PageHost::RowOf(const std::wstring& name) const {
    long rows = 0;
    m_settings->get_SupportedFileTypesCount(&rows);
    for (long i = 0; i < rows; ++i) {
        comsupport::Bstr text;
        // A row without a string is passed over, as the comparison needs a real pointer.
        if (SUCCEEDED(m_settings->get_InfoFileTypeString(i, text.ReleaseAndGetAddressOf())) && text &&
            name == text.Get()) {
            return i;
        }
    }
    // Marks the test as failed without stopping it, so the caller goes on with -1.
    ADD_FAILURE() << "no catalogue row of that name";
    return -1;
}

long PageHost::SubTypeOf(long row, const std::wstring& name) const {
    long count = 0;
    m_settings->get_InfoFileSubTypesCount(row, &count);
    for (long i = 0; i < count; ++i) {
        comsupport::Bstr text;
        if (SUCCEEDED(m_settings->get_InfoFileSubTypeString(row, i, text.ReleaseAndGetAddressOf())) && text &&
            name == text.Get()) {
            return i;
        }
    }
    ADD_FAILURE() << "no sub-type of that name";
    return -1;
}

long PageHost::FormatOf(long row) const {
    FileTypeConstants format = SAVEFILE_BMP;
    m_settings->get_InfoFileTypeFormat(row, &format);
    return format;
}

long PageHost::BitsOf(long row) const {
    long bits = 0;
    m_settings->get_InfoFileTypeBpp(row, &bits);
    return bits;
}

std::wstring PageHost::FileName() const {
    comsupport::Bstr name;
    m_settings->get_FileName(name.ReleaseAndGetAddressOf());
    // A null BSTR stands for an empty string, but std::wstring can't be built from a null pointer.
    return name ? name.Get() : L"";
}
