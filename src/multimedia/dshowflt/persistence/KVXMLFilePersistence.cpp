/*
 * Keeps named values as the texts of XML elements. The first Read or Write opens the document and
 * fixes the direction of the store for good. Reads are then answered from a map of texts filled at
 * that moment, while writes append elements to a document in memory. Nothing reaches the disk
 * until SaveDocument, which has to follow the last Write. Scalars and strings go through the
 * shared text helpers; blocks are turned into Base64 and back here.
 */
#include "persistence/KVXMLFilePersistence.h"

#include <cstring>
#include <memory>
#include <new>

#include <comsupport/Bstr.h>
#include "persistence/DirectoryTree.h"
#include "persistence/KVBase64Encoder.h"
#include "persistence/PersistenceErrors.h"
#include "persistence/ValueText.h"
#include <comsupport/Variant.h>

using comsupport::ComPtr;

namespace {

const wchar_t kParametersTag[] = L"PARAMETERS";

// Base64 line breaks: the encoder ends a line after this many characters.
constexpr LONGLONG kBase64Line = 72;

// The whole Base64 text of a block, with its line feeds, as a string.
HRESULT Base64Text(const void* data, ULONG size, BSTR* text) {
    // A null block is accepted only with a size of 0.
    if (size > 0 && !data) return E_POINTER;
    const LONGLONG encoded = (static_cast<LONGLONG>(size) + 2) / 3 * 4;
    // Four characters for every three bytes begun, one line feed per full line and one spare: 100
    // bytes give 136 characters, so 136 + 1 + 1 = 138. The sum is 64-bit because a large ULONG
    // size would overflow 32 bits.
    const LONGLONG room = encoded + encoded / kBase64Line + 1;
    // The encoder takes LONG lengths. The text is longer than the block, so this test also keeps
    // the cast of `size` below in range.
    if (room > MAXLONG) return E_OUTOFMEMORY;
    const std::unique_ptr<BYTE[]> characters(new (std::nothrow) BYTE[static_cast<size_t>(room)]);
    if (!characters) return E_OUTOFMEMORY;
    CKVBase64Encoder encoder;
    const LONG length = encoder.Encode(static_cast<const BYTE*>(data), static_cast<LONG>(size), characters.get(),
                                       static_cast<LONG>(room));
    comsupport::Bstr made(SysAllocStringLen(nullptr, static_cast<UINT>(length)));
    if (!made) return E_OUTOFMEMORY;
    // Each ASCII byte widens to one UTF-16 unit.
    for (LONG i = 0; i < length; ++i) made.Get()[i] = characters[i];
    *text = made.Detach();
    return S_OK;
}

}  // namespace

// Nothing is opened here, so a bad path shows only at the first Read or at SaveDocument.
CKVXMLFilePersistence::CKVXMLFilePersistence(const wchar_t* fileName, const wchar_t* title)
    : m_fileName(fileName ? fileName : L""),
      m_title(title ? title : L""),
      m_openMode(XML_OPEN_NONE),
      m_openResult(S_OK) {}

// The document held from the start is what makes OpenForReading skip the file and OpenForWriting
// refuse.
CKVXMLFilePersistence::CKVXMLFilePersistence(IXMLDOMDocument* loaded)
    : m_document(loaded), m_openMode(XML_OPEN_NONE), m_openResult(S_OK) {}

// --------------------------------------------------------------- opening

HRESULT CKVXMLFilePersistence::OpenDocument(XmlOpenMode mode) {
    // Later calls get the remembered result, so a failed open is not tried again for each value of
    // the pass.
    if (m_openMode != XML_OPEN_NONE) {
        if (m_openMode != mode) return E_FAIL;
        return m_openResult;
    }
    // Set before the attempt, so that a failure too counts as the one open.
    m_openMode = mode;
    switch (mode) {
    case XML_OPEN_READ:
        m_openResult = OpenForReading();
        break;
    case XML_OPEN_WRITE:
        m_openResult = OpenForWriting();
        break;
    default:
        m_openResult = E_FAIL;
        break;
    }
    return m_openResult;
}

HRESULT CKVXMLFilePersistence::OpenForReading() {
    if (!m_document) {
        // A file that does not load holds no values.
        const HRESULT hr = LoadXmlFile(m_fileName.c_str(), &m_document);
        if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : E_FAIL;
    }
    ComPtr<IXMLDOMNode> parameters;
    HRESULT hr = FindFirstElement(m_document.Get(), kParametersTag, &parameters);
    if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : E_FAIL;
    // Without the element every value is missing.
    if (!parameters) return S_OK;
    // All texts are gathered now; later reads look only in the map, not in the document.
    hr = ReadChildTexts(parameters.Get(), &m_texts);
    return FAILED(hr) ? (hr == E_OUTOFMEMORY ? hr : E_FAIL) : S_OK;
}

HRESULT CKVXMLFilePersistence::OpenForWriting() {
    // A store over a loaded document is a store for a load pass.
    if (m_document) return E_FAIL;
    HRESULT hr = CreateXmlDocument(&m_document);
    if (FAILED(hr)) return hr;
    hr = InitXmlDocument(m_document.Get(), m_title.c_str());
    // The document stays in the member after this failure, but the remembered result keeps Write
    // and SaveDocument from using it.
    if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : E_FAIL;
    return S_OK;
}

