// The road of one frame: the client's callback, the existing-file policy
// with its prompt, the page of a multi-page file, the save through the
// toolkit, and the next output name.
#include <cwchar>

#include <comsupport/Bstr.h>

#include "filter/KVFrmKeep.h"
#include "filter/KVFrmKeepFilter.h"
#include "filter/ModuleInstance.h"
#include "filter/MuxPosPassThru.h"
#include "resource.h"

using comsupport::Bstr;
using comsupport::ComPtr;

namespace {

// This bit is ORed onto a prompt's answer, so an answer must be masked with ~kApplyToAll before it
// is compared with a policy.
constexpr LONG kApplyToAll = SAVE_OPTION_APPLYTOALL;
constexpr UINT kDefaultSaveOptionSize = 1905;
constexpr UINT kJ2kOptionSize = 152;
constexpr LONG kJ2kFileOption = 3;
constexpr ULONG kMetafileFormat = 116;
constexpr LONG kAppendPage = 2;

// What the "Save options" prompt is asked and shows.
struct PromptRequest {
    bool pageMode;
    // Has no effect in page mode, where InitPrompt disables the next-name button anyway.
    bool nextNameAllowed;
    // Just zero or non-zero matters: it sets the check box when the prompt opens.
    LONG applyToAll;
    // Counted from 1 and shown in page mode alone; PlaceInSequence passes 0.
    LONG pageNumber;
    // Without the apply-to-all bit; it decides the button order and which button has the focus.
    LONG lastAnswer;
    wchar_t name[256];
    // May be null, in which case the dialog is not registered for closing from outside.
    CPromptWindows* prompts;
};

// Puts the buttons in tab order, the first after the question text.
void OrderButtons(HWND dialog, int first, int second, int third) {
    // Position, size and activation stay as they are, so that the calls change nothing but the
    // z-order, which is what the dialog's tab order follows.
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    SetWindowPos(GetDlgItem(dialog, first), GetDlgItem(dialog, IDC_SAVE_QUESTION), 0, 0, 0, 0, flags);
    SetWindowPos(GetDlgItem(dialog, second), GetDlgItem(dialog, first), 0, 0, 0, 0, flags);
    SetWindowPos(GetDlgItem(dialog, third), GetDlgItem(dialog, second), 0, 0, 0, 0, flags);
    // Because the focus is set here, the dialog procedure must answer WM_INITDIALOG with FALSE, or
    // the dialog manager would move it to its own default control.
    SetFocus(GetDlgItem(dialog, first));
}

void InitPrompt(HWND dialog, const PromptRequest* request) {
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(request));
    // Pages go into one file, so another file name is no choice in page mode.
    EnableWindow(GetDlgItem(dialog, IDC_SAVE_NEXT_NAME), request->nextNameAllowed && !request->pageMode);
    SetDlgItemTextW(dialog, IDC_SAVE_NAME, request->name);
    wchar_t question[128];
    if (request->pageMode) {
        swprintf(question, 128,
                 L"The frame number %d exists in the file, do you want to replace the existing frame?",
                 static_cast<int>(request->pageNumber));
    } else {
        wcscpy(question, L"file already exists, do you want to replace the existing file?");
    }
    SetDlgItemTextW(dialog, IDC_SAVE_QUESTION, question);
    CheckDlgButton(dialog, IDC_SAVE_APPLY_TO_ALL, request->applyToAll ? BST_CHECKED : BST_UNCHECKED);
    // The last answer comes first, and so has the focus.
    switch (request->lastAnswer) {
    case SAVE_OPTION_OVERWRITE:
        OrderButtons(dialog, IDC_SAVE_REPLACE, IDC_SAVE_NEXT_NAME, IDC_SAVE_SKIP);
        break;
    case SAVE_OPTION_SKIP:
        OrderButtons(dialog, IDC_SAVE_SKIP, IDC_SAVE_REPLACE, IDC_SAVE_NEXT_NAME);
        break;
    case SAVE_OPTION_USE_NEXT_NAME:
        OrderButtons(dialog, IDC_SAVE_NEXT_NAME, IDC_SAVE_SKIP, IDC_SAVE_REPLACE);
        break;
    default:
        break;
    }
    // Registered last, when the controls are filled. Closing through IDCANCEL takes the same way
    // as the escape key and ends the dialog with 0.
    if (request->prompts) request->prompts->OpenedDialog(dialog, IDCANCEL);
}

