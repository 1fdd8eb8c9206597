// The error extension of the filter and the output pin, and the filter
// description used in messages.
#include <cwchar>
#include <string>

#include <evcode.h>
#include <gtest/gtest.h>
#include <vfwmsgs.h>

#include "Chain.h"

using comsupport::ComPtr;

namespace {

// A pinless filter whose QueryFilterInfo can be made to fail.
class BareFilter : public CBaseFilter {
public:
    static const CLSID kClsid;
    explicit BareFilter(bool failInfo) : CBaseFilter(L"BareFilter", nullptr, &m_lock, kClsid), m_failInfo(failInfo) {}
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
        HRESULT hr = CBaseFilter::QueryFilterInfo(info);
        if (FAILED(hr) || !m_failInfo) return hr;
        // A failure that leaves the graph pointer behind, with no reference
        // for the caller: a caller must not release what a failed call left.
        if (info->pGraph) info->pGraph->Release();
        return E_FAIL;
    }

private:
    CCritSec m_lock;
    bool m_failInfo;
};

// A filter of another party whose name fills the whole field, with no
// terminator, and whose graph pointer lies right behind it.
class UnterminatedNameFilter : public CBaseFilter {
public:
    UnterminatedNameFilter() : CBaseFilter(L"Unterminated", nullptr, &m_lock, BareFilter::kClsid) {}
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
        wmemset(info->achName, L'A', MAX_FILTER_NAME);
        info->pGraph = nullptr;
        return S_OK;
    }

private:
    CCritSec m_lock;
};

// {5B7B0C52-2E0B-4F43-9A61-4C4B56A31E03}
const CLSID BareFilter::kClsid = {0x5b7b0c52, 0x2e0b, 0x4f43, {0x9a, 0x61, 0x4c, 0x4b, 0x56, 0xa3, 0x1e, 0x03}};

const wchar_t kBareClsidText[] = L"{5B7B0C52-2E0B-4F43-9A61-4C4B56A31E03}";

}  // namespace

TEST(BaseErrorExtension, SettersAnswerDistinctCodes) {
    Chain chain;
    ASSERT_TRUE(chain.Built());
    CBaseOutputPin* pin = chain.source->OutputPinObject();
    struct Case {
        HRESULT hr;
        HRESULT error;  // SetPendingError's answer
        HRESULT abort;  // SetPendingAbort's answer
    } cases[] = {
        {S_OK, S_OK, S_OK},
        {E_FAIL, E_ABORTED_BY_DOWNSTREAM_FILTER, E_ABORTED_BY_THIS_FILTER},
        {S_FALSE, E_ABORTED_BY_DOWNSTREAM_FILTER, E_ABORTED_BY_THIS_FILTER},
        {VFW_E_RUNTIME_ERROR, E_ABORTED_BY_DOWNSTREAM_FILTER, E_ABORTED_BY_THIS_FILTER},
    };
    EXPECT_EQ(static_cast<HRESULT>(0xFEDCBA98), E_ABORTED_BY_DOWNSTREAM_FILTER);
    EXPECT_EQ(static_cast<HRESULT>(0xFEDCBA97), E_ABORTED_BY_THIS_FILTER);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hr 0x" << std::hex << c.hr);
        EXPECT_EQ(c.error, chain.sink->SetPendingError(c.hr));
        EXPECT_EQ(c.abort, chain.sink->SetPendingAbort(c.hr));
        EXPECT_EQ(c.error, pin->SetPendingError(c.hr));
        EXPECT_EQ(c.abort, pin->SetPendingAbort(c.hr));
        chain.sink->ClearPendingErrors();
        pin->ClearPendingErrors();
    }
    EXPECT_TRUE(chain.graph->Events().empty());
}

