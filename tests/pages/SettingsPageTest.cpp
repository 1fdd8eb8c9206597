// The settings page over a real filter object of the module, through the
// tests' own site and, where the page's reads and writes matter, through a
// recording proxy of IKVFrmKeep: which controls are enabled for every
// combination that decides it, the streaming poll, the name kept in step
// with the file type, Apply's order and values, hover help and colours.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <dshow.h>
#include <windows.h>
#include <commctrl.h>

#include <comsupport/Bstr.h>

#include "TestComObject.h"
#include "DialogAnswerer.h"
#include "PageHost.h"
#include "PageResources.h"
#include "RecordingFrmKeep.h"
#include "TestPaths.h"

using comsupport::ComPtr;
using Strings = std::vector<std::wstring>;

namespace {

// Both enabling tests walk this list, so a control missing here goes unchecked in them. A new one
// also needs a case in ExpectedEnabled, unless streaming alone decides it, as for the controls of
// the default branch.
constexpr int kInputControls[] = {IDC_MULTIPAGE, IDC_QUALITY,   IDC_DIGITS,    IDC_FILE_SUBTYPE,
                                  IDC_NEXT_NAME, IDC_OVERWRITE, IDC_SKIP,      IDC_PROMPT,
                                  IDC_BROWSE,    IDC_FILE_NAME, IDC_FILE_TYPE, IDC_LOOP};

// What decides whether each input control is enabled.
struct ControlInputs {
    bool streaming, pagesSupported, qualitySupported, multiPage, prompt, gif, subTypes;
};

// States the enabling rules a second time, apart from the page, so that the two can disagree. An
// idle TIF row with multi-page on and prompting off, for example, gives overwrite and skip
// enabled, digits and next name disabled, and loop disabled because the format is not GIF.
bool ExpectedEnabled(int id, const ControlInputs& in) {
    const bool idle = !in.streaming;
    // The multi-page flag counts only where the type supports pages. With the flag set on a BMP
    // row, pages is false and the digits stay enabled.
    const bool pages = in.pagesSupported && in.multiPage;
    switch (id) {
    case IDC_MULTIPAGE:
        return idle && in.pagesSupported;
    case IDC_QUALITY:
        return idle && in.qualitySupported;
    case IDC_DIGITS:
        return idle && !pages;
    case IDC_FILE_SUBTYPE:
        return idle && in.subTypes;
    case IDC_NEXT_NAME:
        return idle && !in.prompt && !pages;
    case IDC_OVERWRITE:
    case IDC_SKIP:
        return idle && !in.prompt;
    case IDC_LOOP:
        return idle && in.gif && pages;
    default:  // prompt, browse, name, file types
        return idle;
    }
}

// Builds the text to compare with one recorded put, so a quality of 2 becomes "QFactor=2".
// VARIANT_TRUE is -1, which is why a flag that was set reads "SaveMultipage=-1". Texts such as
// FileName are spelled out in the tests instead.
std::wstring Put(const wchar_t* property, long value) { return std::wstring(property) + L"=" + std::to_wstring(value); }

class SettingsPageTest : public ::testing::Test {
protected:
    // The proxy is built from the host's filter, so host_ has to be constructed first. The order
    // of the member declarations decides that, not the order written here.
    explicit SettingsPageTest(const PageHostOptions& options = PageHostOptions())
        : host_(options), proxy_(host_.Filter()) {}

    // A fatal failure here keeps the test body from running, so the tests use page_ and Settings()
    // without checking them again.
    void SetUp() override {
        ASSERT_TRUE(host_.Settings());
        page_ = host_.CreatePage(kClsidPropertyPage);
        ASSERT_TRUE(page_);
    }
    // Dismisses the page while the host and the proxy still exist; the members are destroyed only
    // after TearDown.
    void TearDown() override { PageHost::Dismiss(page_.Get()); }

    // The page connected to the proxy (or the filter itself) and active.
    void Show(bool throughProxy = true) {
        // Through the proxy a test can plant answers and read back the puts; with false the page
        // talks to the filter directly. A failed ASSERT leaves only this helper, and the calling
        // test goes on.
        ASSERT_EQ(host_.Show(page_.Get(), throughProxy ? proxy_.Objects()[0] : host_.Filter()), S_OK);
    }
    // Undoes Show in reverse: the page is deactivated first, then disconnected from its object.
    // The next Show therefore connects again, and the page takes up the answers planted in
    // between. Tests that need the connection to last call Deactivate alone.
    void Hide() {
        page_->Deactivate();
        page_->SetObjects(0, nullptr);
    }
    // The filter's own settings, as a program sets them.
    void SelectRow(const wchar_t* name) { ASSERT_EQ(host_.Settings()->put_FileTypeIndex(host_.RowOf(name)), S_OK); }