// Turns a button into the prompt's result: the policy constant, or 0 for a dismissal, with the
// apply-to-all bit added when the box is ticked. Commands it does not know return before
// EndDialog, so the starting value -1, which DialogBoxParamW uses to report failure, is not given
// as an answer.
INT_PTR CALLBACK OverwriteDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        InitPrompt(dialog, reinterpret_cast<const PromptRequest*>(lParam));
        return FALSE;  // the focus is set
    }
    if (message != WM_COMMAND) return FALSE;
    int answer = -1;
    switch (LOWORD(wParam)) {
    case IDC_SAVE_REPLACE:
        answer = SAVE_OPTION_OVERWRITE;
        break;
    case IDC_SAVE_SKIP:
        answer = SAVE_OPTION_SKIP;
        break;
    case IDC_SAVE_NEXT_NAME:
        answer = SAVE_OPTION_USE_NEXT_NAME;
        break;
    case IDCANCEL:
    case 16:
        answer = 0;
        break;
    default:
        return FALSE;
    }
    // Added to a dismissal as well: escape with the box ticked gives kApplyToAll alone. Masked,
    // that is still 0, so AskOverwrite and PromptForPolicy see no policy in it.
    if (IsDlgButtonChecked(dialog, IDC_SAVE_APPLY_TO_ALL) == BST_CHECKED) answer |= kApplyToAll;
    EndDialog(dialog, answer);
    return TRUE;
}

// The application may have destroyed its window since it was set. The prompt then opens without an
// owner, as DialogBoxParamW fails on an invalid parent.
HWND UsableOwner(HWND window) { return (window && IsWindow(window)) ? window : nullptr; }

}  // namespace

// Shows the modal prompt on the calling thread and returns the raw answer, apply-to-all bit
// included. Once a Stop is requested no prompt is opened, because the pin's Inactive waits for the
// frame in progress and an open prompt would hold it up.
int CKVFrmKeep::AskOverwrite(bool nextNameAllowed, bool pageMode, LONG pageNumber) {
    int answer = 0;  // as dismissed with the escape key
    if (!m_filter->StopRequested()) {
        PromptRequest request = {};
        request.pageMode = pageMode;
        request.nextNameAllowed = nextNameAllowed;
        request.applyToAll = m_applyToAll;
        request.pageNumber = pageNumber;
        request.lastAnswer = m_lastPromptAnswer;
        wcsncpy(request.name, GetCurrentName(), 255);
        // wcsncpy writes no terminator when the name fills the 255 units. A longer path is cut for
        // display here; the name used for saving is not touched.
        request.name[255] = L'\0';
        request.prompts = &m_prompts;
        const INT_PTR shown = DialogBoxParamW(g_moduleInstance, MAKEINTRESOURCEW(IDD_SAVE_OPTIONS),
                                              UsableOwner(m_ownerWindow), OverwriteDialogProc,
                                              reinterpret_cast<LPARAM>(&request));
        m_prompts.Closed();
        // A prompt that cannot be shown counts as dismissed.
        answer = shown == -1 ? 0 : static_cast<int>(shown);
    }
    // A prompt that Stop closed, that could not be shown or that was
    // dismissed was not answered.
    if (!m_filter->StopRequested() && (answer & ~kApplyToAll) != 0) m_lastPromptAnswer = answer & ~kApplyToAll;
    return answer;
}

// Copies settings, format, extension and base name under one lock, so that the four belong
// together even if an application changes the type or name at that moment.
void CKVFrmKeep::CurrentFrameSettings(FrameSettings* frame) {
    CAutoLock lock(&m_settingsLock);
    frame->settings = m_settings;
    frame->format = SelectedSaveFormat();
    frame->extension = SelectedExtension();
    wmemcpy(frame->baseName, GetBaseName(), kPathUnits);
}

NameState CKVFrmKeep::MakeNextFileName(const FrameSettings& frame, const wchar_t* base, bool compose) {
    return Generate(base, frame.extension, compose, !frame.settings.MultiPageInForce());
}

