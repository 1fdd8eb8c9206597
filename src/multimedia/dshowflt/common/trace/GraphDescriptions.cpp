/*
 * Asks DirectShow pins, filters and samples about themselves and formats the answers into rotating
 * static texts. ObjectDescription chooses the pin or the filter route by interface; a pin's text
 * contains its filter's, which adds the name registered for the class. Pins and filters share one
 * ring, samples use another. A pin with a filter takes two slots, so two such pins in one trace
 * line use up the ring of four.
 */
#include "common/trace/GraphDescriptions.h"

#include <cstdio>

#include <vfwmsgs.h>

#include <comsupport/ComPtr.h>

#include "common/trace/ClsidNames.h"
#include "common/trace/ErrorNames.h"
#include "common/trace/TextRing.h"
#include "common/trace/ValueFormatters.h"

using comsupport::ComPtr;

namespace {

constexpr REFERENCE_TIME kMaxTime = 0x7FFFFFFFFFFFFFFFLL;
constexpr REFERENCE_TIME kMinTime = -kMaxTime;
constexpr int kGuidUnits = 39;

CTextRing<4, 500> g_objectTexts;
CTextRing<4, 100> g_sampleTexts;

const char* SampleTime(REFERENCE_TIME time) {
    // The end marks are compared before the division, which would make them ordinary numbers.
    // Times are in units of 100 ns, so 10,000,000 becomes 1000 ms.
    if (time == kMaxTime) return "MAX_INT64";
    if (time == kMinTime) return "MIN_INT64";
    return FormatMs64(time / 10000);
}

// GetTime's answer: S_OK with both times, VFW_S_NO_STOP_TIME with the start
// only, anything else none.
HRESULT ReadTimes(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* stop) {
    *start = 0;
    *stop = 0;
    const HRESULT hr = sample->GetTime(start, stop);
    // Any other success code becomes a failure as well, so callers can test with FAILED and trust
    // the start time otherwise.
    return (hr == S_OK || hr == VFW_S_NO_STOP_TIME) ? hr : E_FAIL;
}

}  // namespace

const char* PinDescription(IPin* pin) {
    if (!pin) return "(NULL)";
    char* text = g_objectTexts.Next();
    PIN_INFO info = {};
    const HRESULT hr = pin->QueryPinInfo(&info);
    if (FAILED(hr)) {
        snprintf(text, g_objectTexts.kSize, "Error %s calling QueryPinInfo", GetErrorName(hr));
        return text;
    }
    // A pin's name need not come terminated.
    info.achName[MAX_PIN_NAME - 1] = L'\0';
    // QueryPinInfo hands out the filter with a reference that the caller must release; the smart
    // pointer takes it over, also for the early exits of later changes.
    const ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::Attach(info.pFilter);
    if (!filter) {
        snprintf(text, g_objectTexts.kSize, "Filter = NULL, PinName=%ls", info.achName);
    } else {
        snprintf(text, g_objectTexts.kSize, "%s PinName=%ls", FilterDescription(filter.Get()), info.achName);
    }
    return text;
}

const char* FilterDescription(IBaseFilter* filter) {
    if (!filter) return "(NULL)";
    char* text = g_objectTexts.Next();
    // This text stays when GetClassID fails, and the registry lookup below then uses it as the key
    // name.
    wchar_t classString[kGuidUnits + 1] = L"Unknown CLSID";
    CLSID clsid;
    if (SUCCEEDED(filter->GetClassID(&clsid))) StringFromGUID2(clsid, classString, kGuidUnits + 1);
    FILTER_INFO info = {};
    const HRESULT hr = filter->QueryFilterInfo(&info);
    if (FAILED(hr)) {
        snprintf(text, g_objectTexts.kSize, "Error %s calling QueryFilterInfo. FilterCLSID=%ls", GetErrorName(hr),
                 classString);
        return text;
    }
    // The graph is not shown, but QueryFilterInfo returns it with a reference; dropping the
    // pointer unreleased would keep the graph alive.
    const ComPtr<IFilterGraph> graph = ComPtr<IFilterGraph>::Attach(info.pGraph);
    info.achName[MAX_FILTER_NAME - 1] = L'\0';
    if (const wchar_t* registered = ClsidStringFriendlyName(classString)) {
        snprintf(text, g_objectTexts.kSize, "Filter=(Name=%ls, CLSID=%ls, Name2=%ls)", info.achName, classString,
                 registered);
    } else {
        snprintf(text, g_objectTexts.kSize, "Filter=(Name=%ls, CLSID=%ls)", info.achName, classString);
    }
    return text;
}

const char* ObjectDescription(IUnknown* object) {
    if (!object) return "(NULL)";
    ComPtr<IPin> pin;
    // The pin is tried first, so an object offering both interfaces is described as a pin.
    if (SUCCEEDED(object->QueryInterface(IID_IPin, pin.ReleaseAndGetVoidAddress())) && pin) {
        return PinDescription(pin.Get());
    }
    ComPtr<IBaseFilter> filter;
    if (SUCCEEDED(object->QueryInterface(IID_IBaseFilter, filter.ReleaseAndGetVoidAddress())) && filter) {
        return FilterDescription(filter.Get());
    }
    return "Unknown";
}

const char* SampleStartTime(IMediaSample* sample) {
    if (!sample) return "NULL";
    REFERENCE_TIME start, stop;
    if (FAILED(ReadTimes(sample, &start, &stop))) return "NO TIME";
    return SampleTime(start);
}

const char* SampleTimes(IMediaSample* sample) {
    if (!sample) return "NULL";
    REFERENCE_TIME start, stop;
    const HRESULT hr = ReadTimes(sample, &start, &stop);
    if (FAILED(hr)) return "NO TIME";
    char* text = g_sampleTexts.Next();
    // Both times may come from FormatMs64, so its first text must survive the second call until
    // this line is formatted.
    snprintf(text, g_sampleTexts.kSize, "%s, %s", SampleTime(start),
             hr == VFW_S_NO_STOP_TIME ? "NULL" : SampleTime(stop));
    return text;
}

const char* SampleDescription(IMediaSample* sample) {
    if (!sample) return "NULL";
    char* text = g_sampleTexts.Next();
    int used = snprintf(text, g_sampleTexts.kSize, "%s, %ld", SampleStartTime(sample),
                        static_cast<long>(sample->GetActualDataLength()));
    // snprintf returns the uncut length; without the range test a cut text would move the write
    // position past the buffer and turn the remaining size into a huge unsigned value. A "no"
    // comes as S_FALSE, also a success code, hence the comparison with S_OK.
    if (used > 0 && used < g_sampleTexts.kSize && sample->IsPreroll() == S_OK) {
        used += snprintf(text + used, static_cast<size_t>(g_sampleTexts.kSize - used), ", Preroll");
    }
    if (used > 0 && used < g_sampleTexts.kSize && sample->IsSyncPoint() == S_OK) {
        snprintf(text + used, static_cast<size_t>(g_sampleTexts.kSize - used), ", Sync");
    }
    return text;
}
