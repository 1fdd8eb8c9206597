// A failed call inside the persistence framework, thrown by value and caught
// by reference by the front-end operation that runs it; it never leaves one.
#pragma once

#include <windows.h>

class CKVHRFailedException {
public:
    explicit CKVHRFailedException(HRESULT hr) : m_hr(hr) {}
    CKVHRFailedException(const CKVHRFailedException&) = default;
    CKVHRFailedException& operator=(const CKVHRFailedException&) = default;
    virtual ~CKVHRFailedException() = default;

    HRESULT m_hr;
};

// Throws the failure; success codes pass.
inline void ThrowIfFailed(HRESULT hr) {
    if (FAILED(hr)) throw CKVHRFailedException(hr);
}
