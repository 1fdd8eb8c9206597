// A ProgID under HKEY_CLASSES_ROOT: its default value the class text (the
// ProgID up to its first ".", then " Class") and its "CLSID" subkey's the
// class identifier's registry text.
#pragma once

#include <windows.h>

// A usable ProgID has 1 to 39 characters and no "\": it names one key
// directly below the classes root.
constexpr size_t kMaxProgIdCharacters = 39;

// 0, or the registry's Win32 error code; E_INVALIDARG, with nothing written,
// for an unusable ProgID.
LONG RegisterProgId(const wchar_t* progId, REFCLSID clsid);
// The ProgID's key with everything below it; E_INVALIDARG, with nothing
// deleted, for an unusable ProgID.
HRESULT UnregisterProgId(const wchar_t* progId);
