/*
 * Walks a filter's pins by index, using a pin count and a pin version taken together as a
 * snapshot. When the filter's version moves on, Next, Skip and Clone report
 * VFW_E_ENUM_OUT_OF_SYNC, and Reset takes a new snapshot and starts from the first pin. The filter
 * stays referenced while the enumerator lives, and each pin handed out carries a reference the
 * caller must release.
 */
#include "dshowbase/EnumPins.h"

#include <new>

#include <vfwmsgs.h>

#include "dshowbase/BaseFilter.h"
#include "dshowbase/BasePin.h"

CEnumPins::CEnumPins(CBaseFilter* filter, const CEnumPins* toCopy)
    : m_pFilter(filter), m_Position(0), m_PinCount(0), m_Version(0), m_cRef(0) {
    m_pFilter->AddRef();
    if (toCopy) {
        m_Position = toCopy->m_Position;
        m_PinCount = toCopy->m_PinCount;
        m_Version = toCopy->m_Version;
    } else {
        m_PinCount = m_pFilter->GetPinCount();
        m_Version = m_pFilter->GetPinVersion();
    }
}

CEnumPins::~CEnumPins() { m_pFilter->Release(); }

STDMETHODIMP CEnumPins::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumPins)) {
        *ppv = static_cast<IEnumPins*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumPins::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CEnumPins::Release() {
    LONG ref = InterlockedDecrement(&m_cRef);
    if (ref == 0) delete this;
    return static_cast<ULONG>(ref);
}

BOOL CEnumPins::AreWeOutOfSync() const { return m_pFilter->GetPinVersion() != m_Version; }

STDMETHODIMP CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
    if (!pins) return E_POINTER;
    if (!fetched && count != 1) return E_POINTER;
    if (fetched) *fetched = 0;
    if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;

    ULONG done = 0;
    // With 3 pins, position 1 and a count of 5, two pins are returned, fetched becomes 2 and the
    // result is S_FALSE.
    while (done < count && m_Position < m_PinCount) {
        CBasePin* pin = m_pFilter->GetPin(m_Position++);
        if (!pin) break;
        pins[done] = pin;
        pin->AddRef();
        ++done;
    }
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG count) {
    if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    // The position never passes the count, so the difference is not negative. With 3 pins and
    // position 1, Skip(2) moves to the end, while Skip(3) returns S_FALSE and moves nothing.
    const ULONG left = static_cast<ULONG>(m_PinCount - m_Position);
    if (count > left) return S_FALSE;
    m_Position += static_cast<int>(count);
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
    m_PinCount = m_pFilter->GetPinCount();
    m_Version = m_pFilter->GetPinVersion();
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** clone) {
    if (!clone) return E_POINTER;
    *clone = nullptr;
    if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    CEnumPins* copy = new (std::nothrow) CEnumPins(m_pFilter, this);
    if (!copy) return E_OUTOFMEMORY;
    // The constructor leaves the count at zero; this reference is the caller's.
    copy->AddRef();
    *clone = copy;
    return S_OK;
}
