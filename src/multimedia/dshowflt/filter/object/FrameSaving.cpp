// CKVFrmKeep, the save of one frame: the frame as a toolkit bitmap, written to the current name; the error box.
#include <cwchar>

#include "filter/FormatIds.h"
#include "filter/KVFrmKeep.h"
#include "filter/KVFrmKeepFilter.h"

namespace {

constexpr UINT kJ2kOptionSize = 152;
constexpr LONG kJ2kFileOption = 3;

}  // namespace

// Fills one FrameSettings and hands it on, so the whole save, retries included, works from the
// same set.
HRESULT CKVFrmKeep::SaveFrame(BYTE* data, LONG length, LONGLONG duration) {
    FrameSettings frame;
    CurrentFrameSettings(&frame);
    return SaveFrame(frame, data, length, duration);
}

// Returns S_OK once the frame is written or the user chose Ignore, E_OUTOFMEMORY when the bitmap
// could not be prepared and STG_E_CANTSAVE when the write failed. Only the multi-page branch uses
// duration.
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
        // Duration counts units of 100 ns, the delay milliseconds: 400000 / 10000 gives 40.
        bitmap.SetDelay(static_cast<LONG>(duration / 10000));
        // Only Retry comes round again, with the same bitmap; the other outcomes return.
        for (;;) {
            result = SaveBitmap(GetCurrentName(), &bitmap, format, settings.savedBpp, qFactor, &m_saveOptions);
            SetLastErrorCode(result);
            if (result == KT_SUCCESS) {
                (void)FreeBitmap(&bitmap);  // the page is written
                return S_OK;
            }
            UpdateLastErrorText();
            // Without a box the answer stays Abort, so the save ends with STG_E_CANTSAVE instead
            // of looping.
            int answer = IDABORT;
            if (settings.enableMessageBoxes == 1 && !m_filter->StopRequested()) {
                answer = ShowSaveErrorBox(MB_ABORTRETRYIGNORE, IDABORT);
            }
            if (answer == IDRETRY) continue;
            (void)FreeBitmap(&bitmap);  // the save's outcome is the answer
            // Ignore reports success for a page that was not written; the recorded error code
            // still tells of the failure.
            return answer == IDIGNORE ? S_OK : STG_E_CANTSAVE;
        }
    }

    CFILEJ2KOPTIONS j2k(this);
    int result = GetDefaultJ2KOptions(&j2k, kJ2kOptionSize);
    SetLastErrorCode(result);
    if (result != KT_SUCCESS) return E_FAIL;
    j2k.SetField12(kJ2kFileOption);
    (void)SetJ2KOptions(&j2k);  // formats other than JPEG 2000 do not use them

    if (settings.fileTypeFormat == kFormatMetafile) {
        // A metafile needs pixels of the toolkit's own.
        result = CreateBitmap(&bitmap, kMemoryToolkit, m_width, m_height, m_bitCount, kRowOrderBottomUp, palette,
                              kColorOrderBgr, nullptr, 0);
        SetLastErrorCode(result);
        // A short copy is recorded as 0, a failure: UpdateLastErrorText takes only codes from 1 up
        // as success.
        if (result == KT_SUCCESS && PutBitmapRowCol(&bitmap, data, 0, 0, length) != length) SetLastErrorCode(0);
    } else {
        result = CreateBitmap(&bitmap, kMemoryCaller, m_width, m_height, m_bitCount, kRowOrderBottomUp, palette,
                              kColorOrderBgr, data, length);
        SetLastErrorCode(result);
    }
    // Tests the member because a short copy leaves result at KT_SUCCESS.
    if (m_lastErrorCode != KT_SUCCESS) return E_OUTOFMEMORY;

    result = SaveBitmap(GetCurrentName(), &bitmap, format, settings.savedBpp, qFactor, nullptr);
    SetLastErrorCode(result);
    if (result != KT_SUCCESS) {
        UpdateLastErrorText();
        // This box offers no retry: the save fails whatever it returns.
        if (settings.enableMessageBoxes == 1 && !m_filter->StopRequested()) (void)ShowSaveErrorBox(MB_OK, IDOK);
        return STG_E_CANTSAVE;
    }
    (void)FreeBitmap(&bitmap);  // the file is written
    return S_OK;
}

int CKVFrmKeep::ShowSaveErrorBox(UINT buttons, int dismissCommand) {
    wchar_t text[256];
    {
        // The lock covers only the copy, so other threads can record errors while the box is open.
        CAutoLock lock(&m_errorLock);
        wcscpy(text, m_lastErrorText);
    }
    return m_prompts.ShowMessageBox(DialogOwner(), text, L"KOVA Save Error", buttons, dismissCommand);
}
