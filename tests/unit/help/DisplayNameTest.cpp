// The About page's name of a filter in its four steps, on filters and
// graphs of the test's own that count the references held on them.
#include <string>

#include <gtest/gtest.h>

#include <dshow.h>

#include "PrivateRegistryKey.h"
#include "common/IKMAVBase.h"
#include "common/help/FilterDisplayName.h"

namespace {

const CLSID kProbeClass = {0x5d0c3e1a, 0x6f2b, 0x4c11, {0x9a, 0x5e, 0x31, 0x7b, 0x02, 0xc4, 0x88, 0x19}};
// The same class id as kProbeClass in the registry's spelling; the two must be changed together,
// or the registered name is not found.
constexpr wchar_t kProbeClassKey[] = L"CLSID\\{5D0C3E1A-6F2B-4C11-9A5E-317B02C48819}";

// Lives on the test's stack, so Release only counts and never deletes. The count starts at 1:
// above 1 at the end means a reference was kept, below 1 that one was released too often.
class ProbeGraph : public IFilterGraph {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IFilterGraph)) return E_NOINTERFACE;
        *ppv = static_cast<IFilterGraph*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }
    STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }

    LONG references = 1;
};

// What the probe filter answers at each step.
struct FilterAnswers {
    // Decides whether QueryInterface knows IKMAVBase at all. With false the filter has no name of
    // its own to ask for, which differs from having one and failing.
    bool hasOwnName = false;
    HRESULT ownNameResult = S_OK;
    const wchar_t* ownName = L"";
    HRESULT classIdResult = S_OK;
    HRESULT infoResult = S_OK;
    const wchar_t* infoName = L"";
    // Independent of infoResult: a graph is handed out even when QueryFilterInfo reports failure.
    bool infoGivesGraph = true;
};

// Answers each question from the FilterAnswers given to it. Like the graph it sits on the stack
// and only counts its references.
class ProbeFilter : public IBaseFilter, public IKMAVBase {
public:
    ProbeFilter(const FilterAnswers& answers, ProbeGraph* graph) : m_answers(answers), m_graph(graph) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // IUnknown is answered through IBaseFilter, so asking for it twice gives the same pointer.
        // The two bases lie at different addresses, hence the cast to the exact one for each
        // interface.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IMediaFilter) ||
            IsEqualIID(riid, IID_IBaseFilter)) {
            *ppv = static_cast<IBaseFilter*>(this);
        } else if (IsEqualIID(riid, IID_IKMAVBase) && m_answers.hasOwnName) {
            *ppv = static_cast<IKMAVBase*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }

    // On success the string is allocated with SysAllocString and belongs to the caller; on failure
    // `name` is left unwritten.
    STDMETHODIMP GetDisplayName(BSTR* name) override {
        if (FAILED(m_answers.ownNameResult)) return m_answers.ownNameResult;
        *name = SysAllocString(m_answers.ownName);
        return m_answers.ownNameResult;
    }
    // Fills in the class id even when the result is a failure. A caller that ignored the result
    // would find the registered name, which NoClassThenNameInGraph would show.
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        *clsid = kProbeClass;
        return m_answers.classIdResult;
    }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
        wcsncpy(info->achName, m_answers.infoName, 127);
        // wcsncpy adds no terminator when the name fills all 127 characters.
        info->achName[127] = L'\0';
        info->pGraph = nullptr;
        if (m_answers.infoGivesGraph) {
            info->pGraph = m_graph;
            // The reference belongs to the caller, who has to release pGraph whatever infoResult
            // says; the failing cases check this through the graph's count.
            m_graph->AddRef();
        }
        return m_answers.infoResult;
    }
    STDMETHODIMP Stop() override { return E_NOTIMPL; }
    STDMETHODIMP Pause() override { return E_NOTIMPL; }
    STDMETHODIMP Run(REFERENCE_TIME) override { return E_NOTIMPL; }
    STDMETHODIMP GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSyncSource(IReferenceClock*) override { return E_NOTIMPL; }
    STDMETHODIMP GetSyncSource(IReferenceClock**) override { return E_NOTIMPL; }
    STDMETHODIMP EnumPins(IEnumPins**) override { return E_NOTIMPL; }
    STDMETHODIMP FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
    STDMETHODIMP JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

    LONG references = 1;

private:
    FilterAnswers m_answers;
    // Not counted as a reference, so the graph must outlive the filter; the tests declare it
    // first.
    ProbeGraph* m_graph;
};

struct DisplayNameCase {
    const char* label;
    FilterAnswers answers;
    // Whether the test writes "Registered Probe" under kProbeClassKey before asking.
    bool classRegistered;
    const wchar_t* expectedName;
    // S_OK when one of the steps gave a name, S_FALSE when the default had to be used.
    HRESULT expected;
};

