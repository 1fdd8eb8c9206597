// HKEY_CLASSES_ROOT of this process redirected to a private key whose
// "open" commands of https addresses and .htm files run the tests' recorder
// program, which writes down what it was given: the shell then answers 33
// and nothing real is ever launched. Without an association the shell has
// nothing to open such an address or page with and answers 31.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "PrivateRegistryKey.h"

class ShellRecorder {
public:
    // Recorder: addresses and pages; PagesOnly: .htm files alone.
    enum class Associations { Recorder, PagesOnly, None };
    explicit ShellRecorder(Associations associations = Associations::Recorder);
    ~ShellRecorder();
    ShellRecorder(const ShellRecorder&) = delete;
    ShellRecorder& operator=(const ShellRecorder&) = delete;

    bool IsActive() const { return m_classes.IsActive(); }
    // The private classes key, for classes a test registers itself.
    PrivateRegistryKey& Classes() { return m_classes; }

    // What the recorders wrote down so far, in the order they wrote it.
    std::vector<std::wstring> Opened() const;
    // Waits until at least count things were opened (the recorders run as
    // processes of their own), then a little longer for any that follow.
    std::vector<std::wstring> WaitForOpened(size_t count, DWORD timeoutMs = 10000) const;

private:
    PrivateRegistryKey m_classes;
    std::wstring m_recordPath;
};