    // Members are destroyed in reverse order: the page goes first, then the proxy, then the host
    // whose filter the proxy was made from. Keep this order when adding members.
    PageHost host_;
    RecordingFrmKeep proxy_;
    ComPtr<IPropertyPage> page_;
};

// A catalogue row and what it supports.
struct RowKind {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters and
    // digits.
    const char* label;
    const wchar_t* row;      // NULL: an index outside the catalogue, GIF's format and depth
    const wchar_t* subType;  // NULL: sub-type 0
    // The expected support is written by hand, not asked of the filter, so a wrong answer on the
    // way to the page shows up as a difference.
    bool pagesSupported, qualitySupported, gif, subTypes;
};

// The rows are chosen for what they tell apart. TIF has pages but no quality at sub-type 0, and
// gains quality with a JPEG sub-type, so support depends on the sub-type as well as the row. The
// last row keeps GIF's format but lies outside the catalogue, and so is expected to support no
// pages.
const RowKind kRowKinds[] = {
    {"BmpWithSubTypes", L"Win BMP 8-bit", nullptr, false, false, false, true},
    {"BmpWithoutSubTypes", L"Win BMP 24-bit", nullptr, false, false, false, false},
    {"Jpeg", L"JPEG 24-bit", nullptr, false, true, false, true},
    {"Tif", L"TIF 24-bit", nullptr, true, false, false, true},
    {"TifJpeg", L"TIF 8-bit", L"JPEG (Gray) YCbCr", true, true, false, true},
    {"Gif", L"GIF 8-bit", nullptr, true, false, true, true},
    {"GifFormatOutsideTheCatalogue", nullptr, nullptr, false, false, true, false},
};

class ControlStatesTest : public SettingsPageTest, public ::testing::WithParamInterface<RowKind> {};

TEST_P(ControlStatesTest, FollowStreamingSupportPagesAndPrompt) {
    const RowKind& kind = GetParam();
    // 9999 serves as an index beyond the catalogue. The host is not asked for the format, depth or
    // sub-type of such a row; the fixed answers below take their place.
    const long row = kind.row ? host_.RowOf(kind.row) : 9999;
    proxy_.Answer(L"FileTypeIndex", row);
    proxy_.Answer(L"FileTypeFormat", kind.row ? host_.FormatOf(row) : long{SAVEFILE_GIF});
    proxy_.Answer(L"BitsPerPixel", kind.row ? host_.BitsOf(row) : 8);
    proxy_.Answer(L"FileSubTypeIndex", kind.subType ? host_.SubTypeOf(row, kind.subType) : 0);
    // Next name is the starting choice because it is the one multi-page has to move away from.
    proxy_.Answer(L"HandleExistingFile", SAVE_OPTION_USE_NEXT_NAME);

    // The three low bits of the counter are streaming, multi-page and prompt. Combination 6,
    // binary 110, is idle with multi-page and prompt both on. Eight combinations over seven rows
    // make 56 showings of the page.
    for (int combination = 0; combination < 8; ++combination) {
        ControlInputs in = {(combination & 1) != 0, kind.pagesSupported,    kind.qualitySupported,
                            (combination & 2) != 0, (combination & 4) != 0, kind.gif,
                            kind.subTypes};
        SCOPED_TRACE("streaming " + std::to_string(in.streaming) + ", multi-page " + std::to_string(in.multiPage) +
                     ", prompt " + std::to_string(in.prompt));
        // The answers have to be in place before Show, since the page reads its settings while it
        // connects.
        proxy_.Answer(L"InputPinStreamingState", in.streaming ? VARIANT_TRUE : VARIANT_FALSE);
        proxy_.Answer(L"SaveMultipage", in.multiPage ? VARIANT_TRUE : VARIANT_FALSE);
        proxy_.Answer(L"PromptOverwrite", in.prompt ? VARIANT_TRUE : VARIANT_FALSE);
        Show();
        for (int id : kInputControls) EXPECT_EQ(host_.Enabled(id), ExpectedEnabled(id, in)) << "control " << id;
        // Pages of one file have no next name: the choice moves to overwriting.
        const bool moved = in.pagesSupported && in.multiPage;
        // Neither streaming nor prompting affects the move. At combination 2 a TIF row shows
        // overwrite checked, while a BMP row with the same flag keeps next name.
        EXPECT_EQ(host_.Checked(IDC_NEXT_NAME), !moved);
        EXPECT_EQ(host_.Checked(IDC_OVERWRITE), moved);
        // The list is filled exactly when the row has sub-types, even while streaming disables the
        // control.
        EXPECT_EQ(host_.Count(IDC_FILE_SUBTYPE) > 0, kind.subTypes);
        Hide();
    }
}

// The lambda turns each row's label into the test's suffix, so a failure names the kind of row
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Rows, ControlStatesTest, ::testing::ValuesIn(kRowKinds),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SettingsPageTest, StreamingLocksEveryInputControlUntilStopped) {
    const std::wstring name = ScratchDirectoryForTest() + L"\\shot.bmp";
    // The temporary Bstr lives until the end of the full expression, so the string stays valid for
    // the whole call.
    ASSERT_EQ(host_.Settings()->put_FileName(comsupport::Bstr::Copy(name.c_str()).Get()), S_OK);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(host_.Filter()->QueryInterface(IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    Show(false);
    // In the order of the fields: prompting is on and the type has sub-types, but neither pages
    // nor quality. Next name, overwrite and skip are thus expected disabled even when idle, and so
    // are multi-page, quality and loop.
    const ControlInputs idle = {false, false, false, false, true, false, true};
    for (int id : kInputControls) EXPECT_EQ(host_.Enabled(id), ExpectedEnabled(id, idle)) << "control " << id;

    ASSERT_EQ(filter->Run(0), S_OK);
    // The page learns of the filter's state by polling, which needs messages to be dispatched. The
    // pump has to last long enough for at least one poll after Run, and again after Stop.
    PageHost::Pump(350);
    for (int id : kInputControls) EXPECT_FALSE(host_.Enabled(id)) << "control " << id;

    ASSERT_EQ(filter->Stop(), S_OK);
    PageHost::Pump(350);
    for (int id : kInputControls) EXPECT_EQ(host_.Enabled(id), ExpectedEnabled(id, idle)) << "control " << id;
}

TEST_F(SettingsPageTest, TypingAnExtensionOfTheCatalogueChoosesItsFirstRow) {
    SelectRow(L"Win BMP 8-bit");
    Show();
    const long bmp = host_.RowOf(L"Win BMP 8-bit");
    EXPECT_EQ(host_.Selection(IDC_FILE_TYPE), bmp);
    // ".pn" belongs to no catalogue row, so a half-typed extension must leave the type alone. Only
    // the full ".png" moves the selection.
    host_.Type(L"D:\\out\\shot.pn");
    EXPECT_EQ(host_.Selection(IDC_FILE_TYPE), bmp);
    host_.Type(L"D:\\out\\shot.png");
    EXPECT_EQ(host_.Selection(IDC_FILE_TYPE), host_.RowOf(L"PNG 1-bit"));
    EXPECT_EQ(host_.Text(IDC_FILE_NAME), L"D:\\out\\shot.png");
    // PNG rows have no sub-types.
    EXPECT_EQ(host_.Count(IDC_FILE_SUBTYPE), 0);
    EXPECT_FALSE(host_.Enabled(IDC_FILE_SUBTYPE));

    ASSERT_EQ(page_->Apply(), S_OK);
    // Indices into Puts() follow the order of one Apply: 0 is the format, 1 the row, 2 the
    // sub-type, 3 the name, 6 the digits, 7 the choice for existing files and 8 multi-page. They
    // hold only if nothing was put before Apply.
    EXPECT_EQ(proxy_.Puts()[1], Put(L"FileTypeIndex", host_.RowOf(L"PNG 1-bit")));
    EXPECT_EQ(proxy_.Puts()[2], Put(L"FileSubTypeIndex", 0));
    // The name goes to the filter without the extension of its type, and the filter's own name
    // then reads back with it.
    EXPECT_EQ(proxy_.Puts()[3], L"FileName=D:\\out\\shot");
    EXPECT_EQ(host_.FileName(), L"D:\\out\\shot.png");
}

TEST_F(SettingsPageTest, ANameWithoutExtensionGetsTheTypesOnApply) {
    SelectRow(L"Win BMP 8-bit");
    Show();
    host_.Type(L"D:\\out\\shot");
    // Typing alone adds no extension; the box is completed by Apply, which still puts the bare
    // name.
    EXPECT_EQ(host_.Text(IDC_FILE_NAME), L"D:\\out\\shot");
    ASSERT_EQ(page_->Apply(), S_OK);
    EXPECT_EQ(host_.Text(IDC_FILE_NAME), L"D:\\out\\shot.bmp");
    EXPECT_EQ(proxy_.Puts()[3], L"FileName=D:\\out\\shot");
    EXPECT_EQ(host_.FileName(), L"D:\\out\\shot.bmp");
}

TEST_F(SettingsPageTest, ChoosingATypeGivesTheNameItsExtension) {
    SelectRow(L"Win BMP 8-bit");
    Show();
    // The upper-case extension is recognised too: it is replaced, giving "shot.tif" and not
    // "shot.BMP.tif".
    host_.Type(L"D:\\out\\shot.BMP");
    host_.Choose(IDC_FILE_TYPE, host_.RowOf(L"TIF 24-bit"));
    EXPECT_EQ(host_.Text(IDC_FILE_NAME), L"D:\\out\\shot.tif");
    // An extension of no row stays part of the name.
    host_.Type(L"D:\\out\\shot.v2");
    host_.Choose(IDC_FILE_TYPE, host_.RowOf(L"GIF 8-bit"));
    EXPECT_EQ(host_.Text(IDC_FILE_NAME), L"D:\\out\\shot.v2.gif");
}

TEST_F(SettingsPageTest, ANameWithNoRoomForTheExtensionIsKeptWithoutIt) {
    SelectRow(L"Win BMP 8-bit");
    Show();
    // Three characters of root and 254 letters make 257. With ".tif" it would be 261, more than
    // the 260 of MAX_PATH, while the bare name and its terminator still fit.
    const std::wstring name = L"C:\\" + std::wstring(254, L'a');  // 257 characters
    host_.Type(name);
    host_.Choose(IDC_FILE_TYPE, host_.RowOf(L"TIF 24-bit"));
    EXPECT_EQ(host_.Text(IDC_FILE_NAME), name);
    ASSERT_EQ(page_->Apply(), S_OK);
    // Apply meets the same lack of room and puts the name whole, with nothing cut off.
    EXPECT_EQ(proxy_.Puts()[3], L"FileName=" + name);
}

// Answers the common Save dialog from a thread of its own: the name typed
// in it and Save, or Cancel.
class SaveDialogAnswer {
public:
    // The thread starts inside the constructor, so m_seen has to be initialised before it; the
    // declaration order below sees to that. The name is captured by value because the caller's
    // string may be a temporary.
    SaveDialogAnswer(HWND owner, const std::wstring& name) : m_thread([this, owner, name] { Answer(owner, name); }) {}
    // Joining keeps the object alive for as long as the thread uses it. If no dialog turns up,
    // leaving the scope waits until the search gives up, about ten seconds after its start.
    ~SaveDialogAnswer() { m_thread.join(); }
    bool Seen() const { return m_seen; }

private:
    void Answer(HWND owner, const std::wstring& name) {
        const DWORD start = GetTickCount();
        HWND dialog = nullptr;
        // Looks every 20 ms for up to 10 seconds. The unsigned difference of two tick counts stays
        // right even if the counter wraps in between.
        while (!dialog && GetTickCount() - start < 10000) {
            Sleep(20);
            // Walks the top-level windows of the standard dialog class, each search starting
            // behind the window found before.
            for (HWND w = FindWindowW(L"#32770", nullptr); w; w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
                // Other dialogs may be open, so only one whose owner leads to the given window
                // counts. One that is not visible yet is passed over and found on a later round.
                if (GetAncestor(GetWindow(w, GW_OWNER), GA_ROOT) == owner && IsWindowVisible(w)) dialog = w;
            }
        }
        if (!dialog) return;
        // Set before the closing message is posted, so once the dialog has been closed by this
        // thread, Seen() already gives true.
        m_seen = true;
        if (!name.empty()) {
            // The file name box of the dialog, whichever style it has.
            for (int id : {0x47c, 0x480}) {
                if (HWND box = GetDlgItem(dialog, id)) SetWindowTextW(box, name.c_str());
            }
        }
        // Posted, not sent, so this thread does not wait while the dialog handles the command. An
        // empty name stands for Cancel.
        PostMessageW(dialog, WM_COMMAND, name.empty() ? IDCANCEL : IDOK, 0);
    }

    std::atomic<bool> m_seen{false};
    std::thread m_thread;
};

TEST_F(SettingsPageTest, BrowsingGivesTheChosenNameAsTypingWould) {
    SelectRow(L"Win BMP 8-bit");
    Show();
    {
        // The answerer has to be running before the click, because the Save dialog is modal and
        // holds up the click until it is closed. The block's end joins the thread before the page
        // is examined.
        SaveDialogAnswer cancel(host_.Parent(), L"");
        host_.Click(IDC_BROWSE, false);
    }
    // A cancelled dialog counts as no change.
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE);

    const std::wstring chosen = ScratchDirectoryForTest() + L"\\picked.png";
    {
        SaveDialogAnswer save(host_.Parent(), chosen);
        host_.Click(IDC_BROWSE, false);
        EXPECT_TRUE(save.Seen());
    }
    EXPECT_EQ(host_.Text(IDC_FILE_NAME), chosen);
    // Only a name was picked, yet the type moves from BMP to the first PNG row, just as it does
    // for a typed extension.
    EXPECT_EQ(host_.Selection(IDC_FILE_TYPE), host_.RowOf(L"PNG 1-bit"));
    EXPECT_EQ(page_->IsPageDirty(), S_OK);
}

TEST_F(SettingsPageTest, MultiPageMovesNextNameToOverwrite) {
    SelectRow(L"TIF 24-bit");
    // Next name is enabled only while prompting is off, so this has to be set for the checks
    // before the click to mean anything.
    ASSERT_EQ(host_.Settings()->put_PromptOverwrite(VARIANT_FALSE), S_OK);
    ASSERT_EQ(host_.Settings()->put_HandleExistingFile(SAVE_OPTION_USE_NEXT_NAME), S_OK);
    Show();
    EXPECT_TRUE(host_.Checked(IDC_NEXT_NAME));
    EXPECT_TRUE(host_.Enabled(IDC_NEXT_NAME));
    EXPECT_TRUE(host_.Enabled(IDC_DIGITS));

    // The click moves the choice on the page straight away, while the filter hears of it only from
    // Apply.
    host_.Click(IDC_MULTIPAGE, true);
    EXPECT_FALSE(host_.Checked(IDC_NEXT_NAME));
    EXPECT_TRUE(host_.Checked(IDC_OVERWRITE));
    EXPECT_FALSE(host_.Enabled(IDC_NEXT_NAME));
    EXPECT_FALSE(host_.Enabled(IDC_DIGITS));
    ASSERT_EQ(page_->Apply(), S_OK);
    EXPECT_EQ(proxy_.Puts()[7], Put(L"HandleExistingFile", SAVE_OPTION_OVERWRITE));
    EXPECT_EQ(proxy_.Puts()[8], Put(L"SaveMultipage", VARIANT_TRUE));
}

TEST_F(SettingsPageTest, AQualityBelowTheNextTypesRangeIsCorrectedAtOnceInTheFilter) {
    SelectRow(L"KOVA CMP 24-bit");
    // -5 lies inside the range of this row, -9 to 255, but below the minimum of 2 that the JPEG
    // row has.
    ASSERT_EQ(host_.Settings()->put_QFactor(-5), S_OK);
    Show();
    EXPECT_EQ(SendMessageW(host_.Item(IDC_QUALITY), TBM_GETRANGEMIN, 0, 0), -9);
    EXPECT_EQ(SendMessageW(host_.Item(IDC_QUALITY), TBM_GETRANGEMAX, 0, 0), 255);
    EXPECT_EQ(SendMessageW(host_.Item(IDC_QUALITY), TBM_GETPOS, 0, 0), -5);
    EXPECT_EQ(host_.Text(IDC_QUALITY_VALUE), L"-5");

    host_.Choose(IDC_FILE_TYPE, host_.RowOf(L"JPEG 24-bit"));
    // The corrected quality is the only put so far: it reaches the filter without Apply, while the
    // new type itself does not.
    EXPECT_EQ(proxy_.Puts(), Strings{Put(L"QFactor", 2)});
    long quality = 0;
    host_.Settings()->get_QFactor(&quality);
    EXPECT_EQ(quality, 2);
    EXPECT_EQ(SendMessageW(host_.Item(IDC_QUALITY), TBM_GETRANGEMIN, 0, 0), 2);
    EXPECT_EQ(SendMessageW(host_.Item(IDC_QUALITY), TBM_GETPOS, 0, 0), 2);
    EXPECT_EQ(host_.Text(IDC_QUALITY_VALUE), L"2");
    // The page is still dirty, since the type that was chosen waits for Apply.
    EXPECT_EQ(page_->IsPageDirty(), S_OK);
}

TEST_F(SettingsPageTest, DigitsOutsideTheListShowNoSelectionAndAreWrittenBack) {
    // The list has nine entries, and entry i stands for i + 1 digits. Ten digits would need entry
    // 9, which does not exist.
    proxy_.Answer(L"NumberingDigits", 10);
    Show();
    EXPECT_EQ(host_.Count(IDC_DIGITS), 9);
    EXPECT_EQ(host_.Selection(IDC_DIGITS), CB_ERR);
    // Changes something other than the digits, so that Apply has a change to write and the 10 it
    // puts is the value read, not one taken from the empty selection.
    host_.Click(IDC_PROMPT, false);
    ASSERT_EQ(page_->Apply(), S_OK);
    EXPECT_EQ(proxy_.Puts()[6], Put(L"NumberingDigits", 10));

    host_.Choose(IDC_DIGITS, 2);
    ASSERT_EQ(page_->Apply(), S_OK);
    // Each Apply makes eleven puts and the list was not cleared, so the digits of the second one
    // are at 11 + 6 = 17. Entry 2 means three digits.
    EXPECT_EQ(proxy_.Puts()[11 + 6], Put(L"NumberingDigits", 3));
}

TEST_F(SettingsPageTest, ApplyWritesEverySettingInItsOrder) {
    SelectRow(L"Win BMP 8-bit");
    Show();
    const long tif = host_.RowOf(L"TIF 24-bit");
    host_.Choose(IDC_FILE_TYPE, tif);
    host_.Choose(IDC_FILE_SUBTYPE, 2);
    host_.Click(IDC_MULTIPAGE, true);
    host_.Click(IDC_LOOP, true);
    host_.Choose(IDC_DIGITS, 2);
    // Prompting is switched off before skip is chosen, as skip is enabled only without it.
    host_.Click(IDC_PROMPT, false);
    host_.Click(IDC_SKIP, true);
    host_.Scroll(40);
    EXPECT_EQ(host_.Text(IDC_QUALITY_VALUE), L"40");
    host_.Type(L"D:\\out\\take");
    EXPECT_EQ(page_->IsPageDirty(), S_OK);
    // Eight controls have been changed and a name typed, yet nothing has been put: changes stay on
    // the page until Apply.
    EXPECT_TRUE(proxy_.Puts().empty());

    ASSERT_EQ(page_->Apply(), S_OK);
    // The whole order of an Apply, which the other tests rely on when they pick single puts by
    // index. The loop flag is written as set although a TIF row leaves its control disabled, so a
    // disabled control still has its value written.
    EXPECT_EQ(proxy_.Puts(),
              (Strings{Put(L"FileTypeFormat", SAVEFILE_TIF), Put(L"FileTypeIndex", tif), Put(L"FileSubTypeIndex", 2),
                       L"FileName=D:\\out\\take", Put(L"QFactor", 40), Put(L"BitsPerPixel", 24),
                       Put(L"NumberingDigits", 3), Put(L"HandleExistingFile", SAVE_OPTION_SKIP),
                       Put(L"SaveMultipage", -1), Put(L"PromptOverwrite", 0), Put(L"LoopOnMultipage", -1)}));
    EXPECT_EQ(host_.Text(IDC_FILE_NAME), L"D:\\out\\take.tif");
    EXPECT_EQ(host_.FileName(), L"D:\\out\\take.tif");
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
}

// The object's IKMAVBase names the page's help; the tab keeps its own title.
TEST_F(SettingsPageTest, TheObjectsDisplayNameNamesThePagesHelp) {
    proxy_.AnswerDisplayName(L"Other Keeper (3)");
    Show();
    PROPPAGEINFO info = {};
    ASSERT_EQ(page_->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.pszTitle), L"KOVA Framekeep (2)");
    // The help file's name is the display name without its spaces and parentheses, followed by
    // ".htm".
    EXPECT_EQ(std::wstring(info.pszHelpFile), L"OtherKeeper3.htm");
    // GetPageInfo hands over strings allocated with the COM task allocator, and the caller has to
    // free them.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
}

