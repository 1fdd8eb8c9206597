/*
 * Builds the VARIANT values and the Invoke calls that the dispatch tests share, and spells type
 * information out as IDL-like text. A test wraps a value in a Variant, passes its address to
 * InvokeMember, and gives the outcome to ExpectDispatchResult with the code it expects of the
 * member. InvokeMember folds the two places where a failure can appear into one outcome, so a test
 * can compare the member's code without knowing how it travelled. TypeText and ParameterList stand
 * apart from the calls and only read descriptions from an ITypeInfo.
 */
#include "DispatchCalls.h"

#include <gtest/gtest.h>

Variant Variant::Long(long value) {
    Variant v;
    V_VT(&v.m_value) = VT_I4;
    V_I4(&v.m_value) = value;
    return v;
}

Variant Variant::Bool(VARIANT_BOOL value) {
    Variant v;
    V_VT(&v.m_value) = VT_BOOL;
    V_BOOL(&v.m_value) = value;
    return v;
}

Variant Variant::String(BSTR value) {
    Variant v;
    V_VT(&v.m_value) = VT_BSTR;
    V_BSTR(&v.m_value) = value;
    return v;
}

Variant Variant::Object(IUnknown* value) {
    Variant v;
    V_VT(&v.m_value) = VT_UNKNOWN;
    V_UNKNOWN(&v.m_value) = value;
    // VariantClear releases the object when the Variant goes, so the Variant takes a reference of
    // its own and the caller keeps its own.
    if (value) value->AddRef();
    return v;
}

DispatchOutcome InvokeMember(IDispatch* target, DISPID id, WORD flags, const std::vector<const VARIANT*>& arguments,
                             VARIANT* result, REFIID riid) {
    std::vector<VARIANT> reversed;
    // These are bitwise copies that share strings and objects with the caller's VARIANTs. The
    // caller still owns the contents, so the copies must not be cleared here.
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) reversed.push_back(**it);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params = {};
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    EXCEPINFO exception = {};
    UINT argumentError = 0;
    DispatchOutcome outcome;
    outcome.invoke = target->Invoke(id, riid, LOCALE_USER_DEFAULT, flags, &params, result, &exception, &argumentError);
    // DISP_E_EXCEPTION only says that the member failed; its own HRESULT is in scode. With any
    // other answer, Invoke's code counts as the member's.
    outcome.member = outcome.invoke == DISP_E_EXCEPTION ? exception.scode : outcome.invoke;
    // The caller of Invoke owns these strings. They stay NULL when no exception was filled in,
    // which SysFreeString accepts.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return outcome;
}

HRESULT IdOfName(IDispatch* target, const wchar_t* name, DISPID* id, REFIID riid) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    return target->GetIDsOfNames(riid, names, 1, LOCALE_USER_DEFAULT, id);
}

void ExpectDispatchResult(const DispatchOutcome& outcome, HRESULT memberResult) {
    if (FAILED(memberResult)) {
        // An argument that the type information cannot pass as the
        // parameter's interface is refused with the code itself.
        EXPECT_TRUE(outcome.invoke == DISP_E_EXCEPTION || outcome.invoke == memberResult) << outcome.invoke;
        EXPECT_EQ(outcome.member, memberResult);
    } else {
        EXPECT_EQ(outcome.invoke, S_OK);
    }
}

std::wstring TypeText(ITypeInfo* info, const TYPEDESC& type) {
    // clang-format off
    switch (type.vt) {
    // Each pointer level adds one star after the type it points to: VT_PTR to VT_BSTR gives
    // "BSTR*".
    case VT_PTR: return TypeText(info, *type.lptdesc) + L"*";
    case VT_I1: return L"char";
    case VT_I4: return L"long";
    case VT_BOOL: return L"VARIANT_BOOL";
    case VT_BSTR: return L"BSTR";
    case VT_HRESULT: return L"HRESULT";
    case VT_VOID: return L"void";
    case VT_USERDEFINED: {
        ITypeInfo* referenced = nullptr;
        if (FAILED(info->GetRefTypeInfo(type.hreftype, &referenced))) return L"<unresolved>";
        BSTR name = nullptr;
        referenced->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
        std::wstring text = name ? name : L"<unnamed>";
        SysFreeString(name);
        referenced->Release();
        return text;
    }
    default: return L"vt" + std::to_wstring(type.vt);
    }
    // clang-format on
}

std::wstring ParameterList(ITypeInfo* info, const FUNCDESC& function) {
    std::wstring text;
    for (SHORT i = 0; i < function.cParams; ++i) {
        const ELEMDESC& parameter = function.lprgelemdescParam[i];
        const USHORT flags = parameter.paramdesc.wParamFlags;
        std::wstring direction;
        if (flags & PARAMFLAG_FIN) direction = L"in";
        if (flags & PARAMFLAG_FOUT) direction += direction.empty() ? L"out" : L", out";
        // The leading comma relies on a direction already being there: out with retval gives
        // "[out, retval] long*".
        if (flags & PARAMFLAG_FRETVAL) direction += L", retval";
        if (!text.empty()) text += L", ";
        text += L"[" + direction + L"] " + TypeText(info, parameter.tdesc);
    }
    return text;
}
