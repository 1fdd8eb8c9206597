// A pin's connection media type, freed when it goes out of scope.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <dshowbase/MediaType.h>

class CConnectionType {
public:
    explicit CConnectionType(IPin* pin) : m_type(), m_hr(pin ? pin->ConnectionMediaType(&m_type) : E_POINTER) {}
    ~CConnectionType() {
        if (SUCCEEDED(m_hr)) FreeMediaType(m_type);
    }
    CConnectionType(const CConnectionType&) = delete;
    CConnectionType& operator=(const CConnectionType&) = delete;

    // The answer of ConnectionMediaType; the type is usable after S_OK.
    HRESULT Result() const { return m_hr; }
    const AM_MEDIA_TYPE& Type() const { return m_type; }

private:
    AM_MEDIA_TYPE m_type;
    HRESULT m_hr;
};
