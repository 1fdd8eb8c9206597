/*
 * Makes frames with known pixels, pushes them through the filter in a DirectShow graph, and
 * gathers evidence from graph events, the toolkit's log, dialogs and files. PushRig ties the parts
 * together: it connects the source, selects the file type, applies plain settings and sets the
 * name, and a test should go on only if ready is S_OK. Dialogs are watched on a thread of their
 * own, so the watcher's lists are guarded by a lock. CaseFiles collects expectations and writes
 * them out in its destructor.
 */
#include "FramesSupport.h"

#include "PinLookup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "ModuleLoader.h"
#include "TestPaths.h"

// ------------------------------------------------------------------ frames

namespace {

// Bitmap rows are padded to a multiple of 4 bytes. Width 5 at 24 bits is 120 bits; (120 + 31) / 32
// is 4, so the row takes 16 bytes, 15 of them pixels.
LONG Stride(LONG width, WORD bits) { return ((width * bits + 31) / 32) * 4; }

}  // namespace

// Writes the same picture twice: bytes is the bitmap to send, bottom row first, padded and in
// blue, green, red order; rgb is what a reader should decode, top row first, unpadded and in red,
// green, blue order.
Frame PatternFrame(LONG width, LONG height, int index) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.bits = 24;
    const LONG stride = Stride(width, 24);
    frame.bytes.assign(static_cast<size_t>(stride * height), 0);
    frame.rgb.resize(static_cast<size_t>(width * height * 3));
    // 32 reds by column, 8 greens by row, one blue a frame: at most 256
    // colours, and neither a flip nor a mirror leaves a frame as it was.
    const BYTE blue = static_cast<BYTE>(index * 37 + 11);
    for (LONG y = 0; y < height; ++y) {
        // Row 0 of the picture goes last in memory: with height 4, y 0 lands in stored row 3.
        BYTE* row = frame.bytes.data() + (height - 1 - y) * stride;
        for (LONG x = 0; x < width; ++x) {
            const BYTE red = static_cast<BYTE>((x % 32) * 8);
            // Stays within a byte: at most 7 * 32 + 7 * 3 = 245. Blue is allowed to wrap, so index
            // 7 gives 270, stored as 14.
            const BYTE green = static_cast<BYTE>((y % 8) * 32 + (index % 8) * 3);
            row[x * 3] = blue;
            row[x * 3 + 1] = green;
            row[x * 3 + 2] = red;
            BYTE* out = frame.rgb.data() + (y * width + x) * 3;
            out[0] = red;
            out[1] = green;
            out[2] = blue;
        }
    }
    return frame;
}

std::vector<RGBQUAD> TestPalette(int entries) {
    std::vector<RGBQUAD> palette;
    for (int i = 0; i < entries; ++i) {
        // RGBQUAD lists blue first. Entry 40 has blue 280, stored as 24, green 215 and red 120.
        // Green alone keeps up to 256 entries distinct.
        palette.push_back(RGBQUAD{static_cast<BYTE>(i * 7), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0});
    }
    return palette;
}

// The 8-bit counterpart of PatternFrame: bytes holds palette indexes and rgb the colours they
// stand for. The palette must not be empty, as its size is the divisor, nor hold more than 256
// entries, as an index is one byte.
Frame PaletteFrame(LONG width, LONG height, const std::vector<RGBQUAD>& palette, int index) {
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.bits = 8;
    const LONG stride = Stride(width, 8);
    frame.bytes.assign(static_cast<size_t>(stride * height), 0);
    frame.rgb.resize(static_cast<size_t>(width * height * 3));
    const int entries = static_cast<int>(palette.size());
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = frame.bytes.data() + (height - 1 - y) * stride;
        for (LONG x = 0; x < width; ++x) {
            // With 16 entries, x 5, y 4 and index 2 give 5 + 12 + 2 = 19, so entry 3. Each row
            // starts 3 entries further on and each frame 1 further.
            const int entry = static_cast<int>((x + y * 3 + index) % entries);
            row[x] = static_cast<BYTE>(entry);
            BYTE* out = frame.rgb.data() + (y * width + x) * 3;
            out[0] = palette[entry].rgbRed;
            out[1] = palette[entry].rgbGreen;
            out[2] = palette[entry].rgbBlue;
        }
    }
    return frame;
}

