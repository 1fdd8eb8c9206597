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
    // Set from the start of a Stop until the next Run, and always while a
    // Stop is in progress.
    bool StopRequested() const { return m_stopRequested || m_stopsInProgress > 0; }

private:
    // Counts a Stop for as long as it runs.
    class CStopInProgress {
    public:
        explicit CStopInProgress(std::atomic<LONG>* count) : m_count(count) { ++*m_count; }
        ~CStopInProgress() { --*m_count; }
        CStopInProgress(const CStopInProgress&) = delete;
        CStopInProgress& operator=(const CStopInProgress&) = delete;

    private:
        std::atomic<LONG>* m_count;
    };

    HRESULT AssignTemporaryName();

    CKVFrmKeep* m_owner;
    comsupport::UniqueHandle m_runEvent;
    std::atomic<bool> m_stopRequested;
    std::atomic<LONG> m_stopsInProgress;
};