// The same script for the filter and for the output pin, whose abort goes
// to its filter's NotifyGraphOfError.
TEST(BaseErrorExtension, OnErrorConsumesWhatIsPending) {
    enum Op { Error, Abort, Clear, OnError };
    struct Step {
        Op op;
        HRESULT hr;
        HRESULT expected;  // OnError's answer
        size_t aborts;     // EC_ERRORABORT events so far
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"abort is reported once",
         {{Abort, E_FAIL, 0, 0}, {OnError, S_OK, E_FAIL, 1}, {OnError, E_OUTOFMEMORY, E_OUTOFMEMORY, 1}}},
        {"error replaces the argument silently",
         {{Error, VFW_E_TIMEOUT, 0, 0}, {OnError, E_FAIL, VFW_E_TIMEOUT, 0}, {OnError, E_FAIL, E_FAIL, 0}}},
        {"error first, and it clears the abort too",
         {{Abort, E_FAIL, 0, 0},
          {Error, E_ACCESSDENIED, 0, 0},
          {OnError, S_OK, E_ACCESSDENIED, 0},
          {OnError, S_OK, S_OK, 0}}},
        {"cleared before use",
         {{Abort, E_FAIL, 0, 0}, {Error, E_FAIL, 0, 0}, {Clear, 0, 0, 0}, {OnError, S_FALSE, S_FALSE, 0}}},
        {"nothing pending", {{OnError, S_OK, S_OK, 0}, {OnError, E_FAIL, E_FAIL, 0}}},
        {"a later abort is reported again",
         {{Abort, E_FAIL, 0, 0},
          {OnError, S_OK, E_FAIL, 1},
          {Abort, E_UNEXPECTED, 0, 1},
          {OnError, S_OK, E_UNEXPECTED, 2}}},
    };
    for (bool onPin : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (onPin ? " (output pin)" : " (filter)"));
            Chain chain;
            ASSERT_TRUE(chain.Built());
            CBaseOutputPin* pin = chain.source->OutputPinObject();
            CBaseFilter* filter = chain.source;
            for (const Step& step : c.steps) {
                const size_t before = chain.graph->CountOf(EC_ERRORABORT);
                // clang-format off
                switch (step.op) {
                    case Error: onPin ? pin->SetPendingError(step.hr) : filter->SetPendingError(step.hr); break;
                    case Abort: onPin ? pin->SetPendingAbort(step.hr) : filter->SetPendingAbort(step.hr); break;
                    case Clear: onPin ? pin->ClearPendingErrors() : filter->ClearPendingErrors(); break;
                    case OnError:
                        EXPECT_EQ(step.expected, onPin ? pin->OnError(step.hr) : filter->OnError(step.hr));
                        break;
                }
                // clang-format on
                const std::vector<RecordedEvent> aborts = chain.graph->EventsOf(EC_ERRORABORT);
                ASSERT_EQ(step.aborts, aborts.size());
                if (aborts.size() > before) {
                    // The report carries the abort that OnError answered.
                    EXPECT_EQ(step.expected, static_cast<HRESULT>(aborts.back().param1));
                    EXPECT_EQ(0, aborts.back().param2);
                }
            }
            EXPECT_EQ(chain.graph->Events().size(), chain.graph->CountOf(EC_ERRORABORT));
        }
    }
}

TEST(BaseErrorExtension, NotifyGraphOfErrorNeedsTheSwitchAndAGraph) {
    Chain chain;
    ASSERT_TRUE(chain.Built());
    CBaseFilter* filter = chain.sink;

    EXPECT_EQ(VFW_E_TIMEOUT, filter->NotifyGraphOfError(VFW_E_TIMEOUT));
    ASSERT_EQ(1u, chain.graph->Events().size());
    EXPECT_EQ(EC_ERRORABORT, chain.graph->Events()[0].code);
    EXPECT_EQ(VFW_E_TIMEOUT, static_cast<HRESULT>(chain.graph->Events()[0].param1));

    EXPECT_FALSE(filter->EnableErrorNotification(FALSE));
    EXPECT_EQ(E_FAIL, filter->NotifyGraphOfError(E_FAIL));
    // Off also for an abort consumed by OnError; the abort is still answered.
    filter->SetPendingAbort(E_UNEXPECTED);
    EXPECT_EQ(E_UNEXPECTED, filter->OnError(S_OK));
    EXPECT_EQ(1u, chain.graph->Events().size());
    EXPECT_TRUE(filter->EnableErrorNotification(TRUE));
    EXPECT_EQ(E_FAIL, filter->NotifyGraphOfError(E_FAIL));
    EXPECT_EQ(2u, chain.graph->Events().size());

    // Not in a graph: nothing to tell.
    BareFilter lone(false);
    EXPECT_EQ(E_FAIL, lone.NotifyGraphOfError(E_FAIL));
    lone.SetPendingAbort(E_FAIL);
    EXPECT_EQ(E_FAIL, lone.OnError(S_OK));
    EXPECT_EQ(2u, chain.graph->Events().size());
}