// ---------------------------------------------------------- filter object

HRESULT CreateFramekeep(IBaseFilter** filter) {
    // Never unloaded: objects of it may outlive any one test's scope.
    static FilterModule* module = new FilterModule();
    if (!module->Loaded()) return E_FAIL;
    return module->CreateRaw(kClsidFilter, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
}

// Each step needs the one before it, so the first failure ends the setup with the later members
// unset. A missing input pin is not noticed here and shows only when something is connected.
Framekeep::Framekeep() {
    if (FAILED(CreateFramekeep(filter_.ReleaseAndGetAddressOf()))) return;
    if (FAILED(filter_.As(IID_IKVFrmKeep, &keep_))) return;
    filter_->FindPin(L"Input", input_.ReleaseAndGetAddressOf());
}

bool Framekeep::SelectType(const wchar_t* rowName, long subType) {
    long rows = 0;
    if (keep_->get_SupportedFileTypesCount(&rows) != S_OK) return false;
    for (long i = 0; i < rows; ++i) {
        BSTR name = nullptr;
        if (keep_->get_InfoFileTypeString(i, &name) != S_OK) continue;
        // The comparison has to be done before the string is freed, and the string is freed on
        // every pass, match or not.
        const bool found = name && wcscmp(name, rowName) == 0;
        SysFreeString(name);
        if (!found) continue;
        if (keep_->put_FileTypeIndex(i) != S_OK) return false;
        // The type goes in before the sub-type; a negative subType means that the caller does not
        // choose one.
        return subType < 0 || keep_->put_FileSubTypeIndex(subType) == S_OK;
    }
    return false;
}

HRESULT Framekeep::SetFileName(const std::wstring& name) {
    BSTR text = SysAllocString(name.c_str());
    const HRESULT hr = keep_->put_FileName(text);
    SysFreeString(text);
    return hr;
}

// A failed call gives "(no text)" and a null string gives an empty one, so a test can tell the two
// apart.
std::wstring Framekeep::LastErrorString() const {
    BSTR text = nullptr;
    if (keep_->get_LastErrorString(&text) != S_OK) return L"(no text)";
    // The text is copied first because the BSTR belongs to this function and is freed before it
    // returns.
    std::wstring copy = text ? text : L"";
    SysFreeString(text);
    return copy;
}

long Framekeep::LastErrorCode() const {
    // A value that remains if the getter writes nothing, so such a call is not mistaken for a code
    // of 0.
    long code = 12345;
    keep_->get_LastErrorCode(&code);
    return code;
}

long Framekeep::HandleExistingFile() const {
    FileSaveOptions policy = static_cast<FileSaveOptions>(-100);
    keep_->get_HandleExistingFile(&policy);
    return policy;
}

void Framekeep::PlainSettings(long policy, bool messageBoxes) {
    keep_->put_PromptOverwrite(VARIANT_FALSE);
    keep_->put_HandleExistingFile(static_cast<FileSaveOptions>(policy));
    keep_->put_EnableMessageBoxes(messageBoxes ? VARIANT_TRUE : VARIANT_FALSE);
    keep_->put_SaveMultipage(VARIANT_FALSE);
    keep_->put_LoopOnMultipage(VARIANT_FALSE);
    keep_->put_NumberingDigits(5);
}

// ---------------------------------------------------------------- toolkit

namespace {

// Looks up an exported function in a module that is already loaded. GetModuleHandleW does not load
// anything, so a DLL not yet in the process gives null, just as a missing export does.
template <class F>
F HookOf(const wchar_t* module, const char* name) {
    HMODULE handle = GetModuleHandleW(module);
    return handle ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle, name))) : nullptr;
}

// The value of " key=" in a log line, as a number.
long Field(const std::string& line, const char* key, long fallback = 0) {
    // The space in front and the equals sign behind make the key match whole: "page" is not found
    // inside " subpage=3".
    const std::string wanted = std::string(" ") + key + "=";
    const size_t at = line.find(wanted);
    if (at == std::string::npos) return fallback;
    // Base 0 takes decimal as well as hexadecimal, so 0x10 reads as 16. Reading stops at the first
    // character that is no digit, here the space before the next field.
    return std::strtol(line.c_str() + at + wanted.size(), nullptr, 0);
}

