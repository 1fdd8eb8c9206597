// One link of a chain of connections downstream of a pin: the output pin,
// the pin it is connected to and their filters, each with the number of
// references the record holds on it.
#pragma once

#include <windows.h>
#include <strmif.h>

struct PinPathRecord {
    IBaseFilter* filter;  // owns the link's output pin; set in a chain's first record only
    BYTE filterReferences;
    IPin* pin;  // the output pin
    BYTE pinReferences;
    IPin* connectedPin;
    BYTE connectedPinReferences;
    IBaseFilter* connectedFilter;  // owns the connected pin
    BYTE connectedFilterReferences;
};

// The records of one downstream reconnection.
constexpr ULONG kPinPathCapacity = 16384;

// Releases what the records hold, each pointer as often as its count says,
// and leaves them empty. A NULL array or a count of 0 does nothing.
void ReleasePinPathRecords(PinPathRecord* records, ULONG count);