TEST(BaseErrorExtension, FilterDescription) {
    ComInit com;
    ComPtr<FakeGraph> graph = FakeGraph::Create();
    BareFilter* named = new BareFilter(false);
    ComPtr<IBaseFilter> namedFilter(named);
    BareFilter* failing = new BareFilter(true);
    ComPtr<IBaseFilter> failingFilter(failing);
    BareFilter* unnamed = new BareFilter(false);
    ComPtr<IBaseFilter> unnamedFilter(unnamed);
    ASSERT_EQ(S_OK, graph->AddFilter(namedFilter.Get(), L"X"));
    ASSERT_EQ(S_OK, graph->AddFilter(failingFilter.Get(), L"Y"));

    // The graph reference that QueryFilterInfo hands out is given back, and
    // nothing that a failed call left behind is released. Spare references
    // keep an over-release countable instead of freeing the graph.
    for (int i = 0; i < 10; ++i) graph->AddRef();
    const LONG before = graph->References();
    for (int i = 0; i < 3; ++i) {
        WCHAR buffer[64];
        GetFilterDescription(namedFilter.Get(), buffer, 64);
        GetFilterDescription(failingFilter.Get(), buffer, 64);
    }
    EXPECT_EQ(before, graph->References());
    for (int i = 0; i < 10; ++i) graph->Release();

    const std::wstring full = std::wstring(L"X ") + kBareClsidText;
    struct Case {
        const char* name;
        IBaseFilter* filter;
        size_t capacity;
        std::wstring expected;
    } cases[] = {
        {"NULL filter", nullptr, 64, L"Bad Filter"},
        {"named", named, 64, full},
        {"exactly fits", named, full.size() + 1, full},
        {"cut to capacity 10", named, 10, full.substr(0, 9)},
        {"room for the name and the blank only", named, 3, L"X "},
        {"room for the name only", named, 2, L"X"},
        {"capacity 1", named, 1, L""},
        {"info fails", failing, 64, std::wstring(L"Bad Filter ") + kBareClsidText},
        {"no name before joining", unnamed, 64, std::wstring(L" ") + kBareClsidText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WCHAR buffer[80];
        wmemset(buffer, L'#', 80);
        GetFilterDescription(c.filter, buffer, c.capacity);
        EXPECT_EQ(c.expected, std::wstring(buffer));
        // Nothing past the capacity.
        for (size_t i = c.capacity; i < 80; ++i) ASSERT_EQ(L'#', buffer[i]) << "at " << i;
    }

    // Capacities that must write nothing at all.
    for (size_t capacity : {size_t(0), size_t(0x80000000u), size_t(0xFFFFFFFFu)}) {
        SCOPED_TRACE(testing::Message() << "capacity 0x" << std::hex << capacity);
        WCHAR buffer[4] = {L'#', L'#', L'#', L'#'};
        GetFilterDescription(namedFilter.Get(), buffer, capacity);
        EXPECT_EQ(L'#', buffer[0]);
    }
    // A NULL buffer is ignored.
    GetFilterDescription(namedFilter.Get(), nullptr, 10);
}

// A name is read only within its field, whatever room the caller gives.
TEST(BaseErrorExtension, FilterDescriptionOfANameWithoutItsTerminator) {
    ComPtr<IBaseFilter> filter(new UnterminatedNameFilter());
    WCHAR buffer[400];
    wmemset(buffer, L'#', 400);
    GetFilterDescription(filter.Get(), buffer, 400);
    EXPECT_EQ(std::wstring(MAX_FILTER_NAME - 1, L'A') + L" " + kBareClsidText, std::wstring(buffer));
}
