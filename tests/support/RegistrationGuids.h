// The media type, subtype and source filter that the registration cases
// register, with their registry texts.
#pragma once

#include <windows.h>

const GUID kTestMajorType = {0x4b564d41, 0x0001, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const GUID kTestSubtype = {0x4b564d53, 0x0002, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};
const CLSID kTestSource = {0x4b565352, 0x0003, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}};
const wchar_t kTestMajorTypeText[] = L"{4B564D41-0001-4000-8000-000000000001}";
const wchar_t kTestSubtypeText[] = L"{4B564D53-0002-4000-8000-000000000002}";
const wchar_t kTestSourceText[] = L"{4B565352-0003-4000-8000-000000000003}";
