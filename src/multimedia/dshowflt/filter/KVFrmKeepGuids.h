// Class identifiers of the module's three classes. The filter's class is
// the type library's coclass KVFrmKeep.
#pragma once

#include <windows.h>

#include <KVFrmKeep_h.h>

// {467A3073-E283-4CB3-8335-6778F3B276B6}
extern const CLSID CLSID_KVFrmKeepProperties;
// {42806735-9283-4BB8-AF5E-A260857D8D27}
extern const CLSID CLSID_KVFrmKeepAbout;