TEST_F(SettingsPageTest, InitialCopiesStandWhenTheFilterAnswersNothing) {
    proxy_.RefuseEveryGet();
    Show();
    PROPPAGEINFO info = {};
    ASSERT_EQ(page_->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.pszTitle), L"KOVA Framekeep (2)");
    EXPECT_EQ(std::wstring(info.pszHelpFile), L"KOVAFramekeep2.htm");
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
    // Format 6 at 8 bits, quality 2, 5 digits, prompting, nothing else.
    EXPECT_EQ(host_.Selection(IDC_FILE_TYPE), host_.RowOf(L"Win BMP 8-bit"));
    // Entry 4 stands for five digits, as the list begins at one.
    EXPECT_EQ(host_.Selection(IDC_DIGITS), 4);
    EXPECT_EQ(SendMessageW(host_.Item(IDC_QUALITY), TBM_GETPOS, 0, 0), 2);
    EXPECT_EQ(host_.Text(IDC_QUALITY_VALUE), L"2");
    EXPECT_EQ(host_.Text(IDC_FILE_NAME), L"");
    EXPECT_TRUE(host_.Checked(IDC_PROMPT));
    for (int id : {IDC_MULTIPAGE, IDC_LOOP, IDC_OVERWRITE, IDC_SKIP, IDC_NEXT_NAME}) EXPECT_FALSE(host_.Checked(id));

    // Apply writes what the page holds: the type is catalogue row 0's.
    host_.Choose(IDC_DIGITS, 4);
    ASSERT_EQ(page_->Apply(), S_OK);
    // The selection shown was found by format and depth, whereas Apply starts from the row index
    // held, which is still 0. Format and depth therefore come from row 0 and not from the row the
    // list shows. The empty name stays empty and gets no extension.
    EXPECT_EQ(proxy_.Puts(),
              (Strings{Put(L"FileTypeFormat", host_.FormatOf(0)), Put(L"FileTypeIndex", 0), Put(L"FileSubTypeIndex", 0),
                       L"FileName=", Put(L"QFactor", 2), Put(L"BitsPerPixel", host_.BitsOf(0)),
                       Put(L"NumberingDigits", 5), Put(L"HandleExistingFile", 0), Put(L"SaveMultipage", 0),
                       Put(L"PromptOverwrite", -1), Put(L"LoopOnMultipage", 0)}));
}

