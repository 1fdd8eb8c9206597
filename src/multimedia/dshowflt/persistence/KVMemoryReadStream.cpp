/*
 * Serves reads from a caller's memory, moving m_position by the bytes copied; a read cut short at
 * the end answers S_FALSE.
 */
#include "persistence/KVMemoryReadStream.h"

#include <cstring>

STDMETHODIMP CKVMemoryReadStream::Read(void* buffer, ULONG size, ULONG* read) {
    if (read) *read = 0;
    if (!buffer) return STG_E_INVALIDPOINTER;
    const ULONG left = m_length - m_position;
    const ULONG count = size < left ? size : left;
    std::memcpy(buffer, m_data + m_position, count);
    m_position += count;
    if (read) *read = count;
    return count == size ? S_OK : S_FALSE;
}
