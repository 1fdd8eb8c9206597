// Single registry values with a default: 32-bit and floating-point numbers
// read and written, text values, a class's "Source Filter" value, and a
// number moved from an old value name to a new one. They keep no state and
// close every key they open.
#pragma once

#include <windows.h>

// The class string of the keys that the number writers create.
extern const wchar_t kRegistryWriterClass[];

// A value is taken whatever its type when it has exactly 4 bytes (8 for a
// double); otherwise, or when the key or value cannot be read, the default.
DWORD ReadRegistryDword(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD defaultValue);
double ReadRegistryDouble(HKEY root, const wchar_t* subkey, const wchar_t* name, double defaultValue);
// The same on a key the caller has open, which stays open.
DWORD ReadKeyDword(HKEY key, const wchar_t* name, DWORD defaultValue);
double ReadKeyDouble(HKEY key, const wchar_t* name, double defaultValue);

// REG_DWORD of 4 bytes, or for a double REG_BINARY of its 8 bytes in memory
// order, creating the key (class kRegistryWriterClass). TRUE when the key
// could be opened or created; the value's own result is not reported.
BOOL WriteRegistryDword(HKEY root, const wchar_t* subkey, const wchar_t* name, DWORD value);
BOOL WriteRegistryDouble(HKEY root, const wchar_t* subkey, const wchar_t* name, double value);

// REG_SZ with its terminator counted, creating the key; TRUE when the value
// was set.
BOOL WriteRegistrySz(HKEY root, const wchar_t* subkey, const wchar_t* name, const wchar_t* text);
// HKEY_CLASSES_ROOT\subkey "Source Filter" := the class identifier's registry
// text; TRUE when the value was set.
BOOL SetSourceFilterValue(const wchar_t* subkey, REFCLSID clsid);

// A number kept under a new value name that older versions kept under an
// old one. Either name counts only when it holds exactly 4 bytes, whatever
// its type. The new name's number when it exists (the old name is then
// deleted from root\subkey); else the old name's number, moved there to the
// new name as REG_DWORD; else the default. Nothing is moved or deleted when
// root\subkey cannot be opened.
DWORD ReadDwordRenamingValue(HKEY key, const wchar_t* oldName, const wchar_t* newName, HKEY root, const wchar_t* subkey,
                             DWORD defaultValue);
