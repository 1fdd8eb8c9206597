// The filter's only pin: accepts uncompressed RGB video while stopped, keeps
// the connection's geometry in the object and hands every sample to it.
#pragma once

#include <dshowbase/BaseClasses.h>

class CKVFrmKeep;
class CKVFrmKeepFilter;

class CKVFrmKeepInputPin : public CRenderedInputPin {
public:
    // How long a frame waits at the run event before it goes on anyway.
    static constexpr DWORD kRunEventWaitMs = 5000;

    CKVFrmKeepInputPin(CKVFrmKeep* owner, CKVFrmKeepFilter* filter, CCritSec* lock, CCritSec* receiveLock,
                       HRESULT* result);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT Inactive() override;

    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;

private:
    CKVFrmKeep* m_owner;
    CCritSec* m_receiveLock;
};
