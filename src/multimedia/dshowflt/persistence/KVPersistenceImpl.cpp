/*
 * Carries an object's values to and from streams, memory, files, the registry and settings files,
 * as one pass of its Serialize over a store built for the target. Saves to a buffer, a binary file
 * or a binary registry value first make the image in a memory stream and then copy it; binary
 * loads wrap their source in a stream for LoadFromSequentialStream. The readable forms build their
 * own store and go straight to RunStorePass or RunLoadPass. Operations share m_version: a store
 * pass works on a copy, and a load replaces it only as its last step.
 */
#include "persistence/KVPersistenceImpl.h"

#include <memory>
#include <new>

#include <comsupport/ComPtr.h>
#include <comsupport/Handle.h>

#include "persistence/IKVLoadScratch.h"
#include "persistence/KVArchive.h"
#include "persistence/KVFileReadStream.h"
#include "persistence/KVHRFailedException.h"
#include "persistence/KVIniFilePersistence.h"
#include "persistence/KVMemoryReadStream.h"
#include "persistence/KVRegReadablePersistence.h"
#include "persistence/KVStreamPersistence.h"
#include "persistence/KVXMLFilePersistence.h"
#include "persistence/PersistenceErrors.h"
#include "persistence/RegistryValues.h"

using comsupport::ComPtr;
using comsupport::UniqueHandle;

namespace {

// Files are copied in chunks of this many bytes.
constexpr ULONG kFileChunk = 1024;

// Runs one operation: a failure thrown inside it (by the front end, a store
// or the object) becomes its result, and nothing is thrown out of it.
template <class Body>
HRESULT Guarded(Body body) noexcept {
    try {
        // A pass nested in another operation is guarded on its own, so its failures arrive here as
        // plain return values and not as exceptions.
        return body();
    } catch (const CKVHRFailedException& failure) {
        return failure.m_hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// A new object with its first reference taken, or E_OUTOFMEMORY thrown.
template <class Interface, class Object, class... Arguments>
ComPtr<Interface> MakeHeld(Arguments... arguments) {
    // The nothrow form answers null, which the next line turns into an exception with an HRESULT.
    // Callers must therefore run inside Guarded.
    Object* made = new (std::nothrow) Object(arguments...);
    if (!made) throw CKVHRFailedException(E_OUTOFMEMORY);
    return ComPtr<Interface>(made);
}

// A stream that was just written or measured stands at its end, so this has to come before its
// bytes are read back.
HRESULT SeekToStart(IStream* stream) {
    LARGE_INTEGER start = {};
    return stream->Seek(start, STREAM_SEEK_SET, nullptr);
}

// Folds every success code into S_OK: S_FALSE from an object that exchanged nothing still counts
// as a finished store, while a failure passes unchanged.
HRESULT ResultOrFailure(HRESULT hr) { return FAILED(hr) ? hr : S_OK; }

}  // namespace

// ------------------------------------------------------------------ passes

HRESULT CKVPersistenceImpl::RunStorePass(IKVPersistence* store, IKVSerializable* obj) {
    if (!store || !obj) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        // The archive gets the address of a copy, so whatever a store pass does to that byte,
        // m_version keeps its value.
        BYTE version = m_version;
        CKVArchive archive(store, ARCHIVE_STORE, &version);
        return ResultOrFailure(obj->Serialize(&archive));
    });
}

HRESULT CKVPersistenceImpl::RunLoadPass(IKVPersistence* store, IKVSerializable* obj, VersionRule rule) {
    if (!store || !obj) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        IKVLoadScratch* made = nullptr;
        ThrowIfFailed(obj->CreateLoadScratch(&made));
        // Owns the scratch from here on, so each later exit frees it. Null means that the object
        // offers none and is read into directly; a pass that fails halfway may then leave it
        // partly changed.
        const std::unique_ptr<IKVLoadScratch> scratch(made);
        IKVSerializable* target = scratch ? static_cast<IKVSerializable*>(scratch.get()) : obj;

        BYTE version = m_version;
        HRESULT hr;
        {
            // The inner block destroys the archive before the result is judged and before Commit
            // runs.
            CKVArchive archive(store, ARCHIVE_LOAD, &version);
            hr = target->Serialize(&archive);
        }
        if (FAILED(hr)) return hr;
        // S_FALSE: the object did not know the version and exchanged nothing.
        if (hr == S_FALSE && rule == VersionRule::RefuseUnknown) return KVMM_E_INVALID_VERSION;
        // Also reached after S_FALSE under AdoptUnknown. Any answer of Commit but S_OK, even
        // another success code, ends the load with the old version kept.
        if (scratch) {
            hr = scratch->Commit();
            if (hr != S_OK) return hr;
        }
        // Comes last, so that no failure above can change the version. If m_version is 1 and an
        // accepted load read 3, later store passes start with 3.
        m_version = version;
        return S_OK;
    });
}

