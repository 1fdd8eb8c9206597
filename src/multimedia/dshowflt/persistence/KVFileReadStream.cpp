/*
 * Passes each read to ReadFile at the handle's current position and answers S_FALSE when fewer
 * bytes arrive than asked.
 */
#include "persistence/KVFileReadStream.h"

STDMETHODIMP CKVFileReadStream::Read(void* buffer, ULONG size, ULONG* read) {
    if (read) *read = 0;
    if (!buffer) return STG_E_INVALIDPOINTER;
    DWORD count = 0;
    if (!ReadFile(m_file, buffer, size, &count, nullptr) || count > size) count = 0;
    if (read) *read = count;
    return count == size ? S_OK : S_FALSE;
}
