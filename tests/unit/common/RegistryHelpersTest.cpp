// Deleting registry keys, alone or with everything below them, in a private
// key under HKCU\Software\KVTest.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <comsupport/Handle.h>

#include "common/Win32Helpers.h"

using comsupport::RegKey;

namespace {

// Cases are named by index, since googletest allows only letters, digits and underscores in these
// names and a registry path holds backslashes.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return "case" + std::to_string(info.index);
}

const wchar_t kParent[] = L"Software\\KVTest";

// A fresh key of this process, holding the test's tree "T" beside a
// "Sibling" that nothing may touch.
class RegistryFixture {
protected:
    // The process id keeps test processes running side by side apart. Ids are reused, so a key
    // left by an earlier run is deleted first; the result is ignored because usually there is
    // none.
    void CreateBase() {
        m_basePath = std::wstring(kParent) + L"\\common-" + std::to_wstring(GetCurrentProcessId());
        RegDeleteTreeW(HKEY_CURRENT_USER, m_basePath.c_str());
        ASSERT_EQ(m_base.Create(HKEY_CURRENT_USER, m_basePath.c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS);
        CreateKey(L"Sibling");
    }
    void DeleteBase() {
        // Closed before the deletion, because Windows keeps a deleted key until its last handle is
        // closed.
        m_base.Reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, m_basePath.c_str());
        // RegDeleteKeyW refuses a key that has subkeys, so the parent stays while another process
        // has its base key there.
        RegDeleteKeyW(HKEY_CURRENT_USER, kParent);  // only when no one else uses it
    }

    // Keys on the way are created too: "T\\A\\B" works although nobody asked for "T\\A". Only the
    // last key of the path gets the value.
    void CreateKey(const std::wstring& path) {
        RegKey key;
        ASSERT_EQ(key.Create(m_base.Get(), path.c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS) << path.size();
        // Gives the key some content, so that deletion is also tried on keys holding values.
        const DWORD value = 1;
        ASSERT_EQ(
            RegSetValueExW(key.Get(), L"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)),
            ERROR_SUCCESS);
    }
    // T comes first, so an empty list still gives a tree of one key. The list "A\\B", "A\\C", "D"
    // gives T\A\B, T\A\C and T\D.
    void CreateTree(const std::vector<std::wstring>& subkeys) {
        CreateKey(L"T");
        for (const std::wstring& subkey : subkeys) CreateKey(L"T\\" + subkey);
    }
    bool KeyExists(const std::wstring& path) const {
        RegKey key;
        // False for any failure to open the key, not just for a missing one.
        return key.Open(m_base.Get(), path.c_str(), KEY_READ) == ERROR_SUCCESS;
    }

    std::wstring m_basePath;
    RegKey m_base;
};

// ------------------------------------------------------- DeleteRegistryTree

struct TreeCase {
    std::vector<std::wstring> subkeys;  // below T
};

const TreeCase kTreeCases[] = {
    {{}},
    {{L"A\\B", L"A\\C", L"D"}},
    {{L"a\\b\\c\\d\\e\\f", L"a\\b\\x", L"a\\y", L"z"}},
    // The longest name a key can have fills the name buffer to its end.
    {{std::wstring(255, L'n') + L"\\" + std::wstring(255, L'm'), std::wstring(255, L'o')}},
};

class DeleteRegistryTreeTest : public ::testing::TestWithParam<TreeCase>, protected RegistryFixture {
protected:
    // A fatal failure in here makes googletest skip the test body, so the tests can rely on an
    // open base key.
    void SetUp() override { CreateBase(); }
    void TearDown() override { DeleteBase(); }
};

TEST_P(DeleteRegistryTreeTest, RemovesTheKeyWithEverythingBelow) {
    // An ASSERT that fails inside CreateTree only returns from that helper; this wrapper ends the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(CreateTree(GetParam().subkeys));
    EXPECT_EQ(DeleteRegistryTree(m_base.Get(), L"T"), S_OK);
    EXPECT_FALSE(KeyExists(L"T"));
    EXPECT_TRUE(KeyExists(L"Sibling"));
}

INSTANTIATE_TEST_SUITE_P(Trees, DeleteRegistryTreeTest, ::testing::ValuesIn(kTreeCases), CaseName<TreeCase>);

class RegistryHelpersTest : public ::testing::Test, protected RegistryFixture {
protected:
    void SetUp() override { CreateBase(); }
    void TearDown() override { DeleteBase(); }
};

TEST_F(RegistryHelpersTest, TreeOfAMissingKeyIsNotFound) {
    const std::wstring missing = m_basePath + L"\\Missing";
    // 0x80070002 is ERROR_FILE_NOT_FOUND as an HRESULT. The next line expects the same when the
    // parent is missing too.
    EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, missing.c_str()), static_cast<HRESULT>(0x80070002));
    EXPECT_EQ(DeleteRegistryTree(HKEY_CURRENT_USER, (missing + L"\\Deeper").c_str()), static_cast<HRESULT>(0x80070002));
    EXPECT_TRUE(KeyExists(L"Sibling"));
}

// An empty name would open the key itself and empty it.
TEST_F(RegistryHelpersTest, TreeRefusesToNameTheOpenKeyItself) {
    ASSERT_NO_FATAL_FAILURE(CreateTree({L"A\\B", L"D"}));
    RegKey tree;
    // The handle is on T itself, which is the key that an empty subkey name stands for.
    ASSERT_EQ(tree.Open(m_base.Get(), L"T", KEY_ALL_ACCESS), ERROR_SUCCESS);

    EXPECT_EQ(DeleteRegistryTree(tree.Get(), L""), E_INVALIDARG);
    EXPECT_EQ(DeleteRegistryTree(tree.Get(), nullptr), E_INVALIDARG);

    // The deepest keys are checked, since a tree deletion would take these first and could leave T
    // behind.
    EXPECT_TRUE(KeyExists(L"T\\A\\B"));
    EXPECT_TRUE(KeyExists(L"T\\D"));
}

// -------------------------------------------------------- DeleteRegistryKey

struct KeyCase {
    bool create;
    std::vector<std::wstring> subkeys;
    HRESULT expected;
    bool existsAfter;
};

// 0x80070005 is ERROR_ACCESS_DENIED as an HRESULT, the answer for a key that still has a subkey.
const KeyCase kKeyCases[] = {
    {true, {}, S_OK, false},
    {true, {L"A"}, static_cast<HRESULT>(0x80070005), true},  // one key only, never a tree
    {false, {}, static_cast<HRESULT>(0x80070002), false},
};

class DeleteRegistryKeyTest : public ::testing::TestWithParam<KeyCase>, protected RegistryFixture {
protected:
    void SetUp() override { CreateBase(); }
    void TearDown() override { DeleteBase(); }
};

TEST_P(DeleteRegistryKeyTest, DeletesOneKeyWithoutSubkeys) {
    const KeyCase& c = GetParam();
    // Otherwise T does not exist, because the base key was made afresh for this case.
    if (c.create) {
        ASSERT_NO_FATAL_FAILURE(CreateTree(c.subkeys));
    }
    EXPECT_EQ(DeleteRegistryKey(m_base.Get(), L"T"), c.expected);
    EXPECT_EQ(KeyExists(L"T"), c.existsAfter);
    EXPECT_TRUE(KeyExists(L"Sibling"));
}

INSTANTIATE_TEST_SUITE_P(Keys, DeleteRegistryKeyTest, ::testing::ValuesIn(kKeyCases), CaseName<KeyCase>);

}  // namespace
