#include "filter/FileNameGenerator.h"

#include <cwchar>

namespace {

void CopyName(wchar_t* target, const wchar_t* source) {
    wcsncpy(target, source ? source : L"", kPathUnits - 1);
    target[kPathUnits - 1] = L'\0';
}

int DecimalDigits(LONG value) {
    int digits = 1;
    for (LONG v = value; v >= 10; v /= 10) ++digits;
    return digits;
}

}  // namespace

CFileNameGenerator::CFileNameGenerator() : m_counter(1), m_baseName(), m_currentName(), m_digits(5) {}

void CFileNameGenerator::SetBaseName(const wchar_t* name) { CopyName(m_baseName, name); }

bool CFileNameGenerator::UseBaseName(const wchar_t* name) {
    CopyName(m_currentName, name);
    return FileExists(m_currentName);
}

bool CFileNameGenerator::FileExists(const wchar_t* name) {
    // Asking for the attributes opens nothing, so neither a viewer holding
    // the file nor this question can make the other side fail.
    if (GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES) return true;
    // Held open or locked away by another program: still there. Any other
    // failure (no such file or directory, an unusable name) leaves the name
    // to the save, which then reports why it cannot write.
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

wchar_t* CFileNameGenerator::MakeTempName(wchar_t* buffer) {
    wchar_t directory[kPathUnits];
    const DWORD length = GetTempPathW(kPathUnits, directory);
    if (length == 0 || length >= kPathUnits) return nullptr;
    if (GetTempFileNameW(directory, L"KV", 0, buffer) == 0) return nullptr;
    return buffer;
}

bool CFileNameGenerator::ComposeNumbered(const PathParts& parts, const wchar_t* extension, wchar_t* result) const {
    // Loaded settings may hold any digit count.
    LONG digits = m_digits < 0 ? 0 : (m_digits > kMaxDigits ? kMaxDigits : m_digits);
    // Numbers grow past the digits asked for, up to nine digits.
    LONG limit = 1;
    for (LONG d = 0; d < digits && d < 9; ++d) limit *= 10;
    while (digits < 9 && m_counter > limit - 1) {
        ++digits;
        limit *= 10;
    }
    int zeros = digits - DecimalDigits(m_counter);
    if (zeros < 0) zeros = 0;
    if (zeros > 9) zeros = 9;

    wchar_t number[24];
    wmemset(number, L'0', static_cast<size_t>(zeros));
    swprintf(number + zeros, 24 - zeros, L"%ld", static_cast<long>(m_counter));

    result[0] = L'\0';
    return AppendBounded(result, kPathUnits, parts.drive) && AppendBounded(result, kPathUnits, parts.directory) &&
           AppendBounded(result, kPathUnits, parts.name) && AppendBounded(result, kPathUnits, number) &&
           AppendBounded(result, kPathUnits, extension);
}

bool CFileNameGenerator::ComposeWithExtension(const PathParts& parts, const wchar_t* extension, wchar_t* result) {
    result[0] = L'\0';
    if (!AppendBounded(result, kPathUnits, parts.drive) || !AppendBounded(result, kPathUnits, parts.directory) ||
        !AppendBounded(result, kPathUnits, parts.name) || !AppendBounded(result, kPathUnits, parts.extension)) {
        return false;
    }
    // x.tif asked for as ".bmp" becomes x.tif.bmp; x.TIF as ".tif" stays.
    if (_wcsicmp(parts.extension, extension) != 0) return AppendBounded(result, kPathUnits, extension);
    return true;
}

bool CFileNameGenerator::Compose(const wchar_t* base, const wchar_t* extension, bool compose, bool numbered) {
    if (!compose) {
        CopyName(m_currentName, base);
        return true;
    }
    if (numbered && CounterExhausted()) return false;
    PathParts parts;
    SplitPath(base, &parts);
    wchar_t composed[kPathUnits];
    const bool fits =
        numbered ? ComposeNumbered(parts, extension, composed) : ComposeWithExtension(parts, extension, composed);
    if (!fits) return false;
    wmemcpy(m_currentName, composed, kPathUnits);
    if (numbered) ++m_counter;
    return true;
}

NameState CFileNameGenerator::Generate(const wchar_t* base, const wchar_t* extension, bool compose, bool numbered) {
    if (!Compose(base, extension, compose, numbered)) return NameState::NotComposed;
    return FileExists(m_currentName) ? NameState::Exists : NameState::Free;
}
