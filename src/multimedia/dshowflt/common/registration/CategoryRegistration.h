// The module's filter (the first row of its factory templates) in the
// family's own capture and processor categories, through the filter mapper
// (COM initialised on the calling thread). The flags choose the categories.
#pragma once

#include <windows.h>

constexpr DWORD KVMM_CATEGORY_AUDIO = 1;
constexpr DWORD KVMM_CATEGORY_VIDEO = 2;

// "KVMM Audio Capture Device", "KVMM Video Capture Device".
extern const CLSID CLSID_KVMMAudioCaptureCategory;
extern const CLSID CLSID_KVMMVideoCaptureCategory;
// "KVMM Audio Processors", "KVMM Video Processors".
extern const CLSID CLSID_KVMMAudioProcessorCategory;
extern const CLSID CLSID_KVMMVideoProcessorCategory;

// The audio category first; a failure there is answered without trying the
// video one. Flags 0 do nothing.
HRESULT RegisterInCaptureCategories(DWORD flags);
HRESULT RegisterInProcessorCategories(DWORD flags);
// The filter out of the categories (when a mapper can be made), then the
// filter's per-user settings deleted; S_OK whatever was there. Flags 0 do
// nothing.
HRESULT UnregisterFromCaptureCategories(DWORD flags);
HRESULT UnregisterFromProcessorCategories(DWORD flags);