// Prepares the name after a saved or skipped frame. A failure is not reported here, since this
// frame is already dealt with; the flag makes PlaceInSequence try again before it writes, so the
// file just saved is not taken as the next target.
void CKVFrmKeep::MoveToNextFileName(const FrameSettings& frame) {
    // Whether that file exists is asked when the next frame comes: asking
    // here too would cost a second lookup per frame.
    m_currentNameUsed = !Compose(frame.baseName, frame.extension, true, true);
}

// For callers that hold no settings copy yet. ProcessSample uses the other overload, with the copy
// its frame was placed by.
HRESULT CKVFrmKeep::SaveFrame(BYTE* data, LONG length, LONGLONG duration) {
    FrameSettings frame;
    CurrentFrameSettings(&frame);
    return SaveFrame(frame, data, length, duration);
}

// Wraps the sample's pixels in a toolkit bitmap and writes it under the current name. Multi-page
// saves pass m_saveOptions, whose flags and page PlaceOnPage has set; single files pass no
// options. A failure code returned from here goes through ProcessSample to the pin, which ends the
// stream with EC_ERRORABORT.
HRESULT CKVFrmKeep::SaveFrame(const FrameSettings& frame, BYTE* data, LONG length, LONGLONG duration) {
    const WriterSettings& settings = frame.settings;
    const int format = static_cast<int>(frame.format);
    const int qFactor = settings.isQFactorSupported ? settings.qFactor : 0;
    const RGBQUAD* palette = m_hasPalette ? m_palette : nullptr;
    CBitmapHandle bitmap(this);

    if (settings.MultiPageInForce()) {
        int result = CreateBitmap(&bitmap, kMemoryCaller, m_width, m_height, m_bitCount, kRowOrderBottomUp, palette,
                                  kColorOrderBgr, data, length);
        SetLastErrorCode(result);
        if (result != KT_SUCCESS) return E_OUTOFMEMORY;
        // Sample times count in units of 100 ns, so this gives milliseconds: a frame of 333,333
        // units gets a delay of 33.
        bitmap.SetDelay(static_cast<LONG>(duration / 10000));
        // Retry saves the same bitmap to the same page again. Ignore returns S_OK, so
        // ProcessSample counts the frame as if it were written. Abort fails the frame, and is also
        // the answer when message boxes are off or a Stop is requested, so the loop cannot go on
        // unattended.
        for (;;) {
            result = SaveBitmap(GetCurrentName(), &bitmap, format, settings.savedBpp, qFactor, &m_saveOptions);
            SetLastErrorCode(result);
            if (result == KT_SUCCESS) {
                FreeBitmap(&bitmap);
                return S_OK;
            }
            UpdateLastErrorText();
            int answer = IDABORT;
            if (settings.enableMessageBoxes == 1 && !m_filter->StopRequested()) {
                answer = ShowSaveErrorBox(MB_ABORTRETRYIGNORE, IDABORT);
            }
            if (answer == IDRETRY) continue;
            FreeBitmap(&bitmap);
            return answer == IDIGNORE ? S_OK : STG_E_CANTSAVE;
        }
    }

    CFILEJ2KOPTIONS j2k(this);
    // Fetched and set before each single-file save, whatever its format, so a failure here fails
    // the frame even when the output is not J2K.
    int result = GetDefaultJ2KOptions(&j2k, kJ2kOptionSize);
    SetLastErrorCode(result);
    if (result != KT_SUCCESS) return E_FAIL;
    j2k.SetField12(kJ2kFileOption);
    SetJ2KOptions(&j2k);

    if (settings.fileTypeFormat == kMetafileFormat) {
        // A metafile needs pixels of the toolkit's own.
        result = CreateBitmap(&bitmap, kMemoryToolkit, m_width, m_height, m_bitCount, kRowOrderBottomUp, palette,
                              kColorOrderBgr, nullptr, 0);
        SetLastErrorCode(result);
        if (result == KT_SUCCESS && PutBitmapRowCol(&bitmap, data, 0, 0, length) != length) SetLastErrorCode(0);
    } else {
        result = CreateBitmap(&bitmap, kMemoryCaller, m_width, m_height, m_bitCount, kRowOrderBottomUp, palette,
                              kColorOrderBgr, data, length);
        SetLastErrorCode(result);
    }
    // The member is tested and not result, because a short copy into a metafile bitmap is recorded
    // only in the member.
    if (m_lastErrorCode != KT_SUCCESS) return E_OUTOFMEMORY;

    result = SaveBitmap(GetCurrentName(), &bitmap, format, settings.savedBpp, qFactor, nullptr);
    SetLastErrorCode(result);
    if (result != KT_SUCCESS) {
        UpdateLastErrorText();
        if (settings.enableMessageBoxes == 1 && !m_filter->StopRequested()) ShowSaveErrorBox(MB_OK, IDOK);
        return STG_E_CANTSAVE;
    }
    FreeBitmap(&bitmap);
    return S_OK;
}

