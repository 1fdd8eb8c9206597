// COM for the duration of a scope.
#pragma once

#include <objbase.h>

// A thread that already had COM gives S_FALSE, which still needs its own CoUninitialize; after
// RPC_E_CHANGED_MODE there is nothing to undo.
class ComInit {
public:
    explicit ComInit(DWORD model = COINIT_MULTITHREADED) : m_hr(CoInitializeEx(nullptr, model)) {}
    ~ComInit() {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};
