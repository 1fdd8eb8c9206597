// The filter object: one aggregatable COM object that owns the DirectShow
// filter and its pin, the writer settings, the output names and the state
// of the frame road, and answers every interface request of the filter.
#pragma once

#include <atomic>
#include <memory>

#include <dshowbase/BaseClasses.h>

#include <comsupport/ComPtr.h>
#include <comsupport/Handle.h>

#include "common/FilterDispatchImpl.h"
#include "common/IKMAVBase.h"
#include "filter/FileNameGenerator.h"
#include "filter/FormatCatalogue.h"
#include "filter/PromptWindows.h"
#include "filter/WriterSettings.h"
#include "persistence/KDAVCmnImp.h"
#include "toolkit/Loader.h"
#include "toolkit/StructureHolders.h"

class CKVFrmKeepFilter;
class CKVFrmKeepInputPin;
class CMuxPosPassThru;

class CKVFrmKeep : public CUnknown,
                   public IFileSinkFilter,
                   public ISpecifyPropertyPages,
                   public IKMAVBase,
                   public CPersistStream,
                   public CFilterDispatchImpl<IKVFrmKeep, &IID_IKVFrmKeep>,
                   public CKDAVCmnImp,
                   public CLoader,
                   public CFileNameGenerator,
                   private IFormatModuleProbe {
    friend class CKVFrmKeepFilter;
    friend class CKVFrmKeepInputPin;

public:
    static CUnknown* WINAPI CreateInstance(IUnknown* outer, HRESULT* result);
    ~CKVFrmKeep() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IFileSinkFilter
    STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;

    // IKMAVBase
    STDMETHODIMP GetDisplayName(BSTR* name) override;

    // IPersist of the stream persistence part
    STDMETHODIMP GetClassID(CLSID* clsid) override;

    // IKVFrmKeep1
    STDMETHODIMP get_InputPinStreamingState(VARIANT_BOOL* value) override;
    STDMETHODIMP get_FileName(BSTR* value) override;
    STDMETHODIMP put_FileName(BSTR value) override;
    STDMETHODIMP get_SupportedFileTypesCount(long* value) override;
    STDMETHODIMP get_InfoFileTypeString(long index, BSTR* value) override;
    STDMETHODIMP get_InfoFileTypeFormat(long index, FileTypeConstants* value) override;
    STDMETHODIMP get_InfoFileTypeBpp(long index, long* value) override;
    STDMETHODIMP get_InfoFileTypeExt(long index, BSTR* value) override;
    STDMETHODIMP get_InfoFileTypeFlags(long index, long* value) override;
    STDMETHODIMP get_InfoFileSubTypesCount(long index, long* value) override;
    STDMETHODIMP get_InfoFileSubTypeString(long index, long subIndex, BSTR* value) override;
    STDMETHODIMP get_InfoFileSubTypeFormat(long index, long subIndex, long* value) override;
    STDMETHODIMP get_InfoFileSubTypeFlags(long index, long subIndex, long* value) override;
    STDMETHODIMP get_FileTypeIndex(long* value) override;
    STDMETHODIMP put_FileTypeIndex(long value) override;
    STDMETHODIMP get_FileTypeFormat(FileTypeConstants* value) override;
    STDMETHODIMP put_FileTypeFormat(FileTypeConstants value) override;
    STDMETHODIMP get_FileSubTypeIndex(long* value) override;
    STDMETHODIMP put_FileSubTypeIndex(long value) override;
    STDMETHODIMP get_SaveMultipage(VARIANT_BOOL* value) override;
    STDMETHODIMP put_SaveMultipage(VARIANT_BOOL value) override;
    STDMETHODIMP get_IsQFactorSupported(VARIANT_BOOL* value) override;
    STDMETHODIMP get_QFactor(long* value) override;
    STDMETHODIMP put_QFactor(long value) override;
    STDMETHODIMP get_BitsPerPixel(long* value) override;
    STDMETHODIMP put_BitsPerPixel(long value) override;
    STDMETHODIMP get_IsMultipageSupported(VARIANT_BOOL* value) override;
    STDMETHODIMP get_NumberingDigits(long* value) override;
    STDMETHODIMP put_NumberingDigits(long value) override;
    STDMETHODIMP get_PromptOverwrite(VARIANT_BOOL* value) override;
    STDMETHODIMP put_PromptOverwrite(VARIANT_BOOL value) override;
    STDMETHODIMP get_HandleExistingFile(FileSaveOptions* value) override;
    STDMETHODIMP put_HandleExistingFile(FileSaveOptions value) override;
    STDMETHODIMP get_UseTempFileName(VARIANT_BOOL* value) override;
    STDMETHODIMP put_UseTempFileName(VARIANT_BOOL value) override;
    STDMETHODIMP get_LastErrorCode(long* value) override;
    STDMETHODIMP get_LastErrorString(BSTR* value) override;
    STDMETHODIMP put_DialogParentWnd(long value) override;
    STDMETHODIMP get_DialogParentWnd(long* value) override;
    STDMETHODIMP ResetErrorCode() override;
    STDMETHODIMP get_EnableMessageBoxes(VARIANT_BOOL* value) override;
    STDMETHODIMP put_EnableMessageBoxes(VARIANT_BOOL value) override;
    STDMETHODIMP put_SaveOptionsCallback(IKVFrmKeepUserCallback* value) override;
    // IKVFrmKeep
    STDMETHODIMP get_LoopOnMultipage(VARIANT_BOOL* value) override;
    STDMETHODIMP put_LoopOnMultipage(VARIANT_BOOL value) override;

    // IKMMCommon1: this filter's name, state, pin and input geometry; it has
    // no output pin (E_UNEXPECTED). The settings commands and the other
    // questions are the base's.
    STDMETHODIMP get_FilterName(BSTR* value) override;
    STDMETHODIMP get_FilterState(LONG* value) override;
    STDMETHODIMP get_InputPinsCount(LONG* value) override;
    STDMETHODIMP get_OutputPinsCount(LONG* value) override;
    STDMETHODIMP get_InputPinName(LONG pin, BSTR* value) override;
    STDMETHODIMP get_OutputPinName(LONG pin, BSTR* value) override;
    STDMETHODIMP get_IsKOVAInputPinConnected(LONG pin, VARIANT_BOOL* value) override;
    STDMETHODIMP get_IsKOVAOutputPinConnected(LONG pin, VARIANT_BOOL* value) override;
    STDMETHODIMP get_InputPinStreamType(LONG pin, LONG* value) override;
    STDMETHODIMP get_OutputPinStreamType(LONG pin, LONG* value) override;
    STDMETHODIMP get_InWidth(LONG pin, LONG* value) override;
    STDMETHODIMP get_InHeight(LONG pin, LONG* value) override;
    STDMETHODIMP get_OutWidth(LONG pin, LONG* value) override;
    STDMETHODIMP get_OutHeight(LONG pin, LONG* value) override;
    STDMETHODIMP get_InBits(LONG pin, LONG* value) override;
    STDMETHODIMP get_OutBits(LONG pin, LONG* value) override;

    // IKVSerializable: the stored settings' passes. A store pass writes a
    // snapshot of them; a load pass fills a copy, which replaces them only
    // when the pass succeeds and no sequence is being written.
    HRESULT Serialize(CKVArchive* archive) override;
    HRESULT CreateLoadScratch(IKVLoadScratch** scratch) override;

    // The one setter of "FileName": refused while a sequence is written and
    // for names that do not fit the path buffers.
    HRESULT StoreFileName(const wchar_t* name);
    // The temporary output name that a Pause without a name assigns: the
    // name alone, under the settings lock, and no setting changed.
    void SetTemporaryName(const wchar_t* name);
    // The existing-file policies a setting may hold.
    static bool IsExistingFilePolicy(LONG value);

    // The per-frame step, on the upstream streaming thread under the
    // receive lock: callback, existing-file policy, page, save, next name.
    HRESULT ProcessSample(IMediaSample* sample);
    // Writes one frame to the current output name through the toolkit.
    HRESULT SaveFrame(BYTE* data, LONG length, LONGLONG duration);
    // The "Save options" prompt; the whole answer, apply-to-all bit included.
    int AskOverwrite(bool nextNameAllowed, bool pageMode, LONG pageNumber);
    void UpdateLastErrorText();
    // The last error text as a new string; the streaming thread may be
    // changing it meanwhile.
    BSTR CopyLastErrorText();

    // Run's part: the toolkit's directory made current, and a new sequence
    // when none is active (output name, page count, expected frame size);
    // a Run after a Pause continues the sequence where it was.
    HRESULT StartSequence();
    // Returns once the frame in progress, its callback included, has ended:
    // Stop waits so before it takes the filter lock, the pin's Inactive
    // after the base pin is inactive.
    void WaitForFrameInProgress();
    // Ends a sequence from the streaming side, under the receive lock. No
    // caller yet: it is the operation for ending writing from the stream
    // (the end of stream does not end a sequence today); Stop ends it
    // through StopSequence.
    HRESULT EndSequence();
    // Stop's part: the sequence ends and the current directory comes back.
    void StopSequence();
    LONG GetExpectedFrameSize() const { return m_imageSize; }

    // Drive and directory of the loaded toolkit module, with its trailing
    // separator; empty when no toolkit is loaded.
    void GetToolkitModuleDirectory(wchar_t* buffer, size_t capacity) const;

    // The file-format catalogue and the writer settings that follow from the
    // selected row. Every catalogue index read from the settings is bounded.
    BOOL IsFormatModulePresent(const wchar_t* baseName) override;
    void SelectDefaultFileType();
    void SelectFormatByIndex() { SelectFormatByIndex(&m_settings); }
    void UpdateMultipageSupport() { UpdateMultipageSupport(&m_settings); }
    void UpdateQFactorSupport() { UpdateQFactorSupport(&m_settings); }
    void SyncFormatWithFileName();
    BOOL SelectedTypeHasSubtypeFormat(ULONG formatId);
    void RecordModuleDirectory();
    // The selected row's extension, and the format id a frame is saved with.
    const wchar_t* SelectedExtension();
    ULONG SelectedSaveFormat();
    LONG DefaultFileTypeIndex() const { return m_defaultFileTypeIndex; }
    ULONG DefaultFileTypeFormat() const { return m_defaultFileTypeFormat; }

    // A new unique identifier text (the organisation's root, ".0.1", time,
    // tick count and random parts), kept until the next one. No caller yet:
    // it is the object's own, for a writer that must stamp its files with
    // an identifier of their own.
    const wchar_t* MakeUniqueIdentifier();

    CKVFrmKeepFilter* Filter() const { return m_filter.get(); }
    CKVFrmKeepInputPin* Pin() const { return m_pin.get(); }
    CPromptWindows& Prompts() { return m_prompts; }
    WriterSettings& Settings() { return m_settings; }
    bool IsWritingActive() const { return m_writingActive; }
    // The owner of prompts and boxes: "DialogParentWnd" while it names a
    // window, else none.
    HWND DialogOwner() const { return (m_ownerWindow && IsWindow(m_ownerWindow)) ? m_ownerWindow : nullptr; }
    CMuxPosPassThru* PassThru() const { return m_posPassThru.get(); }
    const wchar_t* LastErrorText() const { return m_lastErrorText; }

    // Bytes of one frame of this geometry (rows padded to 4 bytes); false
    // when the geometry is unusable or the size does not fit in 31 bits.
    static bool ComputeFrameSize(const BITMAPINFOHEADER& header, LONG* size);

    // Frame geometry of the connection.
    LONG Width() const { return m_width; }
    LONG Height() const { return m_height; }
    LONG BitCount() const { return m_bitCount; }
    bool HasPalette() const { return m_hasPalette; }
    const RGBQUAD* Palette() const { return m_palette; }
    REFERENCE_TIME AvgTimePerFrame() const { return m_avgTimePerFrame; }

protected:
    // The stream persistence part: the settings image after the header.
    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;
    int SizeMax() override;

private:
    // What one frame is saved with, read at once when the frame arrives:
    // the settings, the format id of the selection, its extension and
    // "FileName".
    struct FrameSettings {
        WriterSettings settings;
        ULONG format;
        const wchar_t* extension;
        wchar_t baseName[kPathUnits];
    };
    // How the "Save options" prompt ended for a frame.
    enum class PromptOutcome { Answered, Cancelled, ClosedByStop };
    // A copy of the stored settings that a load pass fills.
    class SettingsScratch;

    CKVFrmKeep(IUnknown* outer, HRESULT* result);

    void CurrentFrameSettings(FrameSettings* frame);
    HRESULT SaveFrame(const FrameSettings& frame, BYTE* data, LONG length, LONGLONG duration);
    // The next numbered (or, for multi-page output, extension-corrected)
    // name, and whether that file exists.
    NameState MakeNextFileName(const FrameSettings& frame, const wchar_t* base, bool compose);
    // A single-file sequence's next numbered name, after a frame; when none
    // can be made the current name is marked as used up.
    void MoveToNextFileName(const FrameSettings& frame);
    // The steps of one frame. Those answering an HRESULT answer S_OK to go
    // on, S_FALSE when the frame ends here unsaved (answered S_OK), or the
    // frame's failure.
    void RecordSampleTimes(IMediaSample* sample);
    HRESULT AskCallback(FrameSettings* frame, LONG* action);
    void SkipFrame(const FrameSettings& frame, LONG action);
    HRESULT PlaceOnPage(FrameSettings* frame);
    HRESULT PlaceInSequence(FrameSettings* frame);
    HRESULT FindFreeNumberedName(const FrameSettings& frame);
    // A frame that can get no name fails as a failed save does.
    HRESULT FailNameTooLong(const FrameSettings& frame);
    // A new sequence: counters, output name, page count and frame size.
    void BeginSequence();

    HRESULT GetPassThru(REFIID riid, void** ppv);
    // The callback as it is now, with a reference for the caller.
    comsupport::ComPtr<IKVFrmKeepUserCallback> TakeCallback();
    bool ComposeCallbackName(const wchar_t* returned, const wchar_t* baseName, wchar_t* name);
    // The last error text in a "KOVA Save Error" box; Stop dismisses it.
    int ShowSaveErrorBox(UINT buttons, int dismissCommand);
    // The output name given, and the page count of an existing multi-page file.
    void UseOutputName(const wchar_t* name, bool multiPage);
    // Asks for the existing-file policy and stores the answer as the policy;
    // a cancelled prompt changes nothing.
    PromptOutcome PromptForPolicy(FrameSettings* frame, bool pageMode, LONG pageNumber);
    void SetLastErrorCode(int code);
    void ChangeToToolkitDirectory();
    void RestoreCurrentDirectory();
    void SetConnectionGeometry(const VIDEOINFOHEADER& format, const RGBQUAD* palette, ULONG paletteEntries);
    const FileTypeRecord* SelectedRow() const { return SelectedRow(m_settings); }
    const FileSubTypeRecord* SelectedSubType() const { return SelectedSubType(m_settings); }
    LONG SelectedFlags() const { return SelectedFlags(m_settings); }
    static const FileTypeRecord* SelectedRow(const WriterSettings& settings);
    static const FileSubTypeRecord* SelectedSubType(const WriterSettings& settings);
    static LONG SelectedFlags(const WriterSettings& settings);
    // The same as the public ones for a set of settings other than the
    // object's own.
    static void SelectFormatByIndex(WriterSettings* settings);
    static void UpdateMultipageSupport(WriterSettings* settings);
    static void UpdateQFactorSupport(WriterSettings* settings);
    // The check of a loaded selection: an index outside the catalogue, a
    // (format id, bits per pixel) pair that no row carries and a sub-type
    // outside the row's are repaired.
    void ValidateFileTypeSelection(WriterSettings* settings) const;
    void SelectJpeg2000Row();
    // A field of the input connection's bitmap header, or -1 when the pin
    // has no video connection.
    HRESULT GetInputHeader(LONG pin, LONG* value, LONG (*field)(const BITMAPINFOHEADER& header));

    // A stored setting was set: the object is dirty for IPersistStream. S_OK.
    HRESULT SettingChanged();
    // Whether the user's settings key holds any value.
    bool UserKeyHoldsSettings();

    // The stored settings: taken and replaced as one set under the settings
    // lock; a replacement is refused (S_FALSE) while a sequence is written.
    void TakeStoredSettings(StoredSettings* stored);
    HRESULT PutStoredSettings(const StoredSettings& stored);
    // One pass over a set of stored settings, as the version asks; a load
    // applies the load defaults first and the checks after all values.
    HRESULT SerializeStored(CKVArchive* archive, StoredSettings* stored) const;
    HRESULT SerializeSettings(CKVArchive* archive, StoredSettings* stored) const;
    static HRESULT SerializeLongSetting(CKVArchive* archive, LONG* field, const wchar_t* name);
    static HRESULT SerializeLoopSetting(CKVArchive* archive, LONG* field);
    void ApplyLoadDefaults(StoredSettings* stored) const;
    // The checks after a complete load: the selection, and a policy outside
    // the enumeration taken as the next free name.
    void CheckLoadedSettings(WriterSettings* settings) const;

    // The lock table: every lock the filter object's threads take, in the
    // order in which they may be taken. A thread holding one takes only
    // those after it; the comments at the other locks point here.
    //  1. m_filterLock, the base filter's and the pin's lock: state changes,
    //     connection calls, interface lookup and the callback swap. Stop
    //     takes it only after the frame in progress has ended, so nothing a
    //     frame's callback calls can wait for it against Stop.
    //  2. m_receiveLock: one whole frame, end of stream, and the waits of
    //     Stop and of the pin's Inactive for the frame in progress.
    //  3. CMuxPosPassThru::m_timeLock: the last frame's times.
    //  Then the leaves, each held briefly, never while waiting for anything
    //  and never while taking another of these:
    //  - m_callbackLock: the callback pointer against its swap;
    //  - m_errorLock: the last toolkit result and its text;
    //  - CBaseFilter::m_streamStateLock: the filter state as the streaming
    //    thread sees it, so that an end of stream and a Run never miss
    //    each other;
    //  - the catalogue's lock (FormatCatalogue.cpp): building and freeing
    //    the process-wide catalogue as filter objects come and go;
    //  - CLoader::m_lock: the binding of the toolkit, in the loader's
    //    constructor only; the list of directories tried locks itself
    //    (CBufferList) while the loader's lock is held;
    //  - m_settingsLock: the writer settings and "FileName" as one set, so
    //    that a frame never sees half a change and Run starts a sequence
    //    from one consistent set; a store pass takes its snapshot and a load
    //    replaces them under it (refused while a sequence is written), the
    //    store's own reads and writes run outside it.
    //  The trace writer's lock comes last when it comes: any of these may
    //  be held while a line is traced.
    CCritSec m_filterLock;
    CCritSec m_receiveLock;
    CCritSec m_settingsLock;
    CCritSec m_callbackLock;
    // Reset while the callback is swapped and set after it. Nothing waits
    // for it yet: it is there for a frame that is to wait until a swap in
    // progress has ended (frames hold a reference of their own instead).
    comsupport::UniqueHandle m_callbackEvent;
    CCritSec m_errorLock;
    CPromptWindows m_prompts;
    std::atomic<bool> m_writingActive;

    WriterSettings m_settings;

    LONG m_defaultFileTypeIndex;
    ULONG m_defaultFileTypeFormat;
    CBitmapHandle m_bitmap;
    CSAVEFILEOPTION m_saveOptions;
    CFILEINFO m_fileInfo;
    bool m_catalogueJoined;
    // The object was built to the end and loaded its settings: its end
    // commits them.
    bool m_settingsLoaded;
    // The user's key holds settings that the creation load refused (edited
    // by hand, or naming a file type this machine lacks); the object's end
    // leaves them unless a setting has been set or loaded since. Guarded by
    // m_settingsLock.
    bool m_keepUserSettings;

    WCHAR m_lastErrorText[256];
    LONG m_lastErrorCode;
    LONG m_lastPromptAnswer;
    bool m_hasPalette;
    RGBQUAD m_palette[256];
    LONG m_width;
    LONG m_height;
    LONG m_frameCount;
    LONG m_bitCount;
    REFERENCE_TIME m_avgTimePerFrame;
    LONG m_applyToAll;
    HWND m_ownerWindow;
    bool m_fileExists;
    // The current output name was written and no next numbered name could
    // be made: the next frame must not use it again.
    bool m_currentNameUsed;
    LONG m_imageSize;
    WCHAR m_moduleDirectory[kPathUnits];
    WCHAR m_savedDirectory[kPathUnits];
    bool m_directoryChanged;
    WCHAR m_uniqueIdentifier[64];

    // Members go in the reverse of this order, and these first, before the
    // holders and the locks the filter and the pin use: the pin, which
    // refers to the filter; the filter; the pass-through, which refers to
    // the pin; then the client's callback.
    comsupport::ComPtr<IKVFrmKeepUserCallback> m_callback;  // swapped under m_callbackLock
    std::unique_ptr<CMuxPosPassThru> m_posPassThru;
    std::unique_ptr<CKVFrmKeepFilter> m_filter;
    std::unique_ptr<CKVFrmKeepInputPin> m_pin;
};
