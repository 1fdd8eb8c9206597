// Per-object names for kernel objects: "name.module.pointer".
#pragma once

#include <windows.h>

// The name, a point, this module's file name without directory and
// extension (at most 19 characters), a point and the pointer as eight
// upper-case hexadecimal digits; cut at 259 characters. The text lies in one
// of eight static buffers used in turn: use it before eight more calls.
const wchar_t* MakeInstanceName(const wchar_t* name, const void* object);
