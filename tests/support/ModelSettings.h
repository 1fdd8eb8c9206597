// A stand-in for the filter's settings as its serialiser exchanges them:
// after the version value, thirteen 4-byte numbers, the file name (into a
// buffer of 260 units that ends at a page nothing may touch) and, in
// version 1 only, the loop flag. Loads apply the load defaults first, a
// version other than 0 and 1 exchanges nothing (S_FALSE), and loads are all
// or nothing through a scratch copy unless a test asks for loads in place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "GuardedBuffer.h"
#include "persistence/IKVLoadScratch.h"

constexpr int kModelNumbers = 13;
extern const wchar_t* const kModelNumberNames[kModelNumbers];
extern const wchar_t kModelNameValue[];
extern const wchar_t kModelLoopValue[];
// The load defaults of the numbers.
extern const LONG kModelDefaults[kModelNumbers];

struct ModelValues {
    ModelValues();
    ModelValues(const ModelValues& other);
    ModelValues& operator=(const ModelValues& other);
    bool operator==(const ModelValues& other) const;

    void ApplyLoadDefaults();
    std::wstring Name() const { return NameBuffer(); }
    void SetName(const std::wstring& text);
    // kPersistStringUnits units, the last one just before the guard page.
    wchar_t* NameBuffer() const { return m_name->As<wchar_t>(); }

    LONG numbers[kModelNumbers];
    LONG loop;

private:
    std::unique_ptr<GuardedBuffer> m_name;
};

// Values that differ from the defaults in every number and the loop flag.
ModelValues DistinctModelValues(const std::wstring& name = L"C:\\frames\\shot.bmp");

// One pass of the values as the filter's serialiser makes it.
HRESULT SerializeModel(CKVArchive* archive, ModelValues* values);

class ModelSettings : public IKVSerializable {
public:
    ModelSettings() = default;
    virtual ~ModelSettings() = default;

    HRESULT Serialize(CKVArchive* archive) override { return SerializeModel(archive, &values); }
    HRESULT CreateLoadScratch(IKVLoadScratch** scratch) override;

    ModelValues values;
    // Loads straight into `values` instead of through a scratch copy.
    bool loadInPlace = false;
    // Loaded values are refused (as while a sequence is written).
    bool refuseLoads = false;
    int commits = 0;
};

// The binary image of the values in a version (0 and 1 hold values).
std::vector<BYTE> ModelImage(const ModelValues& values, BYTE version, bool withVersion = true);
void AppendNumber(std::vector<BYTE>* image, DWORD value);
void AppendUnits(std::vector<BYTE>* image, const std::wstring& text);

// Values that every store must carry back: the distinct values, each
// extreme in every number and the loop flag, and names of 0, 1 and 259
// units and beyond ASCII.
struct ModelValueCase {
    std::string label;
    ModelValues values;
};
std::vector<ModelValueCase> ModelValueTable();

// The values and version of a binary image of version 0 or 1; false for
// anything else.
bool ParseModelImage(const std::vector<BYTE>& image, ModelValues* values, BYTE* version);
