/*
 * Keeps a shared, counted registry entry that ties a media type to its source filter. Registering
 * raises the count and unregistering lowers it, and the key goes away with its last user, so the
 * calls have to be paired. MediaTypeKeyName builds the same path for all three public functions,
 * and registry errors are turned into HRESULTs by FromWin32.
 */
#include "common/registration/MediaTypeRegistration.h"

#include <cwchar>

#include <comsupport/Handle.h>

#include "common/Win32Helpers.h"
#include "common/win32/GuidText.h"
#include "common/win32/RegistryValues.h"

using comsupport::RegKey;

namespace {

const wchar_t kUsageCount[] = L"Usage Count";

// "Media Type\{major}\{sub}".
class MediaTypeKeyName {
public:
    MediaTypeKeyName(REFGUID majorType, REFGUID subtype) {
        wchar_t major[kGuidTextBufferCharacters];
        wchar_t sub[kGuidTextBufferCharacters];
        FormatGuidText(major, majorType);
        FormatGuidText(sub, subtype);
        swprintf(m_text, sizeof(m_text) / sizeof(m_text[0]), L"Media Type\\%ls\\%ls", major, sub);
    }
    const wchar_t* Get() const { return m_text; }

private:
    // The 16 covers the 11 characters of the prefix, the backslash between the two identifiers and
    // the terminator.
    wchar_t m_text[16 + 2 * kGuidTextBufferCharacters];
};

HRESULT FromWin32(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

LONG WriteUsageCount(HKEY key, DWORD count) {
    return RegSetValueExW(key, kUsageCount, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof(count));
}

}  // namespace

HRESULT RegisterMediaTypeSource(REFGUID majorType, REFGUID subtype, REFCLSID sourceFilter, HKEY* key) {
    if (!key) return E_POINTER;
    *key = nullptr;
    RegKey registration;
    DWORD disposition = 0;
    // Create also opens a key that exists, and the disposition tells the two cases apart: a new
    // key gets count 1, a key at 2 goes to 3, and one without a count goes from the default 1 to
    // 2.
    HRESULT hr = FromWin32(registration.Create(HKEY_CLASSES_ROOT, MediaTypeKeyName(majorType, subtype).Get(),
                                               KEY_ALL_ACCESS, L"", &disposition));
    if (FAILED(hr)) return hr;

    // An older registration without a readable count counts as one.
    const DWORD count = disposition == REG_CREATED_NEW_KEY ? 1 : ReadKeyDword(registration.Get(), kUsageCount, 1) + 1;
    hr = FromWin32(WriteUsageCount(registration.Get(), count));
    if (FAILED(hr)) return hr;
    wchar_t filter[kGuidTextBufferCharacters];
    FormatGuidText(filter, sourceFilter);
    hr = FromWin32(RegSetValueExW(registration.Get(), L"Source Filter", 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(filter), sizeof(filter)));
    if (FAILED(hr)) return hr;
    *key = registration.Detach();
    return S_OK;
}

HRESULT UnregisterMediaTypeSource(REFGUID majorType, REFGUID subtype) {
    const MediaTypeKeyName name(majorType, subtype);
    DWORD count = 1;
    {
        // The inner block closes this read handle before the key is reopened for writing or
        // deleted.
        RegKey registration;
        if (registration.Open(HKEY_CLASSES_ROOT, name.Get(), KEY_READ) == ERROR_SUCCESS) {
            count = ReadKeyDword(registration.Get(), kUsageCount, 1);
        }
    }
    // A count of 3 is written back as 2 and the key stays; 1 or 0 goes on to the deletion.
    if (count > 1) {
        RegKey registration;
        if (registration.Create(HKEY_CLASSES_ROOT, name.Get(), KEY_WRITE, kRegistryWriterClass, nullptr) !=
            ERROR_SUCCESS) {
            return E_FAIL;
        }
        WriteUsageCount(registration.Get(), count - 1);
        return S_OK;
    }
    return DeleteRegistryTree(HKEY_CLASSES_ROOT, name.Get());
}

HRESULT OpenMediaTypeKey(REFGUID majorType, REFGUID subtype, HKEY* key) {
    if (!key) return E_POINTER;
    *key = nullptr;
    RegKey registration;
    const HRESULT hr =
        FromWin32(registration.Open(HKEY_CLASSES_ROOT, MediaTypeKeyName(majorType, subtype).Get(), KEY_ALL_ACCESS));
    // Detach hands the open key to the caller; without it RegKey would close the handle on return.
    if (SUCCEEDED(hr)) *key = registration.Detach();
    return hr;
}
