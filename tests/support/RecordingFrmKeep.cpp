/*
 * Stands between a caller and an optional target object, logging what is put and steering what is
 * read. Puts are written as text to m_puts and then forwarded; most property reads go through
 * Read, where a refusal beats a prepared answer and an answer beats the target. Without a target,
 * puts succeed and unanswered reads fail. The catalogue rows and the last error string go straight
 * to the target, whatever was refused or answered.
 */
#include "RecordingFrmKeep.h"

#include <comsupport/Bstr.h>

using comsupport::ComPtr;

// A target that does not offer IKVFrmKeep leaves m_target empty, which then acts just like a null
// target.
RecordingFrmKeep::RecordingFrmKeep(IUnknown* target) {
    if (target) target->QueryInterface(IID_IKVFrmKeep, m_target.ReleaseAndGetVoidAddress());
}

RecordingFrmKeep::~RecordingFrmKeep() = default;

// Answer and Refuse each remove the other's entry, so the latest call for a property decides. The
// property text must match the literal its getter passes to Read, such as L"QFactor".
void RecordingFrmKeep::Answer(const std::wstring& property, long value) {
    m_refused.erase(property);
    m_answers[property] = value;
}

// The name is text and cannot go into m_answers, which holds numbers. The separate flag lets an
// empty name count as an answer too. An earlier Refuse of L"FileName" stays in force, because
// get_FileName checks refusals first.
void RecordingFrmKeep::AnswerFileName(const std::wstring& name) {
    m_answerFileName = true;
    m_fileName = name;
}

void RecordingFrmKeep::Refuse(const std::wstring& property) {
    m_answers.erase(property);
    m_refused[property] = true;
}

// Returns the property to the target's own value. A name set by AnswerFileName is kept apart and
// is not cleared here.
void RecordingFrmKeep::Forget(const std::wstring& property) {
    m_answers.erase(property);
    m_refused.erase(property);
}

// Shared path of the numeric, flag and enum getters. T is the getter's own type, so a prepared
// long is cast to it: an answer of -1 for L"SaveMultipage" reads back as VARIANT_TRUE. passOn runs
// only when nothing was refused or answered, and its result is returned unchanged.
template <class T, class Get>
HRESULT RecordingFrmKeep::Read(const wchar_t* property, T* value, Get passOn) {
    if (!value) return E_POINTER;
    if (m_refuseAll || m_refused.count(property)) return E_FAIL;
    const auto answer = m_answers.find(property);
    if (answer != m_answers.end()) {
        *value = static_cast<T>(answer->second);
        return S_OK;
    }
    return m_target ? passOn(m_target.Get()) : E_FAIL;
}

// Logs the put before forwarding it, so the entry is there even when the target then refuses the
// value. put_QFactor(50) adds "QFactor=50". Prepared answers are left alone: with an answer of 20
// for L"QFactor", the getter still gives 20 after that put.
template <class Put>
HRESULT RecordingFrmKeep::Write(const wchar_t* property, long value, Put passOn) {
    m_puts.push_back(std::wstring(property) + L"=" + std::to_wstring(value));
    return m_target ? passOn(m_target.Get()) : S_OK;
}

// Clears the result before the tests, so a caller asking for an unknown interface gets a null
// pointer along with E_NOINTERFACE.
STDMETHODIMP RecordingFrmKeep::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IKVFrmKeep and IKMAVBase are separate bases with their own pointers. IUnknown has to come
    // from the same base on each query, since COM compares that pointer to tell whether two
    // interfaces belong to one object.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IKVFrmKeep1) ||
        IsEqualIID(riid, IID_IKVFrmKeep)) {
        *ppv = static_cast<IKVFrmKeep*>(this);
    } else if (IsEqualIID(riid, IID_IKMAVBase)) {
        *ppv = static_cast<IKMAVBase*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) RecordingFrmKeep::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }

// The count is only reported: reaching zero does not delete the object. Its lifetime belongs to
// whoever made it, who must keep it until callers have dropped their pointers.
STDMETHODIMP_(ULONG) RecordingFrmKeep::Release() { return static_cast<ULONG>(InterlockedDecrement(&m_references)); }

