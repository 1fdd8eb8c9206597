#include "filter/MuxPosPassThru.h"

#include <dshow.h>

CMuxPosPassThru::CMuxPosPassThru(IUnknown* owner, HRESULT* result, IPin* pin)
    : CPosPassThru(L"CMuxPosPassThru", owner, result, pin), m_lastStart(0), m_lastStop(0), m_timesUnknown(true) {}

HRESULT CMuxPosPassThru::GetMediaTime(LONGLONG* start, LONGLONG* stop) {
    CAutoLock lock(&m_timeLock);
    if (m_timesUnknown) return E_FAIL;
    // The upstream filter converts into the format in use; without it the
    // media times are the answer.
    if (!start || FAILED(ConvertTimeFormat(start, nullptr, m_lastStart, &TIME_FORMAT_MEDIA_TIME))) {
        if (start) *start = m_lastStart;
    }
    if (stop && FAILED(ConvertTimeFormat(stop, nullptr, m_lastStop, &TIME_FORMAT_MEDIA_TIME))) *stop = m_lastStop;
    return S_OK;
}

void CMuxPosPassThru::SetTimes(REFERENCE_TIME start, REFERENCE_TIME stop) {
    CAutoLock lock(&m_timeLock);
    m_lastStart = start;
    m_lastStop = stop;
    m_timesUnknown = false;
}

void CMuxPosPassThru::ResetTimes() {
    CAutoLock lock(&m_timeLock);
    m_lastStart = 0;
    m_lastStop = 0;
    m_timesUnknown = true;
}

bool CMuxPosPassThru::TimesKnown() {
    CAutoLock lock(&m_timeLock);
    return !m_timesUnknown;
}
