// The DirectShow base classes of this project, in one include.
#pragma once

#include <windows.h>
#include <dshow.h>

#include "BaseFilter.h"
#include "BaseInputPin.h"
#include "BaseOutputPin.h"
#include "BasePin.h"
#include "BasePropertyPage.h"
#include "ClassFactory.h"
#include "CritSec.h"
#include "EnumMediaTypes.h"
#include "EnumPins.h"
#include "MediaType.h"
#include "PersistStream.h"
#include "PosPassThru.h"
#include "RenderedInputPin.h"
#include "Setup.h"
#include "Unknown.h"
