// What every entry point of the toolkit's modules tells the test hooks: it
// opens a Call with its arguments on entry, asks whether a failure is
// injected, and hands its result to Finish, which records the call and
// appends it to the environment's log. Compiled once for every module; the
// module's own source says which module it is.
#pragma once

#include <type_traits>

#include <windows.h>

#include "KitTestHooks.h"

namespace kit {

// In the binding's table order.
enum class Entry : int {
    InitBitmap,
    AccessBitmap,
    FreeBitmap,
    ReleaseBitmap,
    GetBitmapRow,
    DestroyBitmapList,
    GetBitmapListCount,
    GetBitmapListItem,
    CreateBitmap,
    IsGrayScaleBitmap,
    PutBitmapColors,
    PutBitmapRowCol,
    VersionInfo,
    GetDefaultLoadFileOption,
    GetDefaultSaveFileOption,
    LoadBitmap,
    LoadBitmapList,
    FileInfo,
    GetExtensionAudio,
    ReadFileExtensions,
    FreeExtensions,
    GetDefaultJ2KOptions,
    SetJ2KOptions,
    SaveBitmap,
    Count
};

enum class ModuleKind { Kernel, File };

// Defined by each module's own source.
extern const ModuleKind kModuleKind;
extern const int kLayoutVersion;

class Call {
public:
    template <class... Args>
    explicit Call(Entry entry, Args... args) : m_entry(entry) {
        static_assert(sizeof...(Args) <= KVKIT_MAX_ARGUMENTS, "too many arguments");
        m_record.size = sizeof(m_record);
        (Add(args), ...);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    void FileName(const wchar_t* name);
    // Word 0 of a structure argument, as received; nothing for NULL.
    void StructureWord0(const void* structure);
    void J2kField12(int value) {
        m_record.j2kField12 = value;
        m_hasJ2kField12 = true;
    }
    KVKitCall& Record() { return m_record; }
    void MarkSave() { m_isSave = true; }

    // Whether this call is to fail by a hook; *code receives the code.
    bool Injected(int* code);
    // The kernel's fault settings, in-process and from the environment.
    int ShortCopyLimit();     // -1: no limit
    DWORD CreateFlagsMask();  // 0: nothing added
    // Records the call with its result and answers the result.
    int Finish(int result);

private:
    template <class T>
    void Add(T value) {
        const int i = m_record.argumentCount++;
        if constexpr (std::is_pointer_v<T>) {
            m_record.arguments[i] = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(value));
            if (!value) m_record.nullArguments |= 1u << i;
            m_pointers |= 1u << i;
        } else {
            m_record.arguments[i] = static_cast<DWORD>(value);
        }
    }

    Entry m_entry;
    KVKitCall m_record = {};
    DWORD m_pointers = 0;
    bool m_hasWord0 = false;
    bool m_hasJ2kField12 = false;
    bool m_isSave = false;
    // Whether the environment holds any of the hooks' variables: looked at
    // once a call, when first needed.
    bool HookVariables();
    bool m_environmentRead = false;
    bool m_hookVariables = false;
};

// Appends one line (without its end) to the environment's log, if any.
void LogLine(const char* text);

}  // namespace kit