int CKVFrmKeep::ShowSaveErrorBox(UINT buttons, int dismissCommand) {
    wchar_t text[256];
    {
        // The lock covers just the copy. Held while the box is open, it would block every other
        // user of the error text until somebody answered.
        CAutoLock lock(&m_errorLock);
        wcscpy(text, m_lastErrorText);
    }
    return m_prompts.ShowMessageBox(UsableOwner(m_ownerWindow), text, L"KOVA Save Error", buttons, dismissCommand);
}

bool CKVFrmKeep::ComposeCallbackName(const wchar_t* returned, const wchar_t* baseName, wchar_t* name) {
    // The callback's name, completed from "FileName": its drive, directory
    // and extension where the callback gave none.
    PathParts given;
    PathParts base;
    SplitPath(returned, &given);
    SplitPath(baseName, &base);
    name[0] = L'\0';
    // With the base C:\cap\shot.bmp, a returned "one" becomes C:\cap\one.bmp. The chain ends at
    // the first part that does not fit, which leaves a partial path in name, so the caller must
    // not use it after false.
    return AppendBounded(name, kPathUnits, given.drive[0] ? given.drive : base.drive) &&
           AppendBounded(name, kPathUnits, given.directory[0] ? given.directory : base.directory) &&
           AppendBounded(name, kPathUnits, given.name) &&
           AppendBounded(name, kPathUnits, given.extension[0] ? given.extension : base.extension);
}

void CKVFrmKeep::UseOutputName(const wchar_t* name, bool multiPage) {
    // Cleared first, so that page data of an earlier file cannot be taken for that of the new
    // name; it is read again just for an existing file written in pages.
    m_fileInfo.Reset();
    m_fileExists = UseBaseName(name);
    if (m_fileExists && multiPage) FileInfo(GetCurrentName(), &m_fileInfo, GetFileInfoSize(), kFileInfoPages, nullptr);
}

// Asks about one existing file or page and makes the answer the policy. Replace with the box
// ticked stores SAVE_OPTION_OVERWRITE and a non-zero m_applyToAll, after which PlaceOnPage and
// PlaceInSequence no longer ask; without the tick the next existing file or page prompts again.
CKVFrmKeep::PromptOutcome CKVFrmKeep::PromptForPolicy(FrameSettings* frame, bool pageMode, LONG pageNumber) {
    const int answer = AskOverwrite(true, pageMode, pageNumber);
    // A prompt that Stop closed decides nothing: the frame ends unsaved.
    if (m_filter->StopRequested()) return PromptOutcome::ClosedByStop;
    const LONG policy = answer & ~kApplyToAll;
    // The escape key, or a prompt that could not be shown: this one frame
    // is skipped and the existing file kept; the policy stays as it was.
    if (!IsExistingFilePolicy(policy)) return PromptOutcome::Cancelled;
    m_applyToAll = answer & kApplyToAll;
    {
        CAutoLock lock(&m_settingsLock);
        // The object's settings are shared with the application's threads, hence the lock; the
        // frame's copy below belongs to this thread.
        m_settings.handleExistingFile = policy;
    }
    // The answer is this frame's policy too.
    frame->settings.handleExistingFile = policy;
    return PromptOutcome::Answered;
}

