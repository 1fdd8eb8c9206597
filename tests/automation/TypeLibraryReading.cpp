#include "TypeLibraryReading.h"

#include <vector>

using comsupport::ComPtr;

TypeAttributes::TypeAttributes(ITypeInfo* info) : m_info(info), m_attributes(nullptr) {
    if (m_info && FAILED(m_info->GetTypeAttr(&m_attributes))) m_attributes = nullptr;
}

TypeAttributes::~TypeAttributes() {
    if (m_attributes) m_info->ReleaseTypeAttr(m_attributes);
}

FunctionDescription::FunctionDescription(ITypeInfo* info, UINT index) : m_info(info), m_description(nullptr) {
    if (m_info && FAILED(m_info->GetFuncDesc(index, &m_description))) m_description = nullptr;
}

FunctionDescription::~FunctionDescription() {
    if (m_description) m_info->ReleaseFuncDesc(m_description);
}

ComPtr<ITypeInfo> TypeByName(ITypeLib* library, const wchar_t* name) {
    // FindName may rewrite the case of the name it is given.
    std::vector<wchar_t> buffer(name, name + wcslen(name) + 1);
    ITypeInfo* found[4] = {};
    MEMBERID ids[4] = {};
    // Goes in as the room in the arrays and comes back as the number of matches found.
    USHORT count = 4;
    ComPtr<ITypeInfo> type;
    if (FAILED(library->FindName(buffer.data(), 0, found, ids, &count))) return type;
    for (USHORT i = 0; i < count; ++i) {
        // A type's own name, not a member of that name.
        if (ids[i] == MEMBERID_NIL && !type) type = found[i];
        // FindName hands out a reference with each match, so the chosen one is released here too.
        found[i]->Release();
    }
    return type;
}

ComPtr<ITypeInfo> TypeByGuid(ITypeLib* library, REFGUID guid) {
    ComPtr<ITypeInfo> type;
    library->GetTypeInfoOfGuid(guid, type.ReleaseAndGetAddressOf());
    return type;
}

ComPtr<ITypeInfo> VtablePart(ITypeInfo* dispatchType) {
    ComPtr<ITypeInfo> part;
    HREFTYPE reference = 0;
    // Index -1 asks a dual interface for its vtable side; for other types the call fails and the
    // result stays empty.
    if (SUCCEEDED(dispatchType->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference))) {
        dispatchType->GetRefTypeInfo(reference, part.ReleaseAndGetAddressOf());
    }
    return part;
}

ComPtr<ITypeInfo> ImplementedType(ITypeInfo* info, UINT index, INT* flags) {
    ComPtr<ITypeInfo> type;
    HREFTYPE reference = 0;
    if (SUCCEEDED(info->GetRefTypeOfImplType(index, &reference))) {
        info->GetRefTypeInfo(reference, type.ReleaseAndGetAddressOf());
    }
    if (flags && FAILED(info->GetImplTypeFlags(index, flags))) *flags = -1;
    return type;
}

GUID GuidOf(ITypeInfo* info) {
    TypeAttributes attributes(info);
    return attributes ? attributes->guid : GUID_NULL;
}

std::wstring NameOf(ITypeInfo* info, MEMBERID id) {
    BSTR name = nullptr;
    if (FAILED(info->GetDocumentation(id, &name, nullptr, nullptr, nullptr))) return L"<none>";
    std::wstring text = name ? name : L"";
    SysFreeString(name);
    return text;
}

std::wstring HelpOf(ITypeInfo* info, MEMBERID id) {
    BSTR help = nullptr;
    if (FAILED(info->GetDocumentation(id, nullptr, &help, nullptr, nullptr))) return L"<none>";
    std::wstring text = help ? help : L"";
    SysFreeString(help);
    return text;
}
