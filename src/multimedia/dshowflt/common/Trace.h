// The trace facility for the code that traces: the front ends and the names
// of error codes (see common/trace/).
#pragma once

#include "common/trace/ErrorNames.h"
#include "common/trace/Trace.h"
