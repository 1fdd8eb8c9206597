/*
 * Routes every bitmap field access through the image that the stamped version selects, so a
 * handle, which starts with version 0 and no image, must be stamped with a known version before
 * its accessors reach any data.
 */
#include "toolkit/StructureHolders.h"

#include "toolkit/Loader.h"

// Answering 0 without a loader leaves CVersionedStructure::SelectedVersion uncached, so it asks
// again on the next access.
int BoundToolkitVersion(const CLoader* loader) { return loader ? loader->GetToolkitVersion() : 0; }

CBitmapHandle::CBitmapHandle(CLoader* loader)
    : m_owns(TRUE), m_stampedVersion(0), m_image15(), m_image16(), m_image18to22(), m_loader(loader) {}

CBitmapHandle::~CBitmapHandle() {
    // A bitmap still held by the toolkit is released on every path out of
    // its user's scope.
    if (m_owns && Selected() && IsAllocated() && m_loader) m_loader->FreeBitmap(this);
}

BYTE* CBitmapHandle::ImageFor(int version) {
    switch (version) {
    case 15:
        return m_image15;
    case 16:
        return m_image16;
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
        // Versions 18 to 22 use slots 0 to 4: 22 gives 22 - 18 = 4.
        return m_image18to22[version == 18 ? 0 : version - 18];
    default:
        return nullptr;
    }
}

LONG CBitmapHandle::Get(UINT offset) {
    BYTE* image = Selected();
    return image ? static_cast<LONG>(structure_field::Read(image, offset)) : 0;
}

void CBitmapHandle::Set(UINT offset, LONG value) {
    if (BYTE* image = Selected()) structure_field::Write(image, offset, static_cast<DWORD>(value));
}

bool CBitmapHandle::IsAllocated() { return (Get(kBitmapFlagsOffset) & kBitmapAllocated) != 0; }

// Answers -1, not 0, when no image is selected, so callers can tell that apart from a stored zero.
LONG CBitmapHandle::GetField108() {
    BYTE* image = Selected();
    return image ? static_cast<LONG>(structure_field::Read(image, 108)) : -1;
}

bool CBitmapHandle::FlagBit(int bit) {
    BYTE* image = Selected();
    if (!image) return false;
    if (m_stampedVersion != 21 && m_stampedVersion != 22) bit = 0;
    const DWORD flags = structure_field::Read(image, kBitmapFlagsOffset);
    // Bit 16 is bit 0 of the 16-bit word that follows the flags' low half.
    return ((flags >> bit) & 1) != 0;
}

CFILEINFO::CFILEINFO(CLoader* loader) : CVersionedStructure(loader, loader ? loader->GetFileInfoSize() : 2268) {}
