// The test hooks of each version's modules: call counts, the last arguments,
// injected failures, and the same log and faults through the environment.
#include <windows.h>

#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "KitModules.h"
#include "TestPaths.h"
#include "TextConversion.h"

namespace {

// Drives the toolkit's file and kernel modules through a Kit and checks what their test hooks
// recorded or were told to do. The fixture builds one Kit per version; a test makes toolkit calls
// through it, then reads counts and last-call records back from fileHooks and kernelHooks, or from
// a log file. Faults, short copies and extra create flags are set either by hook calls or by
// environment variables, and must be in place before the call they affect. Counts add up over a
// whole test, so an extra toolkit call can upset a later check. The closing test shares one Kit
// among several threads.
class KitHookCalls : public ::testing::TestWithParam<int> {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test calls into a kit
    // that did not load.
    void SetUp() override { ASSERT_TRUE(kit.Loaded()) << "kit v" << GetParam(); }

    // The version goes into the directory name so that the instances of one test do not share
    // files: for version 22, kit-hook-args becomes kit-hook-args-v22.
    std::wstring Scratch(const wchar_t* name) const {
        return ScratchDirectory((std::wstring(name) + L"-v" + std::to_wstring(kit.version)).c_str());
    }
    // The single-file save of one frame, as the filter makes it.
    int SingleFileFrame(const std::wstring& path, Picture& picture) const {
        std::vector<uint8_t> save(kit.layout.saveFileOptionSize);
        // These options are not handed to the save below, which passes nullptr. The call is made
        // for its count, which the argument test expects to be exactly 1.
        kit.GetDefaultSaveFileOption(save.data(), kit.layout.saveFileOptionSize);
        const UINT holder = kit.version <= 18 ? 152 : 132;
        std::vector<uint8_t> j2k(holder, 0);
        // The holder's size goes into its first word before the call; the argument test expects to
        // find the same 152 or 132 in the recorded structureWord0.
        SetWord(j2k.data(), 0, holder);
        if (kit.GetDefaultJ2KOptions(j2k.data(), kit.layout.j2kOptionsSize) != KT_SUCCESS) return KT_FAILURE;
        SetWord(j2k.data(), kJ2kField12Offset, 3);
        // The save takes no J2K argument, so these options must be set before it. The argument
        // test then finds the 3 in the save's own record as j2kField12.
        kit.SetJ2KOptions(j2k.data());
        Handle handle;
        int result = CreateInPlace(kit, handle.get(), picture);
        if (result == KT_SUCCESS) result = kit.SaveBitmap(path.c_str(), handle.get(), 6, 24, 0, nullptr);
        // Runs after a failed create or save too, and its result is dropped, so the caller sees
        // the first failure and K_FreeBitmap is counted once either way.
        kit.FreeBitmap(handle.get());
        return result;
    }