HRESULT CKVPersistenceImpl::StoreToSequentialStream(ISequentialStream* stream, IKVSerializable* obj) {
    return Guarded([&]() -> HRESULT {
        const ComPtr<IKVPersistence> store = MakeHeld<IKVPersistence, CKVStreamPersistence>(stream);
        return RunStorePass(store.Get(), obj);
    });
}

// The binary loads all end here, so an image of unknown version is refused whether it came from a
// stream, a buffer, a file or a registry value.
HRESULT CKVPersistenceImpl::LoadFromSequentialStream(ISequentialStream* stream, IKVSerializable* obj) {
    return Guarded([&]() -> HRESULT {
        const ComPtr<IKVPersistence> store = MakeHeld<IKVPersistence, CKVStreamPersistence>(stream);
        return RunLoadPass(store.Get(), obj, VersionRule::RefuseUnknown);
    });
}

// ----------------------------------------------------------------- streams

HRESULT CKVPersistenceImpl::SaveToStream(IStream* stream, IKVSerializable* obj) {
    // The stream is tested here because StoreToSequentialStream hands it to the new store without
    // a test; RunStorePass would notice only a null obj.
    if (!stream || !obj) return E_POINTER;
    return StoreToSequentialStream(stream, obj);
}

HRESULT CKVPersistenceImpl::LoadFromStream(IStream* stream, IKVSerializable* obj) {
    if (!stream || !obj) return E_POINTER;
    return LoadFromSequentialStream(stream, obj);
}

HRESULT CKVPersistenceImpl::CreateMemoryStream(IStream** stream) {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    return CreateStreamOnHGlobal(nullptr, TRUE, stream);
}

HRESULT CKVPersistenceImpl::SerializeToMemoryStream(IStream** stream, IKVSerializable* obj) {
    if (!stream || !obj) return E_POINTER;
    *stream = nullptr;
    // Held locally and detached only at the end, so each early return releases the stream and
    // leaves the caller's pointer null.
    ComPtr<IStream> image;
    HRESULT hr = CreateMemoryStream(image.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    hr = SaveToStream(image.Get(), obj);
    if (FAILED(hr)) return hr;
    // The pass leaves the position behind the image; without this step a reader would start at the
    // end and get nothing.
    hr = SeekToStart(image.Get());
    if (FAILED(hr)) return hr;
    *stream = image.Detach();
    return S_OK;
}

// The position stays at the end, so a caller who wants to read afterwards must seek back. An empty
// stream and a failed seek both answer 0.
ULONGLONG CKVPersistenceImpl::GetStreamSize(IStream* stream) {
    if (!stream) return 0;
    LARGE_INTEGER none = {};
    ULARGE_INTEGER end = {};
    if (FAILED(stream->Seek(none, STREAM_SEEK_END, &end))) return 0;
    return end.QuadPart;
}

// Costs a full store pass, whose stream is dropped once measured. The answer describes the object
// at this moment, so a later change of its values can make it stale.
ULONGLONG CKVPersistenceImpl::GetSerializedSize(IKVSerializable* obj) {
    ComPtr<IStream> image;
    if (FAILED(SerializeToMemoryStream(image.ReleaseAndGetAddressOf(), obj))) return 0;
    return GetStreamSize(image.Get());
}

HRESULT CKVPersistenceImpl::LoadFromMemoryStream(IStream* stream, IKVSerializable* obj) {
    if (!stream || !obj) return E_POINTER;
    // Rewinds first, unlike LoadFromStream, which starts wherever the stream stands.
    const HRESULT hr = SeekToStart(stream);
    if (FAILED(hr)) return hr;
    return LoadFromSequentialStream(stream, obj);
}

// ------------------------------------------------------------------ memory

HRESULT CKVPersistenceImpl::MakeImage(IKVSerializable* obj, IStream** image, ULONG* size) {
    ComPtr<IStream> made;
    HRESULT hr = SerializeToMemoryStream(made.ReleaseAndGetAddressOf(), obj);
    if (FAILED(hr)) return hr;
    LARGE_INTEGER none = {};
    ULARGE_INTEGER end = {};
    // Sought here and not through GetStreamSize, whose 0 could not tell a failed seek from an
    // empty image.
    hr = made->Seek(none, STREAM_SEEK_END, &end);
    if (FAILED(hr)) return hr;
    // Only an image below 4 GiB has a size that the operations can hand out.
    if (end.QuadPart > MAXDWORD) return E_FAIL;
    *size = static_cast<ULONG>(end.QuadPart);
    *image = made.Detach();
    return S_OK;
}

// MakeImage leaves the stream at its end, hence the rewind. A short read is a failure, because the
// caller would otherwise report bytes that were never filled in.
HRESULT CKVPersistenceImpl::CopyImage(IStream* image, BYTE* buffer, ULONG size) {
    HRESULT hr = SeekToStart(image);
    if (FAILED(hr)) return hr;
    ULONG read = 0;
    hr = image->Read(buffer, size, &read);
    if (FAILED(hr)) return hr;
    return read == size ? S_OK : E_FAIL;
}

HRESULT CKVPersistenceImpl::SaveToBuffer(BYTE* buffer, IKVSerializable* obj) {
    ULONG size = 0;
    // MAXDWORD passes the room test for every image that MakeImage accepts, so the real size of
    // the buffer is up to the caller.
    return SaveToSizedBuffer(buffer, MAXDWORD, &size, obj);
}

HRESULT CKVPersistenceImpl::SaveToSizedBuffer(BYTE* buffer, ULONG room, ULONG* size, IKVSerializable* obj) {
    if (!size) return E_POINTER;
    *size = 0;
    if (!buffer) return E_INVALIDARG;
    if (!obj) return E_POINTER;
    // The image measured is the image written: one pass makes both.
    ComPtr<IStream> image;
    ULONG need = 0;
    HRESULT hr = MakeImage(obj, image.ReleaseAndGetAddressOf(), &need);
    if (FAILED(hr)) return hr;
    // With a need of 300 and a room of 256 the buffer stays untouched and *size becomes 300, which
    // tells the caller what to allocate; a room of exactly 300 is enough.
    if (need > room) {
        *size = need;
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    hr = CopyImage(image.Get(), buffer, need);
    if (FAILED(hr)) return hr;
    *size = need;
    return S_OK;
}

HRESULT CKVPersistenceImpl::LoadFromBuffer(const BYTE* buffer, IKVSerializable* obj) {
    if (!buffer) return E_INVALIDARG;
    if (!obj) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        // With kUnknownLength a read is cut short only near 4 GiB, so the image must be complete:
        // what the object asks for decides where reading stops.
        const ComPtr<ISequentialStream> stream =
            MakeHeld<ISequentialStream, CKVMemoryReadStream>(buffer, CKVMemoryReadStream::kUnknownLength);
        return LoadFromSequentialStream(stream.Get(), obj);
    });
}

