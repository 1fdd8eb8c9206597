// Binding each kit: the version decided, the queries, the structure sizes
// the toolkit receives for the calls as the filter makes them, and the
// modules unloaded with the last user.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "ComInit.h"
#include "TestPaths.h"
#include "ToolkitScenario.h"
#include "VersionCases.h"
#include "filter/KVFrmKeep.h"
#include "toolkit/Loader.h"
#include "toolkit/StructureHolders.h"

namespace {

class KitBinding : public ::testing::TestWithParam<VersionCase> {};

TEST_P(KitBinding, BindsTheVersionAndAnswersTheQueries) {
    const VersionCase& c = GetParam();
    BoundLoader bound(KitDirectory(c.kit));
    ASSERT_EQ(c.version, bound->GetToolkitVersion());
    EXPECT_STREQ(c.suffix, bound->GetModuleSuffix());
    EXPECT_EQ(c.fileInfoSize, bound->GetFileInfoSize());
    EXPECT_TRUE(SameDirectory(KitDirectory(c.kit), ModuleDirectory(bound->GetFileModule())));
    ASSERT_TRUE(bound.kernel.GetLastCall);

    // The binding asked with 108 bytes, and with 112 when that was refused.
    KVKitCall query = bound.kernel.LastCall("K_VersionInfo");
    EXPECT_EQ(c.bindingVersionCalls, query.calls);
    if (c.bindingVersionCalls > 0) {
        EXPECT_EQ(c.versionInfoSize, query.arguments[1]);
    }

    // The queries ask once each, with the bound version's size.
    EXPECT_EQ(c.major, bound->GetToolkitMajorVersion());
    EXPECT_EQ(c.minor, bound->GetToolkitMinorVersion());
    query = bound.kernel.LastCall("K_VersionInfo");
    if (c.versionInfoSize == 0) {
        EXPECT_EQ(0, query.calls);
    } else {
        EXPECT_EQ(c.bindingVersionCalls + 2, query.calls);
        EXPECT_EQ(c.versionInfoSize, query.arguments[1]);
        EXPECT_EQ(KT_SUCCESS, query.result);
    }
}

TEST_P(KitBinding, HandsEachStructureTheSizeOfItsVersion) {
    const VersionCase& c = GetParam();
    BoundLoader bound(KitDirectory(c.kit));
    ASSERT_EQ(c.version, bound->GetToolkitVersion());
    ASSERT_TRUE(bound.kernel.GetLastCall && bound.file.GetLastCall);
    const std::wstring output = ScratchDirectoryForTest() + L"\\one.bmp";

    Picture picture(8, 6, 24);
    CBitmapHandle bitmap(bound.Get());
    EXPECT_EQ(KT_SUCCESS,
              bound->CreateBitmap(&bitmap, kMemoryCaller, picture.width, picture.height, picture.bits,
                                  kRowOrderBottomUp, nullptr, kColorOrderBgr, picture.pixels.data(), picture.Length()));
    KVKitCall call = bound.kernel.LastCall("K_CreateBitmap");
    EXPECT_EQ(AddressOf(bitmap.ImageFor(c.version)), call.arguments[0]);
    EXPECT_EQ(c.bitmap, call.arguments[1]);
    EXPECT_EQ(c.version, bitmap.StampedVersion());

    // Each option and information holder: its image of the bound version,
    // the size the toolkit expects, and that size in the image's word 0.
    struct Handed {
        const char* entry;
        int imageArgument;  // the size follows the image
        const BYTE* image;
        UINT size;
        DWORD word0;
        int result;
    };
    CSAVEFILEOPTION save(bound.Get());
    CLOADFILEOPTION load(bound.Get());
    CFILEJ2KOPTIONS j2k(bound.Get());
    CFILEINFO info(bound.Get());
    const int saved = bound->GetDefaultSaveFileOption(&save, 1905);
    const int loaded = bound->GetDefaultLoadFileOption(&load, 44);
    const int j2kDefaults = bound->GetDefaultJ2KOptions(&j2k, 152);
    EXPECT_EQ(KT_SUCCESS, bound->SaveBitmap(output.c_str(), &bitmap, 6, 24, 0, nullptr));
    info.Reset();
    const int described = bound->FileInfo(output.c_str(), &info, bound->GetFileInfoSize(), kFileInfoPages, nullptr);
    const Handed handed[] = {
        {"K_GetDefaultSaveFileOption", 0, save.ImageFor(c.version), c.saveOption, c.saveOption, saved},
        {"K_GetDefaultLoadFileOption", 0, load.ImageFor(c.version), c.loadOption, c.loadOption, loaded},
        {"K_GetDefaultJ2KOptions", 0, j2k.ImageFor(c.version), c.j2k, c.j2kWord0, j2kDefaults},
        {"K_FileInfo", 1, info.ImageFor(c.version), c.fileInfo, c.fileInfo, described},
    };
    for (const Handed& h : handed) {
        SCOPED_TRACE(h.entry);
        call = bound.file.LastCall(h.entry);
        EXPECT_EQ(1, call.calls);
        EXPECT_EQ(AddressOf(h.image), call.arguments[h.imageArgument]);
        EXPECT_EQ(h.size, call.arguments[h.imageArgument + 1]);
        EXPECT_EQ(h.word0, call.structureWord0);
        EXPECT_EQ(KT_SUCCESS, h.result);
    }
    EXPECT_EQ(1, info.GetTotalPages());
}

INSTANTIATE_TEST_SUITE_P(Binding, KitBinding, ::testing::ValuesIn(kVersionCases), VersionCaseName);

TEST(Binding, AKernelWhoseVersionQueryFailsBindsTheVersion16Layout) {
    ScopedVariable fail(L"KV_KIT_FAIL", L"K_VersionInfo=-13");
    BoundLoader bound(KitDirectory(L"v20"));
    EXPECT_EQ(16, bound->GetToolkitVersion());
    ASSERT_TRUE(bound.kernel.GetLastCall);
    EXPECT_EQ(2, bound.kernel.LastCall("K_VersionInfo").calls);
    // The queries ask as version 16 does, and answer the bound version.
    EXPECT_EQ(16, bound->GetToolkitMajorVersion());
    EXPECT_EQ(0, bound->GetToolkitMinorVersion());
    const KVKitCall query = bound.kernel.LastCall("K_VersionInfo");
    EXPECT_EQ(4, query.calls);
    EXPECT_EQ(108u, query.arguments[1]);
}

// --- Unloading ------------------------------------------------------------------

TEST(Unloading, TheLastFilterObjectUnloadsBothModules) {
    ComInit com;
    const std::wstring kit = KitDirectory(L"v21");
    PrivateMachineKey key;
    key.SetToolkitPath(kit);
    FilterObject first;
    FilterObject second;
    ASSERT_TRUE(first.Get() && second.Get());
    ASSERT_EQ(21, first->GetToolkitVersion());
    ASSERT_EQ(21, second->GetToolkitVersion());

    first.Release();
    EXPECT_TRUE(IsLoaded(kit + L"\\KVKRNU.DLL"));
    EXPECT_TRUE(IsLoaded(kit + L"\\KVFILU.DLL"));
    second.Release();
    EXPECT_FALSE(IsLoaded(kit + L"\\KVKRNU.DLL"));
    EXPECT_FALSE(IsLoaded(kit + L"\\KVFILU.DLL"));
}

TEST(Unloading, ALoaderThatBoundNothingUnloadsNothing) {
    // A kernel this test holds is found by its bare name, but no file module
    // is found anywhere: the binding gives the kernel back and binds nothing.
    const std::wstring kernel = KitDirectory(L"v22") + L"\\KVKRNU.DLL";
    HMODULE held = LoadLibraryW(kernel.c_str());
    ASSERT_TRUE(held);
    {
        PrivateMachineKey key;
        const std::wstring empty = ScratchDirectoryForTest();
        ScopedPath path(empty);
        CLoader loader;
        EXPECT_EQ(0, loader.GetToolkitVersion());
        EXPECT_EQ(nullptr, loader.GetFileModule());
    }
    // Still loaded, and by this test's reference alone.
    EXPECT_TRUE(IsLoaded(kernel));
    FreeLibrary(held);
    EXPECT_FALSE(IsLoaded(kernel));
}

}  // namespace
