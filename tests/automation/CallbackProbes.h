// Objects handed to put_SaveOptionsCallback that count their references.
#pragma once

#include <windows.h>

#include <KVFrmKeep_h.h>

#include "CountingUnknown.h"

// A client's callback.
class CallbackProbe : public IKVFrmKeepUserCallback {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IKVFrmKeepUserCallback)) {
            *ppv = static_cast<IKVFrmKeepUserCallback*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&m_references)); }
    STDMETHODIMP SaveOptionsProc(BSTR*, SaveCallbackFlagsConstants* action, long, VARIANT_BOOL) override {
        if (action) *action = FRAME_OPTION_SAVE;
        return S_OK;
    }
    // The test's own reference counts as one.
    LONG References() const { return m_references; }

private:
    volatile LONG m_references = 1;
};

// An object that answers IUnknown and nothing else, as a script object
// handed through IDispatch may be.
using PlainProbe = CountingUnknown;

// An object whose callback interface is a separate part of it: the filter
// must hold what QueryInterface gave, not the pointer it was handed.
class TearOffProbe : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IKVFrmKeepUserCallback)) return m_callback.QueryInterface(riid, ppv);
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&m_references)); }
    LONG References() const { return m_references; }
    const CallbackProbe& Callback() const { return m_callback; }

private:
    volatile LONG m_references = 1;
    CallbackProbe m_callback;
};
