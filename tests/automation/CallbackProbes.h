// Objects handed to put_SaveOptionsCallback that count their references.
#pragma once

#include <windows.h>

#include <KVFrmKeep_h.h>

#include "TestComObject.h"

// A client's callback.
class CallbackProbe : public TestComObject<IKVFrmKeepUserCallback> {
public:
    STDMETHODIMP SaveOptionsProc(BSTR*, SaveCallbackFlagsConstants* action, long, VARIANT_BOOL) override {
        if (action) *action = FRAME_OPTION_SAVE;
        return S_OK;
    }
};

// An object that answers IUnknown and nothing else, as a script object
// handed through IDispatch may be.
using PlainProbe = TestComObject<IUnknown>;

// An object whose callback interface is a separate part of it: the filter
// must hold what QueryInterface gave, not the pointer it was handed.
class TearOffProbe : public TestComObject<IUnknown> {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv && IsEqualIID(riid, IID_IKVFrmKeepUserCallback)) return m_callback.QueryInterface(riid, ppv);
        return TestComObject<IUnknown>::QueryInterface(riid, ppv);
    }
    const CallbackProbe& Callback() const { return m_callback; }

private:
    CallbackProbe m_callback;
};
