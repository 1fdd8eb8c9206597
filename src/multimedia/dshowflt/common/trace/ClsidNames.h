// The names that classes are registered under (HKEY_CLASSES_ROOT\CLSID).
#pragma once

#include <windows.h>

// The default value of "CLSID\<class string>": at most length - 1 units,
// always terminated; FALSE when the key or a string value of that size
// cannot be read.
BOOL ReadClsidDefaultValue(const wchar_t* classString, wchar_t* buffer, int length);
// The registered name of the class, cut to the buffer.
BOOL GetClsidFriendlyName(REFCLSID clsid, wchar_t* buffer, int length);
// The registered name in a ring of 4 static buffers, or NULL.
const wchar_t* ClsidStringFriendlyName(const wchar_t* classString);
