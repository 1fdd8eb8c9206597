// Small questions to any COM object.
#pragma once

#include <windows.h>
#include <unknwn.h>

// What AddRef answers (one more than the references held before); the
// count is as it was afterwards. 0 for NULL.
ULONG GetReferenceCount(IUnknown* object);

// A service of the object's site (through IObjectWithSite), or of the
// object's own IServiceProvider when the site offers none.
HRESULT QueryServiceFromSite(IUnknown* object, REFGUID service, REFIID riid, void** ppv);
