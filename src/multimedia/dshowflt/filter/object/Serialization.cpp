// CKVFrmKeep, the stored settings: their passes through the archive, all-or-nothing loads, the checks after a load.
#include <cwchar>
#include <iterator>
#include <new>

#include "filter/KVFrmKeep.h"
#include "persistence/IKVLoadScratch.h"
#include "persistence/KVArchive.h"
#include "persistence/PersistValueKind.h"

namespace {

const wchar_t kFileNameValue[] = L"FileName";
const wchar_t kLoopValue[] = L"EnableLoopMultiPageFile";

// Settings 1 to 13, the numbers and flags, in the order of every pass;
// "FileName" follows them and, in version 1, the loop flag.
struct NumberSetting {
    const wchar_t* name;
    LONG* (*field)(StoredSettings* stored);
};

// clang-format off
const NumberSetting kNumberSettings[] = {
    {L"FileTypeFormat",       [](StoredSettings* s) { return reinterpret_cast<LONG*>(&s->writer.fileTypeFormat); }},
    {L"FileTypeIndex",        [](StoredSettings* s) { return &s->writer.fileTypeIndex; }},
    {L"FileSubTypeIndex",     [](StoredSettings* s) { return &s->writer.fileSubTypeIndex; }},
    {L"SavedBPP",             [](StoredSettings* s) { return &s->writer.savedBpp; }},
    {L"EnableMultiPageFile",  [](StoredSettings* s) { return &s->writer.enableMultiPageFile; }},
    {L"QFactor",              [](StoredSettings* s) { return &s->writer.qFactor; }},
    {L"NumberingDigits",      [](StoredSettings* s) { return &s->numberingDigits; }},
    {L"HandleExistingFile",   [](StoredSettings* s) { return &s->writer.handleExistingFile; }},
    {L"PromptToOverWrite",    [](StoredSettings* s) { return &s->writer.promptToOverWrite; }},
    {L"UseTempFileName",      [](StoredSettings* s) { return &s->writer.useTempFileName; }},
    {L"IsMultipageSupported", [](StoredSettings* s) { return &s->writer.isMultipageSupported; }},
    {L"IsQFactorSupported",   [](StoredSettings* s) { return &s->writer.isQFactorSupported; }},
    {L"EnableMessageBoxes",   [](StoredSettings* s) { return &s->writer.enableMessageBoxes; }},
};
// clang-format on

// A store's success codes (S_FALSE among them) count as success.
HRESULT ValueResult(HRESULT hr) { return FAILED(hr) ? hr : S_OK; }

}  // namespace

// The copy a load pass fills: the object's settings when the pass began,
// then the load defaults and the values read. Nothing of it reaches the
// object unless the pass succeeds.
class CKVFrmKeep::SettingsScratch : public IKVLoadScratch {
public:
    explicit SettingsScratch(CKVFrmKeep* owner) : m_owner(owner) { owner->TakeStoredSettings(&m_stored); }

    HRESULT Serialize(CKVArchive* archive) override {
        if (!archive || !archive->Store) return E_POINTER;
        if (archive->Mode != ARCHIVE_LOAD) return E_UNEXPECTED;
        const HRESULT hr = m_owner->SerializeStored(archive, &m_stored);
        m_loaded = hr == S_OK;
        return hr;
    }

    HRESULT Commit() override {
        // A version the object does not know exchanged nothing to take.
        if (!m_loaded) return S_OK;
        return m_owner->PutStoredSettings(m_stored);
    }

private:
    CKVFrmKeep* m_owner;
    StoredSettings m_stored;
    bool m_loaded = false;
};

HRESULT CKVFrmKeep::Serialize(CKVArchive* archive) {
    if (!archive || !archive->Store) return E_POINTER;
    if (archive->Mode == ARCHIVE_LOAD) {
        // A load straight into the object is all or nothing as well.
        SettingsScratch scratch(this);
        const HRESULT hr = scratch.Serialize(archive);
        return hr == S_OK ? scratch.Commit() : hr;
    }
    // The store pass writes one consistent set, without holding the lock
    // while the store writes.
    StoredSettings snapshot;
    TakeStoredSettings(&snapshot);
    return SerializeStored(archive, &snapshot);
}

HRESULT CKVFrmKeep::CreateLoadScratch(IKVLoadScratch** scratch) {
    if (!scratch) return E_POINTER;
    *scratch = new (std::nothrow) SettingsScratch(this);
    return *scratch ? S_OK : E_OUTOFMEMORY;
}

void CKVFrmKeep::TakeStoredSettings(StoredSettings* stored) {
    CAutoLock lock(&m_settingsLock);
    stored->writer = m_settings;
    stored->numberingDigits = GetDigits();
    wmemcpy(stored->fileName, GetBaseName(), kPathUnits);
}

