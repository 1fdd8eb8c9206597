// The property-page base hosted by a page site and a parent window of the
// test's own: page information, connection, the dialog's life, dirty
// handling and Apply, the last release, and Wine's property frame.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <comsupport/ComPtr.h>
#include <dshowbase/BasePropertyPage.h>
#include <dshowbase/ClassFactory.h>

#include "ComInit.h"
#include "TestComObject.h"
#include "TestPageResources.h"

using comsupport::ComPtr;

namespace {

using Log = std::vector<std::string>;

// An object for the page to edit, counting its references.
class ProbeObject : public TestComObject<IUnknown> {
public:
    // The test's own reference counts as 1, so 2 means the page holds one as well.
    LONG Refs() const { return References(); }
};

// Stands in for the frame's side of the page: it keeps each status change in order of arrival and
// shows through its count whether the page holds it.
class TestSite : public TestComObject<IPropertyPageSite> {
public:
    STDMETHODIMP OnStatusChange(DWORD flags) override {
        statusChanges.push_back(flags);
        return S_OK;
    }
    STDMETHODIMP GetLocaleID(LCID* locale) override {
        if (!locale) return E_POINTER;
        *locale = LOCALE_USER_DEFAULT;
        return S_OK;
    }
    STDMETHODIMP GetPageContainer(IUnknown** container) override {
        if (container) *container = nullptr;
        return E_NOTIMPL;
    }
    // S_FALSE says the key was not handled here.
    STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

    LONG Refs() const { return References(); }
    std::vector<DWORD> statusChanges;
};

// Lies in the WM_APP range, clear of the WM_USER range in which dialogs have messages of their own
// such as DM_SETDEFID.
constexpr UINT kDoubleIt = WM_APP + 1;  // the page answers 2 * wParam

// A page that records its hooks in a log that outlives it, holds the object
// between connect and disconnect as real pages hold their filter, and marks
// itself dirty when the name edit changes.
class TestPage : public CBasePropertyPage {
public:
    // The log is borrowed, not owned; it must live until the destructor has written its last
    // entry.
    TestPage(Log* log, int dialogId = IDD_PLAIN_PAGE, int titleId = IDS_PLAIN_TITLE)
        : CBasePropertyPage(L"Test page", nullptr, dialogId, titleId), m_log(log) {}
    ~TestPage() override { m_log->push_back("destroyed"); }

    HRESULT OnConnect(IUnknown* object) override {
        m_log->push_back("OnConnect");
        // Keeps a reference only when the connection is accepted, so a refused object's count
        // stays at 1.
        if (SUCCEEDED(connectResult)) m_object = object;
        return connectResult;
    }
    HRESULT OnDisconnect() override {
        m_log->push_back("OnDisconnect");
        // Drops the object here and not in the destructor, so its count shows whether the base
        // called this hook.
        m_object.Reset();
        if (touchSelfOnDisconnect) {
            // Hands out and drops one of its own interfaces, as a page that
            // passes itself to a helper does.
            ComPtr<IPropertyPage> self;
            // During the last release this raises the count of a page that is already going and
            // lowers it again when self leaves scope. The page must still be destroyed exactly
            // once.
            NonDelegatingQueryInterface(IID_IPropertyPage, self.ReleaseAndGetVoidAddress());
        }
        return S_OK;
    }
    HRESULT OnActivate() override {
        m_log->push_back("OnActivate");
        // Records whether the dialog already exists when the hook runs, since real pages fill
        // their controls here.
        windowAtActivate = IsWindow(m_hwnd) != FALSE;
        if (onActivate) onActivate(this);
        return activateResult;
    }
    HRESULT OnDeactivate() override {
        m_log->push_back("OnDeactivate");
        windowAtDeactivate = IsWindow(m_hwnd) != FALSE;
        wchar_t text[64] = {};
        // Reads the control through the live dialog; if the window were already gone, the text
        // would stay empty.
        GetDlgItemTextW(m_hwnd, IDC_NAME_EDIT, text, 64);
        textAtDeactivate = text;
        return S_OK;
    }
    HRESULT OnApplyChanges() override {
        m_log->push_back("OnApplyChanges");
        return applyResult;
    }
    INT_PTR OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        // Counts messages that arrive before the base has stored the dialog's handle. A page that
        // uses m_Dlg in its handler relies on this staying 0.
        if (hwnd != m_Dlg) messagesBeforeDialogKnown++;
        if (msg == kDoubleIt) {
            // A dialog procedure's TRUE only says the message was handled. The value that
            // SendMessageW returns has to go into DWLP_MSGRESULT.
            SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, static_cast<LONG_PTR>(wParam * 2));
            return TRUE;
        }
        // Setting the text from code raises EN_CHANGE too, so the tests can type with
        // SetDlgItemTextW.
        if (msg == WM_COMMAND && LOWORD(wParam) == IDC_NAME_EDIT && HIWORD(wParam) == EN_CHANGE) {
            SetDirty();
            return TRUE;
        }
        return CBasePropertyPage::OnReceiveMessage(hwnd, msg, wParam, lParam);
    }

    // Opens SetDirty to the tests, so a page can be made dirty without having a dialog.
    void MakeDirty() { SetDirty(); }
    HWND Window() const { return m_hwnd; }
    HWND Dialog() const { return m_Dlg; }
    IPropertyPageSite* Site() const { return m_pPageSite; }

    // The three results are what the hooks return; a test sets them before the call that reaches
    // the hook.
    HRESULT connectResult = S_OK;
    HRESULT activateResult = S_OK;
    HRESULT applyResult = S_OK;
    bool touchSelfOnDisconnect = false;
    // Called from OnActivate when set; the factory for the property frame uses it to get hold of
    // the page's windows.
    void (*onActivate)(TestPage*) = nullptr;
    bool windowAtActivate = false;
    bool windowAtDeactivate = false;
    std::wstring textAtDeactivate;
    int messagesBeforeDialogKnown = 0;

