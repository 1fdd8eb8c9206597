// Per-object names for kernel objects: name, module, pointer; the ring of
// eight results; the module's name cut at 19 characters, the whole at 259;
// the stand-in when the module's path cannot be had.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <dshowbase/ClassFactory.h>

#include "TestPaths.h"
#include "common/threading/InstanceName.h"

namespace {

void* const kObject = reinterpret_cast<void*>(0x12AB);

// The test's own module stands for "this module" unless a test names one.
class InstanceNameTest : public ::testing::Test {
protected:
    void TearDown() override { g_hInst = nullptr; }
};

TEST_F(InstanceNameTest, JoinsNameModuleAndUpperCasePointer) {
    EXPECT_STREQ(MakeInstanceName(L"Evt", kObject), L"Evt.threading_test.000012AB");
    EXPECT_STREQ(MakeInstanceName(L"Evt", reinterpret_cast<void*>(0xABCDEF01)), L"Evt.threading_test.ABCDEF01");
}

TEST_F(InstanceNameTest, EightResultsLiveAtOnceAndTheNinthReusesTheFirst) {
    std::set<const wchar_t*> seen;
    const wchar_t* first = MakeInstanceName(L"A", kObject);
    seen.insert(first);
    for (int i = 1; i < 8; ++i) seen.insert(MakeInstanceName(L"A", kObject));
    EXPECT_EQ(seen.size(), 8u);
    EXPECT_EQ(MakeInstanceName(L"B", kObject), first);
    EXPECT_STREQ(first, L"B.threading_test.000012AB");
}

TEST_F(InstanceNameTest, CutsALongModuleNameAt19AndTheWholeAt259) {
    g_hInst = LoadLibraryW(WindowsPathOf(KV_LONG_NAMED_MODULE).c_str());
    ASSERT_TRUE(g_hInst);
    EXPECT_STREQ(MakeInstanceName(L"Evt", kObject), L"Evt.instance-name-probe.000012AB");

    const std::wstring longName(300, L'n');
    const std::wstring made = MakeInstanceName(longName.c_str(), kObject);
    EXPECT_EQ(made, longName.substr(0, 259));
    FreeLibrary(g_hInst);
}

TEST_F(InstanceNameTest, StandsInForAModuleWithoutPathAndKeepsNothing) {
    g_hInst = reinterpret_cast<HINSTANCE>(0x10);
    EXPECT_STREQ(MakeInstanceName(L"Evt", kObject), L"Evt.BaseClasses.000012AB");
    g_hInst = nullptr;
    EXPECT_STREQ(MakeInstanceName(L"Evt", kObject), L"Evt.threading_test.000012AB");
}

}  // namespace
