/*
 * Works out what a load of a settings image must give, and builds the images to try it on.
 * ExpectedOutcome walks the bytes once in layout order: version byte, numbers, name count with its
 * units, then a loop flag for version 1. ImageWithCount and RandomImage write in that same order,
 * so a change of layout has to reach all three. RandomBytes takes an image from RandomImage and
 * may damage it.
 */
#include "HostileImages.h"

#include <cstring>
#include <string>

#include "persistence/PersistValueKind.h"
#include "persistence/PersistenceErrors.h"

namespace {

class ImageReader {
public:
    // Keeps a reference, not a copy, so the vector must outlive the reader.
    explicit ImageReader(const std::vector<BYTE>& image) : m_image(image) {}
    // 0 when the image ended before the field, -1 inside it, else 1.
    int Take(void* field, size_t size) {
        if (m_position == m_image.size()) return 0;
        // Subtracting from what is left cannot wrap, where adding a huge size to the position
        // could. A refused field leaves the position as it was.
        if (m_image.size() - m_position < size) return -1;
        std::memcpy(field, m_image.data() + m_position, size);
        m_position += size;
        return 1;
    }

private:
    const std::vector<BYTE>& m_image;
    size_t m_position = 0;
};

}  // namespace

ImageOutcome ExpectedOutcome(const std::vector<BYTE>& image, const ModelValues& before, BYTE versionBefore) {
    ImageOutcome unchanged{E_FAIL, before, versionBefore};
    ImageReader reader(image);
    BYTE version = versionBefore;
    if (reader.Take(&version, 1) < 0) return unchanged;
    if (version > 1) return {KVMM_E_INVALID_VERSION, before, versionBefore};
    // The fields are read into a copy, so a failure halfway still returns the values from before
    // the load.
    ModelValues values = before;
    values.ApplyLoadDefaults();
    for (LONG& number : values.numbers) {
        LONG read = 0;
        const int taken = reader.Take(&read, sizeof(read));
        if (taken < 0) return unchanged;
        if (taken > 0) number = read;
    }
    DWORD count = 0;
    const int marker = reader.Take(&count, sizeof(count));
    if (marker < 0) return unchanged;
    if (marker > 0) {
        // 0xFFFFFFFF is no length but says that the real count follows. Any other first DWORD is
        // the count itself, so 259 alone and 0xFFFFFFFF then 259 both announce 259 units.
        if (count == 0xFFFFFFFF && reader.Take(&count, sizeof(count)) != 1) return unchanged;
        if (count >= kPersistStringUnits) return unchanged;
        std::wstring name(count, L'\0');
        // An empty name has no units to read; at the image's end Take would answer 0, which counts
        // as a failure here.
        if (count && reader.Take(&name[0], count * sizeof(wchar_t)) != 1) return unchanged;
        // Passed as a C string, so a NUL among the units ends the name there.
        values.SetName(name.c_str());
    }
    if (version == 1) {
        // Stands when a version 1 image ends before the flag.
        values.loop = 1;
        LONG read = 0;
        const int taken = reader.Take(&read, sizeof(read));
        if (taken < 0) return unchanged;
        if (taken > 0) values.loop = read;
    }
    return {S_OK, values, version};
}

// Doubled to bytes, 0x3FFFFFFF gives 0x7FFFFFFE, but 0x40000000 gives 0x80000000, too large for a
// signed 32-bit size. 0xFFFFFFFE is the largest count that cannot be taken for the marker.
const CountCase kCountCases[10] = {
    {"Units259", 259, true},
    {"Units259Older", 259, false},
    {"Units260", 260, true},
    {"Units260Older", 260, false},
    {"Units3FFFFFFF", 0x3FFFFFFF, true},
    {"Units3FFFFFFFOlder", 0x3FFFFFFF, false},
    {"Units40000000", 0x40000000, true},
    {"Units40000000Older", 0x40000000, false},
    {"UnitsFFFFFFFE", 0xFFFFFFFE, true},
    {"UnitsFFFFFFFEOlder", 0xFFFFFFFE, false},
};

std::vector<BYTE> ImageWithCount(const ModelValues& values, const CountCase& c) {
    // The version byte and the numbers; a count that fits brings its units
    // and the loop flag, a larger one must be refused before any unit.
    std::vector<BYTE> image = ModelImage(values, 1);
    image.resize(1 + kModelNumbers * sizeof(DWORD));
    if (c.marker) AppendNumber(&image, 0xFFFFFFFF);
    AppendNumber(&image, c.count);
    if (c.count < kPersistStringUnits) {
        AppendUnits(&image, std::wstring(c.count, L'u'));
        // Differs from the 1 that a missing flag gives, so a load that skips the field shows up.
        AppendNumber(&image, 5);
    }
    return image;
}

std::vector<BYTE> RandomImage(std::mt19937* random) {
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<DWORD> any;
    std::vector<BYTE> image;
    const int pick = percent(*random);
    const BYTE version = pick < 45 ? 1 : pick < 90 ? 0 : static_cast<BYTE>(any(*random));
    image.push_back(version);
    if (version > 1) return image;
    for (int i = 0; i < kModelNumbers; ++i) AppendNumber(&image, any(*random));
    const bool marker = percent(*random) < 70;
    DWORD count = percent(*random) < 80 ? std::uniform_int_distribution<DWORD>(0, 259)(*random) : any(*random);
    // Without a marker before it, this count would itself be read as the marker.
    if (!marker && count == 0xFFFFFFFF) count = 0;
    if (marker) AppendNumber(&image, 0xFFFFFFFF);
    AppendNumber(&image, count);
    if (count >= kPersistStringUnits) return image;
    std::wstring units(count, L'\0');
    for (wchar_t& unit : units) unit = percent(*random) < 3 ? L'\0' : static_cast<wchar_t>(any(*random) & 0xFFFF);
    AppendUnits(&image, units);
    if (version == 1) AppendNumber(&image, any(*random));
    return image;
}

std::vector<BYTE> RandomBytes(std::mt19937* random) {
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<BYTE> image = RandomImage(random);
    // Of 100 draws about 30 cut the image, 30 change one byte, 20 replace everything and 20 leave
    // it whole.
    const int how = percent(*random);
    if (how < 30) {
        image.resize(std::uniform_int_distribution<size_t>(0, image.size())(*random));
    } else if (how < 60) {
        // The version byte is there in each random image, so size() - 1 cannot wrap. A drawn 0
        // leaves the byte unchanged.
        image[std::uniform_int_distribution<size_t>(0, image.size() - 1)(*random)] ^= static_cast<BYTE>(byte(*random));
    } else if (how < 80) {
        image.resize(std::uniform_int_distribution<size_t>(0, 700)(*random));
        for (BYTE& b : image) b = static_cast<BYTE>(byte(*random));
    }
    return image;
}
