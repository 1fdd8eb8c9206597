// The persistence front end: each operation builds a store for one target,
// runs one pass of an object against it and reports one HRESULT. It owns the
// serialisation version byte that every pass exchanges first. No exception
// leaves an operation.
//
// Loads follow two rules. All or nothing: a pass reads into a scratch copy
// of the version byte and, when the object offers one, of its values
// (IKVSerializable::CreateLoadScratch); only a pass that succeeds replaces
// them. Versions: a pass whose object does not know the stored version
// (Serialize answers S_FALSE) is refused with KVMM_E_INVALID_VERSION when the
// data come from outside (an image, a file), so that a foreign image cannot
// stop the object's settings being saved; from the registry key the version
// is taken and the load answers S_OK, so that later stores keep a newer
// build's key as it is.
#pragma once

#include <windows.h>
#include <objidl.h>

#include "persistence/ArchiveMode.h"
#include "persistence/IKVPersistence.h"
#include "persistence/IKVSerializable.h"

struct IXMLDOMDocument;

class CKVPersistenceImpl {
public:
    CKVPersistenceImpl() : m_version(0) {}
    virtual ~CKVPersistenceImpl() = default;
    CKVPersistenceImpl(const CKVPersistenceImpl&) = delete;
    CKVPersistenceImpl& operator=(const CKVPersistenceImpl&) = delete;

    // The binary image in a file, which holds it and nothing else. A file
    // that cannot be opened answers the HRESULT of the Win32 error.
    virtual HRESULT SaveToFile(const wchar_t* file, IKVSerializable* obj);
    virtual HRESULT LoadFromFile(const wchar_t* file, IKVSerializable* obj);
    // One section of an INI file; a store pass erases the section first.
    virtual HRESULT SaveToIniFile(const wchar_t* file, const wchar_t* section, IKVSerializable* obj);
    virtual HRESULT LoadFromIniFile(const wchar_t* file, const wchar_t* section, IKVSerializable* obj);
    // An XML settings file with the title. A store pass writes the file when
    // it has succeeded, and answers the failure of that write; a file that
    // does not load holds no values. A load takes no title.
    virtual HRESULT SaveToXmlFile(const wchar_t* file, const wchar_t* title, IKVSerializable* obj);
    virtual HRESULT LoadFromXmlFile(const wchar_t* file, const wchar_t* title, IKVSerializable* obj);
    // The same load from a settings file that is loaded already, so that a
    // file is parsed only once when its kind was asked first.
    HRESULT LoadFromXmlDocument(IXMLDOMDocument* document, IKVSerializable* obj);
    // The binary image as one REG_BINARY value; a value missing, of another
    // type or of another length than the object's image now is E_FAIL.
    virtual HRESULT SaveToRegistryBinary(HKEY root, const wchar_t* subkey, const wchar_t* name, IKVSerializable* obj);
    virtual HRESULT LoadFromRegistryBinary(HKEY root, const wchar_t* subkey, const wchar_t* name, IKVSerializable* obj);
    // One readable value per value under root\subkey.
    virtual HRESULT SaveToRegistry(HKEY root, const wchar_t* subkey, IKVSerializable* obj);
    virtual HRESULT LoadFromRegistry(HKEY root, const wchar_t* subkey, IKVSerializable* obj);
    // A memory image given by a bare pointer: read on demand exactly as far
    // as the pass goes. NULL is E_INVALIDARG.
    virtual HRESULT LoadFromBuffer(const BYTE* buffer, IKVSerializable* obj);
    // Writes the whole image, whose size the caller must have asked first
    // (GetSerializedSize); NULL is E_INVALIDARG.
    virtual HRESULT SaveToBuffer(BYTE* buffer, IKVSerializable* obj);
    // The image at the stream's position, which is left behind it; the
    // stream is never rewound. NULL is E_POINTER.
    virtual HRESULT SaveToStream(IStream* stream, IKVSerializable* obj);
    virtual HRESULT LoadFromStream(IStream* stream, IKVSerializable* obj);

    // The image into a buffer of `room` bytes, from one pass: *size gets the
    // image's size. An image that does not fit writes nothing and answers
    // HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER); a failed pass sets 0.
    HRESULT SaveToSizedBuffer(BYTE* buffer, ULONG room, ULONG* size, IKVSerializable* obj);

    // A new memory stream that grows as it is written and frees its memory
    // with its last reference.
    HRESULT CreateMemoryStream(IStream** stream);
    // A store pass into a new memory stream, rewound; no stream on failure.
    HRESULT SerializeToMemoryStream(IStream** stream, IKVSerializable* obj);
    // Seeks the stream to its end and answers that position; 0 on failure.
    ULONGLONG GetStreamSize(IStream* stream);
    // The size of the object's image now; 0 when it cannot be made.
    ULONGLONG GetSerializedSize(IKVSerializable* obj);
    // A load pass from the start of a stream.
    HRESULT LoadFromMemoryStream(IStream* stream, IKVSerializable* obj);

    // The version of every later store pass; a load that finds the version
    // value replaces it.
    BYTE Version() const { return m_version; }
    void SetVersion(BYTE version) { m_version = version; }

protected:
    // Where a load's data come from decides what an unknown version means.
    enum class VersionRule { RefuseUnknown, AdoptUnknown };

    // One pass over a store that the caller made and holds (a store of the
    // settings files may still have work to do after the pass). Failures
    // return (not throw); the caller's own store reference is untouched.
    HRESULT RunStorePass(IKVPersistence* store, IKVSerializable* obj);
    HRESULT RunLoadPass(IKVPersistence* store, IKVSerializable* obj, VersionRule rule);
    // A pass over the binary image of a stream.
    HRESULT StoreToSequentialStream(ISequentialStream* stream, IKVSerializable* obj);
    HRESULT LoadFromSequentialStream(ISequentialStream* stream, IKVSerializable* obj);

private:
    // The image of one store pass in a memory stream, and its size.
    HRESULT MakeImage(IKVSerializable* obj, IStream** image, ULONG* size);
    // The image copied out of its memory stream.
    HRESULT CopyImage(IStream* image, BYTE* buffer, ULONG size);

    BYTE m_version;
};
