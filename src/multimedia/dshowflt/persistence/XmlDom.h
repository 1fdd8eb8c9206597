// The DOM functions of the XML settings file, over the platform's XML
// parser (the version-independent DOM document of MSXML). Documents are made
// to load synchronously and to fetch, validate and expand nothing outside
// the file itself.
#pragma once

#include <string>
#include <unordered_map>

#include <windows.h>
#include <msxml.h>

#include <comsupport/ComPtr.h>

#include <comsupport/Bstr.h>

// Value texts by element name, lower-cased.
typedef std::unordered_map<std::wstring, comsupport::Bstr> XmlValueTexts;

// A new document: asynchronous loading, validation, external entities and
// blank text nodes off, DTDs prohibited where the DOM offers it. The
// failure to create one (COM not started on the thread, no parser) is
// returned.
HRESULT CreateXmlDocument(comsupport::ComPtr<IXMLDOMDocument>* document);

// Parses the settings file's template with the title as its root's title.
// A title that cannot stand between apostrophes as it is (one holding an
// apostrophe, "<" or "&") is refused with E_INVALIDARG before anything is
// parsed; a failed parse is E_FAIL.
HRESULT InitXmlDocument(IXMLDOMDocument* document, const wchar_t* title);

// A new document holding the file; E_FAIL for a file that is missing or not
// well-formed XML.
HRESULT LoadXmlFile(const wchar_t* path, comsupport::ComPtr<IXMLDOMDocument>* document);

// The first element with exactly that tag in document order; S_FALSE and
// none when there is no such element.
HRESULT FindFirstElement(IXMLDOMDocument* document, const wchar_t* tag, comsupport::ComPtr<IXMLDOMNode>* element);

// A new element with the tag, no namespace, as the root's last child.
HRESULT AppendRootElement(IXMLDOMDocument* document, const wchar_t* tag, comsupport::ComPtr<IXMLDOMNode>* element);

// A new element named `name`, no namespace, holding the text, as the
// parent's last child. A name that is no XML name without a prefix is
// E_FAIL, and nothing is appended.
HRESULT AppendValueElement(IXMLDOMDocument* document, IXMLDOMNode* parent, const wchar_t* name, BSTR text);

// The texts of the parent's child elements, from one walk along its
// children: for each name (case ignored) the text of the first element of
// that name whose text is not empty.
HRESULT ReadChildTexts(IXMLDOMNode* parent, XmlValueTexts* texts);

// The key of a name in the texts: lower-cased as the user's locale does.
std::wstring ValueTextKey(const wchar_t* name, size_t length);