// The info step fails as well, so the graph cannot supply a name when the filter's own one fails.
// The class id still works and leaves the registry as the one fallback.
FilterAnswers OwnName(HRESULT result, const wchar_t* name) {
    FilterAnswers answers;
    answers.hasOwnName = true;
    answers.ownNameResult = result;
    answers.ownName = name;
    answers.infoResult = E_FAIL;
    return answers;
}

// Leaves hasOwnName false, so the first step finds no interface and the search starts at the class
// id.
FilterAnswers InGraph(HRESULT result, const wchar_t* name, bool graph = true, HRESULT classId = S_OK) {
    FilterAnswers answers;
    answers.infoResult = result;
    answers.infoName = name;
    answers.infoGivesGraph = graph;
    answers.classIdResult = classId;
    return answers;
}

// The order shows where two steps could answer: RegisteredName has a name in the registry and one
// in the graph, and the registry wins. InfoNotExactlyOk returns S_FALSE, a success code, yet its
// name "Half" is not used.
const DisplayNameCase kDisplayNameCases[] = {
    {"OwnName", OwnName(S_OK, L"KOVA Framekeep (2)"), true, L"KOVA Framekeep (2)", S_OK},
    {"OwnNameFailsThenRegistered", OwnName(E_FAIL, L""), true, L"Registered Probe", S_OK},
    {"RegisteredName", InGraph(S_OK, L"In Graph"), true, L"Registered Probe", S_OK},
    {"NoClassThenNameInGraph", InGraph(S_OK, L"In Graph", true, E_FAIL), true, L"In Graph", S_OK},
    {"NameInGraph", InGraph(S_OK, L"In Graph"), false, L"In Graph", S_OK},
    {"NameInGraphWithoutGraph", InGraph(S_OK, L"Alone", false), false, L"Alone", S_OK},
    {"EmptyNameInGraph", InGraph(S_OK, L""), false, kDefaultFilterDisplayName, S_FALSE},
    {"InfoNotExactlyOk", InGraph(S_FALSE, L"Half"), false, kDefaultFilterDisplayName, S_FALSE},
    {"InfoFails", InGraph(E_FAIL, L"Failed"), false, kDefaultFilterDisplayName, S_FALSE},
    {"OwnNameFailsAndNothingElse", OwnName(E_NOTIMPL, L""), false, kDefaultFilterDisplayName, S_FALSE},
};

class DisplayNameTest : public ::testing::TestWithParam<DisplayNameCase> {};

TEST_P(DisplayNameTest, FirstAnsweringStepWinsAndEveryReferenceIsGivenBack) {
    const DisplayNameCase& c = GetParam();
    PrivateRegistryKey classes(HKEY_CLASSES_ROOT);
    // Ends the test before anything is written if the key is not active.
    ASSERT_TRUE(classes.IsActive());
    if (c.classRegistered) {
        ASSERT_TRUE(classes.SetString(kProbeClassKey, nullptr, L"Registered Probe"));
    }

    ProbeGraph graph;
    ProbeFilter filter(c.answers, &graph);
    wchar_t name[260];
    EXPECT_EQ(GetFilterDisplayName(&filter, name, 260), c.expected);
    EXPECT_EQ(std::wstring(name), c.expectedName);
    // Both counts are checked in every case, including those where a step failed halfway.
    EXPECT_EQ(filter.references, 1);
    EXPECT_EQ(graph.references, 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, DisplayNameTest, ::testing::ValuesIn(kDisplayNameCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DisplayNameLimitTest, NamesAreCutToTheOutput) {
    PrivateRegistryKey classes(HKEY_CLASSES_ROOT);
    ProbeGraph graph;
    ProbeFilter own(OwnName(S_OK, L"KOVA Framekeep (2)"), &graph);
    wchar_t name[8];
    // The size counts the terminator: 5 leaves room for the four characters of "KOVA", and 3 below
    // for "In".
    EXPECT_EQ(GetFilterDisplayName(&own, name, 5), S_OK);
    EXPECT_EQ(std::wstring(name), L"KOVA");
    ProbeFilter inGraph(InGraph(S_OK, L"In Graph", true, E_FAIL), &graph);
    EXPECT_EQ(GetFilterDisplayName(&inGraph, name, 3), S_OK);
    EXPECT_EQ(std::wstring(name), L"In");
    // Without a filter the default name is used, cut to seven characters here.
    EXPECT_EQ(GetFilterDisplayName(nullptr, name, 8), S_FALSE);
    EXPECT_EQ(std::wstring(name), L"KOVA Mu");
    // A null output or a size of 0 leaves no room even for a terminator, so it is an error and not
    // a shortened name.
    EXPECT_EQ(GetFilterDisplayName(&own, nullptr, 8), E_POINTER);
    EXPECT_EQ(GetFilterDisplayName(&own, name, 0), E_POINTER);
    EXPECT_EQ(own.references, 1);
    // All filters here share this graph, so its count also covers the reference inGraph handed
    // out.
    EXPECT_EQ(graph.references, 1);
}

}  // namespace
