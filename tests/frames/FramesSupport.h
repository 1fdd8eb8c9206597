// What the frame-road tests share: the filter object as an application gets
// it (the module's class factory) and sets it up (IKVFrmKeep, by vtable);
// Wine's filter graph fed by the push source or by the stock AVI reader;
// the stand-in toolkit's call log and fault hooks; a watcher that answers
// the prompt and the message boxes of whatever thread shows them; frames
// of known pixels; and the case directories whose files the Linux-side
// check (check_frames.py) decodes.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <comsupport/ComPtr.h>

#include <KVFrmKeep_h.h>

#include "ComInit.h"
#include "KitTestHooks.h"
#include "TestPushSource.h"

using comsupport::ComPtr;

// ------------------------------------------------------------------ frames

// One frame as the source sends it (rows bottom-up, BGR or palette indexes)
// and as a reader must find it in a lossless file (RGB, rows top-down).
struct Frame {
    LONG width = 0;
    LONG height = 0;
    WORD bits = 24;
    std::vector<BYTE> bytes;
    std::vector<BYTE> rgb;
};

// A 24-bit frame of at most 256 colours, different for every index, so that
// even an 8-bit file keeps it exactly.
Frame PatternFrame(LONG width, LONG height, int index);
// A palettised frame over the palette given (indexes vary with the index).
Frame PaletteFrame(LONG width, LONG height, const std::vector<RGBQUAD>& palette, int index);
std::vector<RGBQUAD> TestPalette(int entries);

constexpr REFERENCE_TIME kFrameTime = 1000000;  // 100 ms

// ---------------------------------------------------------- filter object

// The module stays loaded for the whole process.
HRESULT CreateFramekeep(IBaseFilter** filter);

class Framekeep {
public:
    Framekeep();
    bool Created() const { return static_cast<bool>(keep_); }
    IBaseFilter* Filter() const { return filter_.Get(); }
    IKVFrmKeep* Keep() const { return keep_.Get(); }
    IPin* Input() const { return input_.Get(); }

    // The catalogue row of this name (and sub-type), selected as an
    // application does; false when the catalogue does not offer it.
    bool SelectType(const wchar_t* rowName, long subType = -1);
    HRESULT SetFileName(const std::wstring& name);
    std::wstring LastErrorString() const;
    long LastErrorCode() const;
    long HandleExistingFile() const;

    // Prompt off, policy as given, message boxes as given, multi-page off.
    void PlainSettings(long policy = SAVE_OPTION_USE_NEXT_NAME, bool messageBoxes = false);

private:
    ComPtr<IBaseFilter> filter_;
    ComPtr<IKVFrmKeep> keep_;
    ComPtr<IPin> input_;
};

// ---------------------------------------------------------------- toolkit

// One K_SaveBitmap call as the stand-in toolkit logged it.
struct SaveCall {
    std::wstring name;
    int format = 0;
    int bits = 0;
    bool options = false;
    DWORD flags = 0;
    int page = 0;
    int delay = 0;
    int result = 0;
};

// The toolkit's call log of this process (KV_KIT_LOG), kept in the file
// given, and the hooks of the modules the filter object bound.
class Toolkit {
public:
    explicit Toolkit(const std::wstring& logFile);
    ~Toolkit();
    std::vector<SaveCall> Saves() const;
    // Calls of an entry point by the log.
    int Calls(const char* entry) const;
    // The next `count` calls of an entry point of either module answer `code`.
    bool FailNext(const char* entry, int code, LONG count) const;
    // K_PutBitmapRowCol copies at most this many bytes.
    bool SetShortCopy(int bytes) const;

private:
    std::vector<std::string> Lines(const char* entry) const;
    std::wstring log_;
};

// ------------------------------------------------------------------ graph

// Wine's filter graph with the filter object in it, fed by the push source
// or by File Source + AVI Splitter. The test drives the push source from a
// thread of its choice.
class Graph {
public:
    explicit Graph(Framekeep& keeper);
    ~Graph();
    HRESULT ConnectPushSource(const PushSourceFormat& format);
    HRESULT ConnectAvi(const wchar_t* mediaFile);
    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    TestPushSource* Source() const { return source_; }
    // Delivers a frame with the times given (no stop time when stop < 0,
    // no times at all when start < 0).
    HRESULT Deliver(const Frame& frame, REFERENCE_TIME start, REFERENCE_TIME stop);
    // Frame i of a steady stream: start i * 100 ms, stop 100 ms later.
    HRESULT Deliver(const Frame& frame, int i) { return Deliver(frame, i * kFrameTime, (i + 1) * kFrameTime); }
    // Waits for an event, skipping (and recording) others.
    bool WaitFor(long code, DWORD timeoutMs, LONG_PTR* param1 = nullptr);
    // Every event that has arrived, including those WaitFor recorded.
    std::vector<std::pair<long, LONG_PTR>> Events();

private:
    Framekeep& keeper_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IMediaControl> control_;
    ComPtr<IMediaEvent> events_;
    ComPtr<IBaseFilter> sourceFilter_;
    TestPushSource* source_ = nullptr;
    std::vector<std::pair<long, LONG_PTR>> seen_;
};

// ------------------------------------------------------- dialog answerer

// What the watcher saw of one dialog or message box.
struct SeenDialog {
    std::wstring caption;
    std::wstring text;  // the question (1024), or the message box's text
    std::wstring name;  // the name shown (1026)
    bool nextNameEnabled = false;
    bool applyChecked = false;
    bool hasCloseBox = false;
    std::vector<int> buttonOrder;  // ids of the prompt's buttons in tab order
    std::map<int, std::wstring> labels;  // texts of the prompt's buttons and check box
    std::vector<int> buttons;      // a message box's button ids
};

