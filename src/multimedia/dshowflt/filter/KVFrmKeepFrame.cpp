// The road of one frame: the client's callback, the existing-file policy
// with its prompt, the page of a multi-page file, the save through the
// toolkit, and the next output name.
#include <cwchar>

#include "filter/KVFrmKeep.h"
#include "filter/KVFrmKeepFilter.h"
#include "filter/ModuleInstance.h"
#include "filter/MuxPosPassThru.h"
#include "resource.h"

namespace {

constexpr LONG kApplyToAll = SAVE_OPTION_APPLYTOALL;
constexpr UINT kDefaultSaveOptionSize = 1905;
constexpr UINT kJ2kOptionSize = 152;
constexpr LONG kJ2kFileOption = 3;
constexpr ULONG kMetafileFormat = 116;
constexpr LONG kAppendPage = 2;

// What the "Save options" prompt is asked and shows.
struct PromptRequest {
    bool pageMode;
    bool nextNameAllowed;
    LONG applyToAll;
    LONG pageNumber;
    LONG lastAnswer;
    wchar_t name[256];
    CPromptWindows* prompts;
};

// Puts the buttons in tab order, the first after the question text.
void OrderButtons(HWND dialog, int first, int second, int third) {
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    SetWindowPos(GetDlgItem(dialog, first), GetDlgItem(dialog, IDC_SAVE_QUESTION), 0, 0, 0, 0, flags);
    SetWindowPos(GetDlgItem(dialog, second), GetDlgItem(dialog, first), 0, 0, 0, 0, flags);
    SetWindowPos(GetDlgItem(dialog, third), GetDlgItem(dialog, second), 0, 0, 0, 0, flags);
    SetFocus(GetDlgItem(dialog, first));
}

void InitPrompt(HWND dialog, const PromptRequest* request) {
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(request));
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
    if (request->prompts) request->prompts->OpenedDialog(dialog, IDCANCEL);
}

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
    if (IsDlgButtonChecked(dialog, IDC_SAVE_APPLY_TO_ALL) == BST_CHECKED) answer |= kApplyToAll;
    EndDialog(dialog, answer);
    return TRUE;
}

HWND UsableOwner(HWND window) { return (window && IsWindow(window)) ? window : nullptr; }

}  // namespace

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
        const INT_PTR shown = DialogBoxParamW(g_moduleInstance, MAKEINTRESOURCEW(IDD_SAVE_OPTIONS),
                                              UsableOwner(m_ownerWindow), OverwriteDialogProc,
                                              reinterpret_cast<LPARAM>(&request));
        m_prompts.Closed();
        // A prompt that cannot be shown counts as dismissed.
        answer = shown == -1 ? 0 : static_cast<int>(shown);
    }
    // A prompt that Stop closed, or never opened, was not answered.
    if (!m_filter->StopRequested()) m_lastPromptAnswer = answer & ~kApplyToAll;
    return answer;
}

CKVFrmKeep::FrameSettings CKVFrmKeep::CurrentFrameSettings() {
    return FrameSettings{m_settings, SelectedSaveFormat(), SelectedExtension()};
}

NameState CKVFrmKeep::MakeNextFileName(const FrameSettings& frame, const wchar_t* base, bool compose) {
    return Generate(base, frame.extension, compose, !frame.settings.MultiPageInForce());
}

void CKVFrmKeep::MoveToNextFileName(const FrameSettings& frame, const wchar_t* base) {
    // Whether that file exists is asked when the next frame comes: asking
    // here too would cost a second lookup per frame.
    Compose(base, frame.extension, true, !frame.settings.MultiPageInForce());
}

HRESULT CKVFrmKeep::SaveFrame(BYTE* data, LONG length, LONGLONG duration) {
    return SaveFrame(CurrentFrameSettings(), data, length, duration);
}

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
        bitmap.SetDelay(static_cast<LONG>(duration / 10000));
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
        CAutoLock lock(&m_errorLock);
        wcscpy(text, m_lastErrorText);
    }
    return m_prompts.ShowMessageBox(UsableOwner(m_ownerWindow), text, L"KOVA Save Error", buttons, dismissCommand);
}

bool CKVFrmKeep::ComposeCallbackName(const wchar_t* returned, wchar_t* name) {
    // The callback's name, completed from "FileName": its drive, directory
    // and extension where the callback gave none.
    PathParts given;
    PathParts base;
    SplitPath(returned, &given);
    SplitPath(GetBaseName(), &base);
    name[0] = L'\0';
    return AppendBounded(name, kPathUnits, given.drive[0] ? given.drive : base.drive) &&
           AppendBounded(name, kPathUnits, given.directory[0] ? given.directory : base.directory) &&
           AppendBounded(name, kPathUnits, given.name) &&
           AppendBounded(name, kPathUnits, given.extension[0] ? given.extension : base.extension);
}

