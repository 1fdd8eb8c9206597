#include "persistence/XmlDom.h"

#include <cwchar>
#include <utility>

#include <comsupport/Variant.h>

using comsupport::ComPtr;

// The second-level document interface, for its properties; <msxml.h>
// declares only the first level. Outside the unnamed namespace: the
// compiler takes a type declared there to have no implementations beyond
// those it sees, and this one is implemented by the DOM.
struct IKVXMLDOMDocument2 : public IXMLDOMDocument {
    virtual HRESULT STDMETHODCALLTYPE get_namespaces(IUnknown** namespaces) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_schemas(VARIANT* schemas) = 0;
    virtual HRESULT STDMETHODCALLTYPE putref_schemas(VARIANT schemas) = 0;
    virtual HRESULT STDMETHODCALLTYPE validate(IXMLDOMParseError** error) = 0;
    virtual HRESULT STDMETHODCALLTYPE setProperty(BSTR name, VARIANT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE getProperty(BSTR name, VARIANT* value) = 0;
};

namespace {

const IID kIidXmlDomDocument2 = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

const wchar_t kTemplateStart[] = L"<?xml version='1.0'?>\n<doc title='";
const wchar_t kTemplateEnd[] = L"'>\n</doc>\n";

// A DOM call that reports a false result as S_FALSE counts as failed here.
HRESULT Strictly(HRESULT hr) { return hr == S_OK ? S_OK : FAILED(hr) ? hr : E_FAIL; }

void ProhibitDtds(IXMLDOMDocument* document) {
    ComPtr<IKVXMLDOMDocument2> properties;
    if (FAILED(document->QueryInterface(kIidXmlDomDocument2, properties.ReleaseAndGetVoidAddress()))) return;
    comsupport::Bstr name(SysAllocString(L"ProhibitDTD"));
    if (!name) return;
    VARIANT on;
    VariantInit(&on);
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    // A DOM that does not know the property parses as it would anyway, with
    // external entities off.
    (void)properties->setProperty(name.Get(), on);
}

bool IsNameStart(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c >= 0x80; }

bool IsNameCharacter(wchar_t c) { return IsNameStart(c) || (c >= L'0' && c <= L'9') || c == L'.' || c == L'-'; }

// The ASCII rules of an XML name without a prefix; beyond ASCII the DOM
// decides. Some DOMs create any name and then write a file no parser reads.
bool IsElementName(const wchar_t* name) {
    if (!name || !IsNameStart(name[0])) return false;
    for (const wchar_t* c = name + 1; *c; ++c) {
        if (!IsNameCharacter(*c)) return false;
    }
    return true;
}

HRESULT CreateElement(IXMLDOMDocument* document, const wchar_t* name, ComPtr<IXMLDOMNode>* element) {
    comsupport::Bstr tag(SysAllocString(name));
    comsupport::Bstr noNamespace(SysAllocString(L""));
    if (!tag || !noNamespace) return E_OUTOFMEMORY;
    VARIANT type;
    VariantInit(&type);
    type.vt = VT_I4;
    type.lVal = NODE_ELEMENT;
    return Strictly(document->createNode(type, tag.Get(), noNamespace.Get(), element->ReleaseAndGetAddressOf()));
}

HRESULT AppendChild(IXMLDOMNode* parent, IXMLDOMNode* child, ComPtr<IXMLDOMNode>* appended) {
    return Strictly(parent->appendChild(child, appended->ReleaseAndGetAddressOf()));
}

}  // namespace

HRESULT CreateXmlDocument(ComPtr<IXMLDOMDocument>* document) {
    if (!document) return E_POINTER;
    ComPtr<IXMLDOMDocument> made;
    const HRESULT hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                        made.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    // Loads are complete when they return: the reads follow at once.
    (void)made->put_async(VARIANT_FALSE);
    (void)made->put_validateOnParse(VARIANT_FALSE);
    (void)made->put_resolveExternals(VARIANT_FALSE);
    (void)made->put_preserveWhiteSpace(VARIANT_FALSE);
    ProhibitDtds(made.Get());
    *document = std::move(made);
    return S_OK;
}

HRESULT InitXmlDocument(IXMLDOMDocument* document, const wchar_t* title) {
    if (!document) return E_POINTER;
    if (!title) title = L"";
    // The title goes into the template unescaped: these would end the
    // attribute or start markup.
    if (std::wcspbrk(title, L"'<&")) return E_INVALIDARG;
    std::wstring text = kTemplateStart;
    text += title;
    text += kTemplateEnd;
    comsupport::Bstr xml(SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size())));
    if (!xml) return E_OUTOFMEMORY;
    VARIANT_BOOL parsed = VARIANT_FALSE;
    const HRESULT hr = document->loadXML(xml.Get(), &parsed);
    if (FAILED(hr)) return hr;
    return hr == S_OK && parsed == VARIANT_TRUE ? S_OK : E_FAIL;
}

