// Key trees deleted under the machine and user roots and under the classes
// root, in private roots: what goes, what answers, and the refusal of an
// empty name, which would name the root itself.
#include <string>

#include <gtest/gtest.h>

#include "PrivateRegistry.h"
#include "RegistryContents.h"
#include "common/win32/RegistryTrees.h"

namespace {

// Exercises DeleteRegistryTreeMachineAndUser and DeleteClassesRootTree through a fixture that owns
// a PrivateRegistry for the length of one test. Each test plants trees with CreateTree, calls a
// deletion, then checks both the returned HRESULT and what KeyExists still finds. A sibling key
// planted with every tree shows whether a deletion reached beyond the name it was given.
const wchar_t kTree[] = L"Software\\KV\\Tree";

class RegistryTreesTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no deletion is attempted
    // unless the registry reports itself active.
    void SetUp() override { ASSERT_TRUE(registry_.IsActive()); }
    void CreateTree(HKEY root, const std::wstring& tree) {
        // Two levels of subkeys lie under the tree, so a deletion that handles only a key without
        // subkeys would fail here.
        StoreValue(root, tree + L"\\A\\B", L"v", Dword(1));
        StoreValue(root, tree, L"v", Dword(1));
        StoreValue(root, L"Software\\KV\\Sibling", L"v", Dword(1));
    }
    PrivateRegistry registry_;
};

TEST_F(RegistryTreesTest, MachineAndUserTreesBothGo) {
    CreateTree(HKEY_LOCAL_MACHINE, kTree);
    CreateTree(HKEY_CURRENT_USER, kTree);
    EXPECT_EQ(DeleteRegistryTreeMachineAndUser(kTree), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kTree));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kTree));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\KV\\Sibling"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software\\KV\\Sibling"));
}

TEST_F(RegistryTreesTest, TheAnswerIsTheUserTreesDeletion) {
    // Only the machine tree exists: it is deleted, yet the answer is the user root's "not found".
    // The second half reverses this: the machine tree is already gone and the answer is still
    // S_OK.
    CreateTree(HKEY_LOCAL_MACHINE, kTree);
    EXPECT_EQ(DeleteRegistryTreeMachineAndUser(kTree), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kTree));

    CreateTree(HKEY_CURRENT_USER, kTree);
    EXPECT_EQ(DeleteRegistryTreeMachineAndUser(kTree), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kTree));
}

TEST_F(RegistryTreesTest, ClassesRootTree) {
    CreateTree(HKEY_CLASSES_ROOT, L"KV.Tree");
    EXPECT_EQ(DeleteClassesRootTree(L"KV.Tree"), S_OK);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"KV.Tree"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"Software\\KV\\Sibling"));
    EXPECT_EQ(DeleteClassesRootTree(L"KV.Tree"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTreesTest, AnEmptyNameIsRefused) {
    CreateTree(HKEY_LOCAL_MACHINE, kTree);
    CreateTree(HKEY_CURRENT_USER, kTree);
    CreateTree(HKEY_CLASSES_ROOT, kTree);
    // The cast gives both list elements one type; a bare nullptr beside L"" would not let the
    // loop's list type be deduced.
    for (const wchar_t* name : {static_cast<const wchar_t*>(nullptr), L""}) {
        EXPECT_EQ(DeleteRegistryTreeMachineAndUser(name), E_INVALIDARG);
        EXPECT_EQ(DeleteClassesRootTree(name), E_INVALIDARG);
    }
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT}) {
        EXPECT_TRUE(KeyExists(root, kTree));
        EXPECT_TRUE(KeyExists(root, L"Software\\KV\\Sibling"));
    }
}

}  // namespace
