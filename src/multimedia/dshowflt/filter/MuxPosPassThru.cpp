/*
 * Answers media time queries from a start and stop pair that SetTimes stores and ResetTimes
 * clears, with m_timeLock keeping the pair and its known flag consistent across threads.
 */
#include "filter/MuxPosPassThru.h"

#include <dshow.h>

CMuxPosPassThru::CMuxPosPassThru(IUnknown* owner, HRESULT* result, IPin* pin)
    : CPosPassThru(L"CMuxPosPassThru", owner, result, pin), m_lastStart(0), m_lastStop(0), m_timesUnknown(true) {}

HRESULT CMuxPosPassThru::GetMediaTime(LONGLONG* start, LONGLONG* stop) {
    REFERENCE_TIME lastStart = 0;
    REFERENCE_TIME lastStop = 0;
    {
        CAutoLock lock(&m_timeLock);
        // Until SetTimes runs, the zeros held are no real position.
        if (m_timesUnknown) return E_FAIL;
        lastStart = m_lastStart;
        lastStop = m_lastStop;
    }
    // Converted outside the time lock: asking upstream takes the filter
    // lock, which comes before the time lock.
    if (start && FAILED(ConvertTimeFormat(start, nullptr, lastStart, &TIME_FORMAT_MEDIA_TIME))) *start = lastStart;
    // A failed conversion hands out the unconverted reference time and the call still succeeds;
    // either pointer may be null.
    if (stop && FAILED(ConvertTimeFormat(stop, nullptr, lastStop, &TIME_FORMAT_MEDIA_TIME))) *stop = lastStop;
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
