// Deletes the REG_SZ values of a key whose text contains one of the texts
// given, or is contained in one of them (letter case counts). Values of
// other types stay. A value that cannot be deleted (a key opened without
// the right to, say) is passed over. S_OK, or E_OUTOFMEMORY when there is
// no room for the value names.
#pragma once

#include <windows.h>

HRESULT DeleteMatchingStringValues(HKEY key, const wchar_t* const* texts, int count);