// Records the error, shows it if boxes are enabled, and returns a failure that ends the run,
// unlike S_FALSE, which drops just the frame.
HRESULT CKVFrmKeep::FailNameTooLong(const FrameSettings& frame) {
    SetLastErrorCode(KT_ERROR_FILENAME_TOO_LONG);
    UpdateLastErrorText();
    if (frame.settings.enableMessageBoxes == 1 && !m_filter->StopRequested()) ShowSaveErrorBox(MB_OK, IDOK);
    return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
}

void CKVFrmKeep::RecordSampleTimes(IMediaSample* sample) {
    if (!m_posPassThru) return;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    // Times that cannot be read leave the last known position in place.
    if (SUCCEEDED(sample->GetTime(&start, &stop))) m_posPassThru->SetTimes(start, stop);
}

// Lets the client choose the action and, for a save, the name. Returns S_OK, also with no callback
// or no name returned, or a failure when the name does not fit.
HRESULT CKVFrmKeep::AskCallback(FrameSettings* frame, LONG* action) {
    *action = FRAME_OPTION_SAVE;
    ComPtr<IKVFrmKeepUserCallback> callback = TakeCallback();
    if (!callback) return S_OK;
    const bool multiPage = frame->settings.MultiPageInForce();
    Bstr returned;  // freed whatever the action
    SaveCallbackFlagsConstants answered = FRAME_OPTION_SAVE;
    // The call's own result decides nothing: the action does.
    (void)callback->SaveOptionsProc(returned.ReleaseAndGetAddressOf(), &answered, GetCounter(),
                                    multiPage ? VARIANT_TRUE : VARIANT_FALSE);
    callback.Reset();
    *action = answered;
    if (!returned) return S_OK;

    HRESULT hr = S_OK;
    if (answered == FRAME_OPTION_SAVE) {
        wchar_t composed[kPathUnits];
        if (wcslen(returned.Get()) < kPathUnits && ComposeCallbackName(returned.Get(), frame->baseName, composed)) {
            // The frame's name, and the base its next numbered name comes from.
            wmemcpy(frame->baseName, composed, kPathUnits);
            UseOutputName(composed, multiPage);
            // The new name has not been written to yet, so PlaceInSequence must not replace it
            // with a numbered one.
            m_currentNameUsed = false;
        } else {
            hr = FailNameTooLong(*frame);
        }
    }
    return hr;
}

// The count advances for each skip, but the name stays when the client asked to keep it or when
// the frames share one file.
void CKVFrmKeep::SkipFrame(const FrameSettings& frame, LONG action) {
    if (action != FRAME_OPTION_SKIP_AND_KEEP_NAME && !frame.settings.MultiPageInForce()) MoveToNextFileName(frame);
    ++m_frameCount;
}

HRESULT CKVFrmKeep::PlaceOnPage(FrameSettings* frame) {
    // A reference, not a copy: PromptForPolicy changes frame->settings, and the policy read
    // further down must be the one just answered.
    const WriterSettings& settings = frame->settings;
    const LONG pages = m_fileInfo.GetTotalPages();
    // m_frameCount is zero-based and pages are numbered from 1. In a file of 3 pages, count 1
    // meets page 2, while count 3 is past the end and is appended.
    const bool existingPage = m_fileExists && m_frameCount < pages;
    if (existingPage && settings.promptToOverWrite && m_applyToAll == 0) {
        switch (PromptForPolicy(frame, true, m_frameCount + 1)) {
        case PromptOutcome::ClosedByStop:
            return S_FALSE;
        case PromptOutcome::Cancelled:
            ++m_frameCount;  // as a skipped page: the existing one is kept
            return S_FALSE;
        case PromptOutcome::Answered:
            break;
        }
    }
    DWORD flags = 0;
    LONG page = kAppendPage;
    const LONG policy = settings.handleExistingFile;
    if (policy == SAVE_OPTION_OVERWRITE && m_frameCount < pages) {
        flags = kSaveReplacePage;
        page = m_frameCount + 1;
    } else if (policy == SAVE_OPTION_SKIP && existingPage) {
        ++m_frameCount;  // the existing page is kept
        return S_FALSE;
    }
    if (settings.enableLoopMultiPageFile) flags |= kSaveLoop;
    m_saveOptions.SetFlags(flags);
    m_saveOptions.SetPageNumber(page);
    return S_OK;
}

