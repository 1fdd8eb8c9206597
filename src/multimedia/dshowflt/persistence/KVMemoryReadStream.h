// Reads a caller's memory on demand. A buffer of unknown length (a memory
// image given by a bare pointer) is read exactly as far as the pass asks;
// one of known length ends there.
#pragma once

#include "persistence/KVReadOnlyStream.h"

class CKVMemoryReadStream : public CKVReadOnlyStream {
public:
    static constexpr ULONG kUnknownLength = MAXDWORD;

    CKVMemoryReadStream(const BYTE* data, ULONG length) : m_data(data), m_length(length), m_position(0) {}

    STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override;

private:
    const BYTE* m_data;
    ULONG m_length;
    ULONG m_position;
};
