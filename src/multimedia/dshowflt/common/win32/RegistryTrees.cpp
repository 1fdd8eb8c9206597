/*
 * Repeats DeleteRegistryTree under fixed roots; a failure under HKEY_LOCAL_MACHINE is dropped and
 * does not stop the second deletion.
 */
#include "common/win32/RegistryTrees.h"

#include "common/Win32Helpers.h"

HRESULT DeleteRegistryTreeMachineAndUser(const wchar_t* subkey) {
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, subkey);
    return DeleteRegistryTree(HKEY_CURRENT_USER, subkey);
}

HRESULT DeleteClassesRootTree(const wchar_t* subkey) { return DeleteRegistryTree(HKEY_CLASSES_ROOT, subkey); }