    Kit kit{GetParam()};
};

// GoogleTest needs parameter names that are unique and made of letters, digits or underscores;
// version 22 gives v22.
std::string VersionName(const ::testing::TestParamInfo<int>& info) { return "v" + std::to_string(info.param); }

// Splits on line feeds, so a final newline adds no empty entry and an empty file gives no lines. A
// carriage return would stay at the end of its line, which the substring checks tolerate.
std::vector<std::string> Lines(const std::wstring& path) {
    std::vector<std::string> lines;
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool Has(const std::string& line, const std::string& part) { return line.find(part) != std::string::npos; }

// Holds a process-wide variable for the length of a scope. The name pointer is kept, not copied,
// so it must outlive the object; the tests pass literals.
class Environment {
public:
    Environment(const wchar_t* name, const std::wstring& value) : m_name(name) {
        SetEnvironmentVariableW(name, value.c_str());
    }
    // A null value deletes the variable. A value it had before the constructor ran is not put
    // back.
    ~Environment() { SetEnvironmentVariableW(m_name, nullptr); }
    void Set(const std::wstring& value) { SetEnvironmentVariableW(m_name, value.c_str()); }

private:
    const wchar_t* m_name;
};

TEST_P(KitHookCalls, CountCallsAndKeepTheLastArgumentsOfEachEntryPoint) {
    const std::wstring path = Scratch(L"kit-hook-args") + L"\\frame.bmp";
    Picture picture(12, 5, 24);
    ASSERT_EQ(KT_SUCCESS, SingleFileFrame(path, picture));
    for (const char* entry :
         {"K_GetDefaultSaveFileOption", "K_GetDefaultJ2KOptions", "K_SetJ2KOptions", "K_SaveBitmap"}) {
        EXPECT_EQ(1, kit.fileHooks.GetCallCount(entry)) << entry;
    }
    for (const char* entry : {"K_CreateBitmap", "K_FreeBitmap"})
        EXPECT_EQ(1, kit.kernelHooks.GetCallCount(entry)) << entry;
    // Zero means the module has this entry point but it was not called; the -1 checked next means
    // the module does not have the name at all.
    EXPECT_EQ(0, kit.kernelHooks.GetCallCount("K_PutBitmapRowCol"));
    // Each module answers for its own entry points only.
    EXPECT_EQ(-1, kit.kernelHooks.GetCallCount("K_SaveBitmap"));
    EXPECT_EQ(-1, kit.fileHooks.GetCallCount("K_CreateBitmap"));
    // A name from the hook interface itself and a null name are answered with -1 as well.
    EXPECT_EQ(-1, kit.fileHooks.GetCallCount("KVKit_Reset"));
    EXPECT_EQ(-1, kit.fileHooks.GetCallCount(nullptr));

    const KVKitCall create = kit.kernelHooks.LastCall("K_CreateBitmap");
    EXPECT_EQ(1, create.calls);
    EXPECT_EQ(KT_SUCCESS, create.result);
    ASSERT_EQ(11, create.argumentCount);
    // clang-format off
    const DWORD expected[] = {0, kit.layout.bitmapHandleSize, kMemoryCaller, 12, 5, 24, kRowOrderBottomUp, 0,
                              kColorOrderBgr, 0, static_cast<DWORD>(picture.Length())};
    // clang-format on
    for (int i : {1, 2, 3, 4, 5, 6, 8, 10}) EXPECT_EQ(expected[i], create.arguments[i]) << "argument " << i;
    // Recorded arguments are DWORDs, so a 64-bit pointer is compared by its low 32 bits. The zeros
    // at 0, 7 and 9 in the table above are placeholders the loop skips: 7 is covered by the null
    // mask below, and 0, the handle's address, is not checked.
    EXPECT_EQ(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(picture.pixels.data())), create.arguments[9]);
    // Bit i stands for argument i, counted from 0. The palette is argument 7, so the mask is 128;
    // a null pixel pointer would add bit 9.
    EXPECT_EQ(1u << 7, create.nullArguments);  // the palette only

    const KVKitCall j2k = kit.fileHooks.LastCall("K_GetDefaultJ2KOptions");
    EXPECT_EQ(kit.layout.j2kOptionsSize, j2k.arguments[1]);
    EXPECT_EQ(kit.version <= 18 ? 152u : 132u, j2k.structureWord0);

    const KVKitCall save = kit.fileHooks.LastCall("K_SaveBitmap");
    EXPECT_EQ(path, std::wstring(save.fileName));
    EXPECT_EQ(6, save.format);
    EXPECT_EQ(24, save.bitsPerPixel);
    EXPECT_EQ(0, save.qualityFactor);
    EXPECT_FALSE(save.hasOptions);
    // The options pointer is argument 5, after path, handle, format, bits and quality.
    EXPECT_EQ(1u << 5, save.nullArguments);
    EXPECT_EQ(3, save.j2kField12);
    // The save call passes neither width nor height, so these values show that the hook looked
    // into the bitmap handle.
    EXPECT_EQ(12, save.bitmapWidth);
    EXPECT_EQ(5, save.bitmapHeight);
    EXPECT_EQ(24, save.bitmapBitsPerPixel);

    // A multi-page save: the options and the delay as the toolkit read them.
    Handle handle;
    ASSERT_EQ(KT_SUCCESS, CreateInPlace(kit, handle.get(), picture));
    // The delay travels in the bitmap handle, not in the save options, so it is written between
    // create and save.
    SetWord(handle.bytes, kBitmapDelayOffset, 120);
    std::vector<uint8_t> options(kit.layout.saveFileOptionSize);
    kit.GetDefaultSaveFileOption(options.data(), kit.layout.saveFileOptionSize);
    // The fields are set after the defaults are fetched, since that call fills the structure and
    // would overwrite them.
    SetWord(options.data(), kSaveFlagsOffset, kSaveLoop);
    SetWord(options.data(), kSavePageNumberOffset, 2);
    const std::wstring gif = Scratch(L"kit-hook-pages") + L"\\pages.gif";
    ASSERT_EQ(KT_SUCCESS, kit.SaveBitmap(gif.c_str(), handle.get(), 2, 8, 0, options.data()));
    const KVKitCall page = kit.fileHooks.LastCall("K_SaveBitmap");
    // The first save was the one inside SingleFileFrame.
    EXPECT_EQ(2, page.calls);
    EXPECT_TRUE(page.hasOptions);
    EXPECT_EQ(kSaveLoop, page.saveFlags);
    EXPECT_EQ(2, page.pageNumber);
    EXPECT_EQ(120, page.delay);
    // For a save with options, the recorded word is the first word of the options, where the
    // default call left the structure's size.
    EXPECT_EQ(kit.layout.saveFileOptionSize, page.structureWord0);
    kit.FreeBitmap(handle.get());

    KVKitCall wrongSize = {};
    // The caller states the size of its record in this field; a size four bytes short makes
    // GetLastCall return false.
    wrongSize.size = sizeof(wrongSize) - 4;
    EXPECT_FALSE(kit.fileHooks.GetLastCall("K_SaveBitmap", &wrongSize));
    // Each module keeps its own records, so both need a reset.
    kit.fileHooks.Reset();
    kit.kernelHooks.Reset();
    EXPECT_EQ(0, kit.fileHooks.GetCallCount("K_SaveBitmap"));
    EXPECT_EQ(0, kit.kernelHooks.LastCall("K_CreateBitmap").calls);
}

TEST_P(KitHookCalls, InjectedFailuresAnswerTheirCodeAndDoNothingElse) {
    const std::wstring directory = Scratch(L"kit-hook-faults");
    const std::wstring path = directory + L"\\retry.bmp";
    Picture picture(8, 8, 24);
    Handle handle;
    ASSERT_EQ(KT_SUCCESS, CreateInPlace(kit, handle.get(), picture));

    // Arms three failures. The loop uses them up and the fourth save goes through to write the
    // file.
    ASSERT_TRUE(kit.fileHooks.FailNext("K_SaveBitmap", KT_ERROR_FILE_WRITE, 3));
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(KT_ERROR_FILE_WRITE, kit.SaveBitmap(path.c_str(), handle.get(), 6, 24, 0, nullptr));
        EXPECT_FALSE(FileExistsAt(path));
    }
    EXPECT_EQ(KT_SUCCESS, kit.SaveBitmap(path.c_str(), handle.get(), 6, 24, 0, nullptr));
    EXPECT_TRUE(FileExistsAt(path));
    // Injected failures count as calls: three refused plus one written makes 4.
    EXPECT_EQ(4, kit.fileHooks.GetCallCount("K_SaveBitmap"));
    EXPECT_EQ(KT_SUCCESS, kit.fileHooks.LastCall("K_SaveBitmap").result);

