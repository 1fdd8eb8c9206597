// HKEY_CURRENT_USER of this process redirected to a private key of its own
// for the life of the object, so that test processes running side by side
// never see each other's settings and the prefix's user key stays as it was.
#pragma once

#include "PrivateRootKey.h"

class PrivateUserKey : public PrivateRootKey {
public:
    PrivateUserKey() : PrivateRootKey(HKEY_CURRENT_USER) {}
};
