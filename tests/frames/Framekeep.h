// The filter object as an application gets it (the module's class factory)
// and sets it up (IKVFrmKeep, by vtable).
#pragma once

#include <windows.h>
#include <dshow.h>

#include <string>

#include <comsupport/ComPtr.h>

#include <KVFrmKeep_h.h>

// The module stays loaded for the whole process.
HRESULT CreateFramekeep(IBaseFilter** filter);

class Framekeep {
public:
    Framekeep();
    bool Created() const { return static_cast<bool>(keep_); }
    IBaseFilter* Filter() const { return filter_.Get(); }
    IKVFrmKeep* Keep() const { return keep_.Get(); }
    IPin* Input() const { return input_.Get(); }

    // The catalogue row of this name (and sub-type), selected as an
    // application does; false when the catalogue does not offer it.
    bool SelectType(const wchar_t* rowName, long subType = -1);
    HRESULT SetFileName(const std::wstring& name);
    std::wstring LastErrorString() const;
    long LastErrorCode() const;
    long HandleExistingFile() const;

    // Prompt off, policy as given, message boxes as given, multi-page off.
    void PlainSettings(long policy = SAVE_OPTION_USE_NEXT_NAME, bool messageBoxes = false);

private:
    comsupport::ComPtr<IBaseFilter> filter_;
    comsupport::ComPtr<IKVFrmKeep> keep_;
    comsupport::ComPtr<IPin> input_;
};
