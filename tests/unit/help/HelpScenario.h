// A help lookup's surroundings for one test process: the shell's
// associations recorded, HKEY_LOCAL_MACHINE private (the help path lives
// there), the compiled help viewer replaced by a recorder, message boxes
// answered, and a module directory of the test's own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "ComInit.h"
#include "DialogAnswerer.h"
#include "PrivateRegistryKey.h"
#include "ShellRecorder.h"

class HelpScenario {
public:
    explicit HelpScenario(ShellRecorder::Associations associations);
    ~HelpScenario();
    HelpScenario(const HelpScenario&) = delete;
    HelpScenario& operator=(const HelpScenario&) = delete;

    // The help path value; a type and bytes of the test's choice.
    void SetHelpPath(const std::wstring& list);
    void SetHelpPathRaw(DWORD type, const void* bytes, DWORD size);
    void CreateHelpKey();
    // An empty file at directory\relative, its directories made.
    static void Touch(const std::wstring& directory, const std::wstring& relative);

    // The scratch directory of the running test; its "Module" folder holds
    // the module that the lookup takes for its own.
    const std::wstring& Scratch() const { return m_scratch; }
    std::wstring ModuleDirectory() const { return m_scratch + L"\\Module\\"; }

    std::vector<std::wstring> Opened(size_t atLeast = 0) const { return m_shell.WaitForOpened(atLeast, 5000); }
    // The compiled help topics the viewer was asked for.
    static std::vector<std::wstring>& ViewerCalls();
    const DialogAnswerer& Boxes() const { return *m_boxes; }

private:
    ComInit m_com;
    ShellRecorder m_shell;
    PrivateRegistryKey m_machine;
    std::wstring m_scratch;
    HMODULE m_module = nullptr;
    HINSTANCE m_savedInstance = nullptr;
    std::unique_ptr<DialogAnswerer> m_boxes;
};
