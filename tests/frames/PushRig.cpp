/*
 * Connects the push source, then selects the type and names the output, leaving the outcome in
 * ready for the test to check.
 */
#include "PushRig.h"

PushRig::PushRig(const wchar_t* group, const wchar_t* row, const wchar_t* fileName, const PushSourceFormat& format)
    : files(group), toolkit(files.Directory() + L"\\kit.log"), graph(keeper) {
    for (int i = 0; i < 16; ++i) frames.push_back(PatternFrame(format.width, format.height, i));
    if (!keeper.Created()) return;
    HRESULT hr = graph.ConnectPushSource(format);
    if (FAILED(hr)) {
        ready = hr;
        return;
    }
    // A row that cannot be selected leaves ready at its initial E_FAIL.
    if (!keeper.SelectType(row)) return;
    keeper.PlainSettings();
    ready = keeper.SetFileName(files.Out(fileName));
}
