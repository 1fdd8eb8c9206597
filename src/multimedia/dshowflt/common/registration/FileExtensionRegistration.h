// File extensions that point to a source filter, with the entries that the
// system's media player and the shell's video thumbnails look for.
#pragma once

#include <windows.h>

// One extension to register.
struct FileExtensionRecord {
    const wchar_t* description;
    const wchar_t* muiDescription;
    const wchar_t* typeListText;  // stored in the player's Types list; names the extension
    const wchar_t* extension;     // with its dot, as ".kvr"
};

// For each record in order: HKEY_CLASSES_ROOT\Media Type\Extensions\<ext>
// ("Source Filter", "Media Type", "Subtype"); the player's Types list (unless
// one of its texts names the extension already), Descriptions and
// MUIDescriptions under a new number; the player's extension permissions;
// the shell's thumbnail handler. Only the first key counts: the answer is
// the Win32 status of the last record (0 when it was written, or when there
// are none). E_INVALIDARG, with nothing written, when a record lacks a text
// or an extension does not start with "." or holds a "\".
LONG RegisterFileExtensions(const FileExtensionRecord* records, int count, REFGUID majorType, REFGUID subtype,
                            REFCLSID sourceFilter);
