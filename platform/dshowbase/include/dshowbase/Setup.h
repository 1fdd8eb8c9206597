// Filter registration data and self-registration through the filter mapper.
#pragma once

#include <windows.h>
#include <strmif.h>

typedef REGPINTYPES AMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN;

struct AMOVIESETUP_FILTER {
    const CLSID* clsID;
    const WCHAR* strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
};

// Registers (or removes) every template's class in-process with threading
// model "Both", and each filter's setup data with the filter mapper.
HRESULT AMovieDllRegisterServer2(BOOL doRegister);