// --------------------------------------------------------------- values

HRESULT CKVXMLFilePersistence::Write(const void* data, ULONG size, const wchar_t* name, PersistValueKind kind,
                                     VARTYPE vt) {
    HRESULT hr = OpenDocument(XML_OPEN_WRITE);
    if (FAILED(hr)) return hr;
    comsupport::Bstr text;
    // The text is made before the document is changed, so a value that cannot be converted adds no
    // element.
    hr = kind == PERSIST_BINARY ? Base64Text(data, size, text.ReleaseAndGetAddressOf())
                                : MakeStoredText(data, size, kind, vt, text.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    // Made once, by the first value that converts; later values are appended to the same element.
    if (!m_parameters) {
        hr = AppendRootElement(m_document.Get(), kParametersTag, &m_parameters);
        if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : E_FAIL;
    }
    hr = AppendValueElement(m_document.Get(), m_parameters.Get(), name, text.Get());
    return FAILED(hr) ? (hr == E_OUTOFMEMORY ? hr : E_FAIL) : S_OK;
}

HRESULT CKVXMLFilePersistence::Read(void* data, ULONG size, const wchar_t* name, PersistValueKind kind, VARTYPE vt) {
    if (!data) return E_POINTER;
    const HRESULT hr = OpenDocument(XML_OPEN_READ);
    if (FAILED(hr)) return hr;
    const wchar_t* key = name ? name : L"";
    const auto found = m_texts.find(ValueTextKey(key, std::wcslen(key)));
    // A missing name becomes a null BSTR, whose length counts as 0. ApplyStoredText therefore
    // treats it like an empty text.
    const BSTR text = found == m_texts.end() ? nullptr : found->second.Get();
    if (kind == PERSIST_BINARY) {
        if (!text) return E_FAIL;
        return ReadBinary(std::wstring(text, SysStringLen(text)), data, size);
    }
    return ApplyStoredText(text, data, size, kind, vt);
}

HRESULT CKVXMLFilePersistence::ReadBinary(const std::wstring& text, void* data, ULONG size) {
    // No longer than the text of `size` bytes with a line break of two
    // characters after every line: a longer one cannot be the block's, and
    // nothing is allocated for it.
    const LONGLONG encoded = (static_cast<LONGLONG>(size) + 2) / 3 * 4;
    // For a block of 100 bytes the code takes 136 characters and the allowance is 2 * (1 + 1), so
    // a text of 141 is refused.
    if (static_cast<LONGLONG>(text.size()) > encoded + 2 * (encoded / kBase64Line + 1)) return E_FAIL;
    // The extra byte keeps the allocation from being empty when the text is.
    const std::unique_ptr<BYTE[]> characters(new (std::nothrow) BYTE[text.size() + 1]);
    if (!characters) return E_OUTOFMEMORY;
    for (size_t i = 0; i < text.size(); ++i) {
        // Nothing outside ASCII belongs to the code.
        if (text[i] >= 0x80) return E_FAIL;
        characters[i] = static_cast<BYTE>(text[i]);
    }
    const LONG length = static_cast<LONG>(text.size());
    const LONG room = Base64DecodedLength(length);
    const std::unique_ptr<BYTE[]> decoded(new (std::nothrow) BYTE[room > 0 ? room : 1]);
    if (!decoded) return E_OUTOFMEMORY;
    CKVBase64Encoder decoder;
    const LONG produced = decoder.Decode(characters.get(), length, decoded.get(), room);
    // Decoding went into a separate buffer, so a refusal here leaves the caller's block unchanged.
    // The length is checked against `size` before the copy.
    if (decoder.DecodeFailed() || produced < 0 || static_cast<ULONG>(produced) > size) return E_FAIL;
    if (produced > 0) std::memcpy(data, decoded.get(), static_cast<size_t>(produced));
    return S_OK;
}

// ---------------------------------------------------------------- saving

HRESULT CKVXMLFilePersistence::SaveDocument() {
    // A store opened for reading ends here as well, so a load pass cannot overwrite its file.
    if (m_openMode != XML_OPEN_WRITE) return S_OK;
    if (FAILED(m_openResult)) return m_openResult;

    const std::wstring directory = GetDirectoryPart(m_fileName, true);
    // The result is not examined: if the directory is still missing, GetTempFileNameW fails next
    // and its error is answered.
    CreateDirectoryTree(directory);
    // Beside the file, so that putting it in place is a rename.
    wchar_t temporary[MAX_PATH];
    // With 0 as the number, the call also creates the file, so every failure from here on has to
    // delete it. A bare file name has no directory part and uses the current directory.
    if (!GetTempFileNameW(directory.empty() ? L"." : directory.c_str(), L"kvs", 0, temporary)) {
        return FailureFromWin32(GetLastError());
    }
    comsupport::Variant location;
    HRESULT hr = location.SetString(temporary);
    if (SUCCEEDED(hr)) hr = m_document->save(location.Value());
    // Only S_OK lets the move go ahead; another success code from save is treated as a failure and
    // answered as E_FAIL below.
    if (hr == S_OK && !MoveFileExW(temporary, m_fileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
        hr = FailureFromWin32(GetLastError());
    }
    if (hr != S_OK) {
        (void)DeleteFileW(temporary);
        return FAILED(hr) ? hr : E_FAIL;
    }
    return S_OK;
}
