// CKVFrmKeep, the sequence: begun at Run, ended at Stop, with the toolkit's directory current in between.
#include <climits>
#include <cwchar>

#include "filter/KVFrmKeep.h"
#include "filter/KVFrmKeepFilter.h"
#include "filter/KVFrmKeepInputPin.h"
#include "filter/MuxPosPassThru.h"

namespace {

// Directories compare without regard to case or a trailing separator.
bool SameDirectory(const wchar_t* a, const wchar_t* b) {
    size_t la = wcslen(a);
    size_t lb = wcslen(b);
    while (la > 0 && (a[la - 1] == L'\\' || a[la - 1] == L'/')) --la;
    while (lb > 0 && (b[lb - 1] == L'\\' || b[lb - 1] == L'/')) --lb;
    return la == lb && _wcsnicmp(a, b, la) == 0;
}

}  // namespace

bool CKVFrmKeep::ComputeFrameSize(const BITMAPINFOHEADER& header, LONG* size) {
    *size = 0;
    // No bits, no rows or a height without a magnitude: nothing to save.
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == LONG_MIN || header.biBitCount == 0) {
        return false;
    }
    const long long height = header.biHeight < 0 ? -static_cast<long long>(header.biHeight) : header.biHeight;
    const long long stride = ((static_cast<long long>(header.biBitCount) * header.biWidth + 31) / 8) & ~3LL;
    const long long bytes = stride * height;
    if (bytes <= 0 || bytes > 0x7FFFFFFFLL) return false;
    *size = static_cast<LONG>(bytes);
    return true;
}

void CKVFrmKeep::SetConnectionGeometry(const VIDEOINFOHEADER& format, const RGBQUAD* palette, ULONG paletteEntries) {
    m_avgTimePerFrame = format.AvgTimePerFrame;
    m_width = format.bmiHeader.biWidth;
    m_height = format.bmiHeader.biHeight < 0 ? -format.bmiHeader.biHeight : format.bmiHeader.biHeight;
    m_bitCount = format.bmiHeader.biBitCount;
    m_hasPalette = palette != nullptr;
    ZeroMemory(m_palette, sizeof(m_palette));
    if (palette) {
        if (paletteEntries > 256) paletteEntries = 256;
        memcpy(m_palette, palette, paletteEntries * sizeof(RGBQUAD));
    }
}

void CKVFrmKeep::ChangeToToolkitDirectory() {
    wchar_t toolkit[kPathUnits];
    GetToolkitModuleDirectory(toolkit, kPathUnits);
    wchar_t current[kPathUnits];
    const DWORD length = GetCurrentDirectoryW(kPathUnits, current);
    if (length == 0 || length >= kPathUnits) return;
    if (SameDirectory(toolkit, current)) return;
    // Only the directory from before the first Run is the one to restore.
    if (m_directoryChanged) return;
    wcscpy(m_savedDirectory, current);
    if (toolkit[0] != L'\0' && SetCurrentDirectoryW(toolkit)) m_directoryChanged = true;
}

void CKVFrmKeep::RestoreCurrentDirectory() {
    if (!m_directoryChanged) return;
    // A directory that has gone since Run cannot be made current again.
    (void)SetCurrentDirectoryW(m_savedDirectory);
    m_directoryChanged = false;
}

void CKVFrmKeep::BeginSequence() {
    m_applyToAll = 0;
    ResetCounter();
    m_frameCount = 0;
    m_currentNameUsed = false;

    // The connection cannot change until Stop ends the sequence.
    LONG imageSize = 0;
    CMediaType connection;
    if (m_pin->ConnectionMediaType(&connection) == S_OK && connection.FormatLength() >= sizeof(VIDEOINFOHEADER)) {
        const VIDEOINFOHEADER* format = reinterpret_cast<const VIDEOINFOHEADER*>(connection.Format());
        (void)ComputeFrameSize(format->bmiHeader, &imageSize);  // an unusable geometry leaves 0
    }
    m_imageSize = imageSize;

    // "FileName" and the multi-page choice as one set; writing becomes
    // active last, so a frame that sees it finds the sequence ready.
    CAutoLock lock(&m_settingsLock);
    UseOutputName(GetBaseName(), m_settings.MultiPageInForce());
    m_writingActive = true;
}

HRESULT CKVFrmKeep::StartSequence() {
    ChangeToToolkitDirectory();
    // A sequence that a Pause interrupted goes on with its current name,
    // counter and page count: starting it again would write over its first
    // file and look at files the streaming thread may be writing.
    if (!m_writingActive) BeginSequence();
    return S_OK;
}

void CKVFrmKeep::WaitForFrameInProgress() { CAutoLock wait(&m_receiveLock); }

HRESULT CKVFrmKeep::EndSequence() {
    CAutoLock lock(&m_receiveLock);
    m_writingActive = false;
    ResetEvent(m_filter->RunEvent());
    if (m_posPassThru) m_posPassThru->ResetTimes();
    RestoreCurrentDirectory();
    return S_OK;
}

void CKVFrmKeep::StopSequence() {
    if (m_writingActive) {
        m_writingActive = false;
        ResetCounter();
        m_frameCount = 0;
        m_applyToAll = 0;
    }
    RestoreCurrentDirectory();
}
