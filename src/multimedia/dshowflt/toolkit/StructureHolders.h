// Holders of the toolkit's structures, one object whatever the version: each
// keeps an image per layout and hands the toolkit the bound version's one.
// Accessors read and write single fields of the right image; with no image
// selected a getter answers 0 and a setter does nothing.
#pragma once

#include <windows.h>

#include "toolkit/StructureImages.h"
#include "ToolkitApi.h"

class CLoader;

class CBitmapHandle {
public:
    explicit CBitmapHandle(CLoader* loader);
    // Frees a bitmap that the toolkit still holds for this handle.
    virtual ~CBitmapHandle();
    CBitmapHandle(const CBitmapHandle&) = delete;
    CBitmapHandle& operator=(const CBitmapHandle&) = delete;

    int StampedVersion() const { return m_stampedVersion; }
    void Stamp(int version) { m_stampedVersion = version; }
    BYTE* ImageFor(int version);

    bool IsAllocated();
    LONG GetField12() { return Get(12); }
    LONG GetField16() { return Get(16); }
    LONG GetField20() { return Get(20); }
    LONG GetField24() { return Get(24); }
    LONG GetField40() { return Get(40); }
    LONG GetField44() { return Get(44); }
    LONG GetField48() { return Get(48); }
    LONG GetField80() { return Get(80); }
    void SetField80(LONG value) { Set(80, value); }
    LONG GetField84() { return Get(84); }
    void SetField84(LONG value) { Set(84, value); }
    LONG GetDelay() { return Get(kBitmapDelayOffset); }
    void SetDelay(LONG milliseconds) { Set(kBitmapDelayOffset, milliseconds); }
    LONG GetField92() { return Get(92); }
    void SetField92(LONG value) { Set(92, value); }
    LONG GetField104() { return Get(104); }
    LONG GetField108();
    LONG GetField112() { return Get(112); }
    LONG GetField116() { return Get(116); }
    LONG GetField124() { return Get(124); }
    LONG GetField128() { return Get(128); }

    // Flags of toolkits 21 and 22 by bit; the other versions keep every
    // flag in bit 0.
    bool GetFlagBit1() { return FlagBit(1); }
    bool GetFlagBit3() { return FlagBit(3); }
    bool GetFlagBit4() { return FlagBit(4); }
    bool GetFlagBit5() { return FlagBit(5); }
    bool GetFlagBit6() { return FlagBit(6); }
    bool GetFlagBit7() { return FlagBit(7); }
    bool GetFlagBit8() { return FlagBit(8); }
    bool GetFlagBit9() { return FlagBit(9); }
    bool GetFlagBit10() { return FlagBit(10); }
    bool GetFlagBit11() { return FlagBit(11); }
    bool GetFlagBit12() { return FlagBit(12); }
    bool GetFlagBit13() { return FlagBit(13); }
    bool GetFlagBit14() { return FlagBit(14); }
    bool GetFlagBit15() { return FlagBit(15); }
    bool GetFlagBit16() { return FlagBit(16); }

private:
    BYTE* Selected() { return ImageFor(m_stampedVersion); }
    LONG Get(UINT offset);
    void Set(UINT offset, LONG value);
    bool FlagBit(int bit);

    BOOL m_owns;
    int m_stampedVersion;
    BYTE m_image15[168];
    BYTE m_image16[176];
    BYTE m_image18to22[5][216];
    CLoader* m_loader;
};

// The bound version of a loader, for holders that learn it late.
int BoundToolkitVersion(const CLoader* loader);

// The holders of FILEINFO, SAVEFILEOPTION, FILEJ2KOPTIONS and LOADFILEOPTION
// learn their version from the loader when first used, and keep it.
template <UINT SharedRoom, UINT Size19, UINT Size20, UINT Size21, UINT Size22>
class CVersionedStructure {
public:
    CVersionedStructure(CLoader* loader, UINT sharedSize) : m_version(0), m_images(sharedSize), m_loader(loader) {}
    virtual ~CVersionedStructure() = default;
    CVersionedStructure(const CVersionedStructure&) = delete;
    CVersionedStructure& operator=(const CVersionedStructure&) = delete;

    int CachedVersion() const { return m_version; }
    void SetCachedVersion(int version) { m_version = version; }
    BYTE* ImageFor(int version) { return m_images.ImageFor(version); }
    static constexpr UINT kSharedRoom = SharedRoom;
    static constexpr UINT RoomOf(int version) {
        return StructureImages<SharedRoom, Size19, Size20, Size21, Size22>::RoomOf(version);
    }

protected:
    int SelectedVersion() {
        if (m_version == 0) m_version = BoundToolkitVersion(m_loader);
        return m_version;
    }
    BYTE* Selected() { return ImageFor(SelectedVersion()); }
    static bool IsSharedLayout(int version) { return version == 15 || version == 16 || version == 18; }
    LONG GetAt(UINT offset) {
        BYTE* image = Selected();
        return image ? static_cast<LONG>(structure_field::Read(image, offset)) : 0;
    }
    void SetAt(UINT offset, LONG value) {
        if (BYTE* image = Selected()) structure_field::Write(image, offset, static_cast<DWORD>(value));
    }
    void ResetImages() { m_images.Reset(); }

private:
    int m_version;
    StructureImages<SharedRoom, Size19, Size20, Size21, Size22> m_images;
    CLoader* m_loader;
};

class CFILEINFO : public CVersionedStructure<2268, 2288, 2308, 2316, 2308> {
public:
    explicit CFILEINFO(CLoader* loader);

    // Zeroes every image and stores the sizes again; the version stays.
    void Reset() { ResetImages(); }

    LONG GetField4() { return GetAt(4); }
    LONG GetField1032() { return GetAt(1032); }
    LONG GetField1036() { return GetAt(1036); }
    LONG GetField1040() { return GetAt(1040); }
    LONG GetField1108() { return GetByLayout(1100, 1108); }
    // Pages of the file last examined with the loader's FileInfo.
    LONG GetTotalPages() { return GetByLayout(1104, 1112); }
    LONG GetField1132() { return GetByLayout(1124, 1132); }
    LONG GetField1136() { return GetByLayout(1128, 1136); }

private:
    LONG GetByLayout(UINT sharedOffset, UINT ownOffset) {
        return GetAt(IsSharedLayout(SelectedVersion()) ? sharedOffset : ownOffset);
    }
};

class CSAVEFILEOPTION : public CVersionedStructure<1905, 1606, 1614, 1610, 1610> {
public:
    explicit CSAVEFILEOPTION(CLoader* loader) : CVersionedStructure(loader, 1905) {}

    DWORD GetFlags() { return static_cast<DWORD>(GetAt(kSaveFlagsOffset)); }
    void SetFlags(DWORD flags) { SetAt(kSaveFlagsOffset, static_cast<LONG>(flags)); }
    void SetPageNumber(LONG page) { SetAt(kSavePageNumberOffset, page); }
};

class CFILEJ2KOPTIONS : public CVersionedStructure<152, 132, 132, 132, 132> {
public:
    explicit CFILEJ2KOPTIONS(CLoader* loader) : CVersionedStructure(loader, 152) {}

    void SetField12(LONG value) { SetAt(kJ2kField12Offset, value); }
};

class CLOADFILEOPTION : public CVersionedStructure<44, 52, 72, 72, 72> {
public:
    explicit CLOADFILEOPTION(CLoader* loader) : CVersionedStructure(loader, 44) {}

    void SetField20(LONG value) { SetAt(20, value); }
};
