/*
 * Writes a GUID's registry text through StringFromGUID2 and answers its length without the
 * terminator.
 */
#include "common/win32/GuidText.h"

#include <objbase.h>

int FormatGuidText(wchar_t* text, REFGUID guid) {
    if (!text) return 0;
    // StringFromGUID2 counts the terminator.
    const int written = StringFromGUID2(guid, text, kGuidTextBufferCharacters);
    return written > 0 ? written - 1 : 0;
}
