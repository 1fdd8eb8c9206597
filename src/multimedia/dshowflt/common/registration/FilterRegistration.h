// Filters registered through the DirectShow filter mapper (IFilterMapper2,
// made in-process for each call and released before it returns). COM must
// be initialised on the calling thread.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <dshowbase/ClassFactory.h>
#include <dshowbase/Setup.h>

HRESULT CreateFilterMapper(IFilterMapper2** mapper);

// The setup record's filter in the DirectShow filter category, under the
// setup's name as its instance name.
HRESULT RegisterFilterFromSetup(const AMOVIESETUP_FILTER* setup);
HRESULT UnregisterFilterFromSetup(const AMOVIESETUP_FILTER* setup);

// The category (created first, at MERIT_DO_NOT_USE, with the description)
// and the template's filter in it without pins, at MERIT_DO_NOT_USE, under
// its class identifier's registry text as the instance name.
HRESULT RegisterFilterInCategory(IFilterMapper2* mapper, REFCLSID category, const wchar_t* description,
                                 const CFactoryTemplate* factory);
