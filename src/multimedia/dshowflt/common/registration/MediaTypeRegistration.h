// A source filter registered for a major type and subtype, as the
// DirectShow run time finds it: HKEY_CLASSES_ROOT\Media Type\{major}\{sub}
// with "Source Filter" (the filter's class identifier) and "Usage Count"
// (how many registrations share the key).
#pragma once

#include <windows.h>

// Creates or updates the registration and counts one more user of it. On
// success the key is left open in `key` for the caller to add values and
// close; otherwise `key` is NULL.
HRESULT RegisterMediaTypeSource(REFGUID majorType, REFGUID subtype, REFCLSID sourceFilter, HKEY* key);
// Counts one user less; the last one (or a key without a readable count, or
// one that does not open) deletes the key with everything below it.
HRESULT UnregisterMediaTypeSource(REFGUID majorType, REFGUID subtype);
// The registration's key with full access, for the caller to close.
HRESULT OpenMediaTypeKey(REFGUID majorType, REFGUID subtype, HKEY* key);