// Takes the text between the quotes, so a name may contain spaces; without a closing quote the
// rest of the line is used.
std::wstring NameField(const std::string& line) {
    const std::string wanted = " name=\"";
    const size_t at = line.find(wanted);
    if (at == std::string::npos) return L"";
    const size_t start = at + wanted.size();
    const size_t end = line.find('"', start);
    const std::string utf8 = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The first call only counts the UTF-16 units, the second fills the string. An empty name
    // gives 0 units and comes back empty.
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring name(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), static_cast<int>(utf8.size()), &name[0], units);
    return name;
}

}  // namespace

// Removes the log of an earlier run, so that only this case's lines are counted, and hands over
// the path in the environment. That variable belongs to the whole process, so only one Toolkit
// should be alive at a time.
Toolkit::Toolkit(const std::wstring& logFile) : log_(logFile) {
    DeleteFileW(log_.c_str());
    SetEnvironmentVariableW(L"KV_KIT_LOG", log_.c_str());
}

Toolkit::~Toolkit() { SetEnvironmentVariableW(L"KV_KIT_LOG", nullptr); }

// Reads the log afresh on each call, so the result includes what was logged since the last one. A
// log that does not exist gives no lines.
std::vector<std::string> Toolkit::Lines(const char* entry) const {
    std::vector<std::string> lines;
    const std::vector<BYTE> bytes = ReadFileBytes(log_);
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    // The spaces on both sides keep an entry from matching a longer one that starts the same way.
    const std::string wanted = std::string(" entry=") + entry + " ";
    std::string line;
    while (std::getline(text, line)) {
        if (line.find(wanted) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

// Turns each logged K_SaveBitmap line into a SaveCall, in the order of the log. A number that is
// not on the line reads as 0.
std::vector<SaveCall> Toolkit::Saves() const {
    std::vector<SaveCall> saves;
    for (const std::string& line : Lines("K_SaveBitmap")) {
        SaveCall call;
        call.name = NameField(line);
        call.format = static_cast<int>(Field(line, "format"));
        call.bits = static_cast<int>(Field(line, "bits"));
        // True unless the line says options=NULL, so a line without that field counts as having
        // options.
        call.options = line.find(" options=NULL") == std::string::npos;
        call.flags = static_cast<DWORD>(Field(line, "flags"));
        call.page = static_cast<int>(Field(line, "page"));
        call.delay = static_cast<int>(Field(line, "delay"));
        call.result = static_cast<int>(Field(line, "result"));
        saves.push_back(call);
    }
    return saves;
}

int Toolkit::Calls(const char* entry) const { return static_cast<int>(Lines(entry).size()); }

// Asks the two toolkit modules in turn and stops at the first that accepts the entry. False means
// that neither is loaded with the hook or that neither took the request, so no failure is pending.
bool Toolkit::FailNext(const char* entry, int code, LONG count) const {
    for (const wchar_t* module : {L"KVFILU.DLL", L"KVKRNU.DLL"}) {
        auto fail = HookOf<PFN_KVKit_FailNext>(module, "KVKit_FailNext");
        if (fail && fail(entry, code, count)) return true;
    }
    return false;
}

bool Toolkit::SetShortCopy(int bytes) const {
    auto shortCopy = HookOf<PFN_KVKit_SetShortCopy>(L"KVKRNU.DLL", "KVKit_SetShortCopy");
    if (!shortCopy) return false;
    shortCopy(bytes);
    return true;
}

// ------------------------------------------------------------------ graph


Graph::Graph(Framekeep& keeper) : keeper_(keeper) {
    // COM must be initialised on this thread by now. If the graph cannot be made, the members stay
    // null and the connect and run methods answer E_FAIL.
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph_.ReleaseAndGetVoidAddress()))) {
        return;
    }
    graph_.As(IID_IMediaControl, &control_);
    graph_.As(IID_IMediaEvent, &events_);
    graph_->AddFilter(keeper_.Filter(), L"KOVA Framekeep (2)");
}

Graph::~Graph() {
    // Stops the stream before the references are released, also when a test left early on a failed
    // assertion.
    if (control_) control_->Stop();
}

