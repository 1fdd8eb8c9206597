// What the frame-road tests share, in one include: frames of known pixels
// (TestFrames.h); the filter object as an application gets and sets it up
// (Framekeep.h); the stand-in toolkit's call log and fault hooks
// (Toolkit.h); Wine's filter graph fed by the push source or the stock AVI
// reader (Graph.h); a scripted client callback (ScriptedCallback.h); the
// case directories whose files check_frames.py decodes (CaseFiles.h); the
// usual set-up of a case (PushRig.h); and from tests/support the answerer
// of the prompt and the message boxes, the file and text helpers and the
// module's resource ids.
#pragma once

#include <comsupport/ComPtr.h>

#include "CaseFiles.h"
#include "ComInit.h"
#include "DialogAnswerer.h"
#include "FileBytes.h"
#include "Framekeep.h"
#include "Graph.h"
#include "PushRig.h"
#include "ScriptedCallback.h"
#include "TestFrames.h"
#include "TextConversion.h"
#include "Toolkit.h"
#include "resource.h"

using comsupport::ComPtr;
