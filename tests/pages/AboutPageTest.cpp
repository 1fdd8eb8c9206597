// The About page over a real filter object of the module and over an
// object that is no filter: its name and link, the hand over the link, and
// the click that opens the link through the shell's recorded association.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <dshow.h>

#include "TestComObject.h"
#include "DialogAnswerer.h"
#include "PageHost.h"
#include "PageResources.h"

using comsupport::ComPtr;
using Strings = std::vector<std::wstring>;

namespace {

// The filter's own name goes in with spaces turned to hyphens and without its "(2)". The no-filter
// test expects the same shape: "KOVA Multimedia Component" becomes KOVA-Multimedia-Component in
// both places.
const std::wstring kFilterLink =
    L"https://www.kova.example/?utm_source=KVFrmKeep2&utm_medium=about_dialog"
    L"&utm_campaign=KOVA-Framekeep&SrcOrigin=KOVA-Framekeep";

class AboutPageTest : public ::testing::Test {
protected:
    AboutPageTest() : host_(PageHostOptions::Recorded()) {}
    // A failed assertion here skips the test body but still runs TearDown, so Dismiss has to
    // accept a null page.
    void SetUp() override {
        page_ = host_.CreatePage(kClsidAboutPage);
        ASSERT_TRUE(page_);
    }
    void TearDown() override { PageHost::Dismiss(page_.Get()); }
    void Show(IUnknown* object) { ASSERT_EQ(host_.Show(page_.Get(), object), S_OK); }
    // The mouse over a window of the page, with the message that moved it.
    LRESULT Mouse(int id, UINT message, LRESULT* answer = nullptr) {
        // WM_SETCURSOR carries the window under the pointer in wParam, and the hit test and mouse
        // message in lParam. Sending it directly drives the page without moving the real pointer.
        const LRESULT handled = SendMessageW(host_.Dialog(), WM_SETCURSOR, reinterpret_cast<WPARAM>(host_.Item(id)),
                                             MAKELPARAM(HTCLIENT, message));
        // Read at once, because the next message the dialog answers may overwrite this slot.
        if (answer) *answer = GetWindowLongPtrW(host_.Dialog(), DWLP_MSGRESULT);
        return handled;
    }
    // Everything opened so far, once a last click that opens has come through.
    Strings OpenedAfterAClickThatOpens() {
        // Waits for one opening more than already recorded. If an earlier gesture wrongly opened
        // the link, before is 1, the wait is for 2 and the list returned has two entries, so
        // comparing it with a single link fails.
        const size_t before = host_.Shell().Opened().size();
        Mouse(IDC_ABOUT_LINK, WM_LBUTTONDOWN);
        Mouse(IDC_ABOUT_LINK, WM_LBUTTONUP);
        return host_.Shell().WaitForOpened(before + 1);
    }