void CKVFrmKeep::UseOutputName(const wchar_t* name, bool multiPage) {
    m_fileInfo.Reset();
    m_fileExists = UseBaseName(name);
    if (m_fileExists && multiPage) FileInfo(GetCurrentName(), &m_fileInfo, GetFileInfoSize(), kFileInfoPages, nullptr);
}

bool CKVFrmKeep::PromptForPolicy(FrameSettings* frame, bool pageMode, LONG pageNumber) {
    const int answer = AskOverwrite(true, pageMode, pageNumber);
    // A prompt that Stop closed decides nothing: the frame ends unsaved.
    if (m_filter->StopRequested()) return false;
    m_applyToAll = answer & kApplyToAll;
    m_settings.handleExistingFile = answer & ~kApplyToAll;
    // The answer is this frame's policy too.
    frame->settings.handleExistingFile = answer & ~kApplyToAll;
    return true;
}

HRESULT CKVFrmKeep::ProcessSample(IMediaSample* sample) {
    LONG length = sample->GetActualDataLength();
    if (length <= 0) return S_OK;
    if (length > m_imageSize) length = m_imageSize;

    if (m_posPassThru) {
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        if (SUCCEEDED(sample->GetTime(&start, &stop))) m_posPassThru->SetTimes(start, stop);
    }

    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    if (m_filter->StopRequested()) {
        OutputDebugStringW(L"The condition achieved ");
        return S_OK;
    }
    if (!m_writingActive) return S_OK;

    // The settings of this frame, read once: an application may change
    // them meanwhile, and the frame is placed, saved and named by these.
    FrameSettings frame = CurrentFrameSettings();
    const WriterSettings& settings = frame.settings;
    const bool multiPage = settings.MultiPageInForce();
    wchar_t name[kPathUnits];
    wcscpy(name, GetBaseName());

    LONG action = FRAME_OPTION_SAVE;
    if (IKVFrmKeepUserCallback* callback = TakeCallback()) {
        BSTR returned = nullptr;
        SaveCallbackFlagsConstants answered = FRAME_OPTION_SAVE;
        callback->SaveOptionsProc(&returned, &answered, GetCounter(), multiPage ? VARIANT_TRUE : VARIANT_FALSE);
        callback->Release();
        action = answered;
        if (returned) {
            bool fits = true;
            if (action == FRAME_OPTION_SAVE) {
                wchar_t composed[kPathUnits];
                fits = wcslen(returned) < kPathUnits && ComposeCallbackName(returned, composed);
                if (fits) {
                    wcscpy(name, composed);
                    UseOutputName(name, multiPage);
                }
            }
            SysFreeString(returned);
            // A name that does not fit the path buffers drops the frame.
            if (!fits) return S_OK;
        }
    }

    GetDefaultSaveFileOption(&m_saveOptions, kDefaultSaveOptionSize);

    if (action != FRAME_OPTION_SAVE) {
        if (action != FRAME_OPTION_SKIP_AND_KEEP_NAME && !multiPage) {
            MoveToNextFileName(frame, name);
        }
        ++m_frameCount;
        return S_OK;
    }

    if (multiPage) {
        const LONG pages = m_fileInfo.GetTotalPages();
        if (m_fileExists && settings.promptToOverWrite && m_applyToAll == 0 && m_frameCount < pages) {
            if (!PromptForPolicy(&frame, true, m_frameCount + 1)) return S_OK;
        }
        DWORD flags = 0;
        LONG page = kAppendPage;
        const LONG policy = settings.handleExistingFile;
        if (policy == SAVE_OPTION_OVERWRITE && m_frameCount < pages) {
            flags = kSaveReplacePage;
            page = m_frameCount + 1;
        } else if (policy == SAVE_OPTION_SKIP && m_fileExists && m_frameCount < pages) {
            ++m_frameCount;  // the existing page is kept
            return S_OK;
        }
        if (settings.enableLoopMultiPageFile) flags |= kSaveLoop;
        m_saveOptions.SetFlags(flags);
        m_saveOptions.SetPageNumber(page);
    } else {
        m_fileExists = FileExists(GetCurrentName());
        if (m_fileExists) {
            if (settings.promptToOverWrite && m_applyToAll == 0 && !PromptForPolicy(&frame, false, 0)) return S_OK;
            const LONG policy = settings.handleExistingFile;
            if (policy == SAVE_OPTION_SKIP) return S_OK;
            if (policy == SAVE_OPTION_USE_NEXT_NAME) {
                // An existing file is never written over under this policy:
                // when no free numbered name can be made, the frame is dropped.
                NameState state;
                do {
                    state = MakeNextFileName(frame, name, true);
                } while (state == NameState::Exists);
                if (state == NameState::NotComposed) return S_OK;
                m_fileExists = false;
            }
        }
    }

    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    if (sample->GetTime(&start, &stop) != S_OK) stop = start;
    hr = SaveFrame(frame, data, length, stop - start);
    if (FAILED(hr)) return hr;

    if (!multiPage) MoveToNextFileName(frame, name);
    ++m_frameCount;
    return S_OK;
}