TEST_F(SettingsPageTest, ReadsTheFiltersSettingsWhenItConnects) {
    SelectRow(L"GIF 8-bit");
    IKVFrmKeep* settings = host_.Settings();
    ASSERT_EQ(settings->put_FileName(comsupport::Bstr::Copy(L"C:\\frames\\take.gif").Get()), S_OK);
    ASSERT_EQ(settings->put_FileSubTypeIndex(1), S_OK);
    ASSERT_EQ(settings->put_NumberingDigits(7), S_OK);
    ASSERT_EQ(settings->put_PromptOverwrite(VARIANT_FALSE), S_OK);
    ASSERT_EQ(settings->put_HandleExistingFile(SAVE_OPTION_SKIP), S_OK);
    ASSERT_EQ(settings->put_SaveMultipage(VARIANT_TRUE), S_OK);
    ASSERT_EQ(settings->put_LoopOnMultipage(VARIANT_TRUE), S_OK);
    // Connected without the proxy, so the values come from the filter's own getters.
    Show(false);
    EXPECT_EQ(host_.Text(IDC_FILE_NAME), L"C:\\frames\\take.gif");
    EXPECT_EQ(host_.Selection(IDC_FILE_TYPE), host_.RowOf(L"GIF 8-bit"));
    EXPECT_EQ(host_.Selection(IDC_FILE_SUBTYPE), 1);
    // Seven digits are entry 6.
    EXPECT_EQ(host_.Selection(IDC_DIGITS), 6);
    EXPECT_FALSE(host_.Checked(IDC_PROMPT));
    EXPECT_TRUE(host_.Checked(IDC_SKIP));
    EXPECT_TRUE(host_.Checked(IDC_MULTIPAGE));
    EXPECT_TRUE(host_.Checked(IDC_LOOP));
    EXPECT_TRUE(host_.Enabled(IDC_LOOP));
    // Filling the controls while connecting must not count as a change by the user.
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
}