    // A failed free keeps the bitmap held.
    ASSERT_TRUE(kit.kernelHooks.FailNext("K_FreeBitmap", KT_ERROR_INVALID_BITMAP, 1));
    EXPECT_EQ(KT_ERROR_INVALID_BITMAP, kit.FreeBitmap(handle.get()));
    EXPECT_EQ(kBitmapAllocated, handle.Flags() & kBitmapAllocated);
    // The single injected failure is spent, so this free does release the bitmap.
    EXPECT_EQ(KT_SUCCESS, kit.FreeBitmap(handle.get()));

    // A failed create leaves the handle unheld.
    Handle refused;
    ASSERT_TRUE(kit.kernelHooks.FailNext("K_CreateBitmap", KT_ERROR_NO_MEMORY, 1));
    EXPECT_EQ(KT_ERROR_NO_MEMORY, CreateInPlace(kit, refused.get(), picture));
    EXPECT_EQ(0u, refused.Flags());
    // A count of 0 takes a failure back.
    ASSERT_TRUE(kit.kernelHooks.FailNext("K_CreateBitmap", KT_ERROR_NO_MEMORY, 5));
    // The new count replaces the five pending failures instead of adding to them, so the very next
    // create succeeds.
    ASSERT_TRUE(kit.kernelHooks.FailNext("K_CreateBitmap", KT_ERROR_NO_MEMORY, 0));
    EXPECT_EQ(KT_SUCCESS, CreateInPlace(kit, refused.get(), picture));
    kit.FreeBitmap(refused.get());
    // A module refuses to arm a fault for an entry point it does not have, whether it belongs to
    // the other module or to none.
    EXPECT_FALSE(kit.fileHooks.FailNext("K_CreateBitmap", -1, 1));
    EXPECT_FALSE(kit.kernelHooks.FailNext("K_Unknown", -1, 1));