HRESULT CKVFrmKeep::FindFreeNumberedName(const FrameSettings& frame) {
    // An existing file is never written over under this policy.
    NameState state;
    do {
        state = MakeNextFileName(frame, frame.baseName, true);
    } while (state == NameState::Exists);
    // m_fileExists was set for the name that was taken, so it is cleared for the free one. With
    // the next two numbered names taken, the loop passes both and ends at the third.
    if (state == NameState::Free) {
        m_fileExists = false;
        return S_OK;
    }
    // Out of numbers the frame is dropped; a name too long fails it.
    return CounterExhausted() ? S_FALSE : FailNameTooLong(frame);
}

HRESULT CKVFrmKeep::PlaceInSequence(FrameSettings* frame) {
    // The name the last frame went to, when no next one could be made.
    if (m_currentNameUsed) {
        if (!Compose(frame->baseName, frame->extension, true, true)) {
            return CounterExhausted() ? S_FALSE : FailNameTooLong(*frame);
        }
        m_currentNameUsed = false;
    }
    // Asked for each frame just before it is saved, since files may appear or go between frames.
    m_fileExists = FileExists(GetCurrentName());
    if (!m_fileExists) return S_OK;
    if (frame->settings.promptToOverWrite && m_applyToAll == 0 &&
        PromptForPolicy(frame, false, 0) != PromptOutcome::Answered) {
        return S_FALSE;  // nothing advances: the next frame asks again
    }
    // Read after the prompt, so that a fresh answer counts for this frame. With the skip policy
    // neither name nor count moves, and the next frame meets the same name.
    switch (frame->settings.handleExistingFile) {
    case SAVE_OPTION_SKIP:
        return S_FALSE;
    case SAVE_OPTION_USE_NEXT_NAME:
        return FindFreeNumberedName(*frame);
    default:
        return S_OK;  // written over
    }
}

// Takes one sample through the client's callback, the placing and the save, in that order, under
// the receive lock held by the pin. A frame dropped on purpose returns S_OK; a failure makes the
// pin abort the stream. Name and count advance after the save, so a failed frame moves neither.
HRESULT CKVFrmKeep::ProcessSample(IMediaSample* sample) {
    LONG length = sample->GetActualDataLength();
    if (length <= 0) return S_OK;
    // A sample may report more than one image: with an image size of 921,600, one of 921,664 bytes
    // is cut to 921,600.
    if (length > m_imageSize) length = m_imageSize;
    RecordSampleTimes(sample);

    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    if (m_filter->StopRequested()) {
        OutputDebugStringW(L"The condition achieved ");
        return S_OK;
    }
    if (!m_writingActive) return S_OK;

    // The settings of this frame, read at once: an application may change
    // them meanwhile, and the frame is placed, saved and named by these.
    FrameSettings frame;
    CurrentFrameSettings(&frame);
    const bool multiPage = frame.settings.MultiPageInForce();

    LONG action = FRAME_OPTION_SAVE;
    hr = AskCallback(&frame, &action);
    if (hr != S_OK) return hr;
    // Resets what the last frame left, such as a replace flag. It must come before PlaceOnPage,
    // whose flags and page number it would wipe out.
    GetDefaultSaveFileOption(&m_saveOptions, kDefaultSaveOptionSize);
    if (action != FRAME_OPTION_SAVE) {
        SkipFrame(frame, action);
        return S_OK;
    }

    hr = multiPage ? PlaceOnPage(&frame) : PlaceInSequence(&frame);
    // S_FALSE must not reach the upstream filter, which takes it from Receive as a request to send
    // no more samples.
    if (hr == S_FALSE) return S_OK;
    if (FAILED(hr)) return hr;

    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    // A sample without a stop time answers with a success code other than S_OK, so the test is
    // exact; such a frame gets a duration of 0.
    if (sample->GetTime(&start, &stop) != S_OK) stop = start;
    hr = SaveFrame(frame, data, length, stop - start);
    if (FAILED(hr)) return hr;

    if (!multiPage) MoveToNextFileName(frame);
    ++m_frameCount;
    return S_OK;
}
