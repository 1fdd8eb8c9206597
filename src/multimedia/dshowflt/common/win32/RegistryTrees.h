// Key trees deleted under more than one root, or under the classes root.
// Both refuse a NULL or empty subkey, as DeleteRegistryTree does.
#pragma once

#include <windows.h>

// Under HKEY_LOCAL_MACHINE, then under HKEY_CURRENT_USER; the answer is the
// second deletion's.
HRESULT DeleteRegistryTreeMachineAndUser(const wchar_t* subkey);
HRESULT DeleteClassesRootTree(const wchar_t* subkey);