// How to answer the next dialog.
struct Answer {
    enum Kind { Command, EscapeKey, LeaveOpen };
    Kind kind = Command;
    int command = IDCANCEL;
    bool applyToAll = false;
};
Answer Press(int command, bool applyToAll = false);
Answer Escape();
Answer LeaveOpen();

// Dialog commands of the prompt's buttons.
constexpr int kReplace = 6;
constexpr int kUseNextName = 4;
constexpr int kSkip = 7;

// A thread that finds every dialog and message box this process shows on
// any thread, records it and answers it from a list; when the list runs
// out it answers IDCANCEL.
class DialogWatcher {
public:
    explicit DialogWatcher(std::vector<Answer> answers = {});
    ~DialogWatcher();
    DialogWatcher(const DialogWatcher&) = delete;
    DialogWatcher& operator=(const DialogWatcher&) = delete;

    void SetAnswers(std::vector<Answer> answers);
    std::vector<SeenDialog> Seen() const;
    size_t SeenCount() const;
    bool WaitForSeen(size_t count, DWORD timeoutMs) const;

private:
    void Watch();
    void Handle(HWND dialog);

    mutable std::mutex lock_;
    std::vector<Answer> answers_;
    size_t nextAnswer_ = 0;
    std::vector<SeenDialog> seen_;
    std::vector<HWND> open_;  // seen and not yet gone
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// -------------------------------------------------------------- callback

// A client callback that plays a script: the action and name of each call
// in turn (then FRAME_OPTION_SAVE without a name), and records the frame
// numbers and multi-page flags it was given.
class ScriptedCallback : public IKVFrmKeepUserCallback {
public:
    struct Step {
        SaveCallbackFlagsConstants action = FRAME_OPTION_SAVE;
        std::wstring name;  // handed back when not empty
        std::function<void()> during;  // runs inside the call
    };
    explicit ScriptedCallback(std::vector<Step> steps = {}) : steps_(std::move(steps)) {}
    virtual ~ScriptedCallback() = default;
    void SetSteps(std::vector<Step> steps) {
        std::lock_guard<std::mutex> guard(lock_);
        steps_ = std::move(steps);
    }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&references_)); }
    STDMETHODIMP SaveOptionsProc(BSTR* name, SaveCallbackFlagsConstants* action, long frameNumber,
                                 VARIANT_BOOL multiPage) override;

    std::vector<long> Numbers() const;
    std::vector<VARIANT_BOOL> MultiPageFlags() const;
    LONG References() const { return references_; }

private:
    std::vector<Step> steps_;
    mutable std::mutex lock_;
    std::vector<long> numbers_;
    std::vector<VARIANT_BOOL> multiPage_;
    volatile LONG references_ = 1;  // the test's own
};

// --------------------------------------------------------- case directory

// The directory of one test case under a group that one Linux-side check
// reads: out\ holds what the filter writes, expect\ what a reader must find,
// manifest.json the expectations (written when the case ends).
class CaseFiles {
public:
    explicit CaseFiles(const wchar_t* group);
    ~CaseFiles();
    CaseFiles(const CaseFiles&) = delete;
    CaseFiles& operator=(const CaseFiles&) = delete;

    const std::wstring& Directory() const { return directory_; }
    std::wstring Out(const std::wstring& name = L"") const;
    // A file that is there before the frames come; it must stay byte for
    // byte unless a later expectation names it.
    void PutExisting(const std::wstring& name, const std::vector<BYTE>& bytes);
    void PutExistingFrom(const std::wstring& name, const std::wstring& source);

    // A page the reader must decode: pixels of a frame sent, or frame k of
    // a sample video (decoded by the check itself).
    struct Page {
        const Frame* frame = nullptr;
        const wchar_t* video = nullptr;
        int videoFrame = 0;
        int delayMs = -1;  // GIF pages: the delay the file must give
    };
    static Page Of(const Frame& frame, int delayMs = -1);
    static Page OfVideo(const wchar_t* video, int index, int delayMs = -1);
    // compare: "exact", or "reduce8" (the fixed 8-bit palette's nearest
    // colour, unless the picture has at most 256 colours).
    void ExpectImage(const std::wstring& name, const char* format, const std::vector<Page>& pages,
                     const char* compare = "exact", int loop = -1);
    // The exact set of names out\ must hold when the case ends.
    void ExpectListing(const std::vector<std::wstring>& names);

    // The names out\ holds now, sorted.
    std::vector<std::wstring> Listing() const;

private:
    std::wstring directory_;
    std::vector<std::wstring> existing_;
    std::vector<std::wstring> replaced_;
    std::vector<std::string> images_;
    std::vector<std::wstring> listing_;
    bool listingSet_ = false;
    int dumps_ = 0;
};

// ------------------------------------------------------------------- rig

// A filter object in Wine's graph, fed by the push source (32 x 24 RGB24
// unless told otherwise), writing one type to out\<fileName> of a case
// directory, with the prompt off and the next-name policy.
struct PushRig {
    explicit PushRig(const wchar_t* group, const wchar_t* row = L"Win BMP 24-bit", const wchar_t* fileName = L"img.bmp",
                     const PushSourceFormat& format = PushSourceFormat());
    ComInit com;
    CaseFiles files;
    Framekeep keeper;
    Toolkit toolkit;
    Graph graph;
    HRESULT ready = E_FAIL;  // S_OK once connected and set up
    std::vector<Frame> frames;  // 16 different pattern frames of the geometry
};

// ----------------------------------------------------------------- misc

std::vector<BYTE> ReadFileBytes(const std::wstring& path);
bool FileExistsAt(const std::wstring& path);
std::string Utf8(const std::wstring& text);
// "img" + number padded to digits + ".bmp"
std::wstring Numbered(const std::wstring& stem, long number, int digits, const std::wstring& extension);
