// Factory templates and the class factory that the module hands out.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "Setup.h"
#include "Unknown.h"

// Describes how the module's COM classes are created: a table row ties a class identifier to a
// creation function, and a class factory is constructed from one row. Creation takes the outer
// unknown for aggregation and reports its status through a separate HRESULT.
typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(IUnknown* outer, HRESULT* result);
typedef void(CALLBACK* LPFNInitRoutine)(BOOL loading, const CLSID* clsid);

struct CFactoryTemplate {
    const wchar_t* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    // Compares the identifiers by value, so m_ClsID must not be null.
    BOOL IsClassID(REFCLSID clsid) const { return IsEqualCLSID(*m_ClsID, clsid); }
    // Calls the row's function unconditionally, so m_lpfnNew must be set.
    CUnknown* CreateInstance(IUnknown* outer, HRESULT* result) const { return m_lpfnNew(outer, result); }
};

// The module defines its table of templates and their count.
extern CFactoryTemplate g_Templates[];
// The array is declared without a size, so code that walks it needs this count.
extern int g_cTemplates;

// The module's instance handle, kept by DllEntryPoint.
extern HINSTANCE g_hInst;

class CClassFactory : public IClassFactory, public CBaseObject {
public:
    explicit CClassFactory(const CFactoryTemplate* factory);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

    static BOOL IsLocked();

private:
    const CFactoryTemplate* m_pTemplate;
    volatile LONG m_cRef;
};

BOOL WINAPI DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID reserved);
HRESULT BaseDllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT BaseDllCanUnloadNow();
