// The help fields of a property page's information, and the name of a
// filter's loose help page.
#pragma once

#include <windows.h>
#include <ocidl.h>

// out := the name without blanks and without the characters that cannot
// stand in a file name, then "_UI" when userInterface is 1, then ".htm".
// 0; -1 the name is longer than 259 characters or the result does not fit
// outUnits; -2 the name is unusable.
int MakeHelpPageName(const wchar_t* name, wchar_t* out, int userInterface, int outUnits);

// No document string, help context 0, and as help file a task-memory block
// (the caller of GetPageInfo frees it) with the loose page name of the
// filter; NULL when the name is too long or no block can be had.
void FillPageHelpInfo(PROPPAGEINFO* info, const wchar_t* name);
