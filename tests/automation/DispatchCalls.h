// Calls through IDispatch as a script engine makes them, and the values that
// cross it.
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <oleauto.h>

// A VARIANT that clears itself.
class Variant {
public:
    Variant() { VariantInit(&m_value); }
    ~Variant() { VariantClear(&m_value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    static Variant Long(long value);
    static Variant Bool(VARIANT_BOOL value);
    // Takes the string, which may be NULL or hold embedded NULs.
    static Variant String(BSTR value);
    static Variant Object(IUnknown* value);

    VARIANT* Get() { return &m_value; }
    const VARIANT& operator*() const { return m_value; }

    Variant(Variant&& other) noexcept : m_value(other.m_value) { VariantInit(&other.m_value); }

private:
    VARIANT m_value;
};

// What Invoke answered, and the member's own code: Invoke's answer, or the
// code that a failing member left in the exception information.
struct DispatchOutcome {
    HRESULT invoke;
    HRESULT member;
};

// Invoke with the arguments in source order (Invoke wants them reversed);
// a put passes its one value as the named DISPID_PROPERTYPUT argument.
DispatchOutcome InvokeMember(IDispatch* target, DISPID id, WORD flags, const std::vector<const VARIANT*>& arguments,
                             VARIANT* result, REFIID riid = IID_NULL);

HRESULT IdOfName(IDispatch* target, const wchar_t* name, DISPID* id, REFIID riid = IID_NULL);

// A failing member reaches the caller of ITypeInfo::Invoke as
// DISP_E_EXCEPTION with its code in the exception information (an object
// refused before the member runs, as the code itself); success codes fold
// into S_OK.
void ExpectDispatchResult(const DispatchOutcome& outcome, HRESULT memberResult);

// A parameter or member type as the IDL writes it ("long", "BSTR*",
// "FileTypeConstants", ...).
std::wstring TypeText(ITypeInfo* info, const TYPEDESC& type);
std::wstring ParameterList(ITypeInfo* info, const FUNCDESC& function);
