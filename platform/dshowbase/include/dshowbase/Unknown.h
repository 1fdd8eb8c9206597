// COM identity of the base classes: a non-delegating IUnknown that can be
// aggregated, and the module-wide count of living objects.
#pragma once

#include <windows.h>
#include <unknwn.h>

// The inner IUnknown of an aggregatable object. Its table has the same shape
// as IUnknown's, so a pointer to it can stand as the object's own identity.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Counts every object of the module, for DllCanUnloadNow.
class CBaseObject {
public:
    explicit CBaseObject(const wchar_t* name);
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    static LONG ObjectsActive();

protected:
    const wchar_t* m_pName;  // debug name only
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    CUnknown(const wchar_t* name, IUnknown* outer);

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // The unknown that interface calls delegate to: the outer one when
    // aggregated, else the object's own non-delegating one.
    IUnknown* GetOwner() const { return m_pUnknown; }

protected:
    volatile LONG m_cRef;

private:
    IUnknown* const m_pUnknown;
};

// Hands out an interface pointer with a reference added.
HRESULT GetInterface(IUnknown* unk, void** ppv);

inline IUnknown* AsUnknown(INonDelegatingUnknown* inner) { return reinterpret_cast<IUnknown*>(inner); }

// IUnknown of an interface implemented by a CUnknown-derived class.
#define DECLARE_IUNKNOWN                                                                                            \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); } \
    STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }                                         \
    STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }
