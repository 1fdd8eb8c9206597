// The store that keeps one readable registry value per value under one key:
// values and strings as REG_SZ text, blocks as REG_BINARY. Every read and
// write opens the key, handles one value and closes it again; the store
// never deletes a value. Every registry failure is E_FAIL.
#pragma once

#include <string>

#include <windows.h>

#include "persistence/IKVPersistence.h"
#include "persistence/RefCountImpl.h"

class CKVRegReadablePersistence : public CRefCountImpl<IKVPersistence> {
public:
    // The root is neither opened nor closed by the store; the subkey is
    // copied (a null one is the root itself).
    CKVRegReadablePersistence(HKEY root, const wchar_t* subkey);

    // A missing value fails its read with E_FAIL, a string too: only a REG_SZ
    // holding the empty string reads as "".
    HRESULT Read(void* data, ULONG size, const wchar_t* name, PersistValueKind kind, VARTYPE vt) override;
    HRESULT Write(const void* data, ULONG size, const wchar_t* name, PersistValueKind kind, VARTYPE vt) override;

private:
    HKEY m_root;
    std::wstring m_subkey;
};
