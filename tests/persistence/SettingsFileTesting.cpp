/*
 * Gives the settings tests both sides of a comparison. One half reads a settings file back through
 * MSXML into plain strings and counts, so that a test can compare whole vectors. The other half
 * builds expected name and text lists and turns such a list into an XML file or an INI section.
 * NamedTexts is the shared form, and its order counts, since vectors are compared element by
 * element. The remaining helpers try the string capacity on a store and find an unmapped drive
 * letter.
 */
#include "SettingsFileTesting.h"

#include <windows.h>
#include <msxml.h>

#include <comsupport/ComPtr.h>
#include <gtest/gtest.h>

#include <cwchar>

#include "GuardedBuffer.h"

#include <comsupport/Bstr.h>
#include "persistence/KVArchive.h"
#include <comsupport/Variant.h>
#include "persistence/XmlDom.h"

using comsupport::ComPtr;

namespace {

std::wstring TextOf(IXMLDOMNode* node) {
    comsupport::Bstr text;
    node->get_text(text.ReleaseAndGetAddressOf());
    return text ? std::wstring(text.Get(), text.Length()) : std::wstring();
}

std::wstring NameOf(IXMLDOMNode* node) {
    comsupport::Bstr name;
    node->get_nodeName(name.ReleaseAndGetAddressOf());
    return name ? std::wstring(name.Get(), name.Length()) : std::wstring();
}

long LengthOf(IXMLDOMNodeList* list) {
    // Starts at zero, so a null list or a failed call counts as no nodes.
    long length = 0;
    if (list) list->get_length(&length);
    return length;
}

}  // namespace

// Fills the result in stages and returns what it has at the first stage that is missing. A file
// that does not load leaves loaded false; a file without PARAMETERS still has its root, attributes
// and counts.
ParsedSettingsFile ParseSettingsFile(const std::wstring& path) {
    ParsedSettingsFile parsed;
    ComPtr<IXMLDOMDocument> document;
    if (FAILED(LoadXmlFile(path.c_str(), &document))) return parsed;
    parsed.loaded = true;
    ComPtr<IXMLDOMElement> root;
    // A document without a root answers S_FALSE, which SUCCEEDED would let through with a null
    // root.
    if (document->get_documentElement(root.ReleaseAndGetAddressOf()) != S_OK) return parsed;
    parsed.root = NameOf(root.Get());
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    if (SUCCEEDED(root->get_attributes(attributes.ReleaseAndGetAddressOf())) && attributes) {
        long count = 0;
        attributes->get_length(&count);
        for (long i = 0; i < count; ++i) {
            ComPtr<IXMLDOMNode> attribute;
            attributes->get_item(i, attribute.ReleaseAndGetAddressOf());
            if (attribute) parsed.attributes.emplace_back(NameOf(attribute.Get()), TextOf(attribute.Get()));
        }
    }
    ComPtr<IXMLDOMNodeList> children;
    root->get_childNodes(children.ReleaseAndGetAddressOf());
    parsed.rootChildren = LengthOf(children.Get());
    comsupport::Bstr tag(SysAllocString(L"PARAMETERS"));
    ComPtr<IXMLDOMNodeList> found;
    document->getElementsByTagName(tag.Get(), found.ReleaseAndGetAddressOf());
    parsed.parametersElements = LengthOf(found.Get());
    ComPtr<IXMLDOMNode> parameters;
    if (FindFirstElement(document.Get(), L"PARAMETERS", &parameters) != S_OK) return parsed;
    ComPtr<IXMLDOMNode> node;
    parameters->get_firstChild(node.ReleaseAndGetAddressOf());
    while (node) {
        DOMNodeType type = NODE_INVALID;
        node->get_nodeType(&type);
        if (type == NODE_ELEMENT) {
            parsed.values.emplace_back(NameOf(node.Get()), TextOf(node.Get()));
        } else {
            ++parsed.otherChildren;
        }
        // The sibling goes into a pointer of its own, because ReleaseAndGetAddressOf on node would
        // release the very node being asked.
        ComPtr<IXMLDOMNode> next;
        node->get_nextSibling(next.ReleaseAndGetAddressOf());
        node = next;
    }
    return parsed;
}

