#include "filter/KVFrmKeepFilter.h"

#include <cwchar>

#include <comsupport/Handle.h>

#include "common/Trace.h"
#include "filter/KVFrmKeep.h"
#include "filter/KVFrmKeepGuids.h"
#include "filter/KVFrmKeepInputPin.h"

using comsupport::UniqueHandle;

CKVFrmKeepFilter::CKVFrmKeepFilter(CKVFrmKeep* owner, IUnknown* outer, CCritSec* lock, HRESULT* result)
    : CBaseFilter(L"CKVFrmKeepFilter", outer, lock, CLSID_KVFrmKeep),
      m_owner(owner),
      m_runEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_stopRequested(false),
      m_stopsInProgress(0) {
    if (!m_runEvent.IsValid() && result && SUCCEEDED(*result)) *result = E_OUTOFMEMORY;
}

CKVFrmKeepFilter::~CKVFrmKeepFilter() = default;

STDMETHODIMP CKVFrmKeepFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // The graph's event sink is the graph's own; the filter never is one.
    if (IsEqualIID(riid, IID_IMediaEventSink)) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CKVFrmKeepFilter::GetPinCount() { return 1; }

CBasePin* CKVFrmKeepFilter::GetPin(int n) { return n == 0 ? m_owner->Pin() : nullptr; }

const AMOVIESETUP_FILTER* CKVFrmKeepFilter::GetSetupData() { return nullptr; }

HRESULT CKVFrmKeepFilter::AssignTemporaryName() {
    wchar_t temporary[kPathUnits];
    if (!CFileNameGenerator::MakeTempName(temporary)) return E_FAIL;
    // The name request made the file; only its name is wanted.
    (void)DeleteFileW(temporary);
    // The current name becomes the temporary one; whether it exists is not
    // the question here.
    (void)m_owner->Generate(temporary, L"", false, false);

    // Whether the name can be written at all decides the question asked.
    bool writable = false;
    {
        UniqueHandle probe(CreateFileW(m_owner->GetCurrentName(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        writable = probe.IsValid();
    }
    if (writable) (void)DeleteFileW(m_owner->GetCurrentName());  // the probe's own file

    if (m_owner->Settings().useTempFileName) {
        m_owner->SetTemporaryName(temporary);
        return S_OK;
    }

    wchar_t text[512];
    swprintf(text, 512, L"%ls.\nDo you want to use the following temp file instead:\n%ls",
             writable ? L"No output file assigned" : L"Invalid file path", temporary);
    if (MessageBoxW(m_owner->DialogOwner(), text, L"hKey File", MB_YESNO | MB_TASKMODAL) != IDYES) return E_FAIL;
    m_owner->SetTemporaryName(temporary);
    return S_OK;
}

STDMETHODIMP CKVFrmKeepFilter::Pause() {
    Trace("\nCKVFrmKeepFilter::Pause");
    CAutoLock lock(m_pLock);
    if (m_owner->GetBaseName()[0] == L'\0') {
        HRESULT hr = AssignTemporaryName();
        if (FAILED(hr)) return hr;
    }
    return CBaseFilter::Pause();
}

STDMETHODIMP CKVFrmKeepFilter::Run(REFERENCE_TIME start) {
    m_stopRequested = false;
    Trace("\nCKVFrmKeepFilter::Run");
    CAutoLock lock(m_pLock);
    const bool fromStopped = m_State == State_Stopped;
    (void)m_owner->StartSequence();  // always S_OK
    HRESULT hr = CBaseFilter::Run(start);
    // A Run from stopped whose Pause failed began nothing: the filter stays
    // stopped, and so does the sequence it would have started.
    if (FAILED(hr) && fromStopped && m_State == State_Stopped) m_owner->StopSequence();
    SetEvent(m_runEvent.Get());
    return hr;
}

STDMETHODIMP CKVFrmKeepFilter::Stop() {
    // Marked before anything waits: a frame that reaches its check now ends
    // without saving, and a Run on another thread meanwhile cannot clear
    // the mark before this Stop is done.
    CStopInProgress stopping(&m_stopsInProgress);
    m_stopRequested = true;
    m_owner->Prompts().DismissOpenPrompt();
    Trace("\nCKVFrmKeepFilter::Stop");
    // The frame in progress ends before the filter lock is taken: its
    // callback may call anything of the object, and some of that takes the
    // filter lock. Frames that come later end at their check, before any
    // callback, so the pin's own wait below never waits for one.
    SetEvent(m_runEvent.Get());
    m_owner->WaitForFrameInProgress();
    CAutoLock lock(m_pLock);
    (void)CBaseFilter::Stop();  // Stop never fails
    m_owner->StopSequence();
    ResetEvent(m_runEvent.Get());
    return S_OK;
}
