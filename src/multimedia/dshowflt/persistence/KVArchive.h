// One pass of an object's values against one store. The archive holds a
// reference on the store from its first moment to its end, and exchanges
// the version value first when versioning is on.
#pragma once

#include <windows.h>

#include <comsupport/ComPtr.h>

#include "persistence/ArchiveMode.h"
#include "persistence/IKVPersistence.h"

// The name of the version value: PERSIST_VALUE, 1 byte, VT_UI1.
extern const wchar_t kVersionValueName[];

class CKVArchive {
public:
    // `version` is the caller's version byte: a load that finds the version
    // value writes it back there; it must outlive the archive's construction.
    CKVArchive(IKVPersistence* store, ArchiveMode mode, BYTE* version);
    virtual ~CKVArchive() = default;
    CKVArchive(const CKVArchive&) = delete;
    CKVArchive& operator=(const CKVArchive&) = delete;

    // What the object's Serialize reads.
    BYTE Version;
    ArchiveMode Mode;
    // Released when the archive ends, also when the version exchange throws.
    comsupport::ComPtr<IKVPersistence> Store;
};
