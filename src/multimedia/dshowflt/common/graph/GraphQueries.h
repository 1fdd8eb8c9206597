// Questions about the filters of a graph.
#pragma once

#include <windows.h>
#include <strmif.h>

// The family's MPEG-2 transport stream UDP source, by the name it joins a
// graph with.
extern const wchar_t kUdpTransportSourceName[];
// Two other filters of the family that GraphHasFamilyFilter looks for.
extern const CLSID CLSID_KVFamilyFilter1;
extern const CLSID CLSID_KVFamilyFilter2;

// FALSE for a NULL graph.
BOOL GraphHasUdpTransportSource(IFilterGraph* graph);
BOOL GraphHasFilterClass(IFilterGraph* graph, REFCLSID clsid);
BOOL GraphHasFamilyFilter(IFilterGraph* graph);
