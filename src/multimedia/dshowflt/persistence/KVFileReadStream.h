// Reads an open file on demand. A failed read ends the data as the end of
// the file does.
#pragma once

#include "persistence/KVReadOnlyStream.h"

class CKVFileReadStream : public CKVReadOnlyStream {
public:
    // The caller keeps the file open while the stream is used.
    explicit CKVFileReadStream(HANDLE file) : m_file(file) {}

    STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override;

private:
    HANDLE m_file;
};