HRESULT CKVFrmKeep::PutStoredSettings(const StoredSettings& stored) {
    CAutoLock lock(&m_settingsLock);
    // The frame road reads the name and the settings of a sequence as it
    // goes: a load waits until the sequence has ended.
    if (m_writingActive) return S_FALSE;
    m_settings = stored.writer;
    SetDigits(stored.numberingDigits);
    SetBaseName(stored.fileName);
    return S_OK;
}

HRESULT CKVFrmKeep::SerializeStored(CKVArchive* archive, StoredSettings* stored) const {
    // A version this build does not know: nothing is exchanged.
    if (archive->Version > 1) return S_FALSE;
    const HRESULT hr = SerializeSettings(archive, stored);
    if (FAILED(hr) || archive->Version == 0) return hr;
    return SerializeLoopSetting(archive, &stored->writer.enableLoopMultiPageFile);
}

HRESULT CKVFrmKeep::SerializeSettings(CKVArchive* archive, StoredSettings* stored) const {
    const bool load = archive->Mode == ARCHIVE_LOAD;
    if (load) ApplyLoadDefaults(stored);
    for (const NumberSetting& setting : kNumberSettings) {
        const HRESULT hr = SerializeLongSetting(archive, setting.field(stored), setting.name);
        if (FAILED(hr)) return hr;
    }
    // The name's buffer holds kPathUnits units; every store refuses a longer
    // stored name without touching it.
    const HRESULT hr =
        ValueResult(load ? archive->Store->Read(stored->fileName, 0, kFileNameValue, PERSIST_STRING, VT_EMPTY)
                         : archive->Store->Write(stored->fileName, 0, kFileNameValue, PERSIST_STRING, VT_EMPTY));
    if (FAILED(hr)) return hr;
    if (load) CheckLoadedSettings(&stored->writer);
    return S_OK;
}

HRESULT CKVFrmKeep::SerializeLongSetting(CKVArchive* archive, LONG* field, const wchar_t* name) {
    if (archive->Mode == ARCHIVE_LOAD) {
        return ValueResult(archive->Store->Read(field, sizeof(*field), name, PERSIST_VALUE, VT_I4));
    }
    const LONG copy = *field;
    return ValueResult(archive->Store->Write(&copy, sizeof(copy), name, PERSIST_VALUE, VT_I4));
}

HRESULT CKVFrmKeep::SerializeLoopSetting(CKVArchive* archive, LONG* field) {
    // Data that lack the flag leave it set.
    if (archive->Mode == ARCHIVE_LOAD) *field = 1;
    return SerializeLongSetting(archive, field, kLoopValue);
}

void CKVFrmKeep::ApplyLoadDefaults(StoredSettings* stored) const {
    WriterSettings& writer = stored->writer;
    writer.fileTypeFormat = m_defaultFileTypeFormat;
    writer.fileTypeIndex = m_defaultFileTypeIndex;
    writer.fileSubTypeIndex = 0;
    if (const FileTypeRecord* row = FormatCatalogue::Row(m_defaultFileTypeIndex)) writer.savedBpp = row->bitsPerPixel;
    writer.enableMultiPageFile = 0;
    writer.qFactor = 2;
    stored->numberingDigits = 5;
    writer.handleExistingFile = SAVE_OPTION_USE_NEXT_NAME;
    writer.promptToOverWrite = 1;
    writer.useTempFileName = 1;
    UpdateMultipageSupport(&writer);
    UpdateQFactorSupport(&writer);
    writer.enableMessageBoxes = 1;
    stored->fileName[0] = L'\0';
}

void CKVFrmKeep::CheckLoadedSettings(WriterSettings* settings) const {
    ValidateFileTypeSelection(settings);
    // Any other value would write over existing files.
    if (!IsExistingFilePolicy(settings->handleExistingFile)) settings->handleExistingFile = SAVE_OPTION_USE_NEXT_NAME;
}

HRESULT CKVFrmKeep::WriteToStream(IStream* stream) { return Persistence().SaveToStream(stream, this); }

HRESULT CKVFrmKeep::ReadFromStream(IStream* stream) { return Persistence().LoadFromStream(stream, this); }

int CKVFrmKeep::SizeMax() {
    // The largest image a pass writes, so that GetSizeMax covers every Save:
    // the version byte, the numbers, the name's marker, count and longest
    // units, the loop flag.
    constexpr size_t kLargestImage = 1 + std::size(kNumberSettings) * sizeof(LONG) + 2 * sizeof(DWORD) +
                                     (kPathUnits - 1) * sizeof(wchar_t) + sizeof(LONG);
    static_assert(kLargestImage == 583, "the largest version-1 image");
    return static_cast<int>(kLargestImage);
}
