/*
 * Makes the file name of a filter's help page from the filter's name: MakeHelpPageName builds it
 * in a local buffer, and FillPageHelpInfo has it written into a task-memory block whose ownership
 * it passes on only on success.
 */
#include "common/help/PageHelpInfo.h"

#include <cwchar>

#include <strsafe.h>

#include <comsupport/TaskMem.h>

#include "common/help/HelpText.h"

int MakeHelpPageName(const wchar_t* name, wchar_t* out, int userInterface, int outUnits) {
    if (!name || !out || outUnits < 1) return -2;
    if (wcsnlen(name, kHelpTextUnits) >= static_cast<size_t>(kHelpTextUnits)) return -1;
    wchar_t page[kHelpTextUnits];
    // RemoveChar fills page and RemoveIllegalNameChars then shortens it in place: "My: Filter"
    // becomes "MyFilter".
    if (RemoveChar(name, L' ', page) != 0 || RemoveIllegalNameChars(page, page) != 0) return -2;
    if (FAILED(StringCchCatW(page, kHelpTextUnits, userInterface == 1 ? L"_UI.htm" : L".htm"))) return -1;
    if (FAILED(StringCchCopyW(out, static_cast<size_t>(outUnits), page))) {
        out[0] = L'\0';
        return -1;
    }
    return 0;
}

void FillPageHelpInfo(PROPPAGEINFO* info, const wchar_t* name) {
    if (!info) return;
    info->pszDocString = nullptr;
    info->dwHelpContext = 0;
    info->pszHelpFile = nullptr;
    auto block = comsupport::TaskMem<wchar_t>::Allocate(kHelpTextUnits * sizeof(wchar_t));
    if (!block || MakeHelpPageName(name, block.Get(), 0, kHelpTextUnits) != 0) return;
    info->pszHelpFile = block.Detach();
}
