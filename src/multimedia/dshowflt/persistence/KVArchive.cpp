#include "persistence/KVArchive.h"

#include "persistence/ArchiveVersioningEnabled.h"

const wchar_t kVersionValueName[] = L"_kv_ser_ver_";

CKVArchive::CKVArchive(IKVPersistence* store, ArchiveMode mode, BYTE* version)
    : Version(*version), Mode(mode), Store(store) {
    if (!ArchiveVersioningEnabled || !Store) return;
    // A store without the value shows its failure at the object's first
    // value; the exchange's own result tells nothing more.
    if (Mode == ARCHIVE_LOAD) {
        (void)Store->Read(&Version, sizeof(Version), kVersionValueName, PERSIST_VALUE, VT_UI1);
        *version = Version;
    } else {
        const BYTE stored = Version;
        (void)Store->Write(&stored, sizeof(stored), kVersionValueName, PERSIST_VALUE, VT_UI1);
    }
}