HRESULT Graph::ConnectPushSource(const PushSourceFormat& format) {
    if (!graph_) return E_FAIL;
    HRESULT hr = TestPushSource::Create(format, sourceFilter_.ReleaseAndGetAddressOf(), &source_);
    if (FAILED(hr)) return hr;
    // Both filters must be in the graph before their pins can be joined. ConnectDirect puts no
    // converter between them, so the filter has to accept this format as it is.
    hr = graph_->AddFilter(sourceFilter_.Get(), L"Push source");
    if (FAILED(hr)) return hr;
    return graph_->ConnectDirect(source_->OutputPin(), keeper_.Input(), nullptr);
}

// Builds file reader, AVI splitter and filter as a chain with direct connections only, and returns
// the first error.
HRESULT Graph::ConnectAvi(const wchar_t* mediaFile) {
    if (!graph_) return E_FAIL;
    ComPtr<IBaseFilter> reader, splitter;
    HRESULT hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reader.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    ComPtr<IFileSourceFilter> file;
    if (FAILED(hr = reader.As(IID_IFileSourceFilter, &file))) return hr;
    // The file must be loaded before the reader is connected, since the splitter reads its header
    // through that connection.
    if (FAILED(hr = file->Load(MediaPath(mediaFile).c_str(), nullptr))) return hr;
    hr = CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          splitter.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    if (FAILED(hr = graph_->AddFilter(reader.Get(), L"File Source"))) return hr;
    if (FAILED(hr = graph_->AddFilter(splitter.Get(), L"AVI Splitter"))) return hr;
    hr = graph_->ConnectDirect(FirstPin(reader.Get(), PINDIR_OUTPUT).Get(), FirstPin(splitter.Get(), PINDIR_INPUT).Get(),
                               nullptr);
    if (FAILED(hr)) return hr;
    // Looked up only now because the splitter makes its output pins once its input is connected.
    // The first one is used, so the file's first stream must be the video.
    ComPtr<IPin> video = FirstPin(splitter.Get(), PINDIR_OUTPUT);
    if (!video) return E_FAIL;
    return graph_->ConnectDirect(video.Get(), keeper_.Input(), nullptr);
}

HRESULT Graph::Run() { return control_ ? control_->Run() : E_FAIL; }

HRESULT Graph::Pause() { return control_ ? control_->Pause() : E_FAIL; }

HRESULT Graph::Stop() { return control_ ? control_->Stop() : E_FAIL; }

// Sends one frame on the calling thread and returns the filter's own answer. A negative start
// sends the sample without times; a start with a negative stop sets the start alone.
HRESULT Graph::Deliver(const Frame& frame, REFERENCE_TIME start, REFERENCE_TIME stop) {
    if (!source_) return E_FAIL;
    CBaseOutputPin* pin = source_->OutputPinObject();
    ComPtr<IMediaSample> sample;
    // Waits for a free buffer, and fails while the graph is stopped because the allocator is not
    // committed then.
    HRESULT hr = pin->GetDeliveryBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    if (FAILED(hr = sample->GetPointer(&data))) return hr;
    // Must come before the copy, which would otherwise run past the end of the buffer.
    if (sample->GetSize() < static_cast<long>(frame.bytes.size())) return VFW_E_BUFFER_OVERFLOW;
    memcpy(data, frame.bytes.data(), frame.bytes.size());
    // The buffer may be larger than the frame; this length tells the receiver how much of it is
    // picture.
    sample->SetActualDataLength(static_cast<long>(frame.bytes.size()));
    if (start >= 0) {
        REFERENCE_TIME first = start;
        REFERENCE_TIME last = stop;
        if (FAILED(hr = sample->SetTime(&first, stop >= 0 ? &last : nullptr))) return hr;
    }
    sample->SetSyncPoint(TRUE);
    return pin->Deliver(sample.Get());
}

