/*
 * Describes DirectShow pins, filters and graphs in trace lines. Starting from a pin, the code
 * climbs to the filter that owns it and then to the graph, and hands that graph to the enumerating
 * function, which writes one line per filter. While the trace switch is clear, the functions
 * return before they query any object.
 */
#include "common/trace/TraceGraph.h"

#include <comsupport/ComPtr.h>

#include "common/trace/ErrorNames.h"
#include "common/trace/GraphDescriptions.h"
#include "common/trace/Trace.h"

using comsupport::ComPtr;

void TracePin(const char* name, IPin* pin) {
    if (!IsTraceEnabled()) return;
    Trace("\n%s: %s", name, PinDescription(pin));
}

void TraceFilterInfo(const char* name, IBaseFilter* filter) {
    if (!IsTraceEnabled()) return;
    Trace("\nTraceFilterInfo: %s - %s", name, FilterDescription(filter));
}

void TraceGraph(const char* name, IFilterGraph* graph) {
    if (!IsTraceEnabled() || !graph) return;
    ComPtr<IEnumFilters> filters;
    const HRESULT hr = graph->EnumFilters(filters.ReleaseAndGetAddressOf());
    if (FAILED(hr) || !filters) {
        // An enumeration that succeeds but yields no enumerator is reported as E_POINTER, since hr
        // would then name a success.
        Trace("\nTraceGraph: %s - EnumFilters failed %s", name, GetErrorName(FAILED(hr) ? hr : E_POINTER));
        return;
    }
    Trace("\nTraceGraph: %s - Filters:", name);
    for (;;) {
        ComPtr<IBaseFilter> filter;
        ULONG fetched = 0;
        // S_FALSE at the end and an error both stop the loop, so a graph that changes meanwhile
        // may be listed only in part.
        if (filters->Next(1, filter.ReleaseAndGetAddressOf(), &fetched) != S_OK || fetched != 1) break;
        TraceFilterInfo(name, filter.Get());
    }
}

void TraceContainingGraph(const char* name, IPin* pin) {
    if (!IsTraceEnabled() || !pin) return;
    PIN_INFO pinInfo = {};
    HRESULT hr = pin->QueryPinInfo(&pinInfo);
    if (FAILED(hr)) {
        Trace("\nTraceContainingGraph: %s. Error %s calling QueryPinInfo", name, GetErrorName(hr));
        return;
    }
    // Ends the name whatever the filter wrote, because %ls reads on to a zero.
    pinInfo.achName[MAX_PIN_NAME - 1] = L'\0';
    // QueryPinInfo hands out pFilter with a reference added; attaching takes it over, so the early
    // returns below release it too.
    const ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::Attach(pinInfo.pFilter);
    if (!filter) {
        Trace("\nTraceContainingGraph: %s: Pin Name=%ls. pFilter=NULL", name, pinInfo.achName);
        return;
    }
    FILTER_INFO filterInfo = {};
    hr = filter->QueryFilterInfo(&filterInfo);
    if (FAILED(hr)) {
        Trace("\nTraceContainingGraph: %s. PinName=%ls, Error %s calling pFilter->QueryFilterInfo", name,
              pinInfo.achName, GetErrorName(hr));
        return;
    }
    filterInfo.achName[MAX_FILTER_NAME - 1] = L'\0';
    const ComPtr<IFilterGraph> graph = ComPtr<IFilterGraph>::Attach(filterInfo.pGraph);
    if (!graph) {
        Trace("\nTraceContainingGraph: %s. PinName=%ls, FilterName=%ls, pGraph=NULL", name, pinInfo.achName,
              filterInfo.achName);
        return;
    }
    Trace("\nTraceContainingGraph: %s. PinName=%ls, FilterName=%ls", name, pinInfo.achName, filterInfo.achName);
    TraceGraph("TraceContainingGraph", graph.Get());
}
