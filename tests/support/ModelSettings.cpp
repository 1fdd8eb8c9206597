/*
 * Provides a small settings object for exercising archives, together with an independent account
 * of its binary form. SerializeModel moves the values through an archive in either direction, and
 * a load can go to a scratch copy that reaches the owner only on Commit. ModelImage builds the
 * expected bytes by hand and ParseModelImage reads them back, neither of them using the archive,
 * so the order of fields must stay the same in all three.
 */
#include "ModelSettings.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "persistence/KVArchive.h"
#include "persistence/PersistValueKind.h"

// Runs parallel to kModelDefaults: NumberingDigits at index 6 has the default 5. The order is also
// that of the numbers in the image, so a change here changes the stored form.
const wchar_t* const kModelNumberNames[kModelNumbers] = {
    L"FileTypeFormat",      L"FileTypeIndex",   L"FileSubTypeIndex",     L"SavedBPP",
    L"EnableMultiPageFile", L"QFactor",         L"NumberingDigits",      L"HandleExistingFile",
    L"PromptToOverWrite",   L"UseTempFileName", L"IsMultipageSupported", L"IsQFactorSupported",
    L"EnableMessageBoxes",
};
const wchar_t kModelNameValue[] = L"FileName";
const wchar_t kModelLoopValue[] = L"EnableLoopMultiPageFile";
const LONG kModelDefaults[kModelNumbers] = {6, 39, 0, 8, 0, 2, 5, 4, 1, 1, 0, 0, 1};

ModelValues::ModelValues() : numbers(), loop(1), m_name(new GuardedBuffer(kPersistStringUnits * sizeof(wchar_t))) {
    std::copy(kModelDefaults, kModelDefaults + kModelNumbers, numbers);
    NameBuffer()[0] = L'\0';
}

// Delegates first so that the copy has a name buffer of its own before the assignment fills it.
ModelValues::ModelValues(const ModelValues& other) : ModelValues() { *this = other; }

ModelValues& ModelValues::operator=(const ModelValues& other) {
    std::copy(other.numbers, other.numbers + kModelNumbers, numbers);
    loop = other.loop;
    std::memcpy(NameBuffer(), other.NameBuffer(), kPersistStringUnits * sizeof(wchar_t));
    return *this;
}

bool ModelValues::operator==(const ModelValues& other) const {
    return std::equal(numbers, numbers + kModelNumbers, other.numbers) && loop == other.loop && Name() == other.Name();
}

// Leaves `loop` alone: a version 0 archive does not carry it, so loading one keeps the value
// already there. SerializeModel sets its default for version 1.
void ModelValues::ApplyLoadDefaults() {
    std::copy(kModelDefaults, kModelDefaults + kModelNumbers, numbers);
    NameBuffer()[0] = L'\0';
}

void ModelValues::SetName(const std::wstring& text) {
    // Leaves room for the terminator; longer text is cut without notice.
    const size_t units = std::min<size_t>(text.size(), kPersistStringUnits - 1);
    std::memcpy(NameBuffer(), text.c_str(), units * sizeof(wchar_t));
    NameBuffer()[units] = L'\0';
}

ModelValues DistinctModelValues(const std::wstring& name) {
    ModelValues values;
    // Gives 1000, 1001 and so on, with loop 0 against its default of 1, so that a field swapped
    // with another or left at its default shows up.
    for (int i = 0; i < kModelNumbers; ++i) values.numbers[i] = 1000 + i;
    values.loop = 0;
    values.SetName(name);
    return values;
}

namespace {

HRESULT ExchangeNumber(CKVArchive* archive, LONG* field, const wchar_t* name) {
    HRESULT hr;
    if (archive->Mode == ARCHIVE_STORE) {
        // The store is handed a copy, so nothing done through that pointer can change the field.
        const LONG copy = *field;
        hr = archive->Store->Write(&copy, sizeof(copy), name, PERSIST_VALUE, VT_I4);
    } else {
        hr = archive->Store->Read(field, sizeof(*field), name, PERSIST_VALUE, VT_I4);
    }
    // Any success code becomes S_OK, so callers see either a failure or S_OK.
    return FAILED(hr) ? hr : S_OK;
}

// The size passed is 0, unlike for the numbers, so `name` must be a full buffer of
// kPersistStringUnits units.
HRESULT ExchangeName(CKVArchive* archive, wchar_t* name) {
    const HRESULT hr = archive->Mode == ARCHIVE_STORE
                           ? archive->Store->Write(name, 0, kModelNameValue, PERSIST_STRING, VT_EMPTY)
                           : archive->Store->Read(name, 0, kModelNameValue, PERSIST_STRING, VT_EMPTY);
    return FAILED(hr) ? hr : S_OK;
}

class ModelScratch : public IKVLoadScratch {
public:
    // Starts from the owner's present values, so whatever a load does not touch is committed back
    // unchanged. The owner must outlive the scratch.
    explicit ModelScratch(ModelSettings* owner) : m_owner(owner), m_values(owner->values) {}

    HRESULT Serialize(CKVArchive* archive) override { return SerializeModel(archive, &m_values); }
    HRESULT Commit() override {
        // S_FALSE is a success code, so a refused load shows only in that exact result and in
        // `commits` not rising.
        if (m_owner->refuseLoads) return S_FALSE;
        m_owner->values = m_values;
        ++m_owner->commits;
        return S_OK;
    }

private:
    ModelSettings* m_owner;
    ModelValues m_values;
};

}  // namespace

