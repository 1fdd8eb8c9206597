// The Windows version classes over the whole table and in one live call,
// and the server question over "InstallationType" values in a private
// machine key.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PrivateRegistry.h"
#include "RegistryContents.h"
#include "common/win32/WindowsVersion.h"

namespace {

// Tests two separate questions about Windows: which class a version number falls into, and whether
// the installation is a server. The first is checked as a mapping over a table, then once through
// GetWindowsVersionClass on the running system. The second reads a registry value, so each of its
// cases builds its own PrivateRegistry and stores the value before asking.
struct VersionCase {
    DWORD major;
    DWORD minor;
    BYTE productType;
    int versionClass;
};

// clang-format off
const VersionCase kVersionCases[] = {
    {10, 0, VER_NT_WORKSTATION, 7},       {10, 1, VER_NT_SERVER, 7},      {6, 3, VER_NT_WORKSTATION, 6},
    {6, 2, VER_NT_WORKSTATION, 5},        {6, 1, VER_NT_WORKSTATION, 4},  {6, 1, VER_NT_SERVER, 4},
    {6, 0, VER_NT_WORKSTATION, 0},        {6, 4, VER_NT_WORKSTATION, 0},  {5, 1, VER_NT_WORKSTATION, 1},
    {5, 2, VER_NT_WORKSTATION, 1},        {5, 2, VER_NT_SERVER, 0},       {5, 2, VER_NT_DOMAIN_CONTROLLER, 0},
    {5, 0, VER_NT_WORKSTATION, 0},        {4, 0, VER_NT_WORKSTATION, 0},  {11, 0, VER_NT_WORKSTATION, 0},
};
// clang-format on

TEST(WindowsVersionTest, ClassesOfTheVersions) {
    // The product type matters only for 5.2 in this table: a workstation shares class 1 with 5.1,
    // while server and domain controller give 0. Unlisted versions such as 6.4 or 11.0 also give
    // 0.
    for (const VersionCase& c : kVersionCases) {
        EXPECT_EQ(ClassifyWindowsVersion(c.major, c.minor, c.productType), c.versionClass)
            << c.major << "." << c.minor << " product " << static_cast<int>(c.productType);
    }
}

TEST(WindowsVersionTest, TheDefaultPrefixIsWindows7) {
    // Wine's default prefix reports 6.1.
    EXPECT_EQ(GetWindowsVersionClass(), WINDOWS_VERSION_7);
}

const wchar_t kCurrentVersion[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// The whole text must match, ignoring case: "server" counts, "Server Core" does not. The
// 200-character row takes 402 bytes with its terminator and ends in ERROR_MORE_DATA.
struct ServerCase {
    const char* name;
    bool keyExists;
    StoredValue installationType;
    HRESULT result;
    BOOL server;
};

// clang-format off
const ServerCase kServerCases[] = {
    {"Server", true, Text(L"Server"), S_OK, TRUE},
    {"LowerCase", true, Text(L"server"), S_OK, TRUE},
    {"WithoutTerminator", true, TextWithoutTerminator(L"SERVER"), S_OK, TRUE},
    {"ServerCore", true, Text(L"Server Core"), S_OK, FALSE},
    {"Client", true, Text(L"Client"), S_OK, FALSE},
    {"Empty", true, Text(L""), S_OK, FALSE},
    {"LongerThan260Bytes", true, Text(std::wstring(200, L's')), HRESULT_FROM_WIN32(ERROR_MORE_DATA), FALSE},
    {"ValueMissing", true, Missing(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), FALSE},
    {"KeyMissing", false, Missing(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), FALSE},
};
// clang-format on

class ServerInstallationTest : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ServerInstallationTest, AnswersFromInstallationType) {
    const ServerCase& c = GetParam();
    // Built anew for each case, so a value stored for one row cannot answer for the rows where the
    // value or key is missing.
    PrivateRegistry registry;
    ASSERT_TRUE(registry.IsActive());
    if (c.keyExists) StoreValue(HKEY_LOCAL_MACHINE, kCurrentVersion, L"InstallationType", c.installationType);
    // Neither TRUE nor FALSE, so the last check shows that the function sets its output on failure
    // too, to FALSE.
    BOOL server = 2;
    EXPECT_EQ(IsServerInstallation(&server), c.result);
    EXPECT_EQ(server, c.server);
}

INSTANTIATE_TEST_SUITE_P(Values, ServerInstallationTest, ::testing::ValuesIn(kServerCases),
                         [](const ::testing::TestParamInfo<ServerCase>& info) { return info.param.name; });

}  // namespace
