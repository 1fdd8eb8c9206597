// The first pin of a filter in a direction.
#pragma once

#include <dshow.h>

#include <comsupport/ComPtr.h>

comsupport::ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction);