// Takes events off the queue until the wanted code comes. The others are kept in seen_ for
// Events(), but a later WaitFor does not find an event that has already been taken.
bool Graph::WaitFor(long code, DWORD timeoutMs, LONG_PTR* param1) {
    if (!events_) return false;
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        long got = 0;
        LONG_PTR first = 0, second = 0;
        if (events_->GetEvent(&got, &first, &second, 20) == S_OK) {
            // Frees strings that some events carry, so the parameter stored below is of use only
            // for codes where it is a plain number, such as the HRESULT of EC_ERRORABORT.
            events_->FreeEventParams(got, first, second);
            seen_.emplace_back(got, first);
            if (got == code) {
                if (param1) *param1 = first;
                return true;
            }
            continue;
        }
        // The deadline is looked at only when nothing came for 20 ms, so events already waiting
        // are still examined with a timeout of 0.
        if (GetTickCount64() >= deadline) return false;
    }
}

// Empties the queue without waiting and returns everything taken since the graph was made,
// including what WaitFor consumed.
std::vector<std::pair<long, LONG_PTR>> Graph::Events() {
    if (events_) {
        long got = 0;
        LONG_PTR first = 0, second = 0;
        while (events_->GetEvent(&got, &first, &second, 0) == S_OK) {
            events_->FreeEventParams(got, first, second);
            seen_.emplace_back(got, first);
        }
    }
    return seen_;
}

// ------------------------------------------------------- dialog answerer

Answer Press(int command, bool applyToAll) {
    Answer answer;
    answer.command = command;
    answer.applyToAll = applyToAll;
    return answer;
}

Answer Escape() {
    Answer answer;
    answer.kind = Answer::EscapeKey;
    return answer;
}

Answer LeaveOpen() {
    Answer answer;
    answer.kind = Answer::LeaveOpen;
    return answer;
}

namespace {

// A null window gives an empty text, so the result of GetDlgItem can be passed in unchecked. Text
// beyond 1023 characters is cut.
std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    if (window) GetWindowTextW(window, text, 1024);
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// Called by EnumWindows for each top-level window. #32770 is the system's class for dialogs,
// message boxes included; the process check leaves out those of other programs. Returning TRUE
// keeps the enumeration going.
BOOL CALLBACK CollectDialog(HWND window, LPARAM list) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && ClassOf(window) == L"#32770") {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    }
    return TRUE;
}

}  // namespace

// The thread starts while the members are being built, and they are built in the order of their
// declaration, so thread_ must be declared after all that Watch uses.
DialogWatcher::DialogWatcher(std::vector<Answer> answers) : answers_(std::move(answers)), thread_([this] { Watch(); }) {}

// The flag ends the loop after the current pass, and the join must come before the members go,
// since the thread still uses them. A dialog left open stays open.
DialogWatcher::~DialogWatcher() {
    stop_ = true;
    thread_.join();
}

// Starts again at the first of the new answers. Dialogs already recorded stay in the list, so
// counts go on from where they were.
void DialogWatcher::SetAnswers(std::vector<Answer> answers) {
    std::lock_guard<std::mutex> guard(lock_);
    answers_ = std::move(answers);
    nextAnswer_ = 0;
}

std::vector<SeenDialog> DialogWatcher::Seen() const {
    std::lock_guard<std::mutex> guard(lock_);
    return seen_;
}

size_t DialogWatcher::SeenCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return seen_.size();
}

// Polls every 10 ms and takes the lock only inside SeenCount, so the watcher can add entries in
// between.
bool DialogWatcher::WaitForSeen(size_t count, DWORD timeoutMs) const {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (SeenCount() < count) {
        if (GetTickCount64() >= deadline) return false;
        Sleep(10);
    }
    return true;
}

// Looks for dialogs about every 10 ms and handles each one once: Handle enters it in open_, and it
// is passed over until its window is gone.
void DialogWatcher::Watch() {
    while (!stop_) {
        std::vector<HWND> found;
        EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&found));
        for (HWND dialog : found) {
            bool known = false;
            {
                // The lock is given back before Handle is called, which takes it again; a
                // std::mutex held twice by one thread would deadlock.
                std::lock_guard<std::mutex> guard(lock_);
                known = std::find(open_.begin(), open_.end(), dialog) != open_.end();
            }
            if (!known) Handle(dialog);
        }
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Windows can give the handle of a closed window to a new one. If closed dialogs were
            // left in the list, such a new dialog would be taken for known and never answered.
            open_.erase(std::remove_if(open_.begin(), open_.end(), [](HWND w) { return !IsWindow(w); }), open_.end());
        }
        Sleep(10);
    }
}

