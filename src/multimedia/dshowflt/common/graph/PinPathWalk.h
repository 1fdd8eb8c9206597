// The chain of connections downstream of a pin, recorded depth first: each
// connected output pin of a filter gives a record, followed by the records
// of the filter it leads to. A walk never writes past the records it is
// given: E_OUTOFMEMORY when they are full, VFW_E_CIRCULAR_GRAPH when the
// chain goes deeper than any real graph; after such a failure the records
// it filled are released again and the count is as it was.
#pragma once

#include "common/graph/PinPathRecord.h"

// Appends a record at records[*count] for each connection downstream of the
// filter (the records' filter fields stay empty); E_OUTOFMEMORY also when
// the filter gives no pin enumerator.
HRESULT WalkPinPath(IBaseFilter* filter, PinPathRecord* records, ULONG capacity, ULONG* count);

// The first record, at records[0], holds the pin's filter, the pin (without
// a reference) and the pin it is connected to with that pin's filter; the
// walk from there follows, and the count grows by the records written
// (callers start from 0). An unconnected pin leaves the count at 1 and the
// first record empty. E_FAIL for a pin without a filter.
HRESULT RecordPinPath(IPin* pin, PinPathRecord* records, ULONG capacity, ULONG* count);
