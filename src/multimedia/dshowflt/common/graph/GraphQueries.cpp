/*
 * Answers whether a graph holds certain filters, either by the name a filter joined with or by
 * class ID. The class questions share one enumeration, which takes a list of class IDs so that a
 * single pass covers several. Failures also read as FALSE, so FALSE does not prove that the filter
 * is absent.
 */
#include "common/graph/GraphQueries.h"

#include <comsupport/ComPtr.h>

using comsupport::ComPtr;

const wchar_t kUdpTransportSourceName[] = L"KOVA MPEG2 Transport UDP Source";

// {B3932199-43FF-4D4E-B4D0-8C7F7C825738}
const CLSID CLSID_KVFamilyFilter1 = {0xb3932199, 0x43ff, 0x4d4e, {0xb4, 0xd0, 0x8c, 0x7f, 0x7c, 0x82, 0x57, 0x38}};
// {80ED81F2-6733-458A-B64E-4AFAAF38DC4B}
const CLSID CLSID_KVFamilyFilter2 = {0x80ed81f2, 0x6733, 0x458a, {0xb6, 0x4e, 0x4a, 0xfa, 0xaf, 0x38, 0xdc, 0x4b}};

namespace {

// Whether a filter of the graph has one of the classes.
BOOL GraphHasFilterOfClasses(IFilterGraph* graph, const CLSID* const* classes, size_t count) {
    if (!graph) return FALSE;
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.ReleaseAndGetAddressOf())) || !filters) return FALSE;
    filters->Reset();
    for (;;) {
        IBaseFilter* next = nullptr;
        ULONG fetched = 0;
        const HRESULT hr = filters->Next(1, &next, &fetched);
        ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::Attach(next);
        // The end of the list and an enumeration error, such as a graph changed meanwhile, both
        // end here.
        if (hr != S_OK || fetched != 1 || !filter) return FALSE;
        CLSID clsid = {};
        // A filter that does not tell its class is passed over, and the ones after it are still
        // examined.
        if (FAILED(filter->GetClassID(&clsid))) continue;
        for (size_t i = 0; i < count; ++i) {
            if (IsEqualCLSID(clsid, *classes[i])) return TRUE;
        }
    }
}

}  // namespace

BOOL GraphHasUdpTransportSource(IFilterGraph* graph) {
    if (!graph) return FALSE;
    ComPtr<IBaseFilter> source;
    return graph->FindFilterByName(kUdpTransportSourceName, source.ReleaseAndGetAddressOf()) == S_OK && source ? TRUE
                                                                                                               : FALSE;
}

BOOL GraphHasFilterClass(IFilterGraph* graph, REFCLSID clsid) {
    // Points at the caller's class ID, which is needed only during the call.
    const CLSID* classes[] = {&clsid};
    return GraphHasFilterOfClasses(graph, classes, 1);
}

BOOL GraphHasFamilyFilter(IFilterGraph* graph) {
    const CLSID* classes[] = {&CLSID_KVFamilyFilter1, &CLSID_KVFamilyFilter2};
    return GraphHasFilterOfClasses(graph, classes, 2);
}