    // A short copy, for a metafile frame the toolkit takes only in part.
    Handle owned;
    // With toolkit memory there is no pixel pointer and the length is 0; the pixels come in later
    // through PutBitmapRowCol, the call that the short copy acts on.
    ASSERT_EQ(KT_SUCCESS, kit.CreateBitmap(owned.get(), kit.layout.bitmapHandleSize, kMemoryToolkit, 8, 8, 24,
                                           kRowOrderBottomUp, nullptr, kColorOrderBgr, nullptr, 0));
    kit.kernelHooks.SetShortCopy(10);
    EXPECT_EQ(10, kit.PutBitmapRowCol(owned.get(), picture.pixels.data(), 0, 0, picture.Length()));
    // The limit stays in force until -1 lifts it, after which the whole length is copied again.
    kit.kernelHooks.SetShortCopy(-1);
    EXPECT_EQ(picture.Length(), kit.PutBitmapRowCol(owned.get(), picture.pixels.data(), 0, 0, picture.Length()));
    kit.FreeBitmap(owned.get());

    // Flags ORed in at create, for the flag getters; free clears bit 0 only.
    const DWORD mask = 1u << 1 | 1u << 3 | 1u << 9 | 1u << 16;
    kit.kernelHooks.SetCreateFlags(mask);
    Handle flagged;
    ASSERT_EQ(KT_SUCCESS, CreateInPlace(kit, flagged.get(), picture));
    // The mask is 0x1020A; with the allocated bit 0 the handle holds 0x1020B until the free takes
    // it back to 0x1020A.
    EXPECT_EQ(mask | kBitmapAllocated, flagged.Flags());
    EXPECT_EQ(KT_SUCCESS, kit.FreeBitmap(flagged.get()));
    EXPECT_EQ(mask, flagged.Flags());

    // Reset drops the create flags along with the counts, so the next handle carries the allocated
    // bit alone.
    kit.kernelHooks.Reset();
    Handle plain;
    ASSERT_EQ(KT_SUCCESS, CreateInPlace(kit, plain.get(), picture));
    EXPECT_EQ(kBitmapAllocated, plain.Flags());
    kit.FreeBitmap(plain.get());
}

