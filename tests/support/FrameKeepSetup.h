// The filter's registration data as the module hands it to the filter
// mapper, for the tests that register it through helpers of their own.
// Needs the module's interface declarations (kvinterfaces).
#pragma once

#include <dshow.h>

#include <KVFrmKeep_h.h>
#include <dshowbase/Setup.h>

inline const AMOVIESETUP_MEDIATYPE kFrameKeepInputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};
inline const AMOVIESETUP_PIN kFrameKeepPins[] = {{const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL,
                                                  const_cast<LPWSTR>(L"Output"), 1, kFrameKeepInputTypes}};
inline const AMOVIESETUP_FILTER kFrameKeepSetup = {&CLSID_KVFrmKeep, L"KOVA Framekeep (2)", MERIT_DO_NOT_USE, 1,
                                                   kFrameKeepPins};
