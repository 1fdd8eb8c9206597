// What the persistence tests share: the process-wide versioning flag for one
// test, memory streams holding given bytes, and the bytes a stream holds.
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <objidl.h>

#include <comsupport/ComPtr.h>

#include "persistence/ArchiveVersioningEnabled.h"

// Sets the flag for one scope and restores it: filter objects set it for
// good, the tests of one program must not depend on their order.
class VersioningScope {
public:
    explicit VersioningScope(bool enabled) : m_previous(ArchiveVersioningEnabled.load()) {
        ArchiveVersioningEnabled = enabled ? 1 : 0;
    }
    ~VersioningScope() { ArchiveVersioningEnabled = m_previous; }
    VersioningScope(const VersioningScope&) = delete;
    VersioningScope& operator=(const VersioningScope&) = delete;

private:
    int m_previous;
};

// A memory stream holding the bytes, positioned at its start.
comsupport::ComPtr<IStream> StreamOf(const std::vector<BYTE>& bytes);
// Everything the stream holds, wherever it stands; its position is kept.
std::vector<BYTE> BytesOf(IStream* stream);
ULONGLONG PositionOf(IStream* stream);

std::string Hex(const std::vector<BYTE>& bytes);