// ------------------------------------------------------------------- files

HRESULT CKVPersistenceImpl::SaveToFile(const wchar_t* file, IKVSerializable* obj) {
    if (!obj) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        // Share mode 0 keeps others from opening the file while the handle is open, and
        // CREATE_ALWAYS empties a file that exists already.
        const UniqueHandle handle(
            CreateFileW(file ? file : L"", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        // The error is fetched at once, before another call can replace the thread's last error
        // value.
        if (!handle.IsValid()) return FailureFromWin32(GetLastError());
        ComPtr<IStream> image;
        ThrowIfFailed(SerializeToMemoryStream(image.ReleaseAndGetAddressOf(), obj));
        BYTE chunk[kFileChunk];
        for (;;) {
            ULONG read = 0;
            // An image of 2500 bytes goes out as 1024, 1024 and 452 bytes, and the next read of 0
            // bytes ends the loop; an empty image ends it in the first round.
            ThrowIfFailed(image->Read(chunk, sizeof(chunk), &read));
            if (read == 0) return S_OK;
            DWORD written = 0;
            if (!WriteFile(handle.Get(), chunk, read, &written, nullptr)) return FailureFromWin32(GetLastError());
            if (written != read) return E_FAIL;
        }
    });
}

HRESULT CKVPersistenceImpl::LoadFromFile(const wchar_t* file, IKVSerializable* obj) {
    if (!obj) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        const UniqueHandle handle(
            CreateFileW(file ? file : L"", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle.IsValid()) return FailureFromWin32(GetLastError());
        // Declared after the handle, so the stream is released before the handle goes.
        const ComPtr<ISequentialStream> stream = MakeHeld<ISequentialStream, CKVFileReadStream>(handle.Get());
        return LoadFromSequentialStream(stream.Get(), obj);
    });
}

// ---------------------------------------------------------------- registry

HRESULT CKVPersistenceImpl::SaveToRegistryBinary(HKEY root, const wchar_t* subkey, const wchar_t* name,
                                                 IKVSerializable* obj) {
    if (!obj) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        ComPtr<IStream> image;
        ULONG size = 0;
        ThrowIfFailed(MakeImage(obj, image.ReleaseAndGetAddressOf(), &size));
        // At least one byte is allocated, so an empty image takes the same path as the others.
        const std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size ? size : 1]);
        if (!buffer) return E_OUTOFMEMORY;
        ThrowIfFailed(CopyImage(image.Get(), buffer.get(), size));
        // The cause of a failed registry write is not passed on; the caller sees E_FAIL.
        return SUCCEEDED(WriteRegistryBinary(root, subkey, name, buffer.get(), size)) ? S_OK : E_FAIL;
    });
}

