// The front end with its pass runners in reach, so that a test can run a
// pass over a store of its own making, as the settings-file operations do.
#pragma once

#include "persistence/KVPersistenceImpl.h"

class TestFrontEnd : public CKVPersistenceImpl {
public:
    using CKVPersistenceImpl::RunLoadPass;
    using CKVPersistenceImpl::RunStorePass;
    using CKVPersistenceImpl::VersionRule;
};