private:
    Log* m_log;
    ComPtr<IUnknown> m_object;
};

// Each page's window is a dialog of its own class; count those of a parent.
int DialogChildren(HWND parent) {
    int count = 0;
    // Each search starts behind the child found last and looks at direct children only, so
    // controls inside a page's dialog are not counted.
    for (HWND child = FindWindowExW(parent, nullptr, L"#32770", nullptr); child;
         child = FindWindowExW(parent, child, L"#32770", nullptr)) {
        ++count;
    }
    return count;
}

RECT RectInParent(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    // A null source window means screen coordinates. The rectangle is passed as two points, its
    // top left and bottom right corners.
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool RectEquals(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// TRUE for WM_INITDIALOG lets the system set the first focus; for the rest, FALSE leaves the
// message to the dialog manager.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

class PropertyPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(m_com.Result()));
        // Dialog templates and strings are looked up in this module, the test program itself, so
        // it must be set before a page is used.
        g_hInst = GetModuleHandleW(nullptr);
        WNDCLASSW host = {};
        host.lpfnWndProc = DefWindowProcW;
        host.hInstance = g_hInst;
        host.lpszClassName = L"KvPageHost";
        // The result is not checked: from the second test on the class is already registered in
        // this process, and the earlier registration serves.
        RegisterClassW(&host);
        m_parent = CreateWindowExW(0, L"KvPageHost", L"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                   nullptr, g_hInst, nullptr);
        ASSERT_NE(m_parent, nullptr);
        // Taken before a page exists, so a later equal count means that no page was left behind.
        m_objectsBefore = CBaseObject::ObjectsActive();
    }
    void TearDown() override {
        // The page goes before its parent window, so a dialog that is still active is taken down
        // by the page and not by its parent.
        if (m_page) Release();
        if (m_parent) DestroyWindow(m_parent);
    }

    // A new page starts without a reference, so one is added here for the fixture; Release gives
    // it back. The previous page must have been released first, because m_page is overwritten.
    TestPage* Make(int dialogId = IDD_PLAIN_PAGE, int titleId = IDS_PLAIN_TITLE) {
        m_page = new TestPage(&m_log, dialogId, titleId);
        m_page->NonDelegatingAddRef();
        return m_page;
    }
    IPropertyPage* Page() const { return m_page; }
    void Release() {
        TestPage* page = m_page;
        // Cleared before the reference is dropped, so TearDown does not release the page a second
        // time.
        m_page = nullptr;
        page->NonDelegatingRelease();
    }
    void Connect(IUnknown* object) {
        ASSERT_EQ(Page()->SetObjects(1, &object), S_OK);
        // Forgets the OnConnect of the setup, so tests compare only the calls that follow.
        m_log.clear();
    }

    // Declared first and therefore destroyed last: COM stays initialised until the sites and
    // objects are gone.
    ComInit m_com{COINIT_APARTMENTTHREADED};
    // Sites and objects outlive the page, which TearDown releases first.
    TestSite m_site, m_otherSite;
    ProbeObject m_object, m_otherObject;
    HWND m_parent = nullptr;
    LONG m_objectsBefore = 0;
    Log m_log;
    TestPage* m_page = nullptr;
    // Edges, not sizes: the page gets 320 by 240 pixels at (10, 20).
    const RECT m_rect = {10, 20, 330, 260};
};