HRESULT CKVPersistenceImpl::LoadFromRegistryBinary(HKEY root, const wchar_t* subkey, const wchar_t* name,
                                                   IKVSerializable* obj) {
    if (!obj) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        std::unique_ptr<BYTE[]> buffer;
        DWORD size = 0;
        const HRESULT hr = ReadRegistryBinary(root, subkey, name, &buffer, &size);
        if (hr == E_OUTOFMEMORY) return hr;
        // The object is stored as it is now just to measure it: a value of 40 bytes against a
        // present image of 44 is refused before anything is loaded. Of the read failures only lack
        // of memory keeps its own code.
        if (FAILED(hr) || size != GetSerializedSize(obj)) return E_FAIL;
        const ComPtr<ISequentialStream> stream =
            MakeHeld<ISequentialStream, CKVMemoryReadStream>(static_cast<const BYTE*>(buffer.get()), size);
        return LoadFromSequentialStream(stream.Get(), obj);
    });
}

HRESULT CKVPersistenceImpl::SaveToRegistry(HKEY root, const wchar_t* subkey, IKVSerializable* obj) {
    return Guarded([&]() -> HRESULT {
        const ComPtr<IKVPersistence> store = MakeHeld<IKVPersistence, CKVRegReadablePersistence>(root, subkey);
        // A null obj is noticed only here, after the store was made, and answers E_POINTER.
        return RunStorePass(store.Get(), obj);
    });
}

HRESULT CKVPersistenceImpl::LoadFromRegistry(HKEY root, const wchar_t* subkey, IKVSerializable* obj) {
    return Guarded([&]() -> HRESULT {
        const ComPtr<IKVPersistence> store = MakeHeld<IKVPersistence, CKVRegReadablePersistence>(root, subkey);
        // The only load with AdoptUnknown: a version the object does not know still becomes
        // m_version, and the next store pass starts from it.
        return RunLoadPass(store.Get(), obj, VersionRule::AdoptUnknown);
    });
}

// ---------------------------------------------------------- settings files

HRESULT CKVPersistenceImpl::SaveToIniFile(const wchar_t* file, const wchar_t* section, IKVSerializable* obj) {
    return Guarded([&]() -> HRESULT {
        const ComPtr<IKVPersistence> store = MakeHeld<IKVPersistence, CKVIniFilePersistence>(file, section);
        return RunStorePass(store.Get(), obj);
    });
}

HRESULT CKVPersistenceImpl::LoadFromIniFile(const wchar_t* file, const wchar_t* section, IKVSerializable* obj) {
    return Guarded([&]() -> HRESULT {
        const ComPtr<IKVPersistence> store = MakeHeld<IKVPersistence, CKVIniFilePersistence>(file, section);
        return RunLoadPass(store.Get(), obj, VersionRule::RefuseUnknown);
    });
}

HRESULT CKVPersistenceImpl::SaveToXmlFile(const wchar_t* file, const wchar_t* title, IKVSerializable* obj) {
    return Guarded([&]() -> HRESULT {
        // Held as its own class and not as IKVPersistence, because SaveDocument is called on it
        // after the pass.
        const ComPtr<CKVXMLFilePersistence> store = MakeHeld<CKVXMLFilePersistence, CKVXMLFilePersistence>(file, title);
        const HRESULT hr = RunStorePass(store.Get(), obj);
        // A failed pass returns before SaveDocument, so an incomplete document is not written by
        // it.
        if (FAILED(hr)) return hr;
        // Written only now, so that its failure is the operation's.
        return store->SaveDocument();
    });
}

HRESULT CKVPersistenceImpl::LoadFromXmlFile(const wchar_t* file, const wchar_t* /*title*/, IKVSerializable* obj) {
    return Guarded([&]() -> HRESULT {
        // The caller's title is ignored; the store is made with a null one.
        const wchar_t* none = nullptr;
        const ComPtr<IKVPersistence> store = MakeHeld<IKVPersistence, CKVXMLFilePersistence>(file, none);
        return RunLoadPass(store.Get(), obj, VersionRule::RefuseUnknown);
    });
}

HRESULT CKVPersistenceImpl::LoadFromXmlDocument(IXMLDOMDocument* document, IKVSerializable* obj) {
    // Tested before the store is built, since RunLoadPass sees only the store and could not tell
    // that the document was missing.
    if (!document) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        const ComPtr<IKVPersistence> store = MakeHeld<IKVPersistence, CKVXMLFilePersistence>(document);
        return RunLoadPass(store.Get(), obj, VersionRule::RefuseUnknown);
    });
}
