// The module's three classes and the filter's registration data.
#include <dshowbase/BaseClasses.h>

#include "filter/AboutProperties.h"
#include "filter/KVFrmKeep.h"
#include "filter/KVFrmKeepGuids.h"
#include "filter/KVFrmKeepProperties.h"

namespace {

// The null subtype stands for any, so the filter is registered for video of every subtype.
const AMOVIESETUP_MEDIATYPE kInputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL},
};

const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, const_cast<LPWSTR>(L"Output"),
     static_cast<UINT>(sizeof(kInputTypes) / sizeof(kInputTypes[0])), kInputTypes},
};

// This merit keeps the filter out of automatic graph building; an application has to add it by
// itself.
const AMOVIESETUP_FILTER kFilterSetup = {&CLSID_KVFrmKeep, L"KOVA Framekeep (2)", MERIT_DO_NOT_USE,
                                         static_cast<UINT>(sizeof(kPins) / sizeof(kPins[0])), kPins};

}  // namespace

// Only the first entry carries filter setup data; the two property pages are registered as plain
// COM classes. The base classes find this table and its count by their global names, so neither
// can be renamed.
CFactoryTemplate g_Templates[] = {
    {L"KOVA Framekeep (2)", &CLSID_KVFrmKeep, CKVFrmKeep::CreateInstance, nullptr, &kFilterSetup},
    {L"KOVA Framekeep (2) Property Page", &CLSID_KVFrmKeepProperties, CKVFrmKeepProperties::CreateInstance, nullptr,
     nullptr},
    {L"KOVA Framekeep (2) About Property Page", &CLSID_KVFrmKeepAbout, CAboutProperties::CreateInstance, nullptr,
     nullptr},
};

int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
