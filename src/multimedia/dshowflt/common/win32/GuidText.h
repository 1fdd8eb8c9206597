// The registry form of a GUID: braces around 36 hexadecimal digits and
// hyphens, 38 characters.
#pragma once

#include <windows.h>

constexpr int kGuidTextCharacters = 38;
// With the terminator: the room a caller's buffer needs.
constexpr int kGuidTextBufferCharacters = kGuidTextCharacters + 1;

// Writes the text and its terminator into a buffer of at least
// kGuidTextBufferCharacters; answers the characters written (38), or 0
// without a buffer.
int FormatGuidText(wchar_t* text, REFGUID guid);
