// A filter of the test's own that counts the references held on it: its
// pins (MockPin) in the order they were added, its class, its name, and an
// enumerator that can be told to answer VFW_E_ENUM_OUT_OF_SYNC once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <strmif.h>

#include "MockCallLog.h"
#include "MockPin.h"
#include "TestComObject.h"

class MockFilter : public TestComObject<IBaseFilter> {
public:
    explicit MockFilter(const std::wstring& name, MockCallLog* log = nullptr, const CLSID& clsid = GUID_NULL);
    ~MockFilter() override;

    MockPin* AddPin(const std::wstring& pinName, PIN_DIRECTION direction);
    MockPin* Pin(size_t index) const { return m_pins[index].get(); }
    size_t PinCount() const { return m_pins.size(); }
    // The references on the filter and on each of its pins.
    std::vector<LONG> AllReferences() const;

    CLSID clsid;
    HRESULT classIdResult = S_OK;
    // EnumPins answers this; with a success, no enumerator when told so.
    HRESULT enumPinsResult = S_OK;
    bool givesNoEnumerator = false;
    // The next enumeration answers VFW_E_ENUM_OUT_OF_SYNC once, when it has
    // handed out this many pins (-1: never).
    int outOfSyncAfter = -1;

    STDMETHODIMP GetClassID(CLSID* classId) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD timeout, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
    STDMETHODIMP EnumPins(IEnumPins** pins) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;

private:
    class Enumerator;

    std::wstring m_name;
    MockCallLog* m_log;
    std::vector<std::unique_ptr<MockPin>> m_pins;
    IFilterGraph* m_graph = nullptr;  // not counted, as a joined filter holds it
};