struct PageInfoCase {
    const char* name;
    int dialogId;
    int titleId;
    std::wstring title;
};

// Builds the text that the IDS_LONG_TITLE string must match to the character, trailing space
// included. Twenty parts of 16 characters make 320, more than a 256-character buffer holds.
std::wstring LongTitle() {
    std::wstring title;
    wchar_t part[32];
    for (int i = 0; i < 20; ++i) {
        swprintf(part, 32, L"Long title %03d. ", i);
        title += part;
    }
    return title;
}

TEST_F(PropertyPageTest, GetPageInfoGivesTitleFromStringTableAndDialogSizeInPixels) {
    const PageInfoCase cases[] = {
        {"plain dialog", IDD_PLAIN_PAGE, IDS_PLAIN_TITLE, L"KOVA Test Page"},
        {"extended dialog, larger font, long title", IDD_EXTENDED_PAGE, IDS_LONG_TITLE, LongTitle()},
        {"title string missing", IDD_PLAIN_PAGE, IDS_NO_SUCH_TITLE, L""},
    };
    ComPtr<IMalloc> malloc;
    ASSERT_EQ(CoGetMalloc(1, malloc.ReleaseAndGetAddressOf()), S_OK);
    std::vector<SIZE> sizes;
    for (const PageInfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.dialogId, c.titleId);
        PROPPAGEINFO info;
        // Fills the structure with junk, so a field the page forgets to write cannot pass for null
        // or zero below.
        memset(&info, 0xCC, sizeof(info));
        ASSERT_EQ(Page()->GetPageInfo(&info), S_OK);
        // The page is gone before the results are read: the title belongs to the caller and must
        // outlive it.
        Release();

        EXPECT_EQ(info.cb, sizeof(PROPPAGEINFO));
        ASSERT_NE(info.pszTitle, nullptr);
        EXPECT_EQ(std::wstring(info.pszTitle), c.title);
        // DidAlloc answers 1 for a block of the task allocator, the one CoTaskMemFree may be used
        // on.
        EXPECT_EQ(malloc->DidAlloc(info.pszTitle), 1) << "the title must be task memory";
        CoTaskMemFree(info.pszTitle);
        EXPECT_EQ(info.pszDocString, nullptr);
        EXPECT_EQ(info.pszHelpFile, nullptr);
        EXPECT_EQ(info.dwHelpContext, 0u);
        sizes.push_back(info.size);
    }

    // The same templates made into dialogs give the pixels to expect. The
    // extended one needs a control class that exists only from now on: the
    // page must have answered without making its controls.
    WNDCLASSW late = {};
    late.lpfnWndProc = DefWindowProcW;
    late.hInstance = g_hInst;
    late.lpszClassName = TEXT(LATE_CONTROL_CLASS);
    ASSERT_NE(RegisterClassW(&late), 0);
    for (size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        HWND reference = CreateDialogParamW(g_hInst, MAKEINTRESOURCEW(cases[i].dialogId), m_parent, PlainDialogProc, 0);
        ASSERT_NE(reference, nullptr);
        RECT client = {};
        // A client rectangle starts at (0, 0), so right and bottom are its width and height.
        GetClientRect(reference, &client);
        DestroyWindow(reference);
        EXPECT_EQ(sizes[i].cx, client.right);
        EXPECT_EQ(sizes[i].cy, client.bottom);
    }
}

TEST_F(PropertyPageTest, GetPageInfoFailsWithoutInfoOrDialog) {
    Make();
    EXPECT_EQ(Page()->GetPageInfo(nullptr), E_POINTER);
    Release();

    Make(IDD_NO_SUCH_PAGE);
    PROPPAGEINFO info = {};
    EXPECT_TRUE(FAILED(Page()->GetPageInfo(&info)));
    EXPECT_EQ(info.pszTitle, nullptr) << "nothing to free after a failure";
}