// Reads the dialog into a record, stores it, and only then answers it, because the controls can be
// gone as soon as the answer takes effect.
void DialogWatcher::Handle(HWND dialog) {
    SeenDialog seen;
    seen.caption = WindowText(dialog);
    seen.hasCloseBox = (GetWindowLongW(dialog, GWL_STYLE) & WS_SYSMENU) != 0;
    // Control 1024 tells the two kinds apart: a dialog that has it is read for its name, choices
    // and check box, any other as a plain message box.
    if (HWND question = GetDlgItem(dialog, 1024)) {
        seen.text = WindowText(question);
        seen.name = WindowText(GetDlgItem(dialog, 1026));
        seen.nextNameEnabled = IsWindowEnabled(GetDlgItem(dialog, kUseNextName)) != FALSE;
        seen.applyChecked = SendMessageW(GetDlgItem(dialog, 1010), BM_GETCHECK, 0, 0) == BST_CHECKED;
        // GetWindow walks the children in Z order, which is also a dialog's tab order, so
        // buttonOrder keeps the sequence of the three choices.
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            const int id = GetDlgCtrlID(child);
            if (id == kReplace || id == kUseNextName || id == kSkip) seen.buttonOrder.push_back(id);
            if (ClassOf(child) == L"Button") seen.labels[id] = WindowText(child);
        }
    } else {
        // 0xFFFF is the id of the static text in a system message box.
        seen.text = WindowText(GetDlgItem(dialog, 0xFFFF));
        for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (ClassOf(child) == L"Button") seen.buttons.push_back(GetDlgCtrlID(child));
        }
        // Sorted by id, so that tests compare the set of buttons whatever their order in the box.
        std::sort(seen.buttons.begin(), seen.buttons.end());
    }

    Answer answer;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Each new dialog uses up one answer, in order; once they run out, a default Answer is
        // used.
        if (nextAnswer_ < answers_.size()) answer = answers_[nextAnswer_++];
        // Recorded before the answer goes out, so a test that goes on once the dialog has closed
        // already finds it in Seen().
        seen_.push_back(seen);
        open_.push_back(dialog);
    }
    switch (answer.kind) {
    case Answer::LeaveOpen: break;
    case Answer::EscapeKey:
        // The key itself: the dialog's own loop turns it into IDCANCEL.
        PostMessageW(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
        // The lParam of a key release: repeat count 1, with bits 30 and 31 set for a key that was
        // down and is now let go.
        PostMessageW(dialog, WM_KEYUP, VK_ESCAPE, 0xC0000001);
        break;
    case Answer::Command:
        // SendMessageW returns after the box is ticked, so the tick is in place when the posted
        // button press arrives.
        if (answer.applyToAll) SendMessageW(GetDlgItem(dialog, 1010), BM_SETCHECK, BST_CHECKED, 0);
        // Posted, not sent: sending would hold up this thread until the dialog's handler had
        // finished.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(answer.command, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, answer.command)));
        break;
    }
}

// -------------------------------------------------------------- callback

STDMETHODIMP ScriptedCallback::QueryInterface(REFIID riid, void** ppv) {
    // Answers for IUnknown and the callback interface only. The pointer comes back with a
    // reference that the caller must release; for another interface it is set to null.
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IKVFrmKeepUserCallback)) {
        *ppv = static_cast<IKVFrmKeepUserCallback*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// Plays the next scripted step and records the frame number and multi-page flag it was called
// with. An empty name in the step leaves the caller's name alone.
STDMETHODIMP ScriptedCallback::SaveOptionsProc(BSTR* name, SaveCallbackFlagsConstants* action, long frameNumber,
                                               VARIANT_BOOL multiPage) {
    Step step;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The number of calls recorded so far is the index of the step, so this must come before
        // the push_back: the first call finds 0 and gets steps_[0]. Past the end a default Step is
        // used.
        if (numbers_.size() < steps_.size()) step = steps_[numbers_.size()];
        numbers_.push_back(frameNumber);
        multiPage_.push_back(multiPage);
    }
    // Run after the lock is released, so the step can itself call Numbers() or MultiPageFlags()
    // without a deadlock.
    if (step.during) step.during();
    if (action) *action = step.action;
    // The new string is handed to the caller, who has to free it.
    if (name && !step.name.empty()) *name = SysAllocString(step.name.c_str());
    return S_OK;
}

