// IPersistStream with a version header and a dirty flag; the derived class
// writes and reads the body.
#pragma once

#include <windows.h>
#include <objidl.h>

#include "Unknown.h"

class CPersistStream : public IPersistStream {
public:
    CPersistStream(IUnknown* owner, HRESULT* result);
    virtual ~CPersistStream() = default;

    // IUnknown goes to the owner.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return m_owner->QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }

    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(IStream* stream) override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;

    // The header holds the version as 12 UTF-16 characters (24 bytes).
    static constexpr ULONG kHeaderBytes = 24;

    HRESULT SetDirty(BOOL dirty);
    virtual DWORD GetSoftwareVersion() { return 0; }
    virtual int SizeMax() { return 0; }
    virtual HRESULT WriteToStream(IStream* stream) = 0;
    virtual HRESULT ReadFromStream(IStream* stream) = 0;

protected:
    DWORD m_fileVersion;

private:
    IUnknown* m_owner;
    BOOL m_dirty;
};
