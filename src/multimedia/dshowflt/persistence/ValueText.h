// The text form of a value, shared by the stores that keep every value as
// text under its name (readable registry values, XML files, INI sections),
// with their common rules on empty text and string capacity.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "persistence/PersistValueKind.h"

// Bytes of the scalar VARIANT types that a PERSIST_VALUE may have (at most
// 8, the VARIANT's payload); 0 for every other type: strings, interfaces,
// arrays, references and DECIMAL are refused, as a copy of their payload
// would hand out or free memory the caller owns.
ULONG ScalarVariantBytes(VARTYPE vt);

// The value's text by the platform's VARIANT coercion (decimal for the
// integer types). E_FAIL for a type that is not scalar, a size of 0 or
// larger than the type, and a failed coercion; *text untouched then.
HRESULT ValueToText(const void* data, ULONG size, VARTYPE vt, BSTR* text);
// The value of a text, written into the `size` bytes at `data` only when the
// coercion succeeds; the same refusals as ValueToText.
HRESULT TextToValue(BSTR text, void* data, ULONG size, VARTYPE vt);

// What a text store keeps for one value it writes: the value's text, or a
// copy of the string (a null string is the empty one). An empty text is
// refused with E_FAIL for every kind but PERSIST_STRING; PERSIST_BINARY is
// each store's own affair and is refused here with E_INVALIDARG.
HRESULT MakeStoredText(const void* data, ULONG size, PersistValueKind kind, VARTYPE vt, BSTR* text);
// A text fetched by a store, applied to the value being read: the empty text
// reads as "" for PERSIST_STRING and fails (E_FAIL) any other kind; a
// string of kPersistStringUnits units or more fails too. `data` changes only
// on success.
HRESULT ApplyStoredText(BSTR text, void* data, ULONG size, PersistValueKind kind, VARTYPE vt);
