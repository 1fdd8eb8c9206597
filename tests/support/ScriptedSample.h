// A media sample of the test's own whose flags, buffer and data length
// answer what the test sets; it takes no times and no type.
#pragma once

#include <vector>

#include <windows.h>
#include <dshow.h>

#include "TestComObject.h"

// Answers the getters from public fields that a test sets directly, while the setters report
// success and drop what they are given. The data length is therefore independent of the buffer:
// resizing data leaves length at 20 until the test changes it, and the two may disagree on
// purpose. Flags are raw results, S_OK for yes and S_FALSE for no, so a fresh sample says yes to
// all three. GetPointer lends the vector's own storage, valid until data is resized or the sample
// goes, and gives null when pointerResult is a failure.
class ScriptedSample : public TestComObject<IMediaSample> {
public:
    STDMETHODIMP GetPointer(BYTE** buffer) override {
        if (!buffer) return E_POINTER;
        *buffer = SUCCEEDED(pointerResult) ? data.data() : nullptr;
        return pointerResult;
    }
    STDMETHODIMP_(long) GetSize() override { return static_cast<long>(data.size()); }
    STDMETHODIMP GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return VFW_E_SAMPLE_TIME_NOT_SET; }
    STDMETHODIMP SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    STDMETHODIMP IsSyncPoint() override { return syncPoint; }
    STDMETHODIMP SetSyncPoint(BOOL) override { return S_OK; }
    STDMETHODIMP IsPreroll() override { return preroll; }
    STDMETHODIMP SetPreroll(BOOL) override { return S_OK; }
    STDMETHODIMP_(long) GetActualDataLength() override { return length; }
    STDMETHODIMP SetActualDataLength(long) override { return S_OK; }
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** type) override {
        if (!type) return E_POINTER;
        *type = nullptr;
        return S_FALSE;
    }
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return S_OK; }
    STDMETHODIMP IsDiscontinuity() override { return discontinuity; }
    STDMETHODIMP SetDiscontinuity(BOOL) override { return S_OK; }
    STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
    STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }

    HRESULT preroll = S_OK;
    HRESULT discontinuity = S_OK;
    HRESULT syncPoint = S_OK;
    HRESULT pointerResult = S_OK;
    std::vector<BYTE> data = std::vector<BYTE>(20, 0x77);
    long length = 20;
};
