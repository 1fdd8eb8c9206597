// An object that answers IKVFrmKeep (and IKMAVBase) for a page: it passes
// every call on to a real filter object, writes each put down in order with
// its value, and can answer chosen properties with values of the test's own
// or refuse them:
//
//   RecordingFrmKeep proxy(filter);            // filter: a real IKVFrmKeep
//   proxy.Answer(L"InputPinStreamingState", VARIANT_TRUE);
//   proxy.Refuse(L"FileSubTypeIndex");
//   ... page->SetObjects(1, proxy.Objects()); page->Apply(); ...
//   proxy.Puts()  // {L"FileTypeFormat=6", L"FileTypeIndex=0", ..., L"FileName=D:\\out\\shot", ...}
//
// The test owns the object; it counts references but is never deleted by them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include <comsupport/ComPtr.h>

#include <KVFrmKeep_h.h>

#include "common/IKMAVBase.h"

class RecordingFrmKeep : public IKVFrmKeep, public IKMAVBase {
public:
    // target: where calls go on to (NULL: nothing, every get fails but those
    // answered); its IKMAVBase names the proxy too.
    explicit RecordingFrmKeep(IUnknown* target);
    virtual ~RecordingFrmKeep();
    RecordingFrmKeep(const RecordingFrmKeep&) = delete;
    RecordingFrmKeep& operator=(const RecordingFrmKeep&) = delete;

    // A property by its name as in IKVFrmKeep ("QFactor"): its get answers
    // the value (booleans as VARIANT_TRUE or VARIANT_FALSE) or E_FAIL.
    void Answer(const std::wstring& property, long value);
    void AnswerFileName(const std::wstring& name);
    // The name that IKMAVBase gives instead of the filter's own.
    void AnswerDisplayName(const std::wstring& name) { m_displayName = name; }
    void Refuse(const std::wstring& property);
    void RefuseEveryGet() { m_refuseAll = true; }
    void Forget(const std::wstring& property);

    // "Name=value" for every put so far; booleans as -1 or 0.
    const std::vector<std::wstring>& Puts() const { return m_puts; }
    void ClearPuts() { m_puts.clear(); }
    LONG References() const { return m_references; }
    // For IPropertyPage::SetObjects.
    IUnknown** Objects() {
        m_self = static_cast<IKVFrmKeep*>(this);
        return &m_self;
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDispatch: not for pages.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;

    // IKMAVBase
    STDMETHODIMP GetDisplayName(BSTR* name) override;

    // IKVFrmKeep1
    STDMETHODIMP get_InputPinStreamingState(VARIANT_BOOL* value) override;
    STDMETHODIMP get_FileName(BSTR* value) override;
    STDMETHODIMP put_FileName(BSTR value) override;
    STDMETHODIMP get_SupportedFileTypesCount(long* value) override;
    STDMETHODIMP get_InfoFileTypeString(long index, BSTR* value) override;
    STDMETHODIMP get_InfoFileTypeFormat(long index, FileTypeConstants* value) override;
    STDMETHODIMP get_InfoFileTypeBpp(long index, long* value) override;
    STDMETHODIMP get_InfoFileTypeExt(long index, BSTR* value) override;
    STDMETHODIMP get_InfoFileTypeFlags(long index, long* value) override;
    STDMETHODIMP get_InfoFileSubTypesCount(long index, long* value) override;
    STDMETHODIMP get_InfoFileSubTypeString(long index, long subIndex, BSTR* value) override;
    STDMETHODIMP get_InfoFileSubTypeFormat(long index, long subIndex, long* value) override;
    STDMETHODIMP get_InfoFileSubTypeFlags(long index, long subIndex, long* value) override;
    STDMETHODIMP get_FileTypeIndex(long* value) override;
    STDMETHODIMP put_FileTypeIndex(long value) override;
    STDMETHODIMP get_FileTypeFormat(FileTypeConstants* value) override;
    STDMETHODIMP put_FileTypeFormat(FileTypeConstants value) override;
    STDMETHODIMP get_FileSubTypeIndex(long* value) override;
    STDMETHODIMP put_FileSubTypeIndex(long value) override;
    STDMETHODIMP get_SaveMultipage(VARIANT_BOOL* value) override;
    STDMETHODIMP put_SaveMultipage(VARIANT_BOOL value) override;
    STDMETHODIMP get_IsQFactorSupported(VARIANT_BOOL* value) override;
    STDMETHODIMP get_QFactor(long* value) override;
    STDMETHODIMP put_QFactor(long value) override;
    STDMETHODIMP get_BitsPerPixel(long* value) override;
    STDMETHODIMP put_BitsPerPixel(long value) override;
    STDMETHODIMP get_IsMultipageSupported(VARIANT_BOOL* value) override;
    STDMETHODIMP get_NumberingDigits(long* value) override;
    STDMETHODIMP put_NumberingDigits(long value) override;
    STDMETHODIMP get_PromptOverwrite(VARIANT_BOOL* value) override;
    STDMETHODIMP put_PromptOverwrite(VARIANT_BOOL value) override;
    STDMETHODIMP get_HandleExistingFile(FileSaveOptions* value) override;
    STDMETHODIMP put_HandleExistingFile(FileSaveOptions value) override;
    STDMETHODIMP get_UseTempFileName(VARIANT_BOOL* value) override;
    STDMETHODIMP put_UseTempFileName(VARIANT_BOOL value) override;
    STDMETHODIMP get_LastErrorCode(long* value) override;
    STDMETHODIMP get_LastErrorString(BSTR* value) override;
    STDMETHODIMP put_DialogParentWnd(long value) override;
    STDMETHODIMP get_DialogParentWnd(long* value) override;
    STDMETHODIMP ResetErrorCode() override;
    STDMETHODIMP get_EnableMessageBoxes(VARIANT_BOOL* value) override;
    STDMETHODIMP put_EnableMessageBoxes(VARIANT_BOOL value) override;
    STDMETHODIMP put_SaveOptionsCallback(IKVFrmKeepUserCallback* value) override;
    // IKVFrmKeep
    STDMETHODIMP get_LoopOnMultipage(VARIANT_BOOL* value) override;
    STDMETHODIMP put_LoopOnMultipage(VARIANT_BOOL value) override;

private:
    // A get of the property: refused, answered, or passed on.
    template <class T, class Get>
    HRESULT Read(const wchar_t* property, T* value, Get passOn);
    template <class Put>
    HRESULT Write(const wchar_t* property, long value, Put passOn);

    comsupport::ComPtr<IKVFrmKeep> m_target;
    std::map<std::wstring, long> m_answers;
    std::map<std::wstring, bool> m_refused;
    bool m_refuseAll = false;
    bool m_answerFileName = false;
    std::wstring m_fileName;
    std::wstring m_displayName;  // empty: the filter's own
    std::vector<std::wstring> m_puts;
    IUnknown* m_self = nullptr;
    volatile LONG m_references = 1;
};