std::vector<long> ScriptedCallback::Numbers() const {
    // A copy is returned under the lock, so a test can read it while further callbacks come in.
    std::lock_guard<std::mutex> guard(lock_);
    return numbers_;
}

std::vector<VARIANT_BOOL> ScriptedCallback::MultiPageFlags() const {
    std::lock_guard<std::mutex> guard(lock_);
    return multiPage_;
}

// --------------------------------------------------------- case directory

namespace {

std::string JsonText(const std::wstring& text) {
    std::string out = "\"";
    for (char c : Utf8(text)) {
        if (c == '\\') {
            out += '/';  // names within the case directory, for the reader
        } else if (c == '"') {
            out += "\\\"";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonList(const std::vector<std::wstring>& names) {
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + JsonText(names[i]);
    return out + "]";
}

void WriteBytes(const std::wstring& path, const std::vector<BYTE>& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf8(path);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Closed before the count is checked, because a failing ASSERT_EQ returns at once and would
    // leave the file open.
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size());
}

// Names of parameterised tests contain slashes, which would split the path.
// Failures/MultiPageRetryTest with BoxOffersRetryAndIgnore/Abort becomes
// Failures_MultiPageRetryTest.BoxOffersRetryAndIgnore_Abort, a single directory. Outside a test
// the name is no-test.
std::wstring CaseName() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "no-test";
    std::wstring wide;
    for (char c : name) wide += (c == '/' || c == '\\' || c == ':') ? L'_' : static_cast<wchar_t>(c);
    return wide;
}

}  // namespace

CaseFiles::CaseFiles(const wchar_t* group) {
    const std::wstring groupName = std::wstring(L"frames-") + group;
    const std::wstring root = WindowsPathOf(FRAMES_SCRATCH_UNIX_DIR);
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW((root + L"\\" + groupName).c_str(), nullptr);
    directory_ = ScratchDirectory((groupName + L"\\" + CaseName()).c_str());
    CreateDirectoryW(Out().c_str(), nullptr);
    CreateDirectoryW((directory_ + L"\\expect").c_str(), nullptr);
    CreateDirectoryW((directory_ + L"\\expect\\existing").c_str(), nullptr);
}

std::wstring CaseFiles::Out(const std::wstring& name) const {
    // Without a name this is the directory itself; with "a.bmp" it is out\a.bmp below the case
    // directory.
    return directory_ + L"\\out" + (name.empty() ? L"" : L"\\" + name);
}

void CaseFiles::PutExisting(const std::wstring& name, const std::vector<BYTE>& bytes) {
    WriteBytes(Out(name), bytes);
    WriteBytes(directory_ + L"\\expect\\existing\\" + name, bytes);
    existing_.push_back(name);
}

void CaseFiles::PutExistingFrom(const std::wstring& name, const std::wstring& source) {
    const std::vector<BYTE> bytes = ReadFileBytes(source);
    // ReadFileBytes gives no bytes for a missing file as well as for an empty one, so either stops
    // the setup here.
    ASSERT_FALSE(bytes.empty()) << Utf8(source);
    PutExisting(name, bytes);
}

CaseFiles::Page CaseFiles::Of(const Frame& frame, int delayMs) {
    Page page;
    page.frame = &frame;
    page.delayMs = delayMs;
    return page;
}

CaseFiles::Page CaseFiles::OfVideo(const wchar_t* video, int index, int delayMs) {
    Page page;
    page.video = video;
    page.videoFrame = index;
    page.delayMs = delayMs;
    return page;
}

// Writes the pixels of each frame page to a file straight away and keeps the JSON entry for the
// manifest. A page without a frame must have a video name. Naming the file also releases it from
// the untouched check.
void CaseFiles::ExpectImage(const std::wstring& name, const char* format, const std::vector<Page>& pages,
                            const char* compare, int loop) {
    std::ostringstream j;
    j << "{\"file\": " << JsonText(name) << ", \"format\": \"" << format << "\", \"compare\": \"" << compare
      << "\", \"loop\": " << loop << ", \"pages\": [";
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page& page = pages[i];
        j << (i ? ", " : "") << "{\"delay\": " << page.delayMs << ", ";
        if (page.frame) {
            const std::wstring dump = L"expect\\" + std::to_wstring(dumps_++) + L".rgb";
            WriteBytes(directory_ + L"\\" + dump, page.frame->rgb);
            j << "\"rgb\": " << JsonText(dump) << ", \"width\": " << page.frame->width
              << ", \"height\": " << page.frame->height << "}";
        } else {
            j << "\"video\": " << JsonText(page.video) << ", \"frame\": " << page.videoFrame << "}";
        }
    }
    j << "]}";
    images_.push_back(j.str());
    replaced_.push_back(name);
}

