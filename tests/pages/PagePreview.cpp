// Shows the module's pages inside Wine's property frame for a person to
// look at (scripts/page-screenshots.sh): opened on a filter object, at the
// page named on the command line ("settings" or "about"), with the help text
// of the file type list shown, and closed after the seconds given.
//   page-preview.exe settings 6
#include <cwchar>
#include <string>

#include <windows.h>
#include <olectl.h>
#include <prsht.h>

#include <comsupport/Bstr.h>
#include <comsupport/ComPtr.h>

#include <KVFrmKeep_h.h>

#include "ModuleLoader.h"
#include "PageHost.h"
#include "PageResources.h"
#include "PrivateRegistryKey.h"

using comsupport::ComPtr;

namespace {

constexpr wchar_t kCaption[] = L"Properties for KOVA Framekeep (2)";

// A timer callback gets no data of the caller's, so its state is global. It runs on the thread
// that sets these values, which needs no lock.
int g_page = 0;
DWORD g_closeAt = 0;
bool g_arranged = false;

// Called about every 100 ms from the frame's modal loop. Ticks before the frame exists do nothing,
// the first one that finds it arranges it once, and later ones only watch the clock.
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND frame = FindWindowW(L"#32770", kCaption);
    if (!frame) return;
    if (!g_arranged) {
        g_arranged = true;
        SetWindowPos(frame, nullptr, 8, 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        SendMessageW(frame, PSM_SETCURSEL, static_cast<WPARAM>(g_page), 0);
        if (HWND list = FindDescendant(frame, nullptr, IDC_FILE_TYPE)) {
            // Tells the page, the list's parent, that the mouse moved over the list, which brings
            // up the help text without a real pointer.
            SendMessageW(GetParent(list), WM_SETCURSOR, reinterpret_cast<WPARAM>(list),
                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        }
    }
    // Posted, so this callback returns before the frame begins to close.
    if (GetTickCount() >= g_closeAt) PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    g_page = argc > 1 && wcscmp(argv[1], L"about") == 0 ? 1 : 0;
    // An argument of 6 sets the deadline 6000 ms from here, so loading the module counts towards
    // it.
    g_closeAt = GetTickCount() + 1000 * static_cast<DWORD>(argc > 2 ? _wtoi(argv[2]) : 6);

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int result = 1;
    {
        // Declared before the module and the filter, so the key is private when the filter is
        // created and stays so until it is released. The enclosing block ends all three before
        // CoUninitialize.
        PrivateRegistryKey userKey{HKEY_CURRENT_USER};
        FilterModule module;
        ComPtr<IKVFrmKeep> filter;
        if (module.Loaded() && SUCCEEDED(module.Create(kClsidFilter, IID_IKVFrmKeep, &filter))) {
            filter->put_FileName(comsupport::Bstr::Copy(L"C:\\frames\\shot.bmp").Get());
            DWORD cookies[2] = {};
            const CLSID* classes[] = {&kClsidPropertyPage, &kClsidAboutPage};
            for (int i = 0; i < 2; ++i) {
                ComPtr<IClassFactory> factory;
                module.GetClassObject(*classes[i], IID_IClassFactory, factory.ReleaseAndGetVoidAddress());
                // The frame creates pages by class id; registering the module's factories lets it
                // find them in this process.
                CoRegisterClassObject(*classes[i], factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                      &cookies[i]);
            }
            CLSID pages[] = {kClsidPropertyPage, kClsidAboutPage};
            IUnknown* objects[] = {filter.Get()};
            // Without a window the system picks the timer's id, and KillTimer needs the one
            // returned.
            const UINT_PTR timer = SetTimer(nullptr, 0, 100, Tick);
            const HRESULT hr = OleCreatePropertyFrame(nullptr, 0, 0, L"KOVA Framekeep (2)", 1, objects, 2, pages,
                                                      LOCALE_USER_DEFAULT, 0, nullptr);
            KillTimer(nullptr, timer);
            for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
            // Exit codes: 0 when the frame was shown, 1 when the module or filter was not
            // available, 2 when the frame failed.
            result = SUCCEEDED(hr) ? 0 : 2;
        }
    }
    CoUninitialize();
    return result;
}
