/*
 * Looks up the name a class is registered under, from the default value of its key. Both other
 * functions go through ReadClsidDefaultValue: one first turns a binary CLSID into its string and
 * copies the name to the caller, the other reads into its own static buffers. A failure leaves a
 * usable caller's buffer as empty text, or gives NULL.
 */
#include "common/trace/ClsidNames.h"

#include <cstdio>

#include <objbase.h>

#include <comsupport/Handle.h>

#include "common/trace/TextRing.h"

namespace {

constexpr int kGuidUnits = 39;

}  // namespace

BOOL ReadClsidDefaultValue(const wchar_t* classString, wchar_t* buffer, int length) {
    if (!classString || !buffer || length < 1) return FALSE;
    buffer[0] = L'\0';
    wchar_t key[MAX_PATH];
    const int keyLength = swprintf(key, MAX_PATH, L"CLSID\\%ls", classString);
    if (keyLength < 0 || keyLength >= MAX_PATH) return FALSE;
    comsupport::RegKey opened;
    if (opened.Open(HKEY_CLASSES_ROOT, key, KEY_QUERY_VALUE) != ERROR_SUCCESS) return FALSE;
    // The stored text need not carry its terminator: room is left for one.
    DWORD type = 0;
    // A length of 260 offers 518 bytes, so the terminator written below has an element even when
    // the value fills all of them.
    DWORD bytes = static_cast<DWORD>((length - 1) * sizeof(wchar_t));
    if (RegQueryValueExW(opened.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        // The query may already have stored data of another type here, which must not pass for a
        // name.
        buffer[0] = L'\0';
        return FALSE;
    }
    buffer[bytes / sizeof(wchar_t)] = L'\0';
    return TRUE;
}

BOOL GetClsidFriendlyName(REFCLSID clsid, wchar_t* buffer, int length) {
    if (!buffer || length < 1) return FALSE;
    buffer[0] = L'\0';
    wchar_t classString[kGuidUnits + 1];
    if (!StringFromGUID2(clsid, classString, kGuidUnits + 1)) return FALSE;
    wchar_t name[MAX_PATH];
    if (!ReadClsidDefaultValue(classString, name, MAX_PATH)) return FALSE;
    swprintf(buffer, static_cast<size_t>(length), L"%ls", name);
    return TRUE;
}

const wchar_t* ClsidStringFriendlyName(const wchar_t* classString) {
    static CTextRing<4, MAX_PATH, wchar_t> ring;
    wchar_t* name = ring.Next();
    return ReadClsidDefaultValue(classString, name, ring.kSize) ? name : nullptr;
}
