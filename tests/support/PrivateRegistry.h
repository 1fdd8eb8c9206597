// The three roots that registry code writes, each redirected to a private
// key of this process for the life of the object, so that no machine-wide
// key is touched and test processes running side by side never meet.
#pragma once

#include "PrivateRootKey.h"

struct PrivateRegistry {
    bool IsActive() const { return classes.IsActive() && machine.IsActive() && user.IsActive(); }

    PrivateRootKey classes{HKEY_CLASSES_ROOT};
    PrivateRootKey machine{HKEY_LOCAL_MACHINE};
    // Last, so that the other two live below the real user key.
    PrivateRootKey user{HKEY_CURRENT_USER};
};
