// Reference counting of the settings stores (not COM: no QueryInterface).
#pragma once

#include <windows.h>

class IRefCount {
public:
    virtual ULONG AddRef() = 0;
    // Deletes the object when the count reaches 0.
    virtual ULONG Release() = 0;

protected:
    ~IRefCount() = default;
};
