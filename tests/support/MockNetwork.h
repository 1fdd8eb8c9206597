// Chains of mock filters for the graph operations' tests: filters made and
// linked by name, the references of all of them taken at once.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <dshow.h>

#include "MockCallLog.h"
#include "MockFilter.h"
#include "MockGraph.h"
#include "VideoTypeBuilder.h"

// The graph goes before the filters it holds.
class MockNetwork {
    std::vector<std::unique_ptr<MockFilter>> filters_;
    std::map<std::wstring, MockFilter*> byName_;

public:
    MockNetwork() : graph(&log) {}

    // A filter named `name`; its pins are named "<name>.<pin>".
    MockFilter* Filter(const std::wstring& name, const CLSID& clsid = GUID_NULL) {
        filters_.push_back(std::make_unique<MockFilter>(name, &log, clsid));
        byName_[name] = filters_.back().get();
        return filters_.back().get();
    }
    MockFilter* operator[](const std::wstring& name) { return byName_.at(name); }
    MockPin* Output(const std::wstring& filter, const std::wstring& pin = L"out") {
        return (*this)[filter]->AddPin(filter + L"." + pin, PINDIR_OUTPUT);
    }
    MockPin* Input(const std::wstring& filter, const std::wstring& pin = L"in") {
        return (*this)[filter]->AddPin(filter + L"." + pin, PINDIR_INPUT);
    }
    static void Link(MockPin* output, MockPin* input, const AM_MEDIA_TYPE& type) { MockPin::Link(output, input, type); }

    // Every filter's and pin's references, the graph's last.
    std::vector<LONG> References() const {
        std::vector<LONG> all;
        for (const auto& filter : filters_) {
            const std::vector<LONG> own = filter->AllReferences();
            all.insert(all.end(), own.begin(), own.end());
        }
        all.push_back(graph.References());
        return all;
    }

    MockCallLog log;
    MockGraph graph;
};

// A video type of the frame duration given.
inline CMediaType VideoOf(REFERENCE_TIME avgTimePerFrame) {
    CMediaType type;
    testtypes::FillType(testtypes::Info().Time(avgTimePerFrame), &type);
    return type;
}
