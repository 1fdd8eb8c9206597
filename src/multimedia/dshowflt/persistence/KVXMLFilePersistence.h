// The store that keeps an object's values in an XML settings file: a root
// `doc` with a `title`, one `PARAMETERS` and under it one element per value
// holding its text (Base64 for a block), in the order of writing.
//
// A load pass reads the document once, at its first value: the first
// `PARAMETERS` element wherever it stands, each value from the first of its
// children with that name (case ignored) whose text is not empty. A store
// pass builds the document in memory; the pass's operation then writes it
// with SaveDocument, whose result tells whether the file was written.
#pragma once

#include <string>

#include <windows.h>
#include <msxml.h>

#include <comsupport/ComPtr.h>

#include "persistence/IKVPersistence.h"
#include "persistence/RefCountImpl.h"
#include "persistence/XmlDom.h"

enum XmlOpenMode {
    XML_OPEN_NONE = 0,   // nothing opened yet
    XML_OPEN_READ = 1,   // the file was loaded for a load pass
    XML_OPEN_WRITE = 2,  // a new document was built for a store pass
};

class CKVXMLFilePersistence : public CRefCountImpl<IKVPersistence> {
public:
    // The title is written into a new file; loads do not examine it.
    CKVXMLFilePersistence(const wchar_t* fileName, const wchar_t* title);
    // A load pass over a document that is loaded already.
    explicit CKVXMLFilePersistence(IXMLDOMDocument* loaded);

    // The document opens once, for reading or for writing: a Read after a
    // Write (or the other way) fails with E_FAIL, and so does every call
    // after an open that failed. A file that is missing or not XML fails
    // every Read with E_FAIL; a missing value reads as "" for a string and
    // fails any other kind.
    HRESULT Read(void* data, ULONG size, const wchar_t* name, PersistValueKind kind, VARTYPE vt) override;
    HRESULT Write(const void* data, ULONG size, const wchar_t* name, PersistValueKind kind, VARTYPE vt) override;

    // The document of a store pass written to the file, replacing one that
    // is there: the directories along the path are made first, the document
    // is saved beside the file and then put in its place, so that a failure
    // (answered) leaves no new file and an old one as it was. A store that
    // was never written to writes nothing (S_OK).
    HRESULT SaveDocument();

private:
    HRESULT OpenDocument(XmlOpenMode mode);
    HRESULT OpenForReading();
    HRESULT OpenForWriting();
    HRESULT ReadBinary(const std::wstring& text, void* data, ULONG size);

    std::wstring m_fileName;
    std::wstring m_title;
    comsupport::ComPtr<IXMLDOMDocument> m_document;
    XmlOpenMode m_openMode;
    HRESULT m_openResult;
    // The element that a store pass appends its values to.
    comsupport::ComPtr<IXMLDOMNode> m_parameters;
    // What a load pass found.
    XmlValueTexts m_texts;
};
