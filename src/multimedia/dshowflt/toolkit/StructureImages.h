// One zeroed image of a toolkit structure per layout: a shared one for
// toolkits 15 to 18 and one each for 19 to 22, each beginning with its
// size. Fields are read and written with memcpy: the images are unaligned
// byte arrays of odd sizes.
#pragma once

#include <cstring>

#include <windows.h>

namespace structure_field {

inline DWORD Read(const BYTE* image, UINT offset) {
    DWORD value;
    memcpy(&value, image + offset, sizeof(value));
    return value;
}

inline void Write(BYTE* image, UINT offset, DWORD value) { memcpy(image + offset, &value, sizeof(value)); }

}  // namespace structure_field

template <UINT SharedRoom, UINT Size19, UINT Size20, UINT Size21, UINT Size22>
class StructureImages {
public:
    // sharedSize: the size stored in the shared image, at most its room.
    explicit StructureImages(UINT sharedSize) : m_sharedSize(sharedSize <= SharedRoom ? sharedSize : SharedRoom) {
        Reset();
    }
    StructureImages(const StructureImages&) = delete;
    StructureImages& operator=(const StructureImages&) = delete;

    void Reset() {
        Clear(m_shared, SharedRoom, m_sharedSize);
        Clear(m_image19, Size19, Size19);
        Clear(m_image20, Size20, Size20);
        Clear(m_image21, Size21, Size21);
        Clear(m_image22, Size22, Size22);
    }

    // The bytes the image of a toolkit version 19 to 22 holds; 0 for others.
    static constexpr UINT RoomOf(int version) {
        return version == 19 ? Size19 : version == 20 ? Size20 : version == 21 ? Size21 : version == 22 ? Size22 : 0;
    }

    // The image of a toolkit version; NULL for any other value.
    BYTE* ImageFor(int version) {
        switch (version) {
        case 15:
        case 16:
        case 18:
            return m_shared;
        case 19:
            return m_image19;
        case 20:
            return m_image20;
        case 21:
            return m_image21;
        case 22:
            return m_image22;
        default:
            return nullptr;
        }
    }

    static constexpr UINT kSharedRoom = SharedRoom;
    static UINT StoredSize(const BYTE* image) { return structure_field::Read(image, 0); }

private:
    static void Clear(BYTE* image, UINT room, UINT size) {
        memset(image, 0, room);
        structure_field::Write(image, 0, size);
    }

    UINT m_sharedSize;
    BYTE m_shared[SharedRoom];
    BYTE m_image19[Size19];
    BYTE m_image20[Size20];
    BYTE m_image21[Size21];
    BYTE m_image22[Size22];
};
