/*
 * Puts process-wide state that toolkit discovery reads into a known shape for a test and restores
 * it afterwards. The registry helpers write the toolkit path under a redirected machine key;
 * BoundLoader then builds a loader from that key and picks up the hooks of the modules it bound.
 * The scoped environment classes save a variable on entry and put it back on exit, so nested
 * scopes must end in reverse order. The remaining helpers assemble kit directories, filter log
 * lines, look up loaded modules and hold a filter object by one reference.
 */
#include "ToolkitScenario.h"

#include <algorithm>
#include <cwctype>

#include <gtest/gtest.h>

#include "filter/KVFrmKeep.h"
#include "toolkit/ToolkitDiscovery.h"

namespace {

// The first call yields the size including the terminator, and zero for a missing variable. An
// existing but empty variable gives 1, so it returns true with an empty value and is later
// restored as empty, not removed.
bool ReadVariable(const wchar_t* name, std::wstring* value) {
    const DWORD units = GetEnvironmentVariableW(name, nullptr, 0);
    if (units == 0) return false;
    value->assign(units, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, &(*value)[0], units);
    // The second call returns the length without the terminator, so this cuts off the spare zero.
    value->resize(length);
    return true;
}

std::wstring Trimmed(const std::wstring& directory) {
    std::wstring text = directory;
    while (!text.empty() && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
    return text;
}

}  // namespace

PrivateMachineKey::PrivateMachineKey() : PrivateRegistryKey(HKEY_LOCAL_MACHINE) {
    // A constructor cannot use the ASSERT macros, so a failed redirection is recorded here and
    // construction goes on.
    EXPECT_TRUE(IsActive()) << "HKEY_LOCAL_MACHINE cannot be redirected (error " << Error() << ")";
}

HKEY PrivateMachineKey::OpenToolkitPathKey() {
    HKEY key = nullptr;
    // Opens the key if it exists and creates it otherwise, so setters may run repeatedly. The
    // caller closes the handle.
    if (!Root() || RegCreateKeyExW(Root(), kToolkitPathKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
                       ERROR_SUCCESS) {
        ADD_FAILURE() << "no toolkit path key";
        return nullptr;
    }
    return key;
}

void PrivateMachineKey::CreateToolkitPathKey() {
    if (HKEY key = OpenToolkitPathKey()) RegCloseKey(key);
}

void PrivateMachineKey::SetToolkitPath(const std::wstring& value) {
    // The byte count includes the terminator: a path of 6 characters is stored as (6 + 1) * 2 = 14
    // bytes.
    SetToolkitPathRaw(REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void PrivateMachineKey::SetToolkitPathRaw(DWORD type, const void* bytes, DWORD size) {
    HKEY key = OpenToolkitPathKey();
    if (!key) return;
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, nullptr, 0, type, static_cast<const BYTE*>(bytes), size));
    RegCloseKey(key);
}

BoundLoader::BoundLoader(const std::wstring& directory) {
    // The path must be in the registry before the loader is constructed, because the loader binds
    // from it.
    m_key.SetToolkitPath(directory);
    m_loader = std::make_unique<CLoader>();
    const int version = m_loader->GetToolkitVersion();
    // Version 0 means there is no kernel to look up, so the hooks stay at their defaults.
    kernel = HooksOf(version ? LoadedKernel(directory, version) : nullptr);
    file = HooksOf(m_loader->GetFileModule());
}

ScopedPath::ScopedPath(const std::wstring& value) {
    m_hadValue = ReadVariable(L"PATH", &m_saved);
    SetEnvironmentVariableW(L"PATH", value.c_str());
}

// Passing a null value deletes the variable, which restores a PATH that did not exist before.
ScopedPath::~ScopedPath() { SetEnvironmentVariableW(L"PATH", m_hadValue ? m_saved.c_str() : nullptr); }

ScopedVariable::ScopedVariable(const wchar_t* name, const std::wstring& value) : m_name(name) {
    m_hadValue = ReadVariable(name, &m_saved);
    SetEnvironmentVariableW(name, value.c_str());
}

ScopedVariable::~ScopedVariable() { SetEnvironmentVariableW(m_name.c_str(), m_hadValue ? m_saved.c_str() : nullptr); }

std::wstring Join(const std::vector<std::wstring>& pieces, wchar_t separator) {
    std::wstring text;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i) text += separator;
        text += pieces[i];
    }
    return text;
}

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

bool SameDirectory(const std::wstring& a, const std::wstring& b) {
    // Separators inside the path are compared as written, so C:\kit and C:/kit count as different.
    return _wcsicmp(Trimmed(a).c_str(), Trimmed(b).c_str()) == 0;
}

std::wstring ModuleDirectory(HMODULE module) {
    if (!module) return L"";
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring text(path, length);
    const size_t separator = text.find_last_of(L"\\/");
    return separator == std::wstring::npos ? L"" : text.substr(0, separator);
}

bool IsLoaded(const std::wstring& path) { return GetModuleHandleW(path.c_str()) != nullptr; }

void CopyFiles(const std::wstring& from, const std::wstring& to, const std::vector<std::wstring>& names) {
    // The result is ignored because the directory may exist already.
    CreateDirectoryW(to.c_str(), nullptr);
    for (const std::wstring& name : names) {
        EXPECT_TRUE(CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE))
            << "copying " << std::string(name.begin(), name.end());
    }
}

void CopyDirectory(const std::wstring& from, const std::wstring& to) { CopyFiles(from, to, FilesIn(from)); }

void AddEmptyFormatFiles(const std::wstring& directory, int count) {
    for (int i = 0; i < count; ++i) {
        WriteFileBytes(directory + L"\\KFEMPTY" + std::to_wstring(i) + L"U.DLL", {});
    }
}

void MakeModulesOnlyKit(const std::wstring& directory, const wchar_t* kit, int version) {
    CopyFiles(KitDirectory(kit), directory, {KernelName(version), FileModuleName(version)});
}

std::vector<std::string> LogLines(const std::wstring& path, std::initializer_list<const char*> parts) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts, while a trailing newline adds no empty line.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (std::all_of(parts.begin(), parts.end(),
                        [&](const char* part) { return line.find(part) != std::string::npos; })) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    return lines;
}

KitHooks HooksOf(HMODULE module) {
    KitHooks hooks;
    if (module) hooks.Resolve(module);
    return hooks;
}

HMODULE LoadedKernel(const std::wstring& directory, int version) {
    return GetModuleHandleW((directory + L"\\" + KernelName(version)).c_str());
}

FilterObject::FilterObject() {
    m_object = CKVFrmKeep::CreateInstance(nullptr, &m_result);
    if (!m_object) return;
    // A CUnknown starts with a count of zero, so this takes the one reference that Release gives
    // back.
    m_object->NonDelegatingAddRef();
    m_keeper = static_cast<CKVFrmKeep*>(m_object);
}

HRESULT FilterObject::Query(REFIID riid, void** ppv) const {
    if (!m_object) return E_POINTER;
    return m_object->NonDelegatingQueryInterface(riid, ppv);
}

void FilterObject::Release() {
    if (m_object) m_object->NonDelegatingRelease();
    // Clearing both pointers lets the destructor call Release again after an explicit one.
    m_object = nullptr;
    m_keeper = nullptr;
}
