// The chain of connections downstream of a pin disconnected and connected
// again (so that the pin can change its media type while the graph keeps
// its shape), and a base-class pin's connection broken on both sides.
// Nothing here locks: the callers serialise their changes of the graph.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "common/graph/PinPathRecord.h"

class CBasePin;

// Each record whose pin and connected pin are both set: the pin's
// Disconnect, then the connected pin's. The records keep their references.
HRESULT DisconnectPinPathRecords(PinPathRecord* records, ULONG count);
// Each record whose pin and connected pin are both set is connected again
// directly, the first with the type (later ones with none), and through the
// graph's intelligent Connect (which may insert filters) when that fails.
// Such failures are not reported: S_OK.
HRESULT ReconnectPinPathRecords(IGraphBuilder* graph, const AM_MEDIA_TYPE* type, PinPathRecord* records, ULONG count);

// Stops a graph that is not stopped, records the chain downstream of the
// output pin, disconnects it and connects it again as above, then runs the
// graph again when it was running (a paused graph ends stopped). Each state
// query waits at most a second. VFW_E_NOT_STOPPED, with nothing
// disconnected, when the graph does not stop; the chain's bounds as
// RecordPinPath answers them, likewise. A running graph runs again on every
// failure after it was stopped. Failed reconnections are not reported: S_OK.
HRESULT ReconnectDownstream(IGraphBuilder* graph, IPin* pin, const AM_MEDIA_TYPE* type);
// The same through the graph's IGraphBuilder, from any of its interfaces.
HRESULT ReconnectDownstreamOf(IUnknown* graph, IPin* pin, const AM_MEDIA_TYPE* type);
HRESULT ReconnectDownstreamWithBuilder(IGraphBuilder* graph, IPin* pin, const AM_MEDIA_TYPE* type);
// Nothing (S_OK) for a pin that is not connected; otherwise as
// ReconnectDownstream without a type, E_UNEXPECTED when the object is no
// graph builder.
HRESULT ReconnectConnectedPin(IUnknown* graph, IPin* pin);

// The pin's Disconnect, then that of the pin it was connected to.
void DisconnectBasePin(CBasePin* pin);
