/*
 * Enters the module's filter in the KVMM audio and video categories, or takes it out, through the
 * filter mapper. The public functions pass a table of categories and the caller's flags to one of
 * two templates, which act on the rows whose flag is set. Registering stops at the first failure
 * and reports it, while unregistering carries on, answers S_OK and also deletes the settings key
 * of the current user. Only the first entry of g_Templates is handled.
 */
#include "common/registration/CategoryRegistration.h"

#include <strmif.h>

#include <comsupport/ComPtr.h>
#include <dshowbase/ClassFactory.h>

#include "common/FilterSettingsKey.h"
#include "common/Win32Helpers.h"
#include "common/registration/FilterRegistration.h"

using comsupport::ComPtr;

// {4ECFE188-B6DC-4F6F-A889-7F893DBDDC53}
const CLSID CLSID_KVMMAudioCaptureCategory = {
    0x4ecfe188, 0xb6dc, 0x4f6f, {0xa8, 0x89, 0x7f, 0x89, 0x3d, 0xbd, 0xdc, 0x53}};
// {DACA9C2D-3863-42F0-AFF0-62D2EF3B7DB3}
const CLSID CLSID_KVMMVideoCaptureCategory = {
    0xdaca9c2d, 0x3863, 0x42f0, {0xaf, 0xf0, 0x62, 0xd2, 0xef, 0x3b, 0x7d, 0xb3}};
// {C2A7825F-2DE7-4A7E-BA03-3179C17CD60C}
const CLSID CLSID_KVMMAudioProcessorCategory = {
    0xc2a7825f, 0x2de7, 0x4a7e, {0xba, 0x03, 0x31, 0x79, 0xc1, 0x7c, 0xd6, 0x0c}};
// {FFD8A5EC-17C2-491E-A814-1D61000D3DC3}
const CLSID CLSID_KVMMVideoProcessorCategory = {
    0xffd8a5ec, 0x17c2, 0x491e, {0xa8, 0x14, 0x1d, 0x61, 0x00, 0x0d, 0x3d, 0xc3}};

namespace {

struct CategoryRow {
    // Tested as a bit, so one call can choose both rows of a table.
    DWORD flag;
    const CLSID* category;
    const wchar_t* description;
};

// Audio before video.
// clang-format off
const CategoryRow kCaptureCategories[] = {
    {KVMM_CATEGORY_AUDIO, &CLSID_KVMMAudioCaptureCategory, L"KVMM Audio Capture Device"},
    {KVMM_CATEGORY_VIDEO, &CLSID_KVMMVideoCaptureCategory, L"KVMM Video Capture Device"},
};
const CategoryRow kProcessorCategories[] = {
    {KVMM_CATEGORY_AUDIO, &CLSID_KVMMAudioProcessorCategory, L"KVMM Audio Processors"},
    {KVMM_CATEGORY_VIDEO, &CLSID_KVMMVideoProcessorCategory, L"KVMM Video Processors"},
};
// clang-format on

// The module's filter.
const CFactoryTemplate* FilterTemplate() { return g_cTemplates > 0 ? &g_Templates[0] : nullptr; }

template <size_t N>
HRESULT RegisterInCategories(const CategoryRow (&rows)[N], DWORD flags) {
    // With nothing chosen, neither a filter template nor the mapper is needed.
    if (flags == 0) return S_OK;
    const CFactoryTemplate* filter = FilterTemplate();
    if (!filter) return E_UNEXPECTED;
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateFilterMapper(mapper.ReleaseAndGetAddressOf());
    for (const CategoryRow& row : rows) {
        // Covers a mapper that could not be created as well as a failed row. Rows already done are
        // not undone: if audio succeeds and video fails, the caller gets the video error and the
        // audio entry stays.
        if (FAILED(hr)) break;
        if (flags & row.flag) hr = RegisterFilterInCategory(mapper.Get(), *row.category, row.description, filter);
    }
    return hr;
}

template <size_t N>
HRESULT UnregisterFromCategories(const CategoryRow (&rows)[N], DWORD flags) {
    // Zero flags also leave the settings key in place.
    if (flags == 0) return S_OK;
    const CFactoryTemplate* filter = FilterTemplate();
    ComPtr<IFilterMapper2> mapper;
    if (filter && SUCCEEDED(CreateFilterMapper(mapper.ReleaseAndGetAddressOf()))) {
        for (const CategoryRow& row : rows) {
            // The result is ignored, so a category that does not hold the filter does not keep the
            // next one from being cleared.
            if (flags & row.flag) mapper->UnregisterFilter(row.category, nullptr, *filter->m_ClsID);
        }
    }
    // Runs even when no mapper could be created, and one chosen category is enough to reach it.
    DeleteRegistryTree(HKEY_CURRENT_USER, kFilterSettingsKey);
    return S_OK;
}

}  // namespace

HRESULT RegisterInCaptureCategories(DWORD flags) { return RegisterInCategories(kCaptureCategories, flags); }

HRESULT RegisterInProcessorCategories(DWORD flags) { return RegisterInCategories(kProcessorCategories, flags); }

HRESULT UnregisterFromCaptureCategories(DWORD flags) { return UnregisterFromCategories(kCaptureCategories, flags); }

HRESULT UnregisterFromProcessorCategories(DWORD flags) { return UnregisterFromCategories(kProcessorCategories, flags); }
