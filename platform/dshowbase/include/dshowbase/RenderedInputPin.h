// An input pin at the end of a stream: sends EC_COMPLETE once per run.
#pragma once

#include "BaseInputPin.h"

class CRenderedInputPin : public CBaseInputPin {
public:
    CRenderedInputPin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result, LPCWSTR pinName);

    // End of stream, Run and flushing take no filter lock: an end of stream
    // can arrive while Stop holds it and waits for the streaming thread.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP EndFlush() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT Active() override;

    BOOL IsAtEndOfStream() const { return m_bAtEndOfStream; }

private:
    void DoCompleteHandling();

    BOOL m_bAtEndOfStream;
    BOOL m_bCompleteNotified;
};
