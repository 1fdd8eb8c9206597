// A filter object built in the test's own process over a catalogue of known
// rows. The test program carries the module's type library as its own
// TYPELIB 1, so the object's IDispatch finds it where the module's would.
#pragma once

#include <initializer_list>
#include <set>
#include <string>

#include <dshow.h>

#include <comsupport/ComPtr.h>

#include "filter/FormatCatalogue.h"
#include "filter/KVFrmKeep.h"

// The format modules that count as installed.
class KnownModules final : public IFormatModuleProbe {
public:
    explicit KnownModules(std::initializer_list<const wchar_t*> present);
    virtual ~KnownModules() = default;
    BOOL IsFormatModulePresent(const wchar_t* baseName) override;

private:
    std::set<std::wstring> m_present;
};

// The catalogue that the table of cases is written against: the modules
// KFBMP, KFCMP, KFJ2k and KFJB2 give these rows.
namespace known {
constexpr LONG kCmp8 = 0;    // "KOVA CMP 8-bit (Gray)", format 5
constexpr LONG kJpeg8 = 2;   // "JPEG 8-bit (Gray)", 3 sub-types
constexpr LONG kJpeg24 = 5;  // "JPEG 24-bit", 7 sub-types without KVCLR
constexpr LONG kJ2k8 = 6;    // "JPEG 2000 8-bit (Gray)"
constexpr LONG kJ2k24 = 9;   // "JPEG 2000 24-bit"
constexpr LONG kBmp1 = 10;   // "Win BMP 1-bit", no sub-types
constexpr LONG kBmp8 = 12;   // "Win BMP 8-bit", the default, 2 sub-types
constexpr LONG kBmp24 = 14;  // "Win BMP 24-bit"
constexpr LONG kBmp32 = 15;  // "Win BMP 32-bit"
constexpr LONG kJbig2 = 16;  // "JBIG2", format 183
constexpr LONG kIco8 = 27;   // "Win Ico 8-bit", multi-page
constexpr LONG kRowCount = 29;
}  // namespace known

class InProcessKeeper {
public:
    // An empty list gives an empty catalogue.
    explicit InProcessKeeper(std::initializer_list<const wchar_t*> modules = {L"KFBMP", L"KFCMP", L"KFJ2k", L"KFJB2"});
    ~InProcessKeeper();
    InProcessKeeper(const InProcessKeeper&) = delete;
    InProcessKeeper& operator=(const InProcessKeeper&) = delete;

    bool Created() const { return m_object != nullptr; }
    CKVFrmKeep* Object() const { return m_keeper; }
    IKVFrmKeep* Automation() const { return m_automation.Get(); }
    IDispatch* Dispatch() const { return m_dispatch.Get(); }
    IBaseFilter* Filter() const { return m_filter.Get(); }
    IFileSinkFilter* Sink() const { return m_sink.Get(); }
    IPersistStream* Persist() const { return m_persist.Get(); }
    IKMMCommon* Common() const { return m_common.Get(); }

    // Selects a catalogue row and sub-type as a settings load would.
    void Select(LONG row, LONG subType = 0);
    // The next `count` calls of an entry point of the bound toolkit's file
    // module answer `code` and do nothing else; false when the toolkit
    // bound is not the stand-in one with its test hooks.
    bool FailToolkitCall(const char* entry, int code, LONG count);
    // Ends the object; later calls see nothing.
    void Release();

private:
    KnownModules m_modules;
    CUnknown* m_object = nullptr;
    CKVFrmKeep* m_keeper = nullptr;
    comsupport::ComPtr<IKVFrmKeep> m_automation;
    comsupport::ComPtr<IDispatch> m_dispatch;
    comsupport::ComPtr<IBaseFilter> m_filter;
    comsupport::ComPtr<IFileSinkFilter> m_sink;
    comsupport::ComPtr<IPersistStream> m_persist;
    comsupport::ComPtr<IKMMCommon> m_common;
    bool m_catalogueUser = false;
};
