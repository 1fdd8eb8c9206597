// The filter driven as a busy application drives it: state changes racing
// the frames, other programs opening the files for a moment, a callback that
// calls back into the filter while another thread stops it, and the file
// type changed while frames arrive. Nothing may lose an existing file, fail
// a frame that has every reason to be written, or hang.
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <comsupport/Bstr.h>

#include "FramesSupport.h"
#include "Watchdog.h"

namespace {

std::vector<BYTE> Text(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

// Files another program made before the frames come, with their bytes.
std::map<std::wstring, std::vector<BYTE>> PutOthers(CaseFiles& files, const std::vector<std::wstring>& names) {
    std::map<std::wstring, std::vector<BYTE>> bytes;
    for (const std::wstring& name : names) {
        bytes[name] = Text(Narrow(name) + " of another program\n");
        files.PutExisting(name, bytes[name]);
    }
    return bytes;
}

void ExpectUnchanged(const CaseFiles& files, const std::map<std::wstring, std::vector<BYTE>>& before) {
    for (const auto& file : before) EXPECT_EQ(ReadFileBytes(files.Out(file.first)), file.second) << Narrow(file.first);
}

size_t CountOf(const std::vector<std::pair<long, LONG_PTR>>& events, long code) {
    size_t count = 0;
    for (const auto& event : events) count += event.first == code ? 1 : 0;
    return count;
}

// Delivers frames on a thread of its own until told to end.
class Streaming {
public:
    explicit Streaming(PushRig& rig) : rig_(rig), thread_([this] { Run(); }) {}
    ~Streaming() { Finish(); }
    void Finish() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int Delivered() const { return delivered_; }
    // Answers of Deliver that are not S_OK, by code, once the thread ended.
    std::map<HRESULT, int> Failures() {
        Finish();
        return failures_;
    }

private:
    void Run() {
        for (int i = 0; !done_; ++i) {
            const HRESULT hr = rig_.graph.Deliver(rig_.frames[i % 16], i);
            if (hr == S_OK) {
                ++delivered_;
            } else {
                ++failures_[hr];
                Sleep(1);  // stopped or paused without buffers: none until the next Run
            }
        }
    }

    PushRig& rig_;
    std::atomic<bool> done_{false};
    std::atomic<int> delivered_{0};
    std::map<HRESULT, int> failures_;
    std::thread thread_;
};

// The answers a source gets from a filter that is stopped, or from an
// allocator decommitted while the source waited for a buffer; any other
// failure is the filter's own.
bool IsStateRefusal(HRESULT hr) {
    return hr == VFW_E_WRONG_STATE || hr == VFW_E_NOT_COMMITTED || hr == VFW_E_RUNTIME_ERROR || hr == VFW_E_TIMEOUT;
}

// ------------------------------------------------- state changes and frames

struct PolicyCase {
    const char* name;
    long policy;
};

const PolicyCase kPolicies[] = {
    {"Overwrite", SAVE_OPTION_OVERWRITE},
    {"Skip", SAVE_OPTION_SKIP},
    {"NextName", SAVE_OPTION_USE_NEXT_NAME},
};

std::string PolicyName(const ::testing::TestParamInfo<PolicyCase>& info) { return info.param.name; }

// Pause and Run of the graph racing a stream of frames: a continuing
// sequence looks at no file on the application's thread, so the stream's
// own checks and saves never fail for it and never take the existing file
// for absent; every name is written at most once.
class PauseRunRaceTest : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(PauseRunRaceTest, ExistingFileKeptAndNoSaveFails) {
    const PolicyCase& c = GetParam();
    PushRig rig(L"robustness");
    ASSERT_EQ(rig.ready, S_OK);
    const auto before = PutOthers(rig.files, {L"img.bmp"});
    ASSERT_EQ(rig.keeper.Keep()->put_HandleExistingFile(static_cast<FileSaveOptions>(c.policy)), S_OK);

    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    {
        Watchdog watchdog("Pause and Run against the frames", 60000);
        Streaming streaming(rig);
        for (int round = 0; round < 150; ++round) {
            ASSERT_TRUE(SUCCEEDED(rig.graph.Pause()));
            Sleep(round % 3);
            ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
            Sleep(round % 4);
        }
        streaming.Finish();
        EXPECT_GT(streaming.Delivered(), 0);
        EXPECT_TRUE(streaming.Failures().empty());
    }
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    EXPECT_EQ(CountOf(rig.graph.Events(), EC_ERRORABORT), 0u);
    std::set<std::wstring> names;
    for (const SaveCall& save : rig.toolkit.Saves()) {
        EXPECT_EQ(save.result, 1) << Narrow(save.name);
        EXPECT_TRUE(names.insert(save.name).second) << "written twice: " << Narrow(save.name);
    }
    if (c.policy != SAVE_OPTION_OVERWRITE) ExpectUnchanged(rig.files, before);
    if (c.policy == SAVE_OPTION_SKIP) {
        EXPECT_TRUE(names.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Robustness, PauseRunRaceTest, ::testing::ValuesIn(kPolicies), PolicyName);

// The filter's own Pause, Run and Stop called at random while frames
// stream, as an application that drives the filter directly does: no frame
// fails of the filter's doing, and a failed save always says why.
class DirectStateStormTest : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(DirectStateStormTest, NoFrameFailsAndNothingHangs) {
    const PolicyCase& c = GetParam();
    PushRig rig(L"robustness");
    ASSERT_EQ(rig.ready, S_OK);
    const auto before = PutOthers(rig.files, {L"img.bmp"});
    ASSERT_EQ(rig.keeper.Keep()->put_HandleExistingFile(static_cast<FileSaveOptions>(c.policy)), S_OK);
    IBaseFilter* filter = rig.keeper.Filter();

    std::mt19937 random(20261227);
    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    std::map<HRESULT, int> failures;
    {
        Watchdog watchdog("direct state changes against the frames", 90000);
        Streaming streaming(rig);
        for (int round = 0; round < 300; ++round) {
            switch (random() % 5) {
            case 0:
                EXPECT_TRUE(SUCCEEDED(filter->Pause()));
                break;
            case 1:
            case 2:
                EXPECT_TRUE(SUCCEEDED(filter->Run(0)));
                break;
            case 3:
                EXPECT_EQ(filter->Stop(), S_OK);
                break;
            default:
                // The whole graph again, so that the source has buffers.
                rig.graph.Stop();
                EXPECT_TRUE(SUCCEEDED(rig.graph.Run()));
                break;
            }
            Sleep(random() % 3);
        }
        failures = streaming.Failures();
        EXPECT_GT(streaming.Delivered(), 0);
    }
    rig.graph.Stop();

    for (const auto& failure : failures) EXPECT_TRUE(IsStateRefusal(failure.first)) << std::hex << failure.first;
    EXPECT_EQ(CountOf(rig.graph.Events(), EC_ERRORABORT), 0u);
    for (const SaveCall& save : rig.toolkit.Saves()) EXPECT_EQ(save.result, 1) << Narrow(save.name);
    if (c.policy != SAVE_OPTION_OVERWRITE) ExpectUnchanged(rig.files, before);
    EXPECT_EQ(rig.keeper.LastErrorString(), L"SUCCESS");
}

INSTANTIATE_TEST_SUITE_P(Robustness, DirectStateStormTest, ::testing::ValuesIn(kPolicies), PolicyName);

// ----------------------------------------------- files held open by others

// A viewer, indexer or virus scanner opens the existing files for a moment,
// without sharing, again and again while short runs go on: such a file is
// still there, so the skip and next-name policies never write over it, and
// no name is written twice.
class TransientReaderTest : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(TransientReaderTest, FilesHeldOpenStillExist) {
    const PolicyCase& c = GetParam();
    PushRig rig(L"robustness");
    ASSERT_EQ(rig.ready, S_OK);
    const std::vector<std::wstring> theirs = {L"img.bmp", L"img00001.bmp", L"img00002.bmp"};
    const auto before = PutOthers(rig.files, theirs);
    ASSERT_EQ(rig.keeper.Keep()->put_HandleExistingFile(static_cast<FileSaveOptions>(c.policy)), S_OK);

    std::atomic<bool> done{false};
    std::atomic<int> opened{0};
    std::thread reader([&] {
        while (!done) {
            for (const std::wstring& name : theirs) {
                HANDLE file = CreateFileW(rig.files.Out(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
                if (file == INVALID_HANDLE_VALUE) continue;
                ++opened;
                Sleep(1);
                CloseHandle(file);
            }
        }
    });
    {
        Watchdog watchdog("short runs against a reader", 60000);
        for (int run = 0; run < 40; ++run) {
            ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
            for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.graph.Deliver(rig.frames[i], i), S_OK) << "run " << run;
            ASSERT_EQ(rig.graph.Stop(), S_OK);
        }
    }
    done = true;
    reader.join();

    EXPECT_GT(opened.load(), 0);
    ExpectUnchanged(rig.files, before);
    std::set<std::wstring> names;
    for (const SaveCall& save : rig.toolkit.Saves()) {
        EXPECT_EQ(save.result, 1) << Narrow(save.name);
        EXPECT_TRUE(names.insert(save.name).second) << "written twice: " << Narrow(save.name);
    }
    if (c.policy == SAVE_OPTION_SKIP) {
        EXPECT_TRUE(names.empty());
    }
    if (c.policy == SAVE_OPTION_USE_NEXT_NAME) {
        EXPECT_EQ(names.size(), 120u);
    }
}

const PolicyCase kKeepingPolicies[] = {
    {"Skip", SAVE_OPTION_SKIP},
    {"NextName", SAVE_OPTION_USE_NEXT_NAME},
};

INSTANTIATE_TEST_SUITE_P(Robustness, TransientReaderTest, ::testing::ValuesIn(kKeepingPolicies), PolicyName);

// ------------------------------------------------ a callback that calls back

// A callback that, on the streaming thread, uses the filter as a client
// would: interface lookups, property reads and writes, the file sink, the
// pin and the filter's state, and installs itself again.
class ReenteringCallback : public TestComObject<IKVFrmKeepUserCallback> {
public:
    explicit ReenteringCallback(Framekeep& keeper)
        : keeper_(keeper), entered_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    virtual ~ReenteringCallback() { CloseHandle(entered_); }

    STDMETHODIMP SaveOptionsProc(BSTR*, SaveCallbackFlagsConstants* action, long, VARIANT_BOOL) override {
        SetEvent(entered_);
        Sleep(2);  // long enough for Stop to begin meanwhile
        IBaseFilter* filter = keeper_.Filter();
        for (REFIID riid : {IID_IBaseFilter, IID_IKVFrmKeep, IID_IFileSinkFilter, IID_IPersistStream, IID_IMediaSeeking,
                            IID_ISpecifyPropertyPages}) {
            ComPtr<IUnknown> other;
            if (SUCCEEDED(filter->QueryInterface(riid, reinterpret_cast<void**>(other.ReleaseAndGetAddressOf())))) {
                ++lookups_;
            }
        }
        IKVFrmKeep* keep = keeper_.Keep();
        comsupport::Bstr name;
        (void)keep->get_FileName(name.ReleaseAndGetAddressOf());
        long quality = 0;
        keep->get_QFactor(&quality);
        keep->put_QFactor(quality == 50 ? 60 : 50);
        keep->put_SaveOptionsCallback(this);
        ComPtr<IFileSinkFilter> sink;
        if (SUCCEEDED(
                filter->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(sink.ReleaseAndGetAddressOf())))) {
            LPOLESTR current = nullptr;
            AM_MEDIA_TYPE type = {};
            if (SUCCEEDED(sink->GetCurFile(&current, &type))) {
                CoTaskMemFree(current);
                CoTaskMemFree(type.pbFormat);
                if (type.pUnk) type.pUnk->Release();
            }
        }
        FILTER_STATE state;
        filter->GetState(0, &state);
        ComPtr<IPin> upstream;
        keeper_.Input()->ConnectedTo(upstream.ReleaseAndGetAddressOf());
        ++calls_;
        *action = FRAME_OPTION_SKIP_AND_KEEP_NAME;  // nothing to write
        return S_OK;
    }

    HANDLE Entered() const { return entered_; }
    int Calls() const { return calls_; }
    int Lookups() const { return lookups_; }

private:
    Framekeep& keeper_;
    HANDLE entered_;
    std::atomic<int> calls_{0};
    std::atomic<int> lookups_{0};
};

// Stop from the application's thread while the frame's callback calls back
// into the filter: Stop returns at once whatever the callback reaches.
TEST(StopAgainstReenteringCallback, ReturnsEveryTime) {
    PushRig rig(L"robustness");
    ASSERT_EQ(rig.ready, S_OK);
    ReenteringCallback callback(rig.keeper);
    ASSERT_EQ(rig.keeper.Keep()->put_SaveOptionsCallback(&callback), S_OK);

    for (int round = 0; round < 100; ++round) {
        Watchdog watchdog("Stop against the callback, round " + std::to_string(round), 10000);
        ResetEvent(callback.Entered());
        ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
        Streaming streaming(rig);
        ASSERT_EQ(WaitForSingleObject(callback.Entered(), 5000), WAIT_OBJECT_0) << "round " << round;
        Sleep(round % 3);
        ASSERT_EQ(rig.graph.Stop(), S_OK);
        streaming.Finish();
    }
    EXPECT_GE(callback.Calls(), 100);
    EXPECT_GE(callback.Lookups(), 100 * 6);
    ASSERT_EQ(rig.keeper.Keep()->put_SaveOptionsCallback(nullptr), S_OK);
    EXPECT_TRUE(rig.toolkit.Saves().empty());
}

// --------------------------------------------------- the type while frames come

// The rows a 24-bit frame can be written as by the toolkit at hand, each
// with the format and depth its save was made with: tried once each,
// before the churn.
std::map<long, std::pair<int, int>> WritableRows(PushRig& rig) {
    std::map<long, std::pair<int, int>> rows;
    long count = 0;
    rig.keeper.Keep()->get_SupportedFileTypesCount(&count);
    for (long i = 0; i < count; ++i) {
        if (rig.keeper.Keep()->put_FileTypeIndex(i) != S_OK) continue;
        const size_t before = rig.toolkit.Saves().size();
        if (FAILED(rig.graph.Run())) break;
        const HRESULT hr = rig.graph.Deliver(rig.frames[0], 0);
        rig.graph.Stop();
        const std::vector<SaveCall> saves = rig.toolkit.Saves();
        if (hr == S_OK && saves.size() == before + 1 && saves.back().result == 1) {
            rows[i] = {saves.back().format, saves.back().bits};
        }
    }
    return rows;
}

// An application thread changes the file type between the usable rows as
// fast as it can while frames arrive: every frame is saved by one row's
// whole set of settings, so none fails, and each save's format and depth
// are those of one row.
TEST(TypeChurn, EveryFrameUsesOneWholeRow) {
    PushRig rig(L"robustness");
    ASSERT_EQ(rig.ready, S_OK);
    IKVFrmKeep* keep = rig.keeper.Keep();
    ASSERT_EQ(keep->put_HandleExistingFile(SAVE_OPTION_OVERWRITE), S_OK);
    const std::map<long, std::pair<int, int>> writable = WritableRows(rig);
    ASSERT_GE(writable.size(), 2u);
    std::vector<long> rows;
    std::set<std::pair<int, int>> shapes;
    for (const auto& row : writable) {
        rows.push_back(row.first);
        shapes.insert(row.second);
    }
    const size_t tried = rig.toolkit.Saves().size();
    const size_t abortsBefore = CountOf(rig.graph.Events(), EC_ERRORABORT);  // of the rows that cannot be written

    ASSERT_TRUE(SUCCEEDED(rig.graph.Run()));
    std::map<HRESULT, int> failures;
    {
        Watchdog watchdog("type churn", 60000);
        Streaming streaming(rig);
        const ULONGLONG end = GetTickCount64() + 3000;
        for (size_t i = 0; GetTickCount64() < end; ++i) {
            ASSERT_EQ(keep->put_FileTypeIndex(rows[i % rows.size()]), S_OK);
            // The two rows first seen to tear: 16-bit BMP and 24-bit PNG.
            if (i % 3 == 0) {
                ASSERT_TRUE(rig.keeper.SelectType(i % 2 ? L"Win BMP 16-bit" : L"PNG 24-bit"));
            }
        }
        failures = streaming.Failures();
        EXPECT_GT(streaming.Delivered(), 20);
    }
    ASSERT_EQ(rig.graph.Stop(), S_OK);

    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(CountOf(rig.graph.Events(), EC_ERRORABORT), abortsBefore);
    const std::vector<SaveCall> saves = rig.toolkit.Saves();
    for (size_t i = tried; i < saves.size(); ++i) {
        EXPECT_EQ(saves[i].result, 1) << "save " << i;
        EXPECT_TRUE(shapes.count({saves[i].format, saves[i].bits}))
            << "save " << i << ": format " << saves[i].format << ", " << saves[i].bits << " bits";
    }
}

}  // namespace
