/*
 * Creates the filter object and wraps the calls that tests use to set it up and question it. The
 * constructor fetches the filter, then its settings interface, then the input pin, each from the
 * one before. The other methods use keep_ without a check, so Created() must be true before they
 * are called.
 */
#include "Framekeep.h"

#include <cwchar>

#include <comsupport/Bstr.h>

#include "ModuleLoader.h"

using comsupport::Bstr;

HRESULT CreateFramekeep(IBaseFilter** filter) {
    // Never unloaded: objects of it may outlive any one test's scope.
    static FilterModule* module = new FilterModule();
    if (!module->Loaded()) return E_FAIL;
    return module->CreateRaw(kClsidFilter, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
}

Framekeep::Framekeep() {
    if (FAILED(CreateFramekeep(filter_.ReleaseAndGetAddressOf()))) return;
    if (FAILED(filter_.As(IID_IKVFrmKeep, &keep_))) return;
    filter_->FindPin(L"Input", input_.ReleaseAndGetAddressOf());
}

// Finds the row by its exact, case-sensitive name. A row whose name cannot be read is passed over,
// and a negative subType leaves the sub-type as it is.
bool Framekeep::SelectType(const wchar_t* rowName, long subType) {
    long rows = 0;
    if (keep_->get_SupportedFileTypesCount(&rows) != S_OK) return false;
    for (long i = 0; i < rows; ++i) {
        Bstr name;
        if (keep_->get_InfoFileTypeString(i, name.ReleaseAndGetAddressOf()) != S_OK) continue;
        if (!name || wcscmp(name.Get(), rowName) != 0) continue;
        if (keep_->put_FileTypeIndex(i) != S_OK) return false;
        return subType < 0 || keep_->put_FileSubTypeIndex(subType) == S_OK;
    }
    return false;
}

HRESULT Framekeep::SetFileName(const std::wstring& name) {
    const Bstr text = Bstr::Copy(name.c_str());
    return keep_->put_FileName(text.Get());
}

std::wstring Framekeep::LastErrorString() const {
    Bstr text;
    if (keep_->get_LastErrorString(text.ReleaseAndGetAddressOf()) != S_OK) return L"(no text)";
    return text ? text.Get() : L"";
}

long Framekeep::LastErrorCode() const {
    // The start value remains if the call writes nothing, which sets that apart from a reported
    // code.
    long code = 12345;
    keep_->get_LastErrorCode(&code);
    return code;
}

long Framekeep::HandleExistingFile() const {
    FileSaveOptions policy = static_cast<FileSaveOptions>(-100);
    keep_->get_HandleExistingFile(&policy);
    return policy;
}

void Framekeep::PlainSettings(long policy, bool messageBoxes) {
    keep_->put_PromptOverwrite(VARIANT_FALSE);
    keep_->put_HandleExistingFile(static_cast<FileSaveOptions>(policy));
    keep_->put_EnableMessageBoxes(messageBoxes ? VARIANT_TRUE : VARIANT_FALSE);
    keep_->put_SaveMultipage(VARIANT_FALSE);
    keep_->put_LoopOnMultipage(VARIANT_FALSE);
    keep_->put_NumberingDigits(5);
}