TEST_F(SettingsPageTest, OnlyVariantTrueCountsAsSet) {
    // VARIANT_TRUE is -1, so 1 is non-zero without being equal to it. A plain test for non-zero
    // would check both boxes.
    proxy_.Answer(L"SaveMultipage", 1);
    proxy_.Answer(L"PromptOverwrite", 1);
    proxy_.Answer(L"LoopOnMultipage", VARIANT_TRUE);
    Show();
    EXPECT_FALSE(host_.Checked(IDC_MULTIPAGE));
    EXPECT_FALSE(host_.Checked(IDC_PROMPT));
    EXPECT_TRUE(host_.Checked(IDC_LOOP));
}

TEST_F(SettingsPageTest, AnObjectWithoutTheSettingsInterfaceIsRefused) {
    TestComObject<IUnknown> object;
    IUnknown* objects[] = {&object};
    EXPECT_EQ(page_->SetObjects(1, objects), E_NOINTERFACE);
    // The count is back at 1, so the refused object is not held by the page.
    EXPECT_EQ(object.References(), 1);
    // With no object connected, Apply has nowhere to write.
    EXPECT_EQ(page_->Apply(), E_UNEXPECTED);
    // Named before any object connects.
    PROPPAGEINFO info = {};
    ASSERT_EQ(page_->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.pszTitle), L"KOVA Framekeep (2)");
    // Fatal on purpose: building a wstring from a null pointer on the next line would be
    // undefined.
    ASSERT_NE(info.pszHelpFile, nullptr);
    EXPECT_EQ(std::wstring(info.pszHelpFile), L"KOVAFramekeep2.htm");
    EXPECT_EQ(info.pszDocString, nullptr);
    EXPECT_EQ(info.dwHelpContext, 0u);
    EXPECT_GT(info.size.cx, 0);
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszHelpFile);
    MSG msg = {};
    EXPECT_EQ(page_->TranslateAccelerator(&msg), E_NOTIMPL);
}