HRESULT SerializeModel(CKVArchive* archive, ModelValues* values) {
    // An unknown version moves nothing and leaves the values as they were.
    if (archive->Version > 1) return S_FALSE;
    // Comes before the reads, so a field that a read leaves unwritten holds its default and not an
    // old value. A failure further down returns at once, with the fields before it already
    // replaced.
    if (archive->Mode == ARCHIVE_LOAD) values->ApplyLoadDefaults();
    for (int i = 0; i < kModelNumbers; ++i) {
        const HRESULT hr = ExchangeNumber(archive, &values->numbers[i], kModelNumberNames[i]);
        if (FAILED(hr)) return hr;
    }
    HRESULT hr = ExchangeName(archive, values->NameBuffer());
    if (FAILED(hr) || archive->Version == 0) return hr;
    if (archive->Mode == ARCHIVE_LOAD) values->loop = 1;
    return ExchangeNumber(archive, &values->loop, kModelLoopValue);
}

HRESULT ModelSettings::CreateLoadScratch(IKVLoadScratch** scratch) {
    *scratch = loadInPlace ? nullptr : new ModelScratch(this);
    return S_OK;
}

void AppendNumber(std::vector<BYTE>* image, DWORD value) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&value);
    image->insert(image->end(), bytes, bytes + sizeof(value));
}

void AppendUnits(std::vector<BYTE>* image, const std::wstring& text) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    image->insert(image->end(), bytes, bytes + text.size() * sizeof(wchar_t));
}

// The layout is the version byte if wanted, the 13 numbers, a marker, the name's length in units,
// its units without a terminator, and for version 1 the loop value. Version 1 with the name "x"
// takes 1 + 52 + 4 + 4 + 2 + 4 = 67 bytes.
std::vector<BYTE> ModelImage(const ModelValues& values, BYTE version, bool withVersion) {
    std::vector<BYTE> image;
    if (withVersion) image.push_back(version);
    // Matches SerializeModel, which writes no values for such a version.
    if (version > 1) return image;
    for (LONG number : values.numbers) AppendNumber(&image, static_cast<DWORD>(number));
    const std::wstring name = values.Name();
    AppendNumber(&image, 0xFFFFFFFF);
    AppendNumber(&image, static_cast<DWORD>(name.size()));
    AppendUnits(&image, name);
    if (version == 1) AppendNumber(&image, static_cast<DWORD>(values.loop));
    return image;
}

std::vector<ModelValueCase> ModelValueTable() {
    std::vector<ModelValueCase> table;
    table.push_back({"distinct", DistinctModelValues()});
    const struct {
        const char* label;
        LONG value;
    } extremes[] = {{"zeros", 0}, {"ones", 1}, {"minus ones", -1}, {"minima", INT_MIN}, {"maxima", INT_MAX}};
    // The -1 case fills the numbers with the same bytes as the name's marker, so a reader has to
    // go by position.
    for (const auto& extreme : extremes) {
        ModelValues values = DistinctModelValues();
        std::fill(values.numbers, values.numbers + kModelNumbers, extreme.value);
        values.loop = extreme.value;
        table.push_back({extreme.label, values});
    }
    const struct {
        const char* label;
        std::wstring name;
    } names[] = {{"empty name", L""},
                 {"one unit", L"x"},
                 {"259 units", std::wstring(259, L'n')},
                 {"beyond ASCII", L"C:\\\u00e9t\u00e9\\\u5199\u771f\U0001F4F7 & <b>.bmp"}};
    for (const auto& name : names) table.push_back({name.label, DistinctModelValues(name.name)});
    return table;
}

namespace {

// Moves `at` only on success. The copy is bytewise because the version byte leaves the numbers
// unaligned.
bool TakeNumber(const std::vector<BYTE>& image, size_t* at, DWORD* value) {
    if (image.size() < *at + sizeof(DWORD)) return false;
    std::memcpy(value, image.data() + *at, sizeof(DWORD));
    *at += sizeof(DWORD);
    return true;
}

}  // namespace

// Needs an image that begins with its version byte. On false, `values` and `version` may already
// be partly overwritten, so use them only after true.
bool ParseModelImage(const std::vector<BYTE>& image, ModelValues* values, BYTE* version) {
    if (image.empty() || image[0] > 1) return false;
    *version = image[0];
    size_t at = 1;
    DWORD number = 0;
    for (LONG& field : values->numbers) {
        if (!TakeNumber(image, &at, &number)) return false;
        field = static_cast<LONG>(number);
    }
    DWORD marker = 0;
    DWORD count = 0;
    // The order matters: the marker is checked before the count is read, and the count is bounded
    // before it is multiplied, so a huge one cannot overflow the size.
    if (!TakeNumber(image, &at, &marker) || marker != 0xFFFFFFFF || !TakeNumber(image, &at, &count) ||
        count >= kPersistStringUnits || image.size() < at + count * sizeof(wchar_t)) {
        return false;
    }
    std::wstring name(count, L'\0');
    std::memcpy(&name[0], image.data() + at, count * sizeof(wchar_t));
    at += count * sizeof(wchar_t);
    values->SetName(name);
    if (*version == 1) {
        if (!TakeNumber(image, &at, &number)) return false;
        values->loop = static_cast<LONG>(number);
    }
    // Bytes left over make the image invalid, such as a loop value after a version 0 image.
    return at == image.size();
}