TEST_F(PropertyPageTest, InterfacesAndUnimplementedMethods) {
    Make();
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(Page()->QueryInterface(IID_IUnknown, unknown.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(unknown->QueryInterface(IID_IPropertyPage, page.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(page.Get(), Page());
    // COM identity is decided by comparing IUnknown pointers. The local pointers let go at the end
    // of the body, before TearDown drops the fixture's reference.
    EXPECT_TRUE(comsupport::SameObject(page.Get(), unknown.Get()));
    ComPtr<IUnknown> other;
    EXPECT_EQ(unknown->QueryInterface(IID_IPropertyPage2, other.ReleaseAndGetVoidAddress()), E_NOINTERFACE);
    EXPECT_EQ(Page()->Help(L"C:\\"), E_NOTIMPL);
    MSG msg = {};
    EXPECT_EQ(Page()->TranslateAccelerator(&msg), E_NOTIMPL);
}

// NullArray passes no array at all, NullEntry an array whose single entry is null.
enum class Objects { NullArray, NullEntry, First, Second, Both };

// One SetObjects call with the state before and after it. A reference count of 1 is the test's
// own; 2 means the page is connected to that probe.
struct SetObjectsCase {
    const char* name;
    bool connectedBefore;  // to the first probe, with the page dirty
    ULONG count;
    Objects objects;
    HRESULT connectResult;
    HRESULT expected;
    Log calls;
    bool connectedAfter;
    bool dirtyAfter;
    LONG firstRefs;
    LONG secondRefs;
};

TEST_F(PropertyPageTest, SetObjectsConnectsOneObjectAndDisconnectsWithNone) {
    // clang-format off
    const SetObjectsCase cases[] = {
        {"none while unconnected", false, 0, Objects::NullArray, S_OK, S_OK, {}, false, false, 1, 1},
        {"one", false, 1, Objects::First, S_OK, S_OK, {"OnConnect"}, true, false, 2, 1},
        {"one refused", false, 1, Objects::First, E_NOINTERFACE, E_NOINTERFACE, {"OnConnect"}, false, false, 1, 1},
        {"one without an array", false, 1, Objects::NullArray, S_OK, E_POINTER, {}, false, false, 1, 1},
        {"one null object", false, 1, Objects::NullEntry, S_OK, E_POINTER, {}, false, false, 1, 1},
        {"two", false, 2, Objects::Both, S_OK, E_UNEXPECTED, {}, false, false, 1, 1},
        {"none after one", true, 0, Objects::NullArray, S_OK, S_OK, {"OnDisconnect"}, false, false, 1, 1},
        {"another after one", true, 1, Objects::Second, S_OK, S_OK, {"OnDisconnect", "OnConnect"}, true, false, 1,
         2},
        {"two after one", true, 2, Objects::Both, S_OK, E_UNEXPECTED, {}, true, true, 2, 1},
    };
    // clang-format on
    for (const SetObjectsCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeObject& first = m_object;
        ProbeObject& second = m_otherObject;
        TestPage* page = Make();
        if (c.connectedBefore) {
            Connect(&first);
            page->MakeDirty();
        }
        // Set only after the setup connection, which has to succeed.
        page->connectResult = c.connectResult;
        IUnknown* nullEntry[] = {nullptr};
        IUnknown* firstOnly[] = {&first};
        IUnknown* secondOnly[] = {&second};
        IUnknown* both[] = {&first, &second};
        IUnknown** objects = nullptr;
        // clang-format off
        switch (c.objects) {
        case Objects::NullArray: objects = nullptr; break;
        case Objects::NullEntry: objects = nullEntry; break;
        case Objects::First: objects = firstOnly; break;
        case Objects::Second: objects = secondOnly; break;
        case Objects::Both: objects = both; break;
        }
        // clang-format on

        EXPECT_EQ(Page()->SetObjects(c.count, objects), c.expected);
        // Compared before Apply below, which adds OnApplyChanges to the log when the page is
        // dirty.
        EXPECT_EQ(m_log, c.calls);
        EXPECT_EQ(Page()->IsPageDirty(), c.dirtyAfter ? S_OK : S_FALSE);
        // Apply tells a connected page from one without object.
        EXPECT_EQ(Page()->Apply(), c.connectedAfter ? S_OK : E_UNEXPECTED);
        EXPECT_EQ(first.Refs(), c.firstRefs);
        EXPECT_EQ(second.Refs(), c.secondRefs);
        // A page that is still connected must let go of its object now, so both counts return to 1
        // whichever row ran.
        Release();
        EXPECT_EQ(first.Refs(), 1);
        EXPECT_EQ(second.Refs(), 1);
        m_log.clear();
    }
}

TEST_F(PropertyPageTest, SetPageSiteHoldsOneSiteThatHearsOfChanges) {
    TestSite& first = m_site;
    TestSite& second = m_otherSite;
    TestPage* page = Make();
    ASSERT_EQ(Page()->SetPageSite(&first), S_OK);
    EXPECT_EQ(first.Refs(), 2);
    // A second site is refused while one is held; null has to be passed first to give up the old
    // one.
    EXPECT_EQ(Page()->SetPageSite(&second), E_UNEXPECTED);
    EXPECT_EQ(second.Refs(), 1);
    EXPECT_EQ(page->Site(), &first);

    page->MakeDirty();
    // One change gives exactly one notice, carrying the dirty flag.
    EXPECT_EQ(first.statusChanges, std::vector<DWORD>{PROPPAGESTATUS_DIRTY});
    EXPECT_EQ(Page()->IsPageDirty(), S_OK);

    EXPECT_EQ(Page()->SetPageSite(nullptr), S_OK);
    EXPECT_EQ(first.Refs(), 1);
    EXPECT_EQ(page->Site(), nullptr);
    page->MakeDirty();  // no site to tell
    EXPECT_EQ(first.statusChanges.size(), 1u);

    EXPECT_EQ(Page()->SetPageSite(&second), S_OK);
    EXPECT_EQ(second.Refs(), 2);
    Release();
    EXPECT_EQ(second.Refs(), 1);
}

TEST_F(PropertyPageTest, ActivateCreatesOneChildDialogOfTheParent) {
    TestPage* page = Make();
    ASSERT_EQ(Page()->SetPageSite(&m_site), S_OK);
    Connect(&m_object);

    ASSERT_EQ(Page()->Activate(m_parent, &m_rect, FALSE), S_OK);
    HWND dialog = page->Window();
    ASSERT_TRUE(IsWindow(dialog));
    EXPECT_EQ(page->Dialog(), dialog);
    EXPECT_TRUE(page->windowAtActivate);
    EXPECT_EQ(GetParent(dialog), m_parent);
    wchar_t className[16] = {};
    GetClassNameW(dialog, className, 16);
    EXPECT_STREQ(className, L"#32770");
    const LONG_PTR style = GetWindowLongPtrW(dialog, GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_TRUE(style & WS_VISIBLE);
    // This style lets the frame's dialog manager reach the page's controls with the Tab key.
    EXPECT_TRUE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    EXPECT_TRUE(RectEquals(RectInParent(dialog), m_rect));
    EXPECT_EQ(m_log, Log{"OnActivate"});

    // A different rectangle, so that a refused second call which still moved the dialog would be
    // noticed.
    const RECT elsewhere = {0, 0, 50, 50};
    EXPECT_EQ(Page()->Activate(m_parent, &elsewhere, FALSE), E_UNEXPECTED);
    EXPECT_EQ(page->Window(), dialog);
    EXPECT_EQ(DialogChildren(m_parent), 1);
    EXPECT_TRUE(RectEquals(RectInParent(dialog), m_rect));
    EXPECT_EQ(m_log, Log{"OnActivate"});
}

struct ActivateFailureCase {
    const char* name;
    int dialogId;
    bool withRect;
    HRESULT activateResult;
    HRESULT expected;  // S_OK here: any failure
    Log calls;
};

TEST_F(PropertyPageTest, FailedActivateLeavesNoDialog) {
    const ActivateFailureCase cases[] = {
        {"no rectangle", IDD_PLAIN_PAGE, false, S_OK, E_POINTER, {}},
        {"no such dialog", IDD_NO_SUCH_PAGE, true, S_OK, S_OK, {}},
        {"OnActivate fails", IDD_PLAIN_PAGE, true, E_ACCESSDENIED, E_ACCESSDENIED, {"OnActivate", "destroyed"}},
    };
    for (const ActivateFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestPage* page = Make(c.dialogId);
        page->activateResult = c.activateResult;
        const HRESULT hr = Page()->Activate(m_parent, c.withRect ? &m_rect : nullptr, FALSE);
        if (c.expected == S_OK) {
            EXPECT_TRUE(FAILED(hr));
        } else {
            EXPECT_EQ(hr, c.expected);
        }
        EXPECT_EQ(page->Window(), nullptr);
        EXPECT_EQ(page->Dialog(), nullptr);
        EXPECT_EQ(DialogChildren(m_parent), 0);
        // Refused, so the page does not count as active after the failure.
        EXPECT_EQ(Page()->Deactivate(), E_UNEXPECTED);
        Release();
        // Rows with no calls listed still end with the page's destruction.
        EXPECT_EQ(m_log, c.calls.empty() ? Log{"destroyed"} : c.calls);
        m_log.clear();
    }
}

TEST_F(PropertyPageTest, DialogMessagesReachOnReceiveMessage) {
    TestSite& site = m_site;
    TestPage* page = Make();
    ASSERT_EQ(Page()->SetPageSite(&site), S_OK);
    ASSERT_EQ(Page()->Activate(m_parent, &m_rect, FALSE), S_OK);
    HWND dialog = page->Window();

    // Only the value left in DWLP_MSGRESULT gives 42; the handler's TRUE by itself would not.
    EXPECT_EQ(SendMessageW(dialog, kDoubleIt, 21, 0), 42);

    // Typing in a control is how pages become dirty and tell the frame.
    EXPECT_EQ(Page()->IsPageDirty(), S_FALSE);
    SetDlgItemTextW(dialog, IDC_NAME_EDIT, L"D:\\out\\shot");
    // The edit's notice, SetDirty and the site's OnStatusChange all run inside the call above, so
    // the result is there without a message loop.
    EXPECT_EQ(site.statusChanges, std::vector<DWORD>{PROPPAGESTATUS_DIRTY});
    EXPECT_EQ(Page()->IsPageDirty(), S_OK);

    // What the page leaves alone goes on to the dialog manager.
    SendMessageW(dialog, DM_SETDEFID, IDC_APPLY_BUTTON, 0);
    // The answer holds the button's id in the low word and DC_HASDEFID in the high word, which
    // shows that both messages passed through the page unhandled.
    EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(IDC_APPLY_BUTTON, DC_HASDEFID));

    EXPECT_EQ(page->messagesBeforeDialogKnown, 0);
}

TEST_F(PropertyPageTest, DeactivateLetsThePageReadItsControlsBeforeTheDialogGoes) {
    TestPage* page = Make();
    ASSERT_EQ(Page()->Activate(m_parent, &m_rect, FALSE), S_OK);
    HWND dialog = page->Window();
    SetDlgItemTextW(dialog, IDC_NAME_EDIT, L"typed name");

    // OnDeactivate must run while the dialog is alive, because this is the page's last chance to
    // read what was typed.
    ASSERT_EQ(Page()->Deactivate(), S_OK);
    EXPECT_TRUE(page->windowAtDeactivate);
    EXPECT_EQ(page->textAtDeactivate, L"typed name");
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(page->Window(), nullptr);
    EXPECT_EQ(page->Dialog(), nullptr);
    EXPECT_EQ(DialogChildren(m_parent), 0);
    EXPECT_EQ(Page()->Deactivate(), E_UNEXPECTED);

    // A change of tab activates the same page again.
    ASSERT_EQ(Page()->Activate(m_parent, &m_rect, FALSE), S_OK);
    EXPECT_TRUE(IsWindow(page->Window()));
    EXPECT_EQ(m_log, (Log{"OnActivate", "OnDeactivate", "OnActivate"}));
}

struct ShowCase {
    const char* name;
    UINT command;
    HRESULT expected;
    bool visible;
};

TEST_F(PropertyPageTest, ShowTakesOnlyShowAndHideAndMoveNeedsAWindow) {
    TestPage* page = Make();
    const RECT moved = {5, 6, 105, 86};
    // Without an active dialog both calls are refused, even with valid arguments.
    EXPECT_EQ(Page()->Show(SW_SHOW), E_UNEXPECTED);
    EXPECT_EQ(Page()->Move(&moved), E_UNEXPECTED);
    ASSERT_EQ(Page()->Activate(m_parent, &m_rect, FALSE), S_OK);
    HWND dialog = page->Window();

    EXPECT_EQ(Page()->Move(nullptr), E_POINTER);
    EXPECT_EQ(Page()->Move(&moved), S_OK);
    // The rectangle holds edges: 5 to 105 and 6 to 86 make a window of 100 by 80.
    EXPECT_TRUE(RectEquals(RectInParent(dialog), moved));

    const ShowCase cases[] = {
        {"show", SW_SHOW, S_OK, true},
        {"show normal", SW_SHOWNORMAL, S_OK, true},
        {"hide", SW_HIDE, S_OK, false},
        {"minimise", SW_SHOWMINIMIZED, E_INVALIDARG, false},
        {"maximise", SW_MAXIMIZE, E_INVALIDARG, false},
        {"show without activating", SW_SHOWNA, E_INVALIDARG, false},
        {"restore", SW_RESTORE, E_INVALIDARG, false},
        {"no such command", 99, E_INVALIDARG, false},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row hidden, so a visible window comes from the call itself and a refused
        // command must leave it hidden.
        ShowWindow(dialog, SW_HIDE);
        EXPECT_EQ(Page()->Show(c.command), c.expected);
        // Reads the window's own style bit; IsWindowVisible would also depend on the parent.
        EXPECT_EQ((GetWindowLongPtrW(dialog, GWL_STYLE) & WS_VISIBLE) != 0, c.visible);
        EXPECT_FALSE(IsIconic(dialog));
    }
}

struct ApplyCase {
    const char* name;
    bool connected;
    bool dirty;
    HRESULT applyResult;
    HRESULT expected;
    bool applied;
    bool dirtyAfter;
};

TEST_F(PropertyPageTest, ApplyRunsOnApplyChangesOnlyForADirtyConnectedPage) {
    // S_FALSE from the hook counts as success: it is passed on and the page becomes clean. A
    // failure is passed on too but leaves the page dirty, so the change can be applied again.
    // Without an object Apply fails first and the dirty mark stays.
    const ApplyCase cases[] = {
        {"no object, dirty", false, true, S_OK, E_UNEXPECTED, false, true},
        {"no object, clean", false, false, S_OK, E_UNEXPECTED, false, false},
        {"clean", true, false, S_OK, S_OK, false, false},
        {"dirty", true, true, S_OK, S_OK, true, false},
        {"dirty, applied with S_FALSE", true, true, S_FALSE, S_FALSE, true, false},
        {"dirty, apply fails", true, true, E_FAIL, E_FAIL, true, true},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestPage* page = Make();
        // Connecting clears the dirty mark, so the page is marked after it.
        if (c.connected) Connect(&m_object);
        if (c.dirty) page->MakeDirty();
        page->applyResult = c.applyResult;
        EXPECT_EQ(Page()->IsPageDirty(), c.dirty ? S_OK : S_FALSE);

        EXPECT_EQ(Page()->Apply(), c.expected);
        EXPECT_EQ(m_log, c.applied ? Log{"OnApplyChanges"} : Log{});
        EXPECT_EQ(Page()->IsPageDirty(), c.dirtyAfter ? S_OK : S_FALSE);
        Release();
        m_log.clear();
    }
}

struct LastReleaseCase {
    const char* name;
    bool active;
    bool touchSelfOnDisconnect;
    Log calls;
};

TEST_F(PropertyPageTest, LastReleaseLetsGoOfSiteAndObject) {
    // An active page is deactivated first, while its object is still connected, then disconnected
    // and then destroyed. Each hook appears once, also when OnDisconnect takes a reference of the
    // page.
    const LastReleaseCase cases[] = {
        {"connected", false, false, {"OnDisconnect", "destroyed"}},
        {"connected and active", true, false, {"OnDeactivate", "OnDisconnect", "destroyed"}},
        {"disconnect takes a reference of the page", false, true, {"OnDisconnect", "destroyed"}},
    };
    for (const LastReleaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestSite& site = m_site;
        ProbeObject& object = m_object;
        TestPage* page = Make();
        page->touchSelfOnDisconnect = c.touchSelfOnDisconnect;
        ASSERT_EQ(Page()->SetPageSite(&site), S_OK);
        Connect(&object);
        HWND dialog = nullptr;
        if (c.active) {
            ASSERT_EQ(Page()->Activate(m_parent, &m_rect, FALSE), S_OK);
            dialog = page->Window();
            m_log.clear();
        }
        // The page must hold one reference to each here, or the drop to 1 further down would prove
        // nothing.
        ASSERT_EQ(site.Refs(), 2);
        ASSERT_EQ(object.Refs(), 2);

        IPropertyPage* last = Page();
        // The reference now belongs to last, so TearDown must not release the page again.
        m_page = nullptr;
        // Goes through the interface, as a frame would do it; zero says that this was the last
        // reference.
        EXPECT_EQ(last->Release(), 0u);
        EXPECT_EQ(m_log, c.calls);
        EXPECT_EQ(site.Refs(), 1);
        EXPECT_EQ(object.Refs(), 1);
        EXPECT_EQ(CBaseObject::ObjectsActive(), m_objectsBefore);
        if (dialog) {
            EXPECT_FALSE(IsWindow(dialog));
        }
        EXPECT_EQ(DialogChildren(m_parent), 0);
        m_log.clear();
    }
}

// Wine's property frame creates its pages by class id; the test serves
// its page class from this process.
const CLSID CLSID_FramedTestPage = {0x6b1f52c4, 0x0d7e, 0x4c1a, {0x9e, 0x31, 0x57, 0x2a, 0xd4, 0x18, 0x6f, 0x03}};

// Collects what is seen while the frame is open. The page pointer holds no reference and the
// windows die with the frame, so later checks use the copied values and only ask whether the
// handles are still windows.
struct FrameRun {
    Log log;
    TestPage* page = nullptr;
    HWND pageWindow = nullptr;
    HWND pageParent = nullptr;
    HWND frame = nullptr;
    bool sawSite = false;
    bool typed = false;
    bool pageInFrame = false;
    bool dirtyBeforeClose = false;
    std::wstring caption;
    int ticks = 0;
};
// The timer procedure and the page's callback take no context argument, so they find the running
// test here. Null whenever no frame is being run.
FrameRun* g_run = nullptr;

void RememberFrame(TestPage* page) {
    g_run->page = page;
    g_run->pageWindow = page->Window();
    g_run->pageParent = GetParent(page->Window());
    // Climbs the parents to the top-level window, which is the frame however many windows lie
    // between it and the page.
    g_run->frame = GetAncestor(page->Window(), GA_ROOT);
    g_run->sawSite = page->Site() != nullptr;
}

BOOL CALLBACK CloseDialogsOfThread(HWND window, LPARAM) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    // Posted, not sent, so no dialog is destroyed while the windows are being enumerated.
    if (wcscmp(className, L"#32770") == 0) PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// Runs inside the frame's modal loop: types into the page once, then
// cancels the frame; gives up after about five seconds whatever happened.
void CALLBACK DriveFrame(HWND, UINT, UINT_PTR, DWORD) {
    ++g_run->ticks;
    // Waits until OnActivate has reported the frame. Once the frame has closed, the page behind
    // the plain pointer may be gone, so this check also guards its use below.
    if (g_run->frame && IsWindow(g_run->frame)) {
        if (!g_run->typed) {
            g_run->typed = true;
            g_run->pageInFrame = IsChild(g_run->frame, g_run->pageWindow) != FALSE;
            SetDlgItemTextW(g_run->pageWindow, IDC_NAME_EDIT, L"typed in the frame");
            // Leaves the closing to a later tick, so the frame's loop runs between typing and
            // cancelling.
            return;
        }
        // Must be read now; after the cancel there is no page left to ask.
        g_run->dirtyBeforeClose = g_run->page->IsPageDirty() == S_OK;
        wchar_t caption[128] = {};
        GetWindowTextW(g_run->frame, caption, 128);
        g_run->caption = caption;
        // Posted, so this procedure returns before the frame begins to close.
        PostMessageW(g_run->frame, WM_COMMAND, IDCANCEL, 0);
    } else if (g_run->ticks > 100) {
        EnumThreadWindows(GetCurrentThreadId(), CloseDialogsOfThread, 0);
    }
}

class FramedPageFactory : public TestComObject<IClassFactory> {
public:
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* page = new TestPage(&g_run->log);
        page->onActivate = RememberFrame;
        // Holds the page through the query. On success the caller's reference remains after the
        // release below; on failure that release destroys the page.
        page->NonDelegatingAddRef();
        const HRESULT hr = page->NonDelegatingQueryInterface(riid, ppv);
        page->NonDelegatingRelease();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

TEST_F(PropertyPageTest, WorksInsideWinesPropertyFrame) {
    FrameRun run;
    g_run = &run;
    FramedPageFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_FramedTestPage, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    // Without a window the timer's procedure is called by whichever loop of this thread dispatches
    // messages, here the frame's modal one. The returned id is needed to stop it.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveFrame);
    ASSERT_NE(timer, 0u);

    IUnknown* objects[] = {&m_object};
    CLSID pages[] = {CLSID_FramedTestPage};
    // Blocks until the frame closes, so everything between opening and cancelling happens in
    // DriveFrame and the page's hooks.
    const HRESULT hr =
        OleCreatePropertyFrame(m_parent, 0, 0, L"Probe", 1, objects, 1, pages, LOCALE_USER_DEFAULT, 0, nullptr);
    // The timer stops before g_run is cleared, because DriveFrame reads it unchecked. The class is
    // revoked while the factory, a local object, still exists.
    KillTimer(nullptr, timer);
    CoRevokeClassObject(cookie);
    g_run = nullptr;

    EXPECT_EQ(hr, S_OK);
    // Fatal: if no page was activated, the other fields were never filled in.
    ASSERT_NE(run.frame, nullptr) << "the page was never activated";
    EXPECT_TRUE(run.sawSite);
    // The frame builds this caption around the "Probe" passed to it.
    EXPECT_EQ(run.caption, L"Properties for Probe");
    EXPECT_NE(run.pageParent, nullptr);
    EXPECT_TRUE(run.pageInFrame);
    EXPECT_TRUE(run.dirtyBeforeClose) << "typing in the framed page makes it dirty";
    EXPECT_FALSE(IsWindow(run.frame));
    EXPECT_FALSE(IsWindow(run.pageWindow));
    // Cancelling applies nothing: OnApplyChanges is absent although the page was dirty.
    EXPECT_EQ(run.log, (Log{"OnConnect", "OnActivate", "OnDeactivate", "OnDisconnect", "destroyed"}));
    EXPECT_EQ(m_object.Refs(), 1);
    EXPECT_EQ(CBaseObject::ObjectsActive(), m_objectsBefore);
}

}  // namespace
