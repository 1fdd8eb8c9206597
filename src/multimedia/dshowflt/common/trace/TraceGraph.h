// Front ends that trace pins, filters and whole graphs.
#pragma once

#include <windows.h>
#include <strmif.h>

void TracePin(const char* name, IPin* pin);
void TraceFilterInfo(const char* name, IBaseFilter* filter);
// One line for the graph, then one per filter.
void TraceGraph(const char* name, IFilterGraph* graph);
// The pin, its filter and the graph that holds them.
void TraceContainingGraph(const char* name, IPin* pin);
