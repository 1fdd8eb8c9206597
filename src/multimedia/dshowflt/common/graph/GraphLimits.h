// How far the graph walks go: a path deeper than any real graph's is taken
// for a circular one (VFW_E_CIRCULAR_GRAPH), so that a malformed graph ends
// a walk with an error instead of a stack overflow.
#pragma once

#include <windows.h>

constexpr ULONG kMaxGraphDepth = 256;
