// The DirectShow filter of the filter object: its state changes start and
// end a sequence of saved frames and gate the streaming thread.
#pragma once

#include <atomic>

#include <dshowbase/BaseClasses.h>

#include <comsupport/Handle.h>

class CKVFrmKeep;

class CKVFrmKeepFilter : public CBaseFilter {
public:
    CKVFrmKeepFilter(CKVFrmKeep* owner, IUnknown* outer, CCritSec* lock, HRESULT* result);
    ~CKVFrmKeepFilter() override;

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;

    HANDLE RunEvent() const { return m_runEvent.Get(); }
    bool StopRequested() const { return m_stopRequested; }
    const std::atomic<bool>* StopRequestedFlag() const { return &m_stopRequested; }

private:
    HRESULT AssignTemporaryName();

    CKVFrmKeep* m_owner;
    comsupport::UniqueHandle m_runEvent;
    std::atomic<bool> m_stopRequested;
};