TEST_P(KitHookCalls, EnvironmentCarriesTheLogAndTheFaultsToAnyProcess) {
    const std::wstring directory = Scratch(L"kit-hook-environment");
    const std::wstring log = directory + L"\\calls.log";
    const std::wstring path = directory + L"\\pages.tif";
    // Set before the first toolkit call of this test, because the log is expected to hold every
    // call from here on, in order.
    Environment logVariable(L"KV_KIT_LOG", log);
    Picture picture(8, 4, 24);

    // One multi-page frame.
    std::vector<uint8_t> options(kit.layout.saveFileOptionSize);
    ASSERT_EQ(KT_SUCCESS, kit.GetDefaultSaveFileOption(options.data(), kit.layout.saveFileOptionSize));
    SetWord(options.data(), kSaveFlagsOffset, kSaveLoop);
    SetWord(options.data(), kSavePageNumberOffset, 2);
    Handle handle;
    ASSERT_EQ(KT_SUCCESS, CreateInPlace(kit, handle.get(), picture));
    SetWord(handle.bytes, kBitmapDelayOffset, 100);
    ASSERT_EQ(KT_SUCCESS, kit.SaveBitmap(path.c_str(), handle.get(), 3, 24, 0, options.data()));
    ASSERT_EQ(KT_SUCCESS, kit.FreeBitmap(handle.get()));

    const std::vector<std::string> lines = Lines(log);
    // Defaults, create, save and free give one line each. The assertion is fatal because the
    // checks below index the lines.
    ASSERT_EQ(4u, lines.size());
    // The spaces on both sides keep a version from matching as part of a longer number.
    const std::string version = " version=" + std::to_string(kit.version) + " ";
    EXPECT_TRUE(Has(lines[0], "module=file" + version + "entry=K_GetDefaultSaveFileOption")) << lines[0];
    EXPECT_TRUE(Has(lines[0], " size=" + std::to_string(kit.layout.saveFileOptionSize) + " ")) << lines[0];
    EXPECT_TRUE(Has(lines[1], "module=kernel" + version + "entry=K_CreateBitmap")) << lines[1];
    EXPECT_TRUE(Has(lines[1], " size=" + std::to_string(kit.layout.bitmapHandleSize) +
                                  " memory=2 width=8 height=4 bits=24 row_order=1 palette=NULL color_order=4 data=0x"))
        << lines[1];
    // Eight pixels of 3 bytes make 24 bytes a row, and 4 rows make 96.
    EXPECT_TRUE(Has(lines[1], " length=96 result=1")) << lines[1];
    EXPECT_TRUE(Has(lines[2], "entry=K_SaveBitmap name=\"" + Narrow(path) + "\" bitmap=0x")) << lines[2];
    EXPECT_TRUE(Has(lines[2], " format=3 bits=24 quality=0 options=0x")) << lines[2];
    // flags and page come from the options, while delay, width, height and source_bits come from
    // the bitmap handle.
    EXPECT_TRUE(Has(lines[2], " flags=0x20 page=2 delay=100 width=8 height=4 source_bits=24")) << lines[2];
    EXPECT_TRUE(Has(lines[2], " result=1")) << lines[2];
    EXPECT_TRUE(Has(lines[3], "entry=K_FreeBitmap bitmap=0x")) << lines[3];
    for (const std::string& line : lines) EXPECT_TRUE(Has(line, "pid=" + std::to_string(GetCurrentProcessId()) + " "));

    // Faults: the first calls after the value was set, or every call.
    ASSERT_EQ(KT_SUCCESS, CreateInPlace(kit, handle.get(), picture));
    // Entries are separated by commas, each a name, a code and an optional *count. Here two saves
    // fail with -5 and the third succeeds, while K_FileInfo has no count and fails on every call.
    Environment fail(L"KV_KIT_FAIL", L"K_SaveBitmap=-5*2, K_FileInfo=-10");
    EXPECT_EQ(KT_ERROR_FILE_WRITE, kit.SaveBitmap(path.c_str(), handle.get(), 3, 24, 0, options.data()));
    EXPECT_EQ(KT_ERROR_FILE_WRITE, kit.SaveBitmap(path.c_str(), handle.get(), 3, 24, 0, options.data()));
    EXPECT_EQ(KT_SUCCESS, kit.SaveBitmap(path.c_str(), handle.get(), 3, 24, 0, options.data()));
    std::vector<uint8_t> info(kit.layout.fileInfoSize);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(KT_ERROR_FILE_NOT_FOUND,
                  kit.FileInfo(path.c_str(), info.data(), kit.layout.fileInfoSize, kFileInfoPages, nullptr));
    }
    // A new value replaces the whole list: the save fault starts afresh with one failure, and the
    // K_FileInfo fault is gone.
    fail.Set(L"K_SaveBitmap=-14*1");
    EXPECT_EQ(KT_ERROR_FILE_OPEN, kit.SaveBitmap(path.c_str(), handle.get(), 3, 24, 0, options.data()));
    EXPECT_EQ(KT_SUCCESS, kit.SaveBitmap(path.c_str(), handle.get(), 3, 24, 0, options.data()));
    EXPECT_EQ(KT_SUCCESS, kit.FileInfo(path.c_str(), info.data(), kit.layout.fileInfoSize, kFileInfoPages, nullptr));
    // Three saves got through: the logged one, the third under the first fault list and the second
    // under the new one. The three injected failures added no page.
    EXPECT_EQ(3u, Word(info.data(), kit.layout.totalPagesOffset));
    EXPECT_TRUE(Has(Lines(log).back(), "entry=K_FileInfo")) << Lines(log).back();
    kit.FreeBitmap(handle.get());

    Environment shortCopy(L"KV_KIT_SHORT_COPY", L"7");
    Environment flags(L"KV_KIT_CREATE_FLAGS", L"0x10010");
    Handle owned;
    ASSERT_EQ(KT_SUCCESS, kit.CreateBitmap(owned.get(), kit.layout.bitmapHandleSize, kMemoryToolkit, 8, 4, 24,
                                           kRowOrderBottomUp, nullptr, kColorOrderBgr, nullptr, 0));
    // The 0x10010 from the environment is ORed with the allocated bit, giving 0x10011.
    EXPECT_EQ(0x10011u, owned.Flags());
    EXPECT_EQ(7, kit.PutBitmapRowCol(owned.get(), picture.pixels.data(), 0, 0, picture.Length()));
    kit.FreeBitmap(owned.get());
}