// Late binding is not offered although QueryInterface answers IID_IDispatch, so callers must use
// the interface methods directly.
STDMETHODIMP RecordingFrmKeep::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
STDMETHODIMP RecordingFrmKeep::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
STDMETHODIMP RecordingFrmKeep::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
STDMETHODIMP RecordingFrmKeep::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
}

// Checks m_refuseAll but not the refusals by property, so Refuse(L"DisplayName") has no effect
// here.
STDMETHODIMP RecordingFrmKeep::GetDisplayName(BSTR* name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    // A target is required even when m_displayName holds a text of its own.
    if (m_refuseAll || !m_target) return E_FAIL;
    if (!m_displayName.empty()) {
        *name = SysAllocString(m_displayName.c_str());
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    // m_target is held as IKVFrmKeep, so the interface with the name has to be queried from it
    // first.
    ComPtr<IKMAVBase> named;
    if (FAILED(m_target->QueryInterface(IID_IKMAVBase, named.ReleaseAndGetVoidAddress()))) return E_NOINTERFACE;
    return named->GetDisplayName(name);
}

STDMETHODIMP RecordingFrmKeep::get_InputPinStreamingState(VARIANT_BOOL* value) {
    // The lambda captures value by reference, which is sound because Read calls it before this
    // getter returns.
    return Read(L"InputPinStreamingState", value, [&](IKVFrmKeep* t) { return t->get_InputPinStreamingState(value); });
}

STDMETHODIMP RecordingFrmKeep::get_FileName(BSTR* value) {
    if (!value) return E_POINTER;
    // Repeats the order of Read by hand, refusal, answer, target, because the prepared name is a
    // string.
    if (m_refuseAll || m_refused.count(L"FileName")) return E_FAIL;
    // The caller receives a fresh string and must free it with SysFreeString.
    if (m_answerFileName) {
        *value = SysAllocString(m_fileName.c_str());
        return S_OK;
    }
    return m_target ? m_target->get_FileName(value) : E_FAIL;
}

STDMETHODIMP RecordingFrmKeep::put_FileName(BSTR value) {
    // A null BSTR is valid and means an empty string, so both are logged as "FileName="; the
    // target still gets the pointer as it came.
    m_puts.push_back(std::wstring(L"FileName=") + (value ? value : L""));
    return m_target ? m_target->put_FileName(value) : S_OK;
}

// The catalogue's rows pass straight on: pages read the catalogue itself.
STDMETHODIMP RecordingFrmKeep::get_SupportedFileTypesCount(long* value) {
    // No refusal or answer is consulted from here to the subtype flags, so without a target these
    // rows fail with E_FAIL.
    return m_target ? m_target->get_SupportedFileTypesCount(value) : E_FAIL;
}
STDMETHODIMP RecordingFrmKeep::get_InfoFileTypeString(long index, BSTR* value) {
    return m_target ? m_target->get_InfoFileTypeString(index, value) : E_FAIL;
}
STDMETHODIMP RecordingFrmKeep::get_InfoFileTypeFormat(long index, FileTypeConstants* value) {
    return m_target ? m_target->get_InfoFileTypeFormat(index, value) : E_FAIL;
}
STDMETHODIMP RecordingFrmKeep::get_InfoFileTypeBpp(long index, long* value) {
    return m_target ? m_target->get_InfoFileTypeBpp(index, value) : E_FAIL;
}
STDMETHODIMP RecordingFrmKeep::get_InfoFileTypeExt(long index, BSTR* value) {
    return m_target ? m_target->get_InfoFileTypeExt(index, value) : E_FAIL;
}
STDMETHODIMP RecordingFrmKeep::get_InfoFileTypeFlags(long index, long* value) {
    return m_target ? m_target->get_InfoFileTypeFlags(index, value) : E_FAIL;
}
STDMETHODIMP RecordingFrmKeep::get_InfoFileSubTypesCount(long index, long* value) {
    return m_target ? m_target->get_InfoFileSubTypesCount(index, value) : E_FAIL;
}
STDMETHODIMP RecordingFrmKeep::get_InfoFileSubTypeString(long index, long subIndex, BSTR* value) {
    return m_target ? m_target->get_InfoFileSubTypeString(index, subIndex, value) : E_FAIL;
}
STDMETHODIMP RecordingFrmKeep::get_InfoFileSubTypeFormat(long index, long subIndex, long* value) {
    return m_target ? m_target->get_InfoFileSubTypeFormat(index, subIndex, value) : E_FAIL;
}
STDMETHODIMP RecordingFrmKeep::get_InfoFileSubTypeFlags(long index, long subIndex, long* value) {
    return m_target ? m_target->get_InfoFileSubTypeFlags(index, subIndex, value) : E_FAIL;
}

STDMETHODIMP RecordingFrmKeep::get_FileTypeIndex(long* value) {
    return Read(L"FileTypeIndex", value, [&](IKVFrmKeep* t) { return t->get_FileTypeIndex(value); });
}
STDMETHODIMP RecordingFrmKeep::put_FileTypeIndex(long value) {
    return Write(L"FileTypeIndex", value, [&](IKVFrmKeep* t) { return t->put_FileTypeIndex(value); });
}
STDMETHODIMP RecordingFrmKeep::get_FileTypeFormat(FileTypeConstants* value) {
    return Read(L"FileTypeFormat", value, [&](IKVFrmKeep* t) { return t->get_FileTypeFormat(value); });
}
STDMETHODIMP RecordingFrmKeep::put_FileTypeFormat(FileTypeConstants value) {
    // The enum is logged as its number, not as the name of the constant.
    return Write(L"FileTypeFormat", value, [&](IKVFrmKeep* t) { return t->put_FileTypeFormat(value); });
}
STDMETHODIMP RecordingFrmKeep::get_FileSubTypeIndex(long* value) {
    return Read(L"FileSubTypeIndex", value, [&](IKVFrmKeep* t) { return t->get_FileSubTypeIndex(value); });
}
STDMETHODIMP RecordingFrmKeep::put_FileSubTypeIndex(long value) {
    return Write(L"FileSubTypeIndex", value, [&](IKVFrmKeep* t) { return t->put_FileSubTypeIndex(value); });
}
STDMETHODIMP RecordingFrmKeep::get_SaveMultipage(VARIANT_BOOL* value) {
    return Read(L"SaveMultipage", value, [&](IKVFrmKeep* t) { return t->get_SaveMultipage(value); });
}
STDMETHODIMP RecordingFrmKeep::put_SaveMultipage(VARIANT_BOOL value) {
    // VARIANT_TRUE is -1, so switching this on is logged as "SaveMultipage=-1" and switching it
    // off as "SaveMultipage=0".
    return Write(L"SaveMultipage", value, [&](IKVFrmKeep* t) { return t->put_SaveMultipage(value); });
}
STDMETHODIMP RecordingFrmKeep::get_IsQFactorSupported(VARIANT_BOOL* value) {
    return Read(L"IsQFactorSupported", value, [&](IKVFrmKeep* t) { return t->get_IsQFactorSupported(value); });
}
STDMETHODIMP RecordingFrmKeep::get_QFactor(long* value) {
    return Read(L"QFactor", value, [&](IKVFrmKeep* t) { return t->get_QFactor(value); });
}
STDMETHODIMP RecordingFrmKeep::put_QFactor(long value) {
    return Write(L"QFactor", value, [&](IKVFrmKeep* t) { return t->put_QFactor(value); });
}
STDMETHODIMP RecordingFrmKeep::get_BitsPerPixel(long* value) {
    return Read(L"BitsPerPixel", value, [&](IKVFrmKeep* t) { return t->get_BitsPerPixel(value); });
}
STDMETHODIMP RecordingFrmKeep::put_BitsPerPixel(long value) {
    return Write(L"BitsPerPixel", value, [&](IKVFrmKeep* t) { return t->put_BitsPerPixel(value); });
}
STDMETHODIMP RecordingFrmKeep::get_IsMultipageSupported(VARIANT_BOOL* value) {
    return Read(L"IsMultipageSupported", value, [&](IKVFrmKeep* t) { return t->get_IsMultipageSupported(value); });
}
STDMETHODIMP RecordingFrmKeep::get_NumberingDigits(long* value) {
    return Read(L"NumberingDigits", value, [&](IKVFrmKeep* t) { return t->get_NumberingDigits(value); });
}
STDMETHODIMP RecordingFrmKeep::put_NumberingDigits(long value) {
    return Write(L"NumberingDigits", value, [&](IKVFrmKeep* t) { return t->put_NumberingDigits(value); });
}
STDMETHODIMP RecordingFrmKeep::get_PromptOverwrite(VARIANT_BOOL* value) {
    return Read(L"PromptOverwrite", value, [&](IKVFrmKeep* t) { return t->get_PromptOverwrite(value); });
}
STDMETHODIMP RecordingFrmKeep::put_PromptOverwrite(VARIANT_BOOL value) {
    return Write(L"PromptOverwrite", value, [&](IKVFrmKeep* t) { return t->put_PromptOverwrite(value); });
}
STDMETHODIMP RecordingFrmKeep::get_HandleExistingFile(FileSaveOptions* value) {
    return Read(L"HandleExistingFile", value, [&](IKVFrmKeep* t) { return t->get_HandleExistingFile(value); });
}
STDMETHODIMP RecordingFrmKeep::put_HandleExistingFile(FileSaveOptions value) {
    return Write(L"HandleExistingFile", value, [&](IKVFrmKeep* t) { return t->put_HandleExistingFile(value); });
}
STDMETHODIMP RecordingFrmKeep::get_UseTempFileName(VARIANT_BOOL* value) {
    return Read(L"UseTempFileName", value, [&](IKVFrmKeep* t) { return t->get_UseTempFileName(value); });
}
STDMETHODIMP RecordingFrmKeep::put_UseTempFileName(VARIANT_BOOL value) {
    return Write(L"UseTempFileName", value, [&](IKVFrmKeep* t) { return t->put_UseTempFileName(value); });
}
STDMETHODIMP RecordingFrmKeep::get_LastErrorCode(long* value) {
    return Read(L"LastErrorCode", value, [&](IKVFrmKeep* t) { return t->get_LastErrorCode(value); });
}
STDMETHODIMP RecordingFrmKeep::get_LastErrorString(BSTR* value) {
    // The text bypasses Read, so refusing or answering L"LastErrorCode" changes the code but not
    // this string.
    return m_target ? m_target->get_LastErrorString(value) : E_FAIL;
}
STDMETHODIMP RecordingFrmKeep::put_DialogParentWnd(long value) {
    return Write(L"DialogParentWnd", value, [&](IKVFrmKeep* t) { return t->put_DialogParentWnd(value); });
}
STDMETHODIMP RecordingFrmKeep::get_DialogParentWnd(long* value) {
    return Read(L"DialogParentWnd", value, [&](IKVFrmKeep* t) { return t->get_DialogParentWnd(value); });
}
STDMETHODIMP RecordingFrmKeep::ResetErrorCode() {
    // Logged without a value but in the same list as the puts, so a test can see where the reset
    // fell among them.
    m_puts.push_back(L"ResetErrorCode");
    return m_target ? m_target->ResetErrorCode() : S_OK;
}
STDMETHODIMP RecordingFrmKeep::get_EnableMessageBoxes(VARIANT_BOOL* value) {
    return Read(L"EnableMessageBoxes", value, [&](IKVFrmKeep* t) { return t->get_EnableMessageBoxes(value); });
}
STDMETHODIMP RecordingFrmKeep::put_EnableMessageBoxes(VARIANT_BOOL value) {
    return Write(L"EnableMessageBoxes", value, [&](IKVFrmKeep* t) { return t->put_EnableMessageBoxes(value); });
}
STDMETHODIMP RecordingFrmKeep::put_SaveOptionsCallback(IKVFrmKeepUserCallback* value) {
    // Only the fact of the call is logged, so setting a callback and clearing it with null leave
    // the same entry.
    m_puts.push_back(L"SaveOptionsCallback");
    return m_target ? m_target->put_SaveOptionsCallback(value) : S_OK;
}
STDMETHODIMP RecordingFrmKeep::get_LoopOnMultipage(VARIANT_BOOL* value) {
    return Read(L"LoopOnMultipage", value, [&](IKVFrmKeep* t) { return t->get_LoopOnMultipage(value); });
}
STDMETHODIMP RecordingFrmKeep::put_LoopOnMultipage(VARIANT_BOOL value) {
    // Flags follow the same path as numbers, so switching the loop on is logged as
    // "LoopOnMultipage=-1".
    return Write(L"LoopOnMultipage", value, [&](IKVFrmKeep* t) { return t->put_LoopOnMultipage(value); });
}
