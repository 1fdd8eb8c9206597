// The store of the binary settings image: the values of one pass, in pass
// order, with nothing before, between or after them. Integers are
// little-endian; a string is the marker 0xFFFFFFFF, its count of UTF-16
// units and the units, without a terminator (an older form without the
// marker is read too). The store never seeks: an image begins where the
// stream stands and the stream is left behind it.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <comsupport/ComPtr.h>

#include "persistence/IKVPersistence.h"
#include "persistence/RefCountImpl.h"

class CKVStreamPersistence : public CRefCountImpl<IKVPersistence> {
public:
    // Holds a reference on the stream until the store is deleted.
    explicit CKVStreamPersistence(ISequentialStream* stream);

    // Names and VARIANT types play no part in the image.
    HRESULT Read(void* data, ULONG size, const wchar_t* name, PersistValueKind kind, VARTYPE vt) override;
    HRESULT Write(const void* data, ULONG size, const wchar_t* name, PersistValueKind kind, VARTYPE vt) override;

    static constexpr DWORD kStringMarker = 0xFFFFFFFF;
    // A string the image can hold has fewer units than this.
    static constexpr DWORD kStringLimit = 0x40000000;

private:
    HRESULT ReadBlock(void* data, ULONG size);
    HRESULT ReadString(wchar_t* text);
    // Reads until `size` bytes came or the data ended; *read says how many.
    HRESULT ReadFully(void* buffer, ULONG size, ULONG* read);
    HRESULT WriteBlock(const void* data, ULONG size);
    HRESULT WriteString(const wchar_t* text);

    comsupport::ComPtr<ISequentialStream> m_stream;
};