// The environment's names are found as the environment finds them, in any
// case, and each call reads what is set at that moment.
TEST_P(KitHookCalls, EnvironmentNamesCountInAnyCaseAndAreReadOnEveryCall) {
    const std::wstring directory = Scratch(L"kit-hook-environment-case");
    const std::wstring log = directory + L"\\calls.log";
    const std::wstring path = directory + L"\\frame.bmp";
    Picture picture(8, 4, 24);
    Handle handle;
    ASSERT_EQ(KT_SUCCESS, CreateInPlace(kit, handle.get(), picture));

    // Another variable of the same family sets nothing off.
    {
        // The value would be a valid fault for K_SaveBitmap, so a success shows that the
        // variable's name decides, not its text.
        Environment other(L"KV_KIT_UNUSED", L"K_SaveBitmap=-5");
        EXPECT_EQ(KT_SUCCESS, kit.SaveBitmap(path.c_str(), handle.get(), 6, 24, 0, nullptr));
    }
    {
        Environment fail(L"kv_kit_fail", L"K_SaveBitmap=-5*1");
        EXPECT_EQ(KT_ERROR_FILE_WRITE, kit.SaveBitmap(path.c_str(), handle.get(), 6, 24, 0, nullptr));
        EXPECT_EQ(KT_SUCCESS, kit.SaveBitmap(path.c_str(), handle.get(), 6, 24, 0, nullptr));
    }
    // The fault variable was deleted at the end of its scope, and saving still works without it.
    EXPECT_EQ(KT_SUCCESS, kit.SaveBitmap(path.c_str(), handle.get(), 6, 24, 0, nullptr));
    {
        Environment logVariable(L"Kv_Kit_Log", log);
        EXPECT_EQ(KT_SUCCESS, kit.SaveBitmap(path.c_str(), handle.get(), 6, 24, 0, nullptr));
    }
    // Made after the log variable is gone. Of all the saves in this test just the one inside the
    // scope above may be logged, hence the single line expected.
    EXPECT_EQ(KT_SUCCESS, kit.SaveBitmap(path.c_str(), handle.get(), 6, 24, 0, nullptr));
    const std::vector<std::string> lines = Lines(log);
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(Has(lines[0], "entry=K_SaveBitmap")) << lines[0];
    kit.FreeBitmap(handle.get());
}