void CaseFiles::ExpectListing(const std::vector<std::wstring>& names) {
    listing_ = names;
    listingSet_ = true;
}

std::vector<std::wstring> CaseFiles::Listing() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((Out() + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// Writes the manifest from what the test recorded, so the expectations reach the disk only when
// the object ends.
CaseFiles::~CaseFiles() {
    // Cases that expect nothing of the readers leave no manifest.
    if (!listingSet_ && images_.empty() && existing_.empty()) return;
    std::vector<std::wstring> untouched;
    for (const std::wstring& name : existing_) {
        if (std::find(replaced_.begin(), replaced_.end(), name) == replaced_.end()) untouched.push_back(name);
    }
    std::ostringstream j;
    j << "{\"untouched\": " << JsonList(untouched) << ",\n \"listing\": " << (listingSet_ ? JsonList(listing_) : "null")
      << ",\n \"images\": [";
    for (size_t i = 0; i < images_.size(); ++i) j << (i ? ",\n  " : "\n  ") << images_[i];
    j << "]}\n";
    const std::string text = j.str();
    WriteBytes(directory_ + L"\\manifest.json", std::vector<BYTE>(text.begin(), text.end()));
}

// ------------------------------------------------------------------- rig

PushRig::PushRig(const wchar_t* group, const wchar_t* row, const wchar_t* fileName, const PushSourceFormat& format)
    : files(group), toolkit(files.Directory() + L"\\kit.log"), graph(keeper) {
    // Made before anything can fail, so frames has 16 entries even in a rig that is not ready.
    // Their blues differ, which makes a mixed-up frame show.
    for (int i = 0; i < 16; ++i) frames.push_back(PatternFrame(format.width, format.height, i));
    // This return and the one after SelectType leave ready at its initial value; a test has to
    // check it before using the rig.
    if (!keeper.Created()) return;
    HRESULT hr = graph.ConnectPushSource(format);
    if (FAILED(hr)) {
        ready = hr;
        return;
    }
    if (!keeper.SelectType(row)) return;
    keeper.PlainSettings();
    // Comes last, so S_OK here means that the source is connected and the file type was found as
    // well.
    ready = keeper.SetFileName(files.Out(fileName));
}

// ----------------------------------------------------------------- misc

std::vector<BYTE> ReadFileBytes(const std::wstring& path) {
    std::vector<BYTE> bytes;
    // Sharing read, write and delete lets a file be read that another handle still has open for
    // writing, such as a log in use.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    const DWORD size = GetFileSize(file, nullptr);
    bytes.resize(size);
    DWORD read = 0;
    if (size) ReadFile(file, bytes.data(), size, &read, nullptr);
    // Cut to what was really read, so a failed read gives an empty result and not zeros.
    bytes.resize(read);
    CloseHandle(file);
    return bytes;
}

// A directory counts as existing too, since only the presence of attributes is tested.
bool FileExistsAt(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Utf8(const std::wstring& text) {
    // The first call gives the size in bytes. The length is passed explicitly, so no terminating
    // zero is counted or written.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], bytes, nullptr, nullptr);
    return out;
}

std::wstring Numbered(const std::wstring& stem, long number, int digits, const std::wstring& extension) {
    std::wstring value = std::to_wstring(number);
    // Zeros go in front only when digits are lacking: 7 with 5 digits gets four of them. The check
    // also keeps the unsigned subtraction from wrapping.
    if (static_cast<int>(value.size()) < digits) value.insert(0, static_cast<size_t>(digits) - value.size(), L'0');
    return stem + value + extension;
}