// The three IOCA rows share format and depth: the list shows the first,
// while the filter's own row rules until the list's selection is taken.
class IocaRowsTest : public SettingsPageTest {
protected:
    IocaRowsTest() : SettingsPageTest(FullKit()) {}
    // Static because it runs as an argument of the base constructor, before any part of the
    // fixture exists.
    static PageHostOptions FullKit() {
        PageHostOptions options;
        options.toolkitDirectory = WindowsPathOf(KV_TOOLKITS_UNIX_DIR) + L"\\full";
        return options;
    }
};

TEST_F(IocaRowsTest, TheFiltersRowRulesUntilTheListsSelectionIsTaken) {
    const long first = host_.RowOf(L"IOCA (AFP MO:DCA)");
    const long raw = host_.RowOf(L"IOCA (Raw)");
    ASSERT_NE(first, raw);
    SelectRow(L"IOCA (Raw)");
    Show();
    // The list's selection is searched by format and depth, which finds the first of the rows
    // sharing them, not the one set in the filter.
    EXPECT_EQ(host_.Selection(IDC_FILE_TYPE), first);
    long subTypes = 0;
    host_.Settings()->get_InfoFileSubTypesCount(raw, &subTypes);
    // The sub-types, by contrast, are those of the filter's own row, the raw one.
    ASSERT_EQ(host_.Count(IDC_FILE_SUBTYPE), subTypes);
    comsupport::Bstr name;
    host_.Settings()->get_InfoFileSubTypeString(raw, subTypes - 1, name.ReleaseAndGetAddressOf());
    // CB_GETLBTEXT takes no buffer size, so this array has to be long enough for the sub-type's
    // name and its terminator.
    wchar_t item[128] = {};
    SendMessageW(host_.Item(IDC_FILE_SUBTYPE), CB_GETLBTEXT, static_cast<WPARAM>(subTypes - 1),
                 reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(std::wstring(item), name.Get());

    // Makes the page dirty without touching the type, so the raw row must come back unchanged.
    host_.Click(IDC_PROMPT, false);
    ASSERT_EQ(page_->Apply(), S_OK);
    EXPECT_EQ(proxy_.Puts()[1], Put(L"FileTypeIndex", raw));

    // A change of the streaming state takes the list's selection.
    proxy_.Answer(L"InputPinStreamingState", VARIANT_TRUE);
    // Each pump lets the poll notice one change. Without the first, the state would be back to
    // idle before the page had seen it streaming.
    PageHost::Pump(350);
    proxy_.Answer(L"InputPinStreamingState", VARIANT_FALSE);
    PageHost::Pump(350);
    host_.Click(IDC_PROMPT, true);
    // Empties the record so that index 1 refers to the second Apply.
    proxy_.ClearPuts();
    ASSERT_EQ(page_->Apply(), S_OK);
    EXPECT_EQ(proxy_.Puts()[1], Put(L"FileTypeIndex", first));
}

TEST_F(SettingsPageTest, IndicesOutsideTheCatalogueOrListsNeverBecomeRows) {
    // No row of this format has this depth: the type list has no selection.
    proxy_.Answer(L"FileTypeIndex", host_.RowOf(L"Win BMP 8-bit"));
    proxy_.Answer(L"FileTypeFormat", SAVEFILE_BMP);
    // The row index is valid, but the search by format and depth finds nothing at 7 bits, which
    // leaves the list at CB_ERR.
    proxy_.Answer(L"BitsPerPixel", 7);
    proxy_.Answer(L"FileSubTypeIndex", 40);
    Show();
    EXPECT_EQ(host_.Selection(IDC_FILE_TYPE), CB_ERR);
    // A sub-type outside the row's counts as its first.
    EXPECT_EQ(host_.Selection(IDC_FILE_SUBTYPE), 0);

    // Streaming on and off again makes the page take the list's selection, as in the IOCA test.
    // Here that is CB_ERR, or -1, which must not replace the row held.
    proxy_.Answer(L"InputPinStreamingState", VARIANT_TRUE);
    PageHost::Pump(350);
    proxy_.Answer(L"InputPinStreamingState", VARIANT_FALSE);
    PageHost::Pump(350);
    host_.Type(L"C:\\x\\shot");
    ASSERT_EQ(page_->Apply(), S_OK);
    EXPECT_EQ(proxy_.Puts()[1], Put(L"FileTypeIndex", host_.RowOf(L"Win BMP 8-bit")));
    EXPECT_EQ(proxy_.Puts()[2], Put(L"FileSubTypeIndex", 0));
    EXPECT_EQ(proxy_.Puts()[3], L"FileName=C:\\x\\shot");

    // A row index outside the catalogue: nothing supported, no sub-types.
    Hide();
    proxy_.Answer(L"FileTypeIndex", -3);
    proxy_.ClearPuts();
    Show();
    EXPECT_EQ(host_.Count(IDC_FILE_SUBTYPE), 0);
    EXPECT_FALSE(host_.Enabled(IDC_FILE_SUBTYPE));
    EXPECT_FALSE(host_.Enabled(IDC_MULTIPAGE));
    host_.Type(L"C:\\x\\other");
    ASSERT_EQ(page_->Apply(), S_OK);
    // The index goes back as it was read, neither clamped nor replaced by a row.
    EXPECT_EQ(proxy_.Puts()[1], Put(L"FileTypeIndex", -3));
    EXPECT_EQ(proxy_.Puts()[3], L"FileName=C:\\x\\other");
}

TEST_F(SettingsPageTest, ATypedNameOutlivesLeavingThePageUnlessTheFiltersNameChanged) {
    ASSERT_EQ(host_.Settings()->put_FileName(comsupport::Bstr::Copy(L"C:\\a\\first.bmp").Get()), S_OK);
    Show();
    host_.Type(L"C:\\a\\typed.bmp");
    page_->Deactivate();
    // Activate, not Show: the page stays connected, so what it remembers across the change of
    // window is put to the test. The filter's name is still the one read before, and the typed
    // name wins.
    ASSERT_EQ(host_.Activate(page_.Get()), S_OK);
    EXPECT_EQ(host_.Text(IDC_FILE_NAME), L"C:\\a\\typed.bmp");

    page_->Deactivate();
    // Now the filter's name differs from the one the page last read, and the typed name gives way
    // to it.
    ASSERT_EQ(host_.Settings()->put_FileName(comsupport::Bstr::Copy(L"C:\\a\\Second.bmp").Get()), S_OK);
    ASSERT_EQ(host_.Activate(page_.Get()), S_OK);
    EXPECT_EQ(host_.Text(IDC_FILE_NAME), L"C:\\a\\Second.bmp");
}

TEST_F(SettingsPageTest, ApplyAfterThePageWasLeftWritesTheNameTyped) {
    SelectRow(L"Win BMP 8-bit");
    Show();
    host_.Type(L"C:\\a\\left");
    page_->Deactivate();
    ASSERT_EQ(page_->IsPageDirty(), S_OK);
    // The page's window is gone by now, so the name must have been kept when the page was left; it
    // cannot come from the box.
    ASSERT_EQ(page_->Apply(), S_OK);
    EXPECT_EQ(proxy_.Puts()[3], L"FileName=C:\\a\\left");
    EXPECT_EQ(host_.FileName(), L"C:\\a\\left.bmp");
}

TEST_F(SettingsPageTest, OnlyChangesMarkThePageDirty) {
    Show();
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
    HWND dialog = host_.Dialog();
    // These notifications report focus, redrawing or an opening list and no new value. They are
    // sent by hand, with the control's id in the low word and the notification in the high word,
    // as the control itself would send them.
    for (auto notification : {std::make_pair(IDC_FILE_NAME, EN_SETFOCUS), std::make_pair(IDC_FILE_NAME, EN_KILLFOCUS),
                              std::make_pair(IDC_FILE_NAME, EN_UPDATE), std::make_pair(IDC_FILE_TYPE, CBN_DROPDOWN),
                              std::make_pair(IDC_FILE_TYPE, CBN_SETFOCUS), std::make_pair(IDC_PROMPT, BN_SETFOCUS)}) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(notification.first, notification.second),
                     reinterpret_cast<LPARAM>(host_.Item(notification.first)));
    }
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
    EXPECT_TRUE(host_.Site().statusChanges.empty());

    host_.Click(IDC_PROMPT, false);
    EXPECT_EQ(page_->IsPageDirty(), S_OK);
    // Exactly one status change: the site is told once that the page became dirty.
    EXPECT_EQ(host_.Site().statusChanges, std::vector<DWORD>{PROPPAGESTATUS_DIRTY});
}

