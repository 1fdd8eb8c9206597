/*
 * Builds and takes down the surroundings in which a test runs the help lookup. The constructor
 * redirects the shell and the machine key first, then installs the viewer recorder and points
 * g_hInst at a copied module, so the lookup finds a module directory under the test's scratch
 * directory. The destructor undoes this, giving back g_hInst before the module is freed. The
 * viewer list and g_hInst are process-wide, so two scenarios must not overlap.
 */
#include "HelpScenario.h"

#include <gtest/gtest.h>

#include <dshowbase/ClassFactory.h>

#include "TestPaths.h"
#include "common/help/HelpOpeners.h"

namespace {

constexpr wchar_t kHelpKey[] = L"SOFTWARE\\KOVA\\DShow\\Help";

void RecordViewerCall(const wchar_t* pathWithTopic) { HelpScenario::ViewerCalls().push_back(pathWithTopic); }

void MakeDirectories(const std::wstring& path) {
    // Starts behind the drive's "C:\" and makes each parent in turn. The last part is the file's
    // name and is left alone. Failures are ignored, since a directory that already exists is one
    // of them.
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    }
}

}  // namespace

std::vector<std::wstring>& HelpScenario::ViewerCalls() {
    // Static because the viewer callback is a plain function without a scenario to write to. The
    // constructor clears it for the next test.
    static std::vector<std::wstring> calls;
    return calls;
}

HelpScenario::HelpScenario(ShellRecorder::Associations associations)
    : m_com(COINIT_APARTMENTTHREADED),
      m_shell(associations),
      m_machine(HKEY_LOCAL_MACHINE),
      m_scratch(ScratchDirectoryForTest()) {
    EXPECT_TRUE(m_shell.IsActive());
    EXPECT_TRUE(m_machine.IsActive());
    ViewerCalls().clear();
    SetCompiledHelpViewer(RecordViewerCall);

    // The module directory: a module of no code copied there.
    CreateDirectoryW(ModuleDirectory().c_str(), nullptr);
    const std::wstring copy = ModuleDirectory() + L"help-module.dll";
    EXPECT_TRUE(CopyFileW(WindowsPathOf(KV_HELP_MODULE_UNIX_PATH).c_str(), copy.c_str(), FALSE));
    // Maps the copy without running its DllMain. The lookup needs just a module whose path lies in
    // the scratch directory.
    m_module = LoadLibraryExW(copy.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    EXPECT_NE(m_module, nullptr);
    m_savedInstance = g_hInst;
    g_hInst = m_module;
    m_boxes = std::make_unique<DialogAnswerer>(std::vector<Answer>(), Press(IDOK), DialogThreads::Calling);
}

HelpScenario::~HelpScenario() {
    m_boxes.reset();
    g_hInst = m_savedInstance;
    if (m_module) FreeLibrary(m_module);
    SetCompiledHelpViewer(nullptr);
}

void HelpScenario::SetHelpPath(const std::wstring& list) { EXPECT_TRUE(m_machine.SetString(kHelpKey, L"Path", list)); }

void HelpScenario::SetHelpPathRaw(DWORD type, const void* bytes, DWORD size) {
    EXPECT_TRUE(m_machine.SetValue(kHelpKey, L"Path", type, bytes, size));
}

void HelpScenario::CreateHelpKey() { EXPECT_TRUE(m_machine.CreateKey(kHelpKey)); }

void HelpScenario::Touch(const std::wstring& directory, const std::wstring& relative) {
    const std::wstring path = directory + (directory.back() == L'\\' ? L"" : L"\\") + relative;
    MakeDirectories(path);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << "cannot make a help file";
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}
