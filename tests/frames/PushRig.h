// The usual set-up of a frame-road case: the filter object in Wine's graph,
// fed by the push source, writing into a case directory.
#pragma once

#include <windows.h>

#include <vector>

#include "CaseFiles.h"
#include "ComInit.h"
#include "Framekeep.h"
#include "Graph.h"
#include "TestFrames.h"
#include "TestPushSource.h"
#include "Toolkit.h"

// A filter object in Wine's graph, fed by the push source (32 x 24 RGB24
// unless told otherwise), writing one type to out\<fileName> of a case
// directory, with the prompt off and the next-name policy.
struct PushRig {
    explicit PushRig(const wchar_t* group, const wchar_t* row = L"Win BMP 24-bit", const wchar_t* fileName = L"img.bmp",
                     const PushSourceFormat& format = PushSourceFormat());
    ComInit com;
    CaseFiles files;
    Framekeep keeper;
    Toolkit toolkit;
    Graph graph;
    HRESULT ready = E_FAIL;     // S_OK once connected and set up
    std::vector<Frame> frames;  // 16 different pattern frames of the geometry
};
