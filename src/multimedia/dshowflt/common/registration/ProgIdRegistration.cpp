/*
 * Writes and deletes the registry key that leads from a ProgID to a class identifier. Both public
 * functions check the name first, because it is used unchanged as a key path below the classes
 * root. Registration makes the key with its class text, then the CLSID subkey, and stops when
 * either key cannot be created.
 */
#include "common/registration/ProgIdRegistration.h"

#include <cwchar>

#include <comsupport/Handle.h>

#include "common/Win32Helpers.h"
#include "common/win32/GuidText.h"

using comsupport::RegKey;

namespace {

const wchar_t kClassSuffix[] = L" Class";
constexpr size_t kClassSuffixCharacters = sizeof(kClassSuffix) / sizeof(kClassSuffix[0]) - 1;
constexpr size_t kClassTextCharacters = 260;

bool IsUsableProgId(const wchar_t* progId) {
    if (!progId || !*progId) return false;
    // Looks at no more than 40 characters, enough to tell that a text is longer than the limit of
    // 39.
    const size_t length = wcsnlen(progId, kMaxProgIdCharacters + 1);
    return length <= kMaxProgIdCharacters && !wcschr(progId, L'\\');
}

// The ProgID up to its first ".", then " Class", cut to fit the buffer.
void MakeClassText(const wchar_t* progId, wchar_t (&text)[kClassTextCharacters]) {
    // For example, "Camera.Source.1" becomes "Camera Class", and a name without a dot is used
    // whole.
    const wchar_t* dot = wcschr(progId, L'.');
    size_t length = dot ? static_cast<size_t>(dot - progId) : wcslen(progId);
    // Room is kept for the six characters of the suffix and the terminator, so at most 253
    // characters are taken.
    if (length > kClassTextCharacters - 1 - kClassSuffixCharacters)
        length = kClassTextCharacters - 1 - kClassSuffixCharacters;
    wmemcpy(text, progId, length);
    wmemcpy(text + length, kClassSuffix, kClassSuffixCharacters + 1);
}

LONG SetDefaultText(HKEY key, const wchar_t* text) {
    // The size is in bytes and includes the terminator, as REG_SZ data requires.
    const DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
}

}  // namespace

LONG RegisterProgId(const wchar_t* progId, REFCLSID clsid) {
    if (!IsUsableProgId(progId)) return E_INVALIDARG;
    RegKey key;
    LONG result = key.Create(HKEY_CLASSES_ROOT, progId, KEY_ALL_ACCESS);
    if (result != ERROR_SUCCESS) return result;
    wchar_t classText[kClassTextCharacters];
    MakeClassText(progId, classText);
    SetDefaultText(key.Get(), classText);

    RegKey clsidKey;
    result = clsidKey.Create(key.Get(), L"CLSID", KEY_ALL_ACCESS);
    if (result != ERROR_SUCCESS) return result;
    wchar_t clsidText[kGuidTextBufferCharacters];
    FormatGuidText(clsidText, clsid);
    return SetDefaultText(clsidKey.Get(), clsidText);
}

HRESULT UnregisterProgId(const wchar_t* progId) {
    if (!IsUsableProgId(progId)) return E_INVALIDARG;
    return DeleteRegistryTree(HKEY_CLASSES_ROOT, progId);
}