INSTANTIATE_TEST_SUITE_P(Toolkit, KitHookCalls, ::testing::ValuesIn(kKitVersions), VersionName);

// Two graphs may save at once: every call is counted and every save
// written, from any number of threads.
TEST(KitThreads, SavesFromSeveralThreadsAreAllCountedAndWritten) {
    Kit kit(22);
    ASSERT_TRUE(kit.Loaded());
    const std::wstring directory = ScratchDirectory(L"kit-threads");
    constexpr int kThreads = 4, kFrames = 15;
    std::vector<std::thread> threads;
    // One slot per thread, so the increments need no lock; the main thread reads them after the
    // joins.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, which are joined before the test returns.
        threads.emplace_back([&, t]() {
            Picture picture(16, 16, 24, static_cast<uint8_t>(t));
            std::vector<uint8_t> j2k(132, 0);
            SetWord(j2k.data(), 0, 132);
            for (int frame = 0; frame < kFrames; ++frame) {
                Handle handle;
                // Thread and frame numbers make each path unique, such as t0_14.bmp; a shared name
                // would lower the file count checked at the end.
                const std::wstring path =
                    directory + L"\\t" + std::to_wstring(t) + L"_" + std::to_wstring(frame) + L".bmp";
                // Each frame number is pushed into the one shared kit while other threads save.
                // Which value a given save sees is not checked, since that depends on timing.
                SetWord(j2k.data(), kJ2kField12Offset, static_cast<DWORD>(frame));
                if (kit.SetJ2KOptions(j2k.data()) != KT_SUCCESS) ++failures[t];
                if (CreateInPlace(kit, handle.get(), picture) != KT_SUCCESS) ++failures[t];
                if (kit.SaveBitmap(path.c_str(), handle.get(), 6, 24, 0, nullptr) != KT_SUCCESS) ++failures[t];
                if (kit.FreeBitmap(handle.get()) != KT_SUCCESS) ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(std::vector<int>(kThreads, 0), failures);
    // Four threads of 15 frames make 60 calls per entry point; an update lost between threads
    // would show as a lower count.
    EXPECT_EQ(kThreads * kFrames, kit.kernelHooks.GetCallCount("K_CreateBitmap"));
    EXPECT_EQ(kThreads * kFrames, kit.kernelHooks.GetCallCount("K_FreeBitmap"));
    EXPECT_EQ(kThreads * kFrames, kit.fileHooks.GetCallCount("K_SaveBitmap"));
    EXPECT_EQ(kThreads * kFrames, kit.fileHooks.GetCallCount("K_SetJ2KOptions"));
    // Counts everything in the directory, so nothing but the frames may be written there.
    EXPECT_EQ(static_cast<size_t>(kThreads * kFrames), FilesIn(directory).size());
}

}  // namespace
