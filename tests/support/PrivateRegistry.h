// The three roots that registry code writes, each redirected to a private
// key of this process for the life of the object, so that no machine-wide
// key is touched and test processes running side by side never meet.
#pragma once

#include "PrivateRegistryKey.h"

struct PrivateRegistry {
    bool IsActive() const { return classes.IsActive() && machine.IsActive() && user.IsActive(); }

    PrivateRegistryKey classes{HKEY_CLASSES_ROOT};
    PrivateRegistryKey machine{HKEY_LOCAL_MACHINE};
    PrivateRegistryKey user{HKEY_CURRENT_USER};
};