HRESULT LoadXmlFile(const wchar_t* path, ComPtr<IXMLDOMDocument>* document) {
    if (!document) return E_POINTER;
    ComPtr<IXMLDOMDocument> made;
    HRESULT hr = CreateXmlDocument(&made);
    if (FAILED(hr)) return hr;
    comsupport::Variant location;
    hr = location.SetString(path);
    if (FAILED(hr)) return hr;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    hr = made->load(location.Value(), &loaded);
    if (FAILED(hr)) return hr;
    if (hr != S_OK || loaded != VARIANT_TRUE) return E_FAIL;
    *document = std::move(made);
    return S_OK;
}

HRESULT FindFirstElement(IXMLDOMDocument* document, const wchar_t* tag, ComPtr<IXMLDOMNode>* element) {
    if (!document || !element) return E_POINTER;
    element->Reset();
    comsupport::Bstr name(SysAllocString(tag ? tag : L""));
    if (!name) return E_OUTOFMEMORY;
    ComPtr<IXMLDOMNodeList> found;
    HRESULT hr = document->getElementsByTagName(name.Get(), found.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    if (!found) return S_FALSE;
    hr = found->get_item(0, element->ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return *element ? S_OK : S_FALSE;
}

HRESULT AppendRootElement(IXMLDOMDocument* document, const wchar_t* tag, ComPtr<IXMLDOMNode>* element) {
    if (!document || !element) return E_POINTER;
    ComPtr<IXMLDOMElement> root;
    HRESULT hr = Strictly(document->get_documentElement(root.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) return hr;
    if (!root) return E_FAIL;
    ComPtr<IXMLDOMNode> made;
    hr = CreateElement(document, tag, &made);
    if (FAILED(hr)) return hr;
    return AppendChild(root.Get(), made.Get(), element);
}

HRESULT AppendValueElement(IXMLDOMDocument* document, IXMLDOMNode* parent, const wchar_t* name, BSTR text) {
    if (!document || !parent) return E_POINTER;
    if (!IsElementName(name)) return E_FAIL;
    ComPtr<IXMLDOMNode> made;
    HRESULT hr = CreateElement(document, name, &made);
    if (FAILED(hr)) return hr;
    hr = Strictly(made->put_text(text));
    if (FAILED(hr)) return hr;
    ComPtr<IXMLDOMNode> appended;
    return AppendChild(parent, made.Get(), &appended);
}

std::wstring ValueTextKey(const wchar_t* name, size_t length) {
    std::wstring key(name ? name : L"", name ? length : 0);
    if (!key.empty()) CharLowerBuffW(&key[0], static_cast<DWORD>(key.size()));
    return key;
}

HRESULT ReadChildTexts(IXMLDOMNode* parent, XmlValueTexts* texts) {
    if (!parent || !texts) return E_POINTER;
    texts->clear();
    // Along the siblings: a walk by index costs the square of the children
    // with some DOMs, and a file may hold any number of them.
    ComPtr<IXMLDOMNode> node;
    HRESULT hr = parent->get_firstChild(node.ReleaseAndGetAddressOf());
    while (SUCCEEDED(hr) && node) {
        DOMNodeType type = NODE_INVALID;
        hr = node->get_nodeType(&type);
        if (FAILED(hr)) return hr;
        if (type == NODE_ELEMENT) {
            comsupport::Bstr name;
            hr = node->get_nodeName(name.ReleaseAndGetAddressOf());
            if (FAILED(hr)) return hr;
            std::wstring key = ValueTextKey(name.Get(), name.Length());
            if (texts->find(key) == texts->end()) {
                comsupport::Bstr text;
                hr = node->get_text(text.ReleaseAndGetAddressOf());
                if (FAILED(hr)) return hr;
                if (text.Length() > 0) texts->emplace(std::move(key), std::move(text));
            }
        }
        ComPtr<IXMLDOMNode> next;
        hr = node->get_nextSibling(next.ReleaseAndGetAddressOf());
        node = std::move(next);
    }
    return FAILED(hr) ? hr : S_OK;
}
