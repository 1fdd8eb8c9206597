#include "persistence/KVIniFilePersistence.h"

#include <cwchar>

#include <comsupport/Bstr.h>
#include "persistence/ValueText.h"

namespace {

// One unit more than any text the store keeps: a longer text arrives cut to
// this room less one, so that a cut is told from a text that fits.
constexpr DWORD kReadUnits = kPersistStringUnits + 1;

}  // namespace

CKVIniFilePersistence::CKVIniFilePersistence(const wchar_t* fileName, const wchar_t* section)
    : m_fileName(fileName ? fileName : L""), m_section(section ? section : L""), m_eraseSection(true) {}

HRESULT CKVIniFilePersistence::Read(void* data, ULONG size, const wchar_t* name, PersistValueKind kind, VARTYPE vt) {
    if (!data) return E_POINTER;
    // Without a key name the profile functions list the section's keys.
    if (!name || !*name) return E_INVALIDARG;
    wchar_t buffer[kReadUnits] = {};
    const DWORD n = GetPrivateProfileStringW(m_section.c_str(), name, nullptr, buffer, kReadUnits, m_fileName.c_str());
    if (n >= kPersistStringUnits) return E_FAIL;
    if (kind == PERSIST_BINARY) return n == 0 ? E_FAIL : E_NOTIMPL;
    comsupport::Bstr text;
    if (n > 0) {
        text.Reset(SysAllocStringLen(buffer, n));
        if (!text) return E_OUTOFMEMORY;
    }
    return ApplyStoredText(text.Get(), data, size, kind, vt);
}

HRESULT CKVIniFilePersistence::Write(const void* data, ULONG size, const wchar_t* name, PersistValueKind kind,
                                     VARTYPE vt) {
    // Without a key name the profile functions would delete the section.
    if (!name || !*name) return E_INVALIDARG;
    if (m_eraseSection) {
        m_eraseSection = false;
        if (!WritePrivateProfileStringW(m_section.c_str(), nullptr, nullptr, m_fileName.c_str())) return E_FAIL;
    }
    if (kind == PERSIST_BINARY) return E_NOTIMPL;
    comsupport::Bstr text;
    HRESULT hr = MakeStoredText(data, size, kind, vt, text.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    // A line break would end the key and write lines of its own.
    const UINT length = text.Length();
    if (std::wcspbrk(text.Get(), L"\r\n")) return E_FAIL;
    if (!WritePrivateProfileStringW(m_section.c_str(), name, text.Get(), m_fileName.c_str())) return E_FAIL;
    wchar_t stored[kReadUnits] = {};
    const DWORD n = GetPrivateProfileStringW(m_section.c_str(), name, nullptr, stored, kReadUnits, m_fileName.c_str());
    return n == length && std::wmemcmp(stored, text.Get(), length) == 0 ? S_OK : E_FAIL;
}
