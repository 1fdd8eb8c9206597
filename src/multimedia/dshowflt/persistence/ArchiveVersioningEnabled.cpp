/*
 * Defines the one process-wide flag, which starts out as 0, unset.
 */
#include "persistence/ArchiveVersioningEnabled.h"

std::atomic<int> ArchiveVersioningEnabled{0};
