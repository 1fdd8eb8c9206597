// Class identifiers of the module's three classes.
#pragma once

#include <windows.h>

// {99CBE1B3-A7EF-4FD4-96F8-C2E9149BFB20}
extern const CLSID CLSID_KVFrmKeep;
// {467A3073-E283-4CB3-8335-6778F3B276B6}
extern const CLSID CLSID_KVFrmKeepProperties;
// {42806735-9283-4BB8-AF5E-A260857D8D27}
extern const CLSID CLSID_KVFrmKeepAbout;
