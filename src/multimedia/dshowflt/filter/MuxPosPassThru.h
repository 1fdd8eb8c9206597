// Reports the start of the last frame handed to the per-frame step as the
// graph's current position; everything else goes upstream.
#pragma once

#include <dshowbase/BaseClasses.h>

class CMuxPosPassThru : public CPosPassThru {
public:
    CMuxPosPassThru(IUnknown* owner, HRESULT* result, IPin* pin);

    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) override;

    void SetTimes(REFERENCE_TIME start, REFERENCE_TIME stop);
    void ResetTimes();
    bool TimesKnown();

private:
    CCritSec m_timeLock;  // third in the lock table (filter/KVFrmKeep.h)
    REFERENCE_TIME m_lastStart;
    REFERENCE_TIME m_lastStop;
    bool m_timesUnknown;
};
