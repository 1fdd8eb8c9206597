// The process-wide state that toolkit discovery reads, set up for one test
// process at a time: a private stand-in for HKEY_LOCAL_MACHINE, PATH, kit
// directories assembled from the build tree's kits, the kits' logs and hooks,
// and filter objects built in the test's own process.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "KitModules.h"
#include "PrivateRegistryKey.h"
#include "toolkit/Loader.h"

class CKVFrmKeep;
class CUnknown;

// HKEY_LOCAL_MACHINE of this process redirected to a key of its own under
// HKEY_CURRENT_USER for the scope's life: the prefix's real machine key,
// which every other test reads, is never touched. The key starts empty
// (no toolkit path key at all); a child process that redirects its own
// machine key finds it by RealSubKey().
class PrivateMachineKey : public PrivateRegistryKey {
public:
    PrivateMachineKey();

    // The toolkit path key with a terminated REG_SZ default value.
    void SetToolkitPath(const std::wstring& value);
    // The default value stored exactly as given: any type, any bytes.
    void SetToolkitPathRaw(DWORD type, const void* bytes, DWORD size);
    // The toolkit path key without a default value.
    void CreateToolkitPathKey();

private:
    HKEY OpenToolkitPathKey();
};

// A loader bound from a private machine key that names one directory, with
// the test hooks of the modules it bound.
class BoundLoader {
public:
    explicit BoundLoader(const std::wstring& directory);
    BoundLoader(const BoundLoader&) = delete;
    BoundLoader& operator=(const BoundLoader&) = delete;

    CLoader* Get() const { return m_loader.get(); }
    CLoader* operator->() const { return m_loader.get(); }

    KitHooks kernel;
    KitHooks file;

private:
    PrivateMachineKey m_key;
    std::unique_ptr<CLoader> m_loader;
};

// PATH of this process for the scope's life; children inherit it.
class ScopedPath {
public:
    explicit ScopedPath(const std::wstring& value);
    ~ScopedPath();
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

private:
    std::wstring m_saved;
    bool m_hadValue;
};

// The address of an image as the toolkit's call record keeps it.
inline DWORD AddressOf(const void* image) { return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(image)); }

// An environment variable of this process for the scope's life.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const std::wstring& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::wstring m_name;
    std::wstring m_saved;
    bool m_hadValue;
};

std::wstring Join(const std::vector<std::wstring>& pieces, wchar_t separator = L';');
std::wstring Upper(std::wstring text);

// Directories compare as the file system does: without regard to case or a
// trailing separator.
bool SameDirectory(const std::wstring& a, const std::wstring& b);
// Drive and directory of a loaded module's file; empty for NULL.
std::wstring ModuleDirectory(HMODULE module);
bool IsLoaded(const std::wstring& path);

// Copies the files named from one directory to another (created if need be).
void CopyFiles(const std::wstring& from, const std::wstring& to, const std::vector<std::wstring>& names);
// Copies every file of a directory.
void CopyDirectory(const std::wstring& from, const std::wstring& to);
// `count` empty files matching "KF*.dll": counted as format modules by name,
// though none of them is a module.
void AddEmptyFormatFiles(const std::wstring& directory, int count);
// A directory holding the kernel and file module of a kit of the build tree,
// named for `version`, and nothing else.
void MakeModulesOnlyKit(const std::wstring& directory, const wchar_t* kit, int version);

// The lines of a kit log (KV_KIT_LOG) that contain every one of `parts`.
std::vector<std::string> LogLines(const std::wstring& path, std::initializer_list<const char*> parts);

// The test hooks of a loaded kernel or file module; all NULL for NULL.
KitHooks HooksOf(HMODULE module);
// The bound kernel of a kit directory (NULL when it is not loaded).
HMODULE LoadedKernel(const std::wstring& directory, int version);

// A filter object made in this process, owned for the scope's life.
class FilterObject {
public:
    FilterObject();
    ~FilterObject() { Release(); }
    FilterObject(const FilterObject&) = delete;
    FilterObject& operator=(const FilterObject&) = delete;

    CKVFrmKeep* operator->() const { return m_keeper; }
    CKVFrmKeep* Get() const { return m_keeper; }
    HRESULT Result() const { return m_result; }
    // Any interface of the object, with a reference for the caller.
    HRESULT Query(REFIID riid, void** ppv) const;
    void Release();

private:
    CUnknown* m_object = nullptr;
    CKVFrmKeep* m_keeper = nullptr;
    HRESULT m_result = S_OK;
};