struct HoverCase {
    int id;
    const wchar_t* text;
};

// The last entry has an empty text: the number beside the slider has no explanation, and hovering
// over it must clear the one shown before.
const HoverCase kHoverCases[] = {
    {IDC_BROWSE, L"Browse to get output file name"},
    {IDC_FILE_NAME, L"The base output file name to generate the files sequence, as is if no Multi-Page."},
    {IDC_QUALITY,
     L"Quality factor value, this is valid if the selected file type is compressed and supports this option."},
    {IDC_MULTIPAGE, L"Save stream as one multi-page file. Valid if the selected type supports multipaging."},
    {IDC_FILE_TYPE, L"Select output file type"},
    {IDC_DIGITS, L"Numbering digits used with base output file name."},
    {IDC_FILE_SUBTYPE,
     L"Select output file subtype. Will be disabled if the selected output file type has no subtypes."},
    {IDC_PROMPT, L"Check to enable prompting on how to deal with existing file(s)."},
    {IDC_OVERWRITE, L"Overwrite existing file(s)."},
    {IDC_SKIP, L"Skip frames (do not save)."},
    {IDC_NEXT_NAME, L"Generate and use the next available file name."},
    {IDC_LOOP, L"Check to enable looping on a multi-page file"},
    {IDC_QUALITY_VALUE, L""},
};