    // Members are destroyed in reverse order, so page_ is released before host_ and the module and
    // site inside it.
    PageHost host_;
    ComPtr<IPropertyPage> page_;
};

TEST_F(AboutPageTest, NamesTheFilterAndLinksToItsCampaign) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(host_.Filter()->QueryInterface(IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    // AddRef returns the new count, so subtracting one gives the count before the call: with 2
    // held it returns 3, and 3 - 1 is 2. The Release after it undoes the probe. An equal count
    // after Show means the page keeps no reference to the filter.
    const ULONG references = filter->AddRef() - 1;
    filter->Release();
    Show(host_.Filter());
    EXPECT_EQ(filter->AddRef() - 1, references);
    filter->Release();

    EXPECT_EQ(host_.Text(IDC_ABOUT_NAME), L"KOVA Framekeep (2)");
    EXPECT_EQ(host_.Text(IDC_ABOUT_NOTICE), L"Copyright (C) KOVA. All rights reserved.");
    EXPECT_EQ(host_.Text(IDC_ABOUT_LINK), L"www.kova.example");
    EXPECT_NE(SendMessageW(host_.Item(IDC_ABOUT_ICON), STM_GETICON, 0, 0), 0);

    PROPPAGEINFO info = {};
    ASSERT_EQ(page_->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.pszTitle), L"About");
    EXPECT_EQ(std::wstring(info.pszHelpFile), L"KOVAFramekeep2.htm");
    EXPECT_EQ(info.pszDocString, nullptr);
    // GetPageInfo hands over strings from the COM task allocator, and the caller frees them.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);

    EXPECT_EQ(OpenedAfterAClickThatOpens(), Strings{kFilterLink});
    // Nothing to apply.
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
    EXPECT_EQ(page_->Apply(), S_OK);
}

TEST_F(AboutPageTest, AnObjectThatIsNoFilterGetsTheDefaultName) {
    TestComObject<IUnknown> object;
    Show(&object);
    EXPECT_EQ(object.References(), 1);
    EXPECT_EQ(host_.Text(IDC_ABOUT_NAME), L"KOVA Multimedia Component");
    EXPECT_EQ(OpenedAfterAClickThatOpens(),
              Strings{L"https://www.kova.example/?utm_source=KVFrmKeep2&utm_medium=about_dialog"
                      L"&utm_campaign=KOVA-Multimedia-Component&SrcOrigin=KOVA-Multimedia-Component"});
    // The object lives on this test's stack and is gone before TearDown runs, so the page is
    // disconnected from it here. TearDown then repeats both calls on a page already inactive.
    page_->Deactivate();
    page_->SetObjects(0, nullptr);
    EXPECT_EQ(object.References(), 1);
}

TEST_F(AboutPageTest, TheHandShowsOverTheLinkOnlyAndStaticControlsKeepTheirCursor) {
    Show(host_.Filter());
    HWND link = host_.Item(IDC_ABOUT_LINK);
    // The class cursor is shared by the windows of that class, so setting the hand there would
    // change the other static controls too. The value is kept to show that it never moves.
    const LONG_PTR staticCursor = GetClassLongPtrW(link, GCLP_HCURSOR);
    // A cross is neither the hand nor the usual arrow, so finding it again later proves that the
    // earlier cursor was put back and not a default one.
    HCURSOR before = LoadCursorW(nullptr, IDC_CROSS);
    SetCursor(before);

    LRESULT answer = 0;
    EXPECT_EQ(Mouse(IDC_ABOUT_LINK, WM_MOUSEMOVE, &answer), TRUE);
    EXPECT_EQ(answer, TRUE);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    // A second move over the link catches a page that saves the current cursor on each move: it
    // would save the hand and bring that back on leaving.
    EXPECT_EQ(Mouse(IDC_ABOUT_LINK, WM_MOUSEMOVE, &answer), TRUE);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    EXPECT_EQ(GetClassLongPtrW(link, GCLP_HCURSOR), staticCursor);

    EXPECT_EQ(Mouse(IDC_ABOUT_NAME, WM_MOUSEMOVE, &answer), TRUE);
    EXPECT_EQ(answer, TRUE);
    EXPECT_EQ(GetCursor(), before);
    EXPECT_EQ(GetClassLongPtrW(link, GCLP_HCURSOR), staticCursor);
    // GetClassLongPtrW returns 0 on failure, and two failures would compare equal above.
    EXPECT_NE(staticCursor, 0);
}

TEST_F(AboutPageTest, OnlyAPressAndAReleaseBothOverTheLinkOpenIt) {
    Show(host_.Filter());
    // Pressed outside, released over the link.
    Mouse(IDC_ABOUT_NAME, WM_LBUTTONDOWN);
    Mouse(IDC_ABOUT_LINK, WM_MOUSEMOVE);
    Mouse(IDC_ABOUT_LINK, WM_LBUTTONUP);
    // Pressed over the link, released outside, then released over it again.
    Mouse(IDC_ABOUT_LINK, WM_LBUTTONDOWN);
    // This release must drop the remembered press, or the next one over the link would complete a
    // click. Of the three releases over the link in this test, only the last follows a press that
    // is still held there.
    Mouse(IDC_ABOUT_NAME, WM_LBUTTONUP);
    Mouse(IDC_ABOUT_LINK, WM_LBUTTONUP);
    // Only this click opens.
    EXPECT_EQ(OpenedAfterAClickThatOpens(), Strings{kFilterLink});
}

TEST_F(AboutPageTest, TheLinkIsDrawnInBlueOnTheFace) {
    Show(host_.Filter());
    HDC dc = CreateCompatibleDC(nullptr);
    // Set to the opposite of what is expected, so TRANSPARENT below can only come from the page.
    SetBkMode(dc, OPAQUE);
    const LRESULT brush = SendMessageW(host_.Dialog(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                       reinterpret_cast<LPARAM>(host_.Item(IDC_ABOUT_LINK)));
    // System colour brushes are shared handles owned by the system, so they can be compared
    // directly and are not deleted.
    EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), GetSysColorBrush(COLOR_BTNFACE));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 230));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    // The DC still holds the link's blue. Another colour is put in first, so the check below fails
    // only if the page sets blue for the name as well.
    SetTextColor(dc, RGB(1, 2, 3));
    SendMessageW(host_.Dialog(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(host_.Item(IDC_ABOUT_NAME)));
    EXPECT_NE(GetTextColor(dc), RGB(0, 0, 230));
    DeleteDC(dc);
}

TEST_F(AboutPageTest, HelpOpensTheFiltersPageAndTheFrameIsHookedWhileActive) {
    const std::wstring page = L"https://help.kova.example/help/sdk/v22/multimedia/filters/KOVA-Framekeep.html";
    Show(host_.Filter());
    EXPECT_EQ(page_->Help(nullptr), S_OK);
    EXPECT_EQ(host_.Shell().WaitForOpened(1), Strings{page});
    // The parent's user data points to a record that begins with these four bytes while the page
    // is active. The parent outlives the page, so the slot must be back to 0 after Deactivate.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(GetWindowLongPtrW(host_.Parent(), GWLP_USERDATA)), "KOVA", 4),
              0);
    page_->Deactivate();
    EXPECT_EQ(GetWindowLongPtrW(host_.Parent(), GWLP_USERDATA), 0);
}

class AboutPageWithoutHelpTest : public ::testing::Test {
protected:
    // Default options record no associations, so help has nothing to open with. AboutPageTest
    // always asks for the recorder and can't serve here.
    PageHost host_;
};

TEST_F(AboutPageWithoutHelpTest, F1TellsSoUnderTheFiltersFullName) {
    ComPtr<IPropertyPage> page = host_.CreatePage(kClsidAboutPage);
    ASSERT_EQ(host_.Show(page.Get(), host_.Filter()), S_OK);
    // Set up before F1 is sent: the message box is modal on this thread, and SendHelp returns only
    // once it has been answered.
    DialogAnswerer boxes({}, Press(IDOK), DialogThreads::Calling);
    SendHelp(host_.Dialog());
    // Fatal on a mismatch, since back() on an empty list is undefined.
    ASSERT_EQ(boxes.SeenCount(), 1u);
    EXPECT_EQ(boxes.Seen().back().text, L"Can't find help file.");
    EXPECT_EQ(boxes.Seen().back().caption, L"KOVA Framekeep (2)");
    PageHost::Dismiss(page.Get());
}

}  // namespace
