// CKVFrmKeep, the road of one frame: the callback, the existing-file policy and its prompt, the page, the next name.
#include <cwchar>

#include <comsupport/Bstr.h>

#include "filter/KVFrmKeep.h"
#include "filter/KVFrmKeepFilter.h"
#include "filter/MuxPosPassThru.h"
#include "filter/SaveOptionsDialog.h"

using comsupport::Bstr;
using comsupport::ComPtr;

namespace {

constexpr LONG kApplyToAll = SAVE_OPTION_APPLYTOALL;
constexpr UINT kDefaultSaveOptionSize = 1905;
constexpr LONG kAppendPage = 2;

}  // namespace

HRESULT CKVFrmKeep::ProcessSample(IMediaSample* sample) {
    LONG length = sample->GetActualDataLength();
    if (length <= 0) return S_OK;
    if (length > m_imageSize) length = m_imageSize;
    // A sample never hands on more than its buffer holds, whatever length
    // it claims.
    const LONG room = sample->GetSize();
    if (room > 0 && length > room) length = room;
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
    // Defaults a toolkit cannot give leave the options as the last frame had them.
    (void)GetDefaultSaveFileOption(&m_saveOptions, kDefaultSaveOptionSize);
    if (action != FRAME_OPTION_SAVE) {
        SkipFrame(frame, action);
        return S_OK;
    }

    hr = multiPage ? PlaceOnPage(&frame) : PlaceInSequence(&frame);
    if (hr == S_FALSE) return S_OK;
    if (FAILED(hr)) return hr;

    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    if (sample->GetTime(&start, &stop) != S_OK) stop = start;
    hr = SaveFrame(frame, data, length, stop - start);
    if (FAILED(hr)) return hr;

    if (!multiPage) MoveToNextFileName(frame);
    ++m_frameCount;
    return S_OK;
}

void CKVFrmKeep::CurrentFrameSettings(FrameSettings* frame) {
    CAutoLock lock(&m_settingsLock);
    frame->settings = m_settings;
    frame->format = SelectedSaveFormat();
    frame->extension = SelectedExtension();
    wmemcpy(frame->baseName, GetBaseName(), kPathUnits);
}

void CKVFrmKeep::RecordSampleTimes(IMediaSample* sample) {
    if (!m_posPassThru) return;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    if (SUCCEEDED(sample->GetTime(&start, &stop))) m_posPassThru->SetTimes(start, stop);
}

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
            m_currentNameUsed = false;
        } else {
            hr = FailNameTooLong(*frame);
        }
    }
    return hr;
}

bool CKVFrmKeep::ComposeCallbackName(const wchar_t* returned, const wchar_t* baseName, wchar_t* name) {
    // The callback's name, completed from "FileName": its drive, directory
    // and extension where the callback gave none.
    PathParts given;
    PathParts base;
    SplitPath(returned, &given);
    SplitPath(baseName, &base);
    name[0] = L'\0';
    return AppendBounded(name, kPathUnits, given.drive[0] ? given.drive : base.drive) &&
           AppendBounded(name, kPathUnits, given.directory[0] ? given.directory : base.directory) &&
           AppendBounded(name, kPathUnits, given.name) &&
           AppendBounded(name, kPathUnits, given.extension[0] ? given.extension : base.extension);
}

void CKVFrmKeep::UseOutputName(const wchar_t* name, bool multiPage) {
    m_fileInfo.Reset();
    m_fileExists = UseBaseName(name);
    // A file whose pages cannot be counted counts as having none.
    if (m_fileExists && multiPage) {
        (void)FileInfo(GetCurrentName(), &m_fileInfo, GetFileInfoSize(), kFileInfoPages, nullptr);
    }
}

void CKVFrmKeep::SkipFrame(const FrameSettings& frame, LONG action) {
    if (action != FRAME_OPTION_SKIP_AND_KEEP_NAME && !frame.settings.MultiPageInForce()) MoveToNextFileName(frame);
    ++m_frameCount;
}

HRESULT CKVFrmKeep::PlaceOnPage(FrameSettings* frame) {
    const WriterSettings& settings = frame->settings;
    const LONG pages = m_fileInfo.GetTotalPages();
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

HRESULT CKVFrmKeep::PlaceInSequence(FrameSettings* frame) {
    // The name the last frame went to, when no next one could be made.
    if (m_currentNameUsed) {
        if (!Compose(frame->baseName, frame->extension, true, true)) {
            return CounterExhausted() ? S_FALSE : FailNameTooLong(*frame);
        }
        m_currentNameUsed = false;
    }
    m_fileExists = CFileNameGenerator::FileExists(GetCurrentName());
    if (!m_fileExists) return S_OK;
    if (frame->settings.promptToOverWrite && m_applyToAll == 0 &&
        PromptForPolicy(frame, false, 0) != PromptOutcome::Answered) {
        return S_FALSE;  // nothing advances: the next frame asks again
    }
    switch (frame->settings.handleExistingFile) {
    case SAVE_OPTION_SKIP:
        return S_FALSE;
    case SAVE_OPTION_USE_NEXT_NAME:
        return FindFreeNumberedName(*frame);
    default:
        return S_OK;  // written over
    }
}

HRESULT CKVFrmKeep::FindFreeNumberedName(const FrameSettings& frame) {
    // An existing file is never written over under this policy.
    // A Stop ends the search (the frame then ends unsaved): in a folder
    // that cannot be read every name is taken.
    NameState state;
    do {
        if (m_filter->StopRequested()) return S_FALSE;
        state = MakeNextFileName(frame, frame.baseName, true);
    } while (state == NameState::Exists);
    if (state == NameState::Free) {
        m_fileExists = false;
        return S_OK;
    }
    // Out of numbers the frame is dropped; a name too long fails it.
    return CounterExhausted() ? S_FALSE : FailNameTooLong(frame);
}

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
        m_settings.handleExistingFile = policy;
    }
    // The answer is this frame's policy too.
    frame->settings.handleExistingFile = policy;
    return PromptOutcome::Answered;
}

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
        request.name[255] = L'\0';
        request.prompts = &m_prompts;
        const INT_PTR shown = ShowSaveOptionsDialog(DialogOwner(), request);
        m_prompts.Closed();
        // A prompt that cannot be shown counts as dismissed.
        answer = shown == -1 ? 0 : static_cast<int>(shown);
    }
    // A prompt that Stop closed, that could not be shown or that was
    // dismissed was not answered.
    if (!m_filter->StopRequested() && (answer & ~kApplyToAll) != 0) m_lastPromptAnswer = answer & ~kApplyToAll;
    return answer;
}

HRESULT CKVFrmKeep::FailNameTooLong(const FrameSettings& frame) {
    SetLastErrorCode(KT_ERROR_FILENAME_TOO_LONG);
    UpdateLastErrorText();
    if (frame.settings.enableMessageBoxes == 1 && !m_filter->StopRequested()) (void)ShowSaveErrorBox(MB_OK, IDOK);
    return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
}

NameState CKVFrmKeep::MakeNextFileName(const FrameSettings& frame, const wchar_t* base, bool compose) {
    return Generate(base, frame.extension, compose, !frame.settings.MultiPageInForce());
}

void CKVFrmKeep::MoveToNextFileName(const FrameSettings& frame) {
    // Whether that file exists is asked when the next frame comes: asking
    // here too would cost a second lookup per frame.
    m_currentNameUsed = !Compose(frame.baseName, frame.extension, true, true);
}
