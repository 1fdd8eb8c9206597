// Both pages inside Wine's own property frame, opened on a filter object
// with the classes its ISpecifyPropertyPages names. A watcher thread looks
// at the frame while it runs modally on the test's thread, asks for help in
// the settings page's frame, turns to the About page and closes the frame.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <olectl.h>
#include <prsht.h>

#include <comsupport/ComPtr.h>

#include "PageHost.h"
#include "PageResources.h"

using comsupport::ComPtr;

namespace {

// Limits each wait separately. The watcher has four, so they add up to 60 seconds at worst.
constexpr DWORD kWatchMs = 15000;

// What the watcher saw of the frame.
struct FrameView {
    // Only the watcher writes these fields, and the test reads them after joining it, so no lock
    // is needed. A watcher that gives up early leaves the defaults, which fail the expectations.
    bool found = false;
    std::vector<std::wstring> tabs;
    bool settingsPageShown = false;
    bool settingsFrameHooked = false;
    std::wstring aboutName;
    bool closed = false;
};

template <class Condition>
bool WaitFor(Condition condition, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

std::wstring TextOf(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// Runs on its own thread and only records what it sees, leaving the assertions to the test.
// Messages it sends are answered by the frame's modal loop on the other thread.
void Watch(const wchar_t* caption, FrameView* view) {
    HWND frame = nullptr;
    view->found = WaitFor([&] { return (frame = FindWindowW(L"#32770", caption)) != nullptr; }, kWatchMs);
    // With no frame there is nothing to look at or close.
    if (!view->found) return;

    HWND settings = nullptr;
    view->settingsPageShown =
        WaitFor([&] { return (settings = FindDescendant(frame, nullptr, IDC_FILE_TYPE)) != nullptr; }, kWatchMs);
    if (HWND tabs = FindDescendant(frame, WC_TABCONTROLW, -1)) {
        const LRESULT count = SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t text[128] = {};
            TCITEMW item = {};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = 128;
            SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            view->tabs.push_back(text);
        }
    }
    if (settings) {
        // The page's own frame: the window that holds it.
        HWND container = GetParent(GetParent(settings));
        // The pointer can be followed because the frame belongs to this process. It is read before
        // the turn to the About page, while the settings page is active and its hook in place.
        const auto* record = reinterpret_cast<const char*>(GetWindowLongPtrW(container, GWLP_USERDATA));
        view->settingsFrameHooked = record && std::memcmp(record, "KOVA", 4) == 0;
        SendHelp(container);
    }

    // Pages count from 0, so 1 is the About page.
    SendMessageW(frame, PSM_SETCURSEL, 1, 0);
    HWND name = nullptr;
    // The control may exist before its page is shown. IsWindowVisible also requires visible
    // ancestors, so it holds only once the page has really come up.
    if (WaitFor([&] { return (name = FindDescendant(frame, nullptr, IDC_ABOUT_NAME)) && IsWindowVisible(name); },
                kWatchMs)) {
        view->aboutName = TextOf(name);
    }
    PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
    view->closed = WaitFor([&] { return !IsWindow(frame); }, kWatchMs);
    // A last attempt at ending the modal loop, without which the test's thread would stay inside
    // OleCreatePropertyFrame. The closed flag stays false, so the test still fails.
    if (!view->closed) PostMessageW(frame, WM_CLOSE, 0, 0);
}

TEST(PropertyFrameTest, ShowsBothPagesInOrderAndClosesCleanly) {
    PageHost host(PageHostOptions::Recorded());
    ASSERT_TRUE(host.Filter());

    ComPtr<ISpecifyPropertyPages> specify;
    ASSERT_EQ(host.Filter()->QueryInterface(IID_ISpecifyPropertyPages, specify.ReleaseAndGetVoidAddress()), S_OK);
    CAUUID pages = {};
    ASSERT_EQ(specify->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 2u);

    // The frame creates the pages by class: this process serves them from
    // the module's own factories, whatever the prefix has registered.
    std::vector<DWORD> cookies;
    for (const CLSID* clsid : {&kClsidPropertyPage, &kClsidAboutPage}) {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(host.Module().GetClassObject(*clsid, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(CoRegisterClassObject(*clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
                  S_OK);
        // Kept so that each registration can be revoked after the frame is gone.
        cookies.push_back(cookie);
    }

    FrameView view;
    // Started before the frame, because the call below returns only when the frame has closed.
    std::thread watcher(Watch, L"Properties for KOVA Framekeep (2)", &view);
    IUnknown* objects[] = {host.Filter()};
    const HRESULT hr = OleCreatePropertyFrame(host.Parent(), 0, 0, L"KOVA Framekeep (2)", 1, objects, pages.cElems,
                                              pages.pElems, LOCALE_USER_DEFAULT, 0, nullptr);
    // Joined before any further assertion: a fatal one would return while the thread still ran,
    // and destroying a joinable std::thread ends the process. The view must also outlive the
    // watcher.
    watcher.join();
    for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
    // GetPages allocates the array and the caller frees it, here after the frame has finished with
    // it.
    CoTaskMemFree(pages.pElems);

    EXPECT_EQ(hr, S_OK);
    ASSERT_TRUE(view.found) << "the frame never opened";
    // Comparing whole vectors checks the number of tabs and their order along with the titles.
    EXPECT_EQ(view.tabs, (std::vector<std::wstring>{L"KOVA Framekeep (2)", L"About"}));
    EXPECT_TRUE(view.settingsPageShown);
    EXPECT_TRUE(view.settingsFrameHooked);
    EXPECT_EQ(view.aboutName, L"KOVA Framekeep (2)");
    EXPECT_TRUE(view.closed);
    const std::wstring help = L"https://help.kova.example/help/sdk/v22/multimedia/filters/KOVA-Framekeep.html";
    // A list of exactly one entry also shows that turning to the About page and closing the frame
    // had opened nothing by then.
    EXPECT_EQ(host.Shell().WaitForOpened(1), std::vector<std::wstring>{help});
}

}  // namespace
