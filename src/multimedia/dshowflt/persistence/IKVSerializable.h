// An object that stores and loads its values through an archive, in an
// order that only it knows.
#pragma once

#include <windows.h>

class CKVArchive;
class IKVLoadScratch;

class IKVSerializable {
public:
    // Calls the archive's store once per value: Write in ARCHIVE_STORE mode,
    // Read in ARCHIVE_LOAD mode. Answers the first failing value's HRESULT
    // (values after it are not exchanged), S_FALSE when it does not know the
    // archive's version and exchanged nothing, else S_OK; success codes of
    // the store count as success.
    virtual HRESULT Serialize(CKVArchive* archive) = 0;

    // Loads are all or nothing for an object that hands out a scratch copy
    // of its values here: the load pass fills the copy, and only a pass that
    // succeeds makes it the object's (IKVLoadScratch::Commit). Without one
    // (*scratch NULL, the default) a pass loads straight into the object, and
    // one that fails part way keeps what it read.
    virtual HRESULT CreateLoadScratch(IKVLoadScratch** scratch) {
        if (!scratch) return E_POINTER;
        *scratch = nullptr;
        return S_OK;
    }

protected:
    ~IKVSerializable() = default;
};
