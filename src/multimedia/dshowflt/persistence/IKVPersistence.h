// A settings store: one value at a time, by name, kind and VARIANT type.
// Stores that keep no names (the binary image) rely on the order of the
// calls alone.
#pragma once

#include <windows.h>
#include <wtypes.h>

#include "persistence/IRefCount.h"
#include "persistence/PersistValueKind.h"

class IKVPersistence : public IRefCount {
public:
    // Fills `data`; a failed read leaves it as it was. A PERSIST_STRING read
    // writes at most kPersistStringUnits units, the terminator included.
    virtual HRESULT Read(void* data, ULONG size, const wchar_t* name, PersistValueKind kind, VARTYPE vt) = 0;
    virtual HRESULT Write(const void* data, ULONG size, const wchar_t* name, PersistValueKind kind, VARTYPE vt) = 0;

protected:
    ~IKVPersistence() = default;
};
