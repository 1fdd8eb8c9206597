// Reading the module's type library: entries by GUID or by name (never by
// index: the compiler orders them by dependency), their attributes and
// members.
#pragma once

#include <string>

#include <windows.h>
#include <oleauto.h>

#include <comsupport/ComPtr.h>

// A type's attributes for the scope.
class TypeAttributes {
public:
    explicit TypeAttributes(ITypeInfo* info);
    ~TypeAttributes();
    TypeAttributes(const TypeAttributes&) = delete;
    TypeAttributes& operator=(const TypeAttributes&) = delete;
    explicit operator bool() const { return m_attributes != nullptr; }
    const TYPEATTR* operator->() const { return m_attributes; }

private:
    ITypeInfo* m_info;
    TYPEATTR* m_attributes;
};

class FunctionDescription {
public:
    FunctionDescription(ITypeInfo* info, UINT index);
    ~FunctionDescription();
    FunctionDescription(const FunctionDescription&) = delete;
    FunctionDescription& operator=(const FunctionDescription&) = delete;
    explicit operator bool() const { return m_description != nullptr; }
    const FUNCDESC* operator->() const { return m_description; }
    const FUNCDESC& operator*() const { return *m_description; }

private:
    ITypeInfo* m_info;
    FUNCDESC* m_description;
};

comsupport::ComPtr<ITypeInfo> TypeByName(ITypeLib* library, const wchar_t* name);
comsupport::ComPtr<ITypeInfo> TypeByGuid(ITypeLib* library, REFGUID guid);
// The vtable interface of a dual interface's dispatch type.
comsupport::ComPtr<ITypeInfo> VtablePart(ITypeInfo* dispatchType);
// The type that implementation slot `index` refers to.
comsupport::ComPtr<ITypeInfo> ImplementedType(ITypeInfo* info, UINT index, INT* flags = nullptr);
GUID GuidOf(ITypeInfo* info);

// Name and help string of a member, or of the type itself (MEMBERID_NIL).
std::wstring NameOf(ITypeInfo* info, MEMBERID id);
std::wstring HelpOf(ITypeInfo* info, MEMBERID id);
