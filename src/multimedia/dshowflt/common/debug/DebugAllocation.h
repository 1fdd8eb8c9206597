// The run-time heap's allocation and release, registered with the debug
// memory tracker under the caller's source position while tracking is on.
#pragma once

#include <cstddef>

#include <windows.h>

// Registered blocks of the run-time heap; NULL also when the block could
// not be registered (it is freed then).
void* DebugMalloc(size_t size, int line, const char* file);
void* DebugCalloc(size_t count, size_t elementSize, int line, const char* file);
// A NULL block is allocated as by DebugMalloc; a size of 0 frees the block
// and its record as DebugFree does, and answers NULL.
void* DebugRealloc(void* block, size_t size, int line, const char* file);
// The text's length (in bytes, without the terminator) is registered.
char* DebugStrDup(const char* text, int line, const char* file);
wchar_t* DebugWcsDup(const wchar_t* text, int line, const char* file);
// Removes the record (reporting a block it does not know) and frees the block.
void DebugFree(void* block, int line, const char* file);