NamedTexts ModelTexts(const ModelValues& values, int version) {
    NamedTexts texts;
    texts.emplace_back(kVersionValueName, std::to_wstring(version));
    for (int i = 0; i < kModelNumbers; ++i)
        texts.emplace_back(kModelNumberNames[i], std::to_wstring(values.numbers[i]));
    texts.emplace_back(kModelNameValue, values.Name());
    // The loop value comes last, so the two versions differ only in the version text and this one
    // extra entry.
    if (version == 1) texts.emplace_back(kModelLoopValue, std::to_wstring(values.loop));
    return texts;
}

std::string Utf8(const std::wstring& text) {
    // WideCharToMultiByte fails for a length of zero, so the empty text is answered here.
    if (text.empty()) return std::string();
    // The first call only measures. The length is passed explicitly, so no terminator is counted:
    // a single U+00E9 gives 2 bytes.
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

std::string XmlEscaped(const std::wstring& text) {
    std::string escaped;
    // Working on UTF-8 bytes is enough, because the bytes of a multi-byte character are 0x80 or
    // above and cannot match a case. Quotes stay as they are, so the result suits element content,
    // not attribute values.
    for (char c : Utf8(text)) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Names, before and after go in unescaped, so a caller can place markup there; only the value
// texts are escaped.
std::string SettingsXml(const NamedTexts& texts, const std::string& before, const std::string& after) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc title=\"KOVA Framekeep (2)\">" + before + "<PARAMETERS>\n";
    for (const auto& text : texts) {
        const std::string name = Utf8(text.first);
        xml += "  <" + name + ">" + XmlEscaped(text.second) + "</" + name + ">\n";
    }
    return xml + "</PARAMETERS>" + after + "</doc>\n";
}

std::wstring IniSection(const std::wstring& section, const NamedTexts& texts) {
    std::wstring ini = L"[" + section + L"]\r\n";
    for (const auto& text : texts) ini += text.first + L"=" + text.second + L"\r\n";
    return ini;
}

NamedTexts LongStrings() {
    return {{L"s259", std::wstring(259, L'a')}, {L"s260", std::wstring(260, L'b')}, {L"s300", std::wstring(300, L'c')}};
}

void ExpectTheOneStringCapacity(IKVPersistence* store) {
    // Exactly the capacity: 259 units and the terminator fill it to the last unit.
    GuardedBuffer buffer(kPersistStringUnits * sizeof(wchar_t));
    wchar_t* name = buffer.As<wchar_t>();
    wcscpy(name, L"before");
    // The refused strings come first, while the buffer still holds a text that would show a
    // partial copy.
    EXPECT_EQ(store->Read(name, 0, L"s260", PERSIST_STRING, VT_EMPTY), E_FAIL);
    EXPECT_EQ(store->Read(name, 0, L"s300", PERSIST_STRING, VT_EMPTY), E_FAIL);
    EXPECT_STREQ(name, L"before");
    ASSERT_EQ(store->Read(name, 0, L"s259", PERSIST_STRING, VT_EMPTY), S_OK);
    EXPECT_EQ(std::wstring(name), std::wstring(259, L'a'));
}

NamedTexts FreshFilterTexts(LONG fileTypeIndex) {
    return {{L"_kv_ser_ver_", L"1"},
            {L"FileTypeFormat", L"6"},
            {L"FileTypeIndex", std::to_wstring(fileTypeIndex)},
            {L"FileSubTypeIndex", L"0"},
            {L"SavedBPP", L"8"},
            {L"EnableMultiPageFile", L"0"},
            {L"QFactor", L"2"},
            {L"NumberingDigits", L"5"},
            {L"HandleExistingFile", L"4"},
            {L"PromptToOverWrite", L"1"},
            {L"UseTempFileName", L"1"},
            {L"IsMultipageSupported", L"0"},
            {L"IsQFactorSupported", L"0"},
            {L"EnableMessageBoxes", L"1"},
            {L"FileName", L""},
            {L"EnableLoopMultiPageFile", L"1"}};
}

std::wstring MissingDrive() {
    const DWORD drives = GetLogicalDrives();
    // Tries Y down to E. Bit 0 of the mask stands for A, so E is bit 4, or 0x10. If each of these
    // letters is mapped the answer is empty, which a caller has to check.
    for (wchar_t letter = L'Y'; letter > L'D'; --letter) {
        if (!(drives & (1u << (letter - L'A')))) return std::wstring(1, letter) + L":";
    }
    return L"";
}
