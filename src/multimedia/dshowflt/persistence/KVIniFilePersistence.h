// The store that keeps an object's values as the keys of one section of an
// INI file, through the platform's profile functions: the value's text
// under its name, in the order of writing. Blocks are not supported
// (E_NOTIMPL). A store pass erases the whole section before its first value,
// so that the section holds exactly that pass's values. A path without a
// directory is found where the profile functions look (the Windows
// directory).
#pragma once

#include <string>

#include <windows.h>

#include "persistence/IKVPersistence.h"
#include "persistence/RefCountImpl.h"

class CKVIniFilePersistence : public CRefCountImpl<IKVPersistence> {
public:
    CKVIniFilePersistence(const wchar_t* fileName, const wchar_t* section);

    // A missing file, section or key, or an empty value, reads as "" for a
    // string and fails any other kind (E_FAIL); so does a text of
    // kPersistStringUnits units or more, which is read with room to tell.
    HRESULT Read(void* data, ULONG size, const wchar_t* name, PersistValueKind kind, VARTYPE vt) override;
    // A text that the file cannot hold as it is (a line break in it, or
    // characters that the file's encoding lacks, or blanks or quotes around
    // it, which the profile functions strip) fails with E_FAIL: the key is
    // read back after it was written.
    HRESULT Write(const void* data, ULONG size, const wchar_t* name, PersistValueKind kind, VARTYPE vt) override;

private:
    std::wstring m_fileName;
    std::wstring m_section;
    bool m_eraseSection;
};
