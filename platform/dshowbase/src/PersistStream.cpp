/*
 * Saves and loads an object's state through a stream, behind a fixed-size text header that holds a
 * version number. Save writes the header and then calls WriteToStream; it clears the dirty flag
 * only if asked to and after both succeeded. Load stores the header's number in m_fileVersion
 * before it calls ReadFromStream, so the version is known by then.
 */
#include "dshowbase/PersistStream.h"

#include <cstdio>
#include <cwchar>

CPersistStream::CPersistStream(IUnknown* owner, HRESULT* /*result*/)
    : m_fileVersion(0), m_owner(owner), m_dirty(FALSE) {}

STDMETHODIMP CPersistStream::IsDirty() { return m_dirty ? S_OK : S_FALSE; }

HRESULT CPersistStream::SetDirty(BOOL dirty) {
    m_dirty = dirty;
    return S_OK;
}

STDMETHODIMP CPersistStream::Save(IStream* stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    // A blank, the version as ten digits, a blank: the layout that graph
    // streams of other builds read back.
    WCHAR header[kHeaderBytes / sizeof(WCHAR) + 1];
    // Version 3 gives " 0000000003 ", twelve characters. The array's extra element takes the
    // terminator, which is not written to the stream.
    swprintf(header, sizeof(header) / sizeof(header[0]), L"%11.10lu ",
             static_cast<unsigned long>(GetSoftwareVersion()));
    ULONG written = 0;
    HRESULT hr = stream->Write(header, kHeaderBytes, &written);
    if (FAILED(hr)) return hr;
    if (written != kHeaderBytes) return STG_E_CANTSAVE;
    hr = WriteToStream(stream);
    if (FAILED(hr)) return hr;
    if (clearDirty) m_dirty = FALSE;
    return hr;
}

STDMETHODIMP CPersistStream::Load(IStream* stream) {
    if (!stream) return E_POINTER;
    WCHAR header[kHeaderBytes / sizeof(WCHAR) + 1] = {};
    ULONG read = 0;
    HRESULT hr = stream->Read(header, kHeaderBytes, &read);
    if (FAILED(hr)) return hr;
    if (read != kHeaderBytes) return STG_E_READFAULT;
    // The zeroed extra element ends the text. Base 10 is explicit because base 0 would read the
    // leading zeros as octal.
    m_fileVersion = static_cast<DWORD>(wcstoul(header, nullptr, 10));
    return ReadFromStream(stream);
}

STDMETHODIMP CPersistStream::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    size->QuadPart = kHeaderBytes + static_cast<ULONGLONG>(SizeMax());
    return S_OK;
}