TEST_F(SettingsPageTest, TheControlUnderTheMouseIsExplained) {
    Show();
    HWND dialog = host_.Dialog();
    const auto hover = [&](HWND control) {
        // WM_SETCURSOR carries the window under the mouse in wParam, and the hit-test code and the
        // mouse message in lParam. Sending it spares the test from moving the real cursor.
        return SendMessageW(dialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(control),
                            MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    };
    for (const HoverCase& c : kHoverCases) {
        hover(host_.Item(c.id));
        EXPECT_EQ(host_.Text(IDC_CONTROL_HELP), c.text) << "control " << c.id;
    }
    // Looks for a static label, a control without an id of its own. That id is -1, which can also
    // read back as 0xFFFF when only 16 bits of it are kept.
    HWND label = nullptr;
    for (HWND child = GetWindow(dialog, GW_CHILD); child && !label; child = GetWindow(child, GW_HWNDNEXT)) {
        const int id = GetDlgCtrlID(child);
        if (id == -1 || id == 0xFFFF) label = child;
    }
    ASSERT_NE(label, nullptr);
    // Shows an explanation first, so that the empty text afterwards proves it was cleared and not
    // merely never set.
    hover(host_.Item(IDC_FILE_TYPE));
    hover(label);
    EXPECT_EQ(host_.Text(IDC_CONTROL_HELP), L"");
}

TEST_F(SettingsPageTest, HelpTextAndQualityAreDrawnInBlueOnTheFace) {
    Show();
    HDC dc = CreateCompatibleDC(nullptr);
    for (int id : {IDC_CONTROL_HELP, IDC_QUALITY}) {
        // Starts from a colour and a mode other than the expected ones, so values left over from
        // the previous round cannot pass for the page's work.
        SetTextColor(dc, RGB(1, 2, 3));
        SetBkMode(dc, OPAQUE);
        const LRESULT brush = SendMessageW(host_.Dialog(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                           reinterpret_cast<LPARAM>(host_.Item(id)));
        // The handler's result is the brush for the background. This one belongs to the system, so
        // nobody has to delete it.
        EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), GetSysColorBrush(COLOR_BTNFACE)) << id;
        EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 230)) << id;
        EXPECT_EQ(GetBkMode(dc), TRANSPARENT) << id;
    }
    // The loop left blue in the device context; without this reset the last check would fail even
    // if the page set no colour.
    SetTextColor(dc, RGB(1, 2, 3));
    SendMessageW(host_.Dialog(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(host_.Item(IDC_QUALITY_VALUE)));
    EXPECT_NE(GetTextColor(dc), RGB(0, 0, 230));
    DeleteDC(dc);
}

TEST_F(SettingsPageTest, F1WithoutHelpTellsSoUnderTheFiltersFullName) {
    Show();
    // Has to exist before F1 is sent, because the message box holds up the calling thread until it
    // is answered.
    DialogAnswerer boxes({}, Press(IDOK), DialogThreads::Calling);
    SendHelp(host_.Dialog());
    ASSERT_EQ(boxes.SeenCount(), 1u);
    EXPECT_EQ(boxes.Seen().back().text, L"Can't find help file.");
    EXPECT_EQ(boxes.Seen().back().caption, L"KOVA Framekeep (2)");
    // IPropertyPage::Help tells nothing itself.
    EXPECT_EQ(page_->Help(L""), S_OK);
    // The count is still 1, so Help returned S_OK without a box of its own.
    EXPECT_EQ(boxes.SeenCount(), 1u);
    // The page's name is still its own.
    PROPPAGEINFO pageInfo = {};
    ASSERT_EQ(page_->GetPageInfo(&pageInfo), S_OK);
    EXPECT_EQ(std::wstring(pageInfo.pszHelpFile), L"KOVAFramekeep2.htm");
    CoTaskMemFree(pageInfo.pszTitle);
    CoTaskMemFree(pageInfo.pszHelpFile);
}

class OnlineHelpPageTest : public SettingsPageTest {
protected:
    OnlineHelpPageTest() : SettingsPageTest(PageHostOptions::Recorded()) {}
};

TEST_F(OnlineHelpPageTest, HelpAndF1InThePagesFrameOpenTheFiltersPage) {
    const std::wstring page = L"https://help.kova.example/help/sdk/v22/multimedia/filters/KOVA-Framekeep.html";
    // Noted before Show, since activating the page puts its own procedure in the frame's place.
    const LONG_PTR procedure = GetWindowLongPtrW(host_.Parent(), GWLP_WNDPROC);
    Show();
    EXPECT_EQ(page_->Help(L"C:\\"), S_OK);
    // Opened pages are recorded instead of shown. The directory passed to Help does not change
    // which page opens.
    EXPECT_EQ(host_.Shell().WaitForOpened(1), Strings{page});

    // The frame, the page's parent, is hooked while the page is active.
    EXPECT_EQ(SendHelp(host_.Parent()), 1);
    // The record keeps growing, so the second wait is for two entries in all.
    EXPECT_EQ(host_.Shell().WaitForOpened(2), (Strings{page, page}));
    page_->Deactivate();
    // Leaving the page has to undo the hook completely. A procedure or user data left behind would
    // stay in a frame that outlives the page's activation.
    EXPECT_EQ(GetWindowLongPtrW(host_.Parent(), GWLP_USERDATA), 0);
    EXPECT_EQ(GetWindowLongPtrW(host_.Parent(), GWLP_WNDPROC), procedure);
}

}  // namespace
