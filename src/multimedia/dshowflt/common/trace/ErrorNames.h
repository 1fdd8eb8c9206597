// Codes in words for the trace: HRESULTs, Winsock errors and events,
// DirectShow events, window messages, states. Texts live in static buffers
// of the module (see each): use them at once, never free them.
#pragma once

#include <windows.h>

// The Winsock row of a Winsock HRESULT, the toolkit's code of a raster
// HRESULT, the name of a known HRESULT, else "0x%08X".
const char* HResultToString(HRESULT hr);
// HResultToString while tracing is switched on, else the empty text; serves
// messages and the base classes' error notice too.
const char* GetErrorName(HRESULT hr);

const char* WinsockErrorName(DWORD error);
// "FD_READ | FD_WRITE", with the other bits in hexadecimal; a ring of 4.
const char* WinsockEventNames(DWORD events);
const char* EventCodeName(DWORD code);
// The name of a known message, "Reg(0x%08X)=name" of a registered one.
const char* WindowMessageName(UINT message);
const char* DvdDomainName(int domain);
const char* FilterStateName(int state);
const char* DllReasonName(DWORD reason);
// "(EC_..., parameters)", decoded for the events whose parameters mean more.
const char* EventDescription(long code, LONG_PTR param1, LONG_PTR param2);
