// The maker's one-method interface that names a filter for its pages.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

// {402A3DB4-7DD7-4B24-B314-D870E46A478C}
struct IKMAVBase : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDisplayName(BSTR* name) = 0;
};

__CRT_UUID_DECL(IKMAVBase, 0x402a3db4, 0x7dd7, 0x4b24, 0xb3, 0x14, 0xd8, 0x70, 0xe4, 0x6a, 0x47, 0x8c)

extern const IID IID_IKMAVBase;
