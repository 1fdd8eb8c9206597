// Process-wide: set by every construction of a filter object and never
// cleared; while it is set, every pass begins with the version value.
#pragma once

#include <atomic>

extern std::atomic<int> ArchiveVersioningEnabled;
