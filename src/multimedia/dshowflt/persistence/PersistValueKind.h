// The kinds of value that an object exchanges with a settings store.
#pragma once

#include <windows.h>

enum PersistValueKind : ULONG {
    // `size` bytes holding the payload of a VARIANT of the given type.
    PERSIST_VALUE = 0,
    // A NUL-terminated UTF-16 string; the size argument is not used.
    PERSIST_STRING = 1,
    // A block of `size` bytes.
    PERSIST_BINARY = 2,
};

// Every store reads a string into a buffer of this many UTF-16 units, the
// terminator included: a stored string of this length or more fails its
// value and leaves the buffer as it was. The interface carries no capacity,
// and the objects' name buffers hold one path.
constexpr ULONG kPersistStringUnits = MAX_PATH;
